// GL presentation: the display callback, which shows the newest finished
// frame (take_newest_frame), the texture-backed images and the cached GL state.
//
// Sections: state | cached GL state | images | drawing | display callback
#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/core.h"
#include "display/gl/gl.h"
#include "platform/platform.h"

namespace rt {

// ==== State =================================================================================

presentation_state& presentation() {
  static presentation_state state;
  return state;
}

void reset_presentation() { presentation() = presentation_state{}; }

namespace {

hardware_img* find_image(int32_t handle) {
  presentation_state& p = presentation();
  if (handle <= 0 || static_cast<size_t>(handle) > p.images.size()) return nullptr;
  hardware_img& image = p.images[static_cast<size_t>(handle - 1)];
  return image.valid ? &image : nullptr;
}

int32_t layer_position(display_layer layer) {
  return presentation().display_order[static_cast<size_t>(layer)];
}

}  // namespace

// ==== Cached GL state ===========================================================================

namespace {

void set_blending(int32_t on) {
  presentation_state& p = presentation();
  if (p.blending == on) return;
  p.blending = on;
  if (!on) {
    glDisable(GL_BLEND);
    return;
  }
  glEnable(GL_BLEND);
  if (window().fbo_available && glBlendFuncSeparateEXT) {
    // Alpha adds up, so a picture blended onto an image stays opaque.
    glBlendFuncSeparateEXT(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
  } else {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
}

// Turns a GL capability on or off only when its cached state differs.
void set_cached_capability(int32_t& cached, int32_t on, GLenum capability) {
  if (cached == on) return;
  cached = on;
  if (on) {
    glEnable(capability);
  } else {
    glDisable(capability);
  }
}

void set_depth_test(int32_t on) { set_cached_capability(presentation().depth_test, on, GL_DEPTH_TEST); }

void set_face_culling(int32_t on) { set_cached_capability(presentation().face_culling, on, GL_CULL_FACE); }

}  // namespace

void set_render_mode(int32_t mode) {
  presentation_state& p = presentation();
  if (mode <= 0) {
    p.render_mode = 0;  // the next two-dimensional drawing sets everything up again
    return;
  }
  if (p.render_mode == mode) return;
  int32_t previous = p.render_mode;
  p.render_mode = mode;
  if (previous != 2) {
    glColor4f(1, 1, 1, 1);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHTING);
    set_blending(1);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glCullFace(GL_BACK);
  }
  // One unit is one window pixel, the origin the top-left corner, y down.
  int32_t width = window().window_width;
  int32_t height = window().window_height;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glScalef(1, -1, 1);
  glTranslatef(0, static_cast<float>(-height), 0);
  glViewport(0, 0, width, height);
}

void set_render_target(int32_t target) {
  presentation_state& p = presentation();
  if (target < 0) {
    p.render_target = -1;
    return;
  }
  if (p.render_target == target) return;
  p.render_target = target;
  set_render_mode(0);
  if (window().fbo_available && glBindFramebufferEXT) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

// ==== Images =================================================================================

int32_t new_hardware_img(int32_t width, int32_t height, const uint32_t* pixels, int32_t) {
  presentation_state& p = presentation();
  int32_t handle;
  if (!p.free_handles.empty()) {
    handle = p.free_handles.back();
    p.free_handles.pop_back();
  } else {
    p.images.emplace_back();
    handle = static_cast<int32_t>(p.images.size());
  }
  hardware_img& image = p.images[static_cast<size_t>(handle - 1)];
  image = hardware_img{};
  image.width = width;
  image.height = height;
  image.valid = 1;

  GLuint texture = 0;
  glGenTextures(1, &texture);
  image.texture = texture;
  glBindTexture(GL_TEXTURE_2D, texture);
  while (glGetError() != GL_NO_ERROR) {
  }
  // 0xAARRGGBB words are blue, green, red, alpha bytes in memory.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  if (glGetError() != GL_NO_ERROR) {
    // Refused (a size the implementation does not take): resample to
    // power-of-two sizes through mipmaps.
    image.mipmapped = 1;
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  }
  p.bound_image = -1;
  return handle;
}

void free_hardware_img(int32_t handle) {
  hardware_img* image = find_image(handle);
  if (!image) {
    show_alert("free_hardware_img: image does not exist", "Alert", alert_ok);
    return;
  }
  if (image->framebuffer && glDeleteFramebuffersEXT) glDeleteFramebuffersEXT(1, &image->framebuffer);
  if (image->depth_texture) glDeleteTextures(1, &image->depth_texture);
  glDeleteTextures(1, &image->texture);
  std::free(image->pixel_copy);
  *image = hardware_img{};
  presentation_state& p = presentation();
  if (p.bound_image == handle) p.bound_image = -1;
  p.free_handles.push_back(handle);
}

// ==== Drawing ===================================================================================

void draw_hardware_img(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t source, int32_t target,
                       int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, bool blend, bool smooth) {
  hardware_img* image = find_image(source);
  if (!image) return;
  if (target < 0) target = 0;
  // A reversed rectangle mirrors the picture.
  if (x1 < x0) {
    std::swap(x0, x1);
    std::swap(sx0, sx1);
  }
  if (y1 < y0) {
    std::swap(y0, y1);
    std::swap(sy0, sy1);
  }
  set_render_target(target);
  set_render_mode(1);
  if (target == 0) {
    pixel_rect mapped = map_frame_rect(presentation().mapping, x0, y0, x1, y1);
    x0 = mapped.x0;
    y0 = mapped.y0;
    x1 = mapped.x1;
    y1 = mapped.y1;
  }

  presentation_state& p = presentation();
  if (p.bound_image != source) {
    glBindTexture(GL_TEXTURE_2D, image->texture);
    p.bound_image = source;
  }
  int32_t filter_state = smooth ? 1 : 0;
  GLfloat filter = (smooth || image->mipmapped) ? GL_LINEAR : GL_NEAREST;
  if (image->min_filter_state != filter_state) {
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    image->min_filter_state = filter_state;
  }
  if (image->mag_filter_state != filter_state) {
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    image->mag_filter_state = filter_state;
  }
  set_blending(blend ? 1 : 0);
  set_depth_test(0);
  set_face_culling(0);
  if (image->wrap_state != 0) {
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    image->wrap_state = 0;
  }

  // Texture coordinates sit just inside the outer pixels' edges.
  auto width = static_cast<float>(image->width);
  auto height = static_cast<float>(image->height);
  float left = sx0 <= sx1 ? (static_cast<float>(sx0) + 0.01f) / width : (static_cast<float>(sx0) + 0.99f) / width;
  float right = sx0 <= sx1 ? (static_cast<float>(sx1) + 0.99f) / width : (static_cast<float>(sx1) + 0.01f) / width;
  float top = sy0 <= sy1 ? (static_cast<float>(sy0) + 0.01f) / height : (static_cast<float>(sy0) + 0.99f) / height;
  float bottom = sy0 <= sy1 ? (static_cast<float>(sy1) + 0.99f) / height : (static_cast<float>(sy1) + 0.01f) / height;

  const GLint vertices[8] = {x0, y0, x1 + 1, y0, x0, y1 + 1, x1 + 1, y1 + 1};
  const GLfloat coordinates[8] = {left, top, right, top, left, bottom, right, bottom};
  glVertexPointer(2, GL_INT, 8, vertices);
  glTexCoordPointer(2, GL_FLOAT, 8, coordinates);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// ==== Display callback ===========================================================================

namespace {

// The rows [first, last) in which two frames of width x height differ;
// first == last when they are the same.
std::pair<int32_t, int32_t> differing_rows(const uint32_t* a, const uint32_t* b, int32_t width, int32_t height) {
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  auto row_differs = [&](int32_t row) {
    const size_t offset = static_cast<size_t>(row) * static_cast<size_t>(width);
    return std::memcmp(a + offset, b + offset, row_bytes) != 0;
  };
  int32_t first = 0;
  while (first < height && !row_differs(first)) ++first;
  int32_t last = height;
  while (last > first && !row_differs(last - 1)) --last;
  return {first, last};
}

// Puts a newly shown frame into the image that shows frames. A frame of the
// image's size replaces only the rows that differ from the frame uploaded
// last (kept in uploaded_pixels): a typed key changes a row or two of the
// frame's 1,024,000 bytes. Any other frame gets an image of its own.
// Returns the frame rows [first, last) that the image changed in.
std::pair<int32_t, int32_t> upload_software_frame(const frame_slot& slot, bool is_new) {
  presentation_state& p = presentation();
  const size_t pixel_count = static_cast<size_t>(slot.width) * static_cast<size_t>(slot.height);
  if (!is_new && p.software_screen_hardware_frame != 0) return {0, 0};
  const hardware_img* image = find_image(p.software_screen_hardware_frame);
  if (image && !image->mipmapped && image->width == slot.width && image->height == slot.height &&
      p.uploaded_pixels.size() == pixel_count) {
    const auto [first, last] = differing_rows(p.uploaded_pixels.data(), slot.pixels, slot.width, slot.height);
    if (first == last) return {first, last};
    const size_t offset = static_cast<size_t>(first) * static_cast<size_t>(slot.width);
    const size_t count = static_cast<size_t>(last - first) * static_cast<size_t>(slot.width);
    if (p.bound_image != p.software_screen_hardware_frame) {
      glBindTexture(GL_TEXTURE_2D, image->texture);
      p.bound_image = p.software_screen_hardware_frame;
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, slot.width, last - first, GL_BGRA, GL_UNSIGNED_BYTE,
                    slot.pixels + offset);
    std::memcpy(p.uploaded_pixels.data() + offset, slot.pixels + offset, count * 4);
    return {first, last};
  }
  if (p.software_screen_hardware_frame != 0) {
    free_hardware_img(p.software_screen_hardware_frame);
    p.software_screen_hardware_frame = 0;
  }
  p.software_screen_hardware_frame = new_hardware_img(slot.width, slot.height, slot.pixels, 0);
  p.uploaded_pixels.assign(slot.pixels, slot.pixels + pixel_count);
  return {0, slot.height};
}

void draw_software_frame(const frame_slot& slot, int32_t pass) {
  presentation_state& p = presentation();
  if (p.software_screen_hardware_frame == 0) {
    show_alert("Invalid software_screen_hardware_frame!!", "Alert", alert_ok);
    return;
  }
  hardware_img* image = find_image(p.software_screen_hardware_frame);
  if (!image) {
    show_alert("Invalid software_screen_hardware_frame!", "Alert", alert_ok);
    return;
  }
  draw_hardware_img(0, 0, slot.width - 1, slot.height - 1, p.software_screen_hardware_frame, 0, 0, 0,
                    image->width - 1, image->height - 1, pass > 1, p.mapping.smooth != 0);
}

// Copies the frame rows [first, last) from the image that holds the frame
// into the same rows of the window's back buffer, where the GL stack
// offers framebuffer blits and the frame lands pixel for pixel: no
// texturing, blending or rasterising, so under a software GL no shader is
// compiled for the first picture and a changed band is a plain copy of
// rows. False where it cannot; the frame is then drawn.
bool blit_frame_rows(int32_t first, int32_t last) {
  presentation_state& p = presentation();
  window_state& w = window();
  if (w.blit_available == 0) return false;
  hardware_img* image = find_image(p.software_screen_hardware_frame);
  if (!image || image->mipmapped != 0) return false;
  if (image->framebuffer == 0) {
    GLuint framebuffer = 0;
    glGenFramebuffersEXT(1, &framebuffer);
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, framebuffer);
    glFramebufferTexture2DEXT(GL_READ_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, image->texture, 0);
    if (glCheckFramebufferStatusEXT(GL_READ_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
      glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, 0);
      glDeleteFramebuffersEXT(1, &framebuffer);
      w.blit_available = 0;
      return false;
    }
    image->framebuffer = framebuffer;
  } else {
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, image->framebuffer);
  }
  glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, 0);
  // Image row r holds frame row r, which is window row r from the top; GL
  // counts window rows from the bottom, so the rows are turned over there.
  const int32_t width = image->width;
  const int32_t height = image->height;
  glBlitFramebufferEXT(0, first, width, last, 0, height - first, width, height - last, GL_COLOR_BUFFER_BIT,
                       GL_NEAREST);
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, 0);
  return true;
}

