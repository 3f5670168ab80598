// The window: set-up through freeglut and GLEW, the callbacks, the reshape
// callback, the size policy with the full-screen states, and the event
// loop that sleeps until the window system or a finished frame wakes it.
//
// Sections: state | freeglut actions | callbacks | size policy | event loop |
// set-up
#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "core/core.h"
#include "display/gl/gl.h"
#include "platform/platform.h"
#include "platform/x11/x11.h"
#include "text/text.h"

namespace rt {

// ==== State =============================================================================

namespace {

constexpr int initial_width = 640;  // 80 columns of 8 pixels by 25 rows of 16
constexpr int initial_height = 400;
// While a full-screen request waits for a size change, the window is
// redrawn this often so that the request is carried out when it can be.
constexpr int request_retry_ms = 8;
constexpr const char* default_title = "Untitled";

// ==== freeglut actions ==================================================================

// The window keeps a fixed size while windowed: the window manager is told
// so before every size change, and the limits are lifted for full screen.
// freeglut carries a size change out at its next turn of the event loop.
void glut_reshape_window(int width, int height) {
  // A reshape is always to the windowed size: out of full screen, if it was.
  keep_boxes_above(window().native_display, window().native_window, false);
  set_window_size_limits(window().native_display, window().native_window, width, height);
  glutReshapeWindow(width, height);
  window().toolkit_work_pending = 1;
}

void glut_full_screen() {
  keep_boxes_above(window().native_display, window().native_window, true);
  set_window_size_limits(window().native_display, window().native_window, 0, 0);
  glutFullScreen();
  window().toolkit_work_pending = 1;
}

void glut_post_redisplay() {
  // The display callback tells our own requests from the window system's
  // (an exposure, a reshape), which always draw.
  presentation().redisplay_asked = 1;
  glutPostRedisplay();
}

window_actions glut_actions() {
  window_actions actions;
  actions.reshape_window = glut_reshape_window;
  actions.full_screen = glut_full_screen;
  actions.post_redisplay = glut_post_redisplay;
  return actions;
}

// ==== Callbacks ============================================================================

// The key hooks take freeglut's modifier bits and special-key numbers as
// they come: the keyboard's window keys read them by these values.
static_assert(GLUT_ACTIVE_SHIFT == 1 && GLUT_ACTIVE_CTRL == 2 && GLUT_ACTIVE_ALT == 4);
static_assert(GLUT_KEY_F1 == 1 && GLUT_KEY_F10 == 10 && GLUT_KEY_F11 == 11 && GLUT_KEY_F12 == 12);
static_assert(GLUT_KEY_LEFT == 100 && GLUT_KEY_UP == 101 && GLUT_KEY_RIGHT == 102 && GLUT_KEY_DOWN == 103 &&
              GLUT_KEY_PAGE_UP == 104 && GLUT_KEY_PAGE_DOWN == 105 && GLUT_KEY_HOME == 106 && GLUT_KEY_END == 107 &&
              GLUT_KEY_INSERT == 108);
static_assert(GLUT_KEY_SHIFT_L == 112 && GLUT_KEY_SHIFT_R == 113 && GLUT_KEY_CTRL_L == 114 && GLUT_KEY_CTRL_R == 115 &&
              GLUT_KEY_ALT_L == 116 && GLUT_KEY_ALT_R == 117);

void character_down(unsigned char key, int, int) {
  if (auto hook = window().key_hooks.character_key) hook(key, true, glutGetModifiers());
}

void character_up(unsigned char key, int, int) {
  if (auto hook = window().key_hooks.character_key) hook(key, false, glutGetModifiers());
}

void special_down(int key, int, int) {
  if (auto hook = window().key_hooks.special_key) hook(key, true);
}

void special_up(int key, int, int) {
  if (auto hook = window().key_hooks.special_key) hook(key, false);
}

// The mouse belongs to services this program does not use.
void mouse_button(int, int, int, int) {}
void mouse_motion(int, int) {}
void mouse_wheel(int, int, int, int) {}

// freeglut drops a redraw that falls due while the window is covered or
// unmapped; once it can be seen again it is redrawn in full.
void window_status(int status) {
  if (status == GLUT_HIDDEN || status == GLUT_FULLY_COVERED) return;
  presentation().repair_pending = 1;
  glutPostRedisplay();
}

// The housekeeping thread is woken to act on it at once.
void close_requested() {
  request_close(close_by_window);
  request_frame();
}

void pause_key(bool pressed) {
  if (auto hook = window().key_hooks.pause_key) hook(pressed);
}

void break_key(bool pressed) {
  if (auto hook = window().key_hooks.break_key) hook(pressed);
}

// GLX_MESA_copy_sub_buffer, where the GL stack offers it: shows a rectangle
// of the back buffer and leaves the back buffer as it is.
copy_sub_buffer_function find_copy_sub_buffer(Display* display) {
  if (display == nullptr) return nullptr;
  const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
  if (extensions == nullptr || std::strstr(extensions, "GLX_MESA_copy_sub_buffer") == nullptr) return nullptr;
  return reinterpret_cast<copy_sub_buffer_function>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
}

// freeglut takes its display from "-display NAME" among the arguments.
const char* display_argument(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-display") == 0) return argv[i + 1];
  }
  return nullptr;
}

}  // namespace

