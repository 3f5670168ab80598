// The window and GL presentation: the one freeglut window with its OpenGL
// context, its size policy and full-screen states, and the display callback
// that shows the newest finished frame as one textured rectangle.
//
// Only the main thread calls into this (inside freeglut's callbacks), except
// open_window, which start-up calls once and which then runs the event loop.
//
// Sections: window | screen mapping | presentation | reset
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "display/display.h"

namespace rt {

// ==== Window =======================================================================

// What the window does with keys: filled by the program with the keyboard's
// window keys (keyboard.h), so this layer needs no keyboard of its own.
struct window_key_hooks {
  void (*character_key)(uint8_t key, bool pressed, int modifiers) = nullptr;  // glutGetModifiers bits
  void (*special_key)(int glut_key, bool pressed) = nullptr;                 // GLUT_KEY_* numbers
  void (*pause_key)(bool pressed) = nullptr;                                 // Pause, which freeglut drops
  void (*break_key)(bool pressed) = nullptr;                                 // Ctrl+Pause (Break)
};

// The size changes the policy asks of the window system; freeglut's by
// default, replaced in tests.
struct window_actions {
  void (*reshape_window)(int width, int height) = nullptr;
  void (*full_screen)() = nullptr;
  void (*post_redisplay)() = nullptr;
};

// glXCopySubBufferMESA(display, drawable, x, y, width, height), y from the bottom.
using copy_sub_buffer_function = void (*)(void* display, unsigned long drawable, int x, int y, int width, int height);

struct window_state {
  int32_t window_created = 0;
  int32_t fbo_available = 0;          // GL_EXT_framebuffer_object is offered
  int32_t blit_available = 0;         // and GL_EXT_framebuffer_blit: frames are copied, not drawn
  int32_t window_width = 640;         // client size as last reshaped
  int32_t window_height = 400;
  int32_t previous_window_width = 640;
  int32_t previous_window_height = 400;
  int32_t frame_width = 640;          // frame shown at the current redraw
  int32_t frame_height = 400;
  int32_t previous_frame_width = 640;  // and at the redraw before
  int32_t previous_frame_height = 400;
  float frame_aspect = 1.6f;
  int32_t resize_pending = 1;  // a size change asked by us has not been reshaped yet
  int32_t window_changed = 0;  // reshaped since the last redraw
  int32_t resize_locked = 1;   // the user may not resize: the window returns to the frame size
  void* native_display = nullptr;  // freeglut's X connection and window, once created
  unsigned long native_window = 0;
  copy_sub_buffer_function copy_sub_buffer = nullptr;  // shows part of the back buffer alone; nullptr: not offered
  int wake_descriptor = -1;  // eventfd that wakes the event loop for a finished frame; -1 none
  int32_t toolkit_work_pending = 0;  // a size change asked of freeglut waits for its next turn
  window_key_hooks key_hooks;
  window_actions actions;
};
window_state& window();

// Opens the 640 x 400 window titled "Untitled" and runs the event loop
// (freeglut's events, and a wake-up for each finished frame); exits the
// process with code 1 when no display mode can be had.
void open_window(int argc, char** argv, const window_key_hooks& hooks);

// Shows the window rows [first_row, end_row) (top-down) of the back buffer
// alone and leaves the back buffer as it is; false when the GL stack does
// not offer that or the window's size is changing.
bool copy_to_window(int32_t first_row, int32_t end_row);

// freeglut's reshape callback: records the new client size.
void reshape_callback(int width, int height);

// At every redraw, with the shown frame's size: puts the window back to the
// frame size while windowed, and carries out a pending full-screen request.
void apply_window_policy(int32_t frame_width, int32_t frame_height);

// ==== Screen mapping =================================================================

// Where the frame lands in the window. Rectangles are inclusive.
struct screen_mapping {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t width = 0, height = 0;
  float scale_x = 1.0f, scale_y = 1.0f;
  int32_t bars = 0;    // 0 none, 1 left and right, 2 top and bottom
  int32_t smooth = 0;  // linear filtering
};

// full_screen_mode: the state shown (never no_request). resize_mode is
// 0 in this program (a window that stretches its frame is not offered).
screen_mapping compute_screen_mapping(int32_t frame_width, int32_t frame_height, int32_t window_width,
                                      int32_t window_height, full_screen_state full_screen_mode,
                                      int32_t full_screen_smooth, int32_t resize_mode = 0);

struct pixel_rect {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const pixel_rect&) const = default;
};

