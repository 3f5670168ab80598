// The smallest window program that shows a keystroke: a 640 x 400 freeglut
// window titled "Reference" that toggles one white cell-sized rectangle
// (the cell at column 5, row 8 of an 80 x 25 screen of 8 x 16 cells) on
// every key press and redraws at once. The end-to-end measurement times it
// beside the calculator under the same X server, so that the calculator's
// key-to-pixel latency is read against what the window system itself costs.
#include <GL/freeglut.h>

namespace {

constexpr int cell_x = 4 * 8;
constexpr int cell_y = 7 * 16;
bool lit = false;

void display() {
  glClear(GL_COLOR_BUFFER_BIT);
  if (lit) {
    glColor3f(1, 1, 1);
    glRecti(cell_x, cell_y, cell_x + 8, cell_y + 16);
  }
  glutSwapBuffers();
}

void toggle() {
  lit = !lit;
  glutPostRedisplay();
}

void character_key(unsigned char, int, int) { toggle(); }
void special_key(int, int, int) { toggle(); }

void reshape(int width, int height) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, height, 0, -1, 1);  // one unit a pixel, y down
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

}  // namespace

int main(int argc, char** argv) {
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA);
  glutInitWindowSize(640, 400);
  glutCreateWindow("Reference");
  glutDisplayFunc(display);
  glutReshapeFunc(reshape);
  glutKeyboardFunc(character_key);
  glutSpecialFunc(special_key);
  glutMainLoop();
}