window_state& window() {
  static window_state state = [] {
    window_state initial;
    initial.actions = glut_actions();
    return initial;
  }();
  return state;
}

void reset_window() {
  window() = window_state{};
  window().actions = glut_actions();
}

void reshape_callback(int width, int height) {
  window_state& w = window();
  w.previous_window_width = w.window_width;
  w.previous_window_height = w.window_height;
  w.window_width = width;
  w.window_height = height;
  w.resize_pending = 0;
  w.window_changed = 1;
  // The next drawing sets projection and viewport up for the new size.
  set_render_mode(0);
}

bool copy_to_window(int32_t first_row, int32_t end_row) {
  const window_state& w = window();
  if (w.copy_sub_buffer == nullptr || w.native_display == nullptr) return false;
  // The back buffer has the window's size as the X server knows it, which
  // runs ahead of the reshapes seen so far: a copy is made only where the
  // two agree, since a rectangle outside the buffer is an X error.
  auto* display = static_cast<Display*>(w.native_display);
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (XGetGeometry(display, w.native_window, &root, &x, &y, &width, &height, &border, &depth) == 0 ||
      static_cast<int32_t>(width) != w.window_width || static_cast<int32_t>(height) != w.window_height) {
    return false;
  }
  w.copy_sub_buffer(display, w.native_window, 0, w.window_height - end_row, w.window_width, end_row - first_row);
  return true;
}

// ==== Size policy =============================================================================

void apply_window_policy(int32_t frame_width, int32_t frame_height) {
  window_state& w = window();
  const full_screen_state request = full_screen_request();
  const full_screen_state mode = full_screen_mode();

  if (mode == full_screen_state::windowed && request == full_screen_state::no_request) {
    bool frame_changed = frame_width != w.frame_width || frame_height != w.frame_height;
    w.previous_frame_width = w.frame_width;
    w.previous_frame_height = w.frame_height;
    w.frame_width = frame_width;
    w.frame_height = frame_height;
    w.frame_aspect = static_cast<float>(frame_width) / static_cast<float>(frame_height);
    bool size_differs = w.window_width != frame_width || w.window_height != frame_height;
    if (size_differs && (w.resize_locked == 1 || frame_changed)) {
      // A window the user maximised or resized returns to the frame size.
      w.actions.reshape_window(frame_width, frame_height);
      w.actions.post_redisplay();
      w.resize_pending = 1;
    }
  }

  // A request waits until the reshape of a change we asked for has arrived.
  if (w.resize_pending == 0 && request != full_screen_state::no_request) {
    if (request == full_screen_state::windowed) {
      if (mode != full_screen_state::windowed) {
        w.resize_pending = 1;
        w.actions.reshape_window(frame_width, frame_height);
        w.actions.post_redisplay();
      }
    } else if (mode == full_screen_state::windowed) {
      w.actions.full_screen();
    }
    set_full_screen_mode(request);
    // A newer request made meanwhile (the program thread may make one) stays.
    full_screen_request_done(request);
  }
}

// ==== Event loop ================================================================================