// The window rectangle of the frame rectangle (a, b)-(c, d).
pixel_rect map_frame_rect(const screen_mapping& mapping, int32_t a, int32_t b, int32_t c, int32_t d);

// The frame rectangles that cover the bars beside the picture (0 or 2).
std::vector<pixel_rect> bar_frame_rects(const screen_mapping& mapping, int32_t frame_width, int32_t frame_height,
                                        int32_t window_width, int32_t window_height);

// ==== Presentation ===================================================================

// A texture-backed image. Handles are positive; 0 means none.
struct hardware_img {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t texture = 0;
  uint32_t framebuffer = 0;    // for drawing into the image; not made here
  uint32_t depth_texture = 0;  // likewise
  uint32_t* pixel_copy = nullptr;
  int32_t valid = 0;
  int32_t mag_filter_state = -1;  // 0 nearest, 1 linear, -1 unset
  int32_t min_filter_state = -1;
  int32_t wrap_state = -1;  // 0 clamp to edge, 1 repeat
  int32_t mipmapped = 0;    // built with mipmaps because the plain upload was refused
};

// The layers, in drawing order by their positions 1 to 4.
enum class display_layer { software_frame, hardware_images_1, program_gl, hardware_images_2 };

struct presentation_state {
  int32_t display_busy = 0;
  int32_t software_screen_hardware_frame = 0;  // the image holding the shown frame
  std::vector<uint32_t> uploaded_pixels;        // what that image holds, to upload only changed rows
  int64_t last_drawn_number = 0;
  int32_t bar_image = 0;  // 1 x 1 black, made on first need
  // Cached GL state; -1 unset.
  int32_t render_mode = 0;  // 0 none, 1 two-dimensional
  int32_t render_target = -1;
  int32_t bound_image = -1;
  int32_t blending = -1;
  int32_t depth_test = -1;
  int32_t face_culling = -1;
  std::array<int32_t, 4> display_order = {1, 2, 3, 4};  // indexed by display_layer
  screen_mapping mapping;
  std::vector<hardware_img> images;  // handle h is images[h - 1]
  std::vector<int32_t> free_handles;
  int64_t swaps = 0;  // pictures shown: buffer swaps or copies to the window (for measurements)
  int32_t back_buffer_current = 0;  // the back buffer holds the picture the window shows, whole
  // A redraw request of ours is pending; a display callback without one
  // comes from the window system (an exposure, a reshape) and always draws.
  int32_t redisplay_asked = 0;
  int32_t repair_pending = 0;  // the window can be seen again: the next redraw draws in full
  int32_t picture_held = 0;  // drawn while paused and not swapped: shown once the pause ends
  int32_t drawn_smooth = -1;  // full_screen_smooth as last drawn; -1 nothing drawn yet
};
presentation_state& presentation();

// freeglut's display callback: shows the newest frame, if anything changed.
void display_callback();
// The picture is out of date without a newer frame: it was drawn while
// paused and the pause is over, or the full-screen filtering has changed.
bool picture_out_of_date();

int32_t new_hardware_img(int32_t width, int32_t height, const uint32_t* pixels, int32_t flags);
void free_hardware_img(int32_t handle);
// Draws the source rectangle into the target's rectangle (target 0: the
// window, coordinates in frame pixels); rectangles inclusive, reversed ones
// mirror the picture.
void draw_hardware_img(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t source, int32_t target,
                       int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, bool blend, bool smooth);
// Cached GL state switches; -1 forgets the cached value.
void set_render_target(int32_t target);
void set_render_mode(int32_t mode);

// ==== Reset ==========================================================================

// Back to the start-up state (tests); GL objects are not deleted.
void reset_window();
void reset_presentation();

}  // namespace rt