void draw_bars(int32_t frame_width, int32_t frame_height) {
  presentation_state& p = presentation();
  if (p.bar_image == 0) {
    const uint32_t black = 0;
    p.bar_image = new_hardware_img(1, 1, &black, 0);
  }
  const window_state& w = window();
  for (const pixel_rect& bar : bar_frame_rects(p.mapping, frame_width, frame_height, w.window_width, w.window_height)) {
    draw_hardware_img(bar.x0, bar.y0, bar.x1, bar.y1, p.bar_image, 0, 0, 0, 0, 0, false, false);
  }
}

}  // namespace

bool picture_out_of_date() {
  const presentation_state& p = presentation();
  if (p.picture_held && !program_paused()) return true;
  return p.drawn_smooth != -1 && p.drawn_smooth != (full_screen_smooth() ? 1 : 0);
}

namespace {

// Whether the frame lands on the window pixel for pixel: only then can a
// band of changed rows be drawn and shown alone.
bool shown_one_to_one(const screen_mapping& mapping, int32_t frame_width, int32_t frame_height) {
  const window_state& w = window();
  return mapping.bars == 0 && mapping.x0 == 0 && mapping.y0 == 0 && mapping.width == frame_width &&
         mapping.height == frame_height && w.window_width == frame_width && w.window_height == frame_height;
}

// Shows the band of window rows [first, last) (top-down) of the back
// buffer alone where the GL stack offers it, which leaves the back buffer
// as it is; else the buffers are swapped.
void present_band(int32_t first, int32_t last) {
  presentation_state& p = presentation();
  if (!copy_to_window(first, last)) {
    glutSwapBuffers();
    p.back_buffer_current = 0;
  }
  ++p.swaps;
}

// A new frame on a window that shows the last picture whole: its changed
// rows [first, last) alone are drawn and shown.
void draw_band(const frame_slot& slot, int32_t first, int32_t last) {
  if (first >= last) return;
  const window_state& w = window();
  set_render_target(0);
  if (!blit_frame_rows(first, last)) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, w.window_height - last, w.window_width, last - first);
    draw_software_frame(slot, layer_position(display_layer::software_frame));
    glDisable(GL_SCISSOR_TEST);
  }
  present_band(first, last);
}