namespace {

// Any thread: a finished frame wakes the event loop, which shows it.
void wake_event_loop() {
  const int descriptor = window().wake_descriptor;
  if (descriptor < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(descriptor, &one, sizeof one);
}

// The window makes its frames on its own thread, where it shows them: a
// picture that the program thread publishes wakes the event loop, which
// makes the frame and shows it without a detour through another thread.
// The housekeeping thread's passes (the blink) are handed over to it too.
std::atomic<int32_t> pass_handed_over{0};

// The housekeeping thread: a frame pass is due.
void hand_over_frame_pass() {
  pass_handed_over.store(1);
  wake_event_loop();
}

struct frame_making {
  uint32_t requests_seen = 0;
  uint64_t generation_seen = 0;
  std::chrono::steady_clock::time_point last_made{};
};

// Makes a frame when one is due: a pass handed over, a frame asked for at
// once (a typed key), or a new picture, which waits until frame_pass_period
// after the last frame made while pictures follow each other quickly.
// Returns the milliseconds until a waiting picture is due, -1 for none.
int make_due_frame(frame_making& making) {
  const bool handed_over = pass_handed_over.exchange(0) != 0;
  const uint32_t requests = frame_request_count();
  const uint64_t generation = newest_screen_generation();
  const bool requested = requests != making.requests_seen;
  const bool changed = generation != making.generation_seen;
  if (!handed_over && !requested && !changed) return -1;
  const auto now = std::chrono::steady_clock::now();
  const auto since_last = now - making.last_made;
  if (!handed_over && !requested && since_last < frame_pass_period) {
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(frame_pass_period - since_last);
    return static_cast<int>(wait.count());
  }
  making.requests_seen = requests;
  making.generation_seen = generation;
  making.last_made = now;
  if (automatic_frames() != automatic_frame_mode::off) frame_update();
  return -1;
}

// freeglut is not thread-safe and its own loop sleeps until an X event or
// a timer: a frame finished on another thread could only be picked up by a
// timer that wakes the process many times a second. This loop sleeps in
// poll() on the X connection and on an eventfd that the frame producer
// writes, and lets freeglut handle what has arrived.
[[noreturn]] void run_event_loop() {
  window_state& w = window();
  auto* display = static_cast<Display*>(w.native_display);
  pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0}, {w.wake_descriptor, POLLIN, 0}};
  int64_t posted_number = -1;
  frame_making making;
  making.requests_seen = frame_request_count();
  for (;;) {
    glutMainLoopEvent();
    // Work that the callbacks gave freeglut is done at its next turn.
    if (w.toolkit_work_pending) {
      w.toolkit_work_pending = 0;
      continue;
    }
    const int frame_due_ms = make_due_frame(making);
    // A newer frame, or a picture that is out of date, is shown at once.
    const int64_t number = last_frame_number().load();
    if (number != posted_number || picture_out_of_date()) {
      posted_number = number;
      w.actions.post_redisplay();
      continue;
    }
    // Events that Xlib has read from the connection already would not wake poll().
    if (XPending(display) > 0) continue;
    // Without an eventfd (none could be made) new frames are looked for as often.
    const bool request_waiting = full_screen_request() != full_screen_state::no_request;
    const bool retry = request_waiting || w.wake_descriptor < 0;
    int timeout_ms = retry ? request_retry_ms : -1;
    if (frame_due_ms >= 0 && (timeout_ms < 0 || frame_due_ms < timeout_ms)) timeout_ms = frame_due_ms;
    const int ready = poll(watched, 2, timeout_ms);
    if (ready == 0 && request_waiting) w.actions.post_redisplay();
    if (ready > 0 && (watched[1].revents & POLLIN) != 0) {
      uint64_t count = 0;
      [[maybe_unused]] ssize_t taken = read(w.wake_descriptor, &count, sizeof count);
    }
  }
}

}  // namespace

// ==== Set-up ====================================================================================

void open_window(int argc, char** argv, const window_key_hooks& hooks) {
  window_state& w = window();
  w.key_hooks = hooks;

  // freeglut ends the process with its own message when there is no display.
  if (!x11_display_available(display_argument(argc, argv))) exit_process(1);

  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH);
  glutInitWindowSize(initial_width, initial_height);
  if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) exit_process(1);

  glutCreateWindow(default_title);
  w.window_created = 1;

  // The X side of the window: the close button becomes a close request,
  // Pause and Break are reported, and the size is fixed.
  w.native_display = glXGetCurrentDisplay();
  w.native_window = static_cast<unsigned long>(glXGetCurrentDrawable());
  x11_window_events events;
  events.close_requested = close_requested;
  events.pause_key = pause_key;
  events.break_key = break_key;
  hook_window_events(w.native_display, events);
  set_window_size_limits(w.native_display, w.native_window, initial_width, initial_height);

  GLenum status = glewInit();
  if (status != GLEW_OK) {
    show_alert(reinterpret_cast<const char*>(glewGetErrorString(status)), "Alert", alert_ok);
  }
  w.fbo_available = glewIsSupported("GL_EXT_framebuffer_object") ? 1 : 0;
  w.blit_available = w.fbo_available && glewIsSupported("GL_EXT_framebuffer_blit") ? 1 : 0;
  w.copy_sub_buffer = find_copy_sub_buffer(static_cast<Display*>(w.native_display));

  glutDisplayFunc(display_callback);
  glutKeyboardFunc(character_down);
  glutKeyboardUpFunc(character_up);
  glutSpecialFunc(special_down);
  glutSpecialUpFunc(special_up);
  glutMouseFunc(mouse_button);
  glutMotionFunc(mouse_motion);
  glutPassiveMotionFunc(mouse_motion);
  glutReshapeFunc(reshape_callback);
  glutMouseWheelFunc(mouse_wheel);
  glutWindowStatusFunc(window_status);

  w.wake_descriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  set_frame_listener(wake_event_loop);
  if (w.wake_descriptor >= 0) {
    // From here on frames are made on this thread.
    set_publication_listener(wake_event_loop);
    set_frame_pass_handler(hand_over_frame_pass);
  }
  run_event_loop();
}

}  // namespace rt