// The whole picture into the back buffer.
void draw_whole(const frame_slot& slot) {
  const presentation_state& p = presentation();
  // A frame that covers the window pixel for pixel is copied in whole.
  if (shown_one_to_one(p.mapping, slot.width, slot.height)) {
    set_render_target(0);
    if (blit_frame_rows(0, slot.height)) return;
  }
  for (int32_t pass = 0; pass <= 5; ++pass) {
    if (pass == 0) {
      set_render_target(0);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if (pass == layer_position(display_layer::software_frame)) draw_software_frame(slot, pass);
    // The hardware-image layers and the program's own GL layer hold
    // nothing in this program.
    if (pass == 5 && p.mapping.bars != 0) draw_bars(slot.width, slot.height);
  }
}

// The whole picture drawn and shown; while paused the window keeps the
// picture from before the pause, and this one is held back.
void show_whole(const frame_slot& slot, bool paused) {
  presentation_state& p = presentation();
  draw_whole(slot);
  if (paused) {
    // The back buffer now holds a picture that the window does not show.
    p.back_buffer_current = 0;
    p.picture_held = 1;
    return;
  }
  glutSwapBuffers();
  ++p.swaps;
  p.picture_held = 0;
  // After a swap the back buffer's content is undefined; drawn again, it
  // lets the next new frame show only its changed band.
  p.back_buffer_current = 0;
  if (window().copy_sub_buffer != nullptr && shown_one_to_one(p.mapping, slot.width, slot.height)) {
    draw_whole(slot);
    p.back_buffer_current = 1;
  }
}

}  // namespace

void display_callback() {
  presentation_state& p = presentation();
  if (p.display_busy) return;
  p.display_busy = 1;
  const bool asked = p.redisplay_asked != 0;
  p.redisplay_asked = 0;

  frame_choice choice = take_newest_frame();
  // A slot without pixels has no picture to show yet.
  if (!choice.slot || !choice.slot->pixels || choice.slot->width <= 0 || choice.slot->height <= 0) {
    p.display_busy = 0;
    return;
  }
  int64_t current = last_frame_number().load();
  window_state& w = window();
  if (asked && current == p.last_drawn_number && !choice.is_new &&
      full_screen_request() == full_screen_state::no_request &&
      w.window_changed == 0 && p.picture_held == 0 && p.repair_pending == 0 && !picture_out_of_date()) {
    p.display_busy = 0;
    return;  // nothing new: no GL call, no swap
  }
  // The window system's own requests, a new size, a repair, a picture held
  // through a pause and a change of filtering are drawn whole.
  const bool asked_whole = !asked || w.window_changed != 0 || p.repair_pending != 0 || p.picture_held != 0 ||
                           picture_out_of_date() ||
                           full_screen_request() != full_screen_state::no_request;
  w.window_changed = 0;
  p.repair_pending = 0;
  int32_t frame_width = choice.slot->width;
  int32_t frame_height = choice.slot->height;
  apply_window_policy(frame_width, frame_height);
  p.drawn_smooth = full_screen_smooth() ? 1 : 0;
  p.mapping = compute_screen_mapping(frame_width, frame_height, w.window_width, w.window_height,
                                     full_screen_mode(), p.drawn_smooth);

  // A new frame on a window that shows the last picture whole (the back
  // buffer holds it, pixel for pixel) needs only its changed rows drawn and
  // shown: a typed key or the cursor's blink is a band of 16 rows.
  const bool paused = program_paused();
  const bool band_only = !asked_whole && p.back_buffer_current != 0 && !paused && choice.is_new &&
                         shown_one_to_one(p.mapping, frame_width, frame_height);
  const auto [first, last] = upload_software_frame(*choice.slot, choice.is_new);
  p.last_drawn_number = current;
  if (band_only) {
    draw_band(*choice.slot, first, last);
  } else {
    show_whole(*choice.slot, paused);
  }
  // freeglut drops a redraw asked for inside the display callback (the size
  // policy's), so no request of ours is pending now.
  p.redisplay_asked = 0;
  p.display_busy = 0;
}

}  // namespace rt
