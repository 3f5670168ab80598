// The window's size policy and full-screen requests (with the window
// system's actions recorded), and the hand-over of finished frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/gl/gl.h"

namespace rt {
namespace {

// The recorders below keep no state of their own, so the log they write lives in this
// function-local static, shared by every test, which clears it before each check.
std::vector<std::string>& actions_seen() {
  static std::vector<std::string> seen;
  return seen;
}

void record_reshape(int width, int height) {
  actions_seen().push_back("reshape " + std::to_string(width) + "x" + std::to_string(height));
}
void record_full_screen() { actions_seen().push_back("full screen"); }
void record_redisplay() { actions_seen().push_back("redisplay"); }

class window_policy : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_core();
    reset_window();
    // The window's actions are replaced by the recorders, so the policy's requests to the window
    // system land in the log as text instead of being carried out.
    window().actions = {record_reshape, record_full_screen, record_redisplay};
    actions_seen().clear();
    // The first reshape gives the window the 640x400 frame size, and the clear that follows drops
    // whatever that reshape recorded, so each test starts from a window at the frame size and an
    // empty log.
    reshape_callback(640, 400);  // the window's first reshape
    actions_seen().clear();
  }

  // Runs the policy once for a 640x400 frame and returns only what that run asked of the window
  // system.
  std::vector<std::string> redraw() {
    actions_seen().clear();
    apply_window_policy(640, 400);
    return actions_seen();
  }

  using actions = std::vector<std::string>;
};

TEST_F(window_policy, window_at_the_frame_size_is_left_alone) {
  EXPECT_EQ(redraw(), actions{});
  EXPECT_EQ(window().resize_pending, 0);
}

TEST_F(window_policy, a_resized_or_maximised_window_returns_to_the_frame_size) {
  // A reshape to 1280x1000 marks the window as changed; the policy then asks for a reshape back to
  // 640x400 and a redisplay and sets resize_pending, and once the 640x400 reshape arrives there is
  // nothing left to do.
  reshape_callback(1280, 1000);
  EXPECT_EQ(window().window_changed, 1);
  EXPECT_EQ(redraw(), (actions{"reshape 640x400", "redisplay"}));
  EXPECT_EQ(window().resize_pending, 1);
  reshape_callback(640, 400);
  EXPECT_EQ(redraw(), actions{});
}

TEST_F(window_policy, full_screen_requests_are_carried_out_in_turn) {
  using enum full_screen_state;
  struct step {
    full_screen_state request;
    full_screen_state mode_after;
    actions seen;
  };
  // Windowed -> stretched -> aspect kept -> windowed.
  const std::vector<step> steps = {
      {stretched, stretched, {"full screen"}},
      {aspect_kept, aspect_kept, {}},
      {windowed, windowed, {"reshape 640x400", "redisplay"}},
  };
  // Each step checks that the request is taken in the same redraw (no_request afterwards); going
  // from stretched to aspect_kept asks nothing of the window system, while going back to windowed
  // asks for a 640x400 reshape.
  for (const auto& [request, mode_after, seen] : steps) {
    SCOPED_TRACE("request " + std::to_string(static_cast<int>(request)));
    request_full_screen(request);
    EXPECT_EQ(redraw(), seen);
    EXPECT_EQ(full_screen_mode(), mode_after);
    EXPECT_EQ(full_screen_request(), no_request);
    // The reshape that follows going full screen or back is delivered here, so the next step
    // starts from the size that mode gives.
    if (request == stretched) reshape_callback(1280, 1024);
    if (request == windowed) reshape_callback(640, 400);
  }
}

TEST_F(window_policy, a_request_waits_for_the_reshape_of_a_pending_size_change) {
  // A 700x500 window would normally be put back, but the stretched request blocks that; with
  // resize_pending set, neither the reshape back nor the request is carried out.
  reshape_callback(700, 500);
  request_full_screen(full_screen_state::stretched);
  // The request keeps the window from being put back, and it waits while
  // the size change it would follow is pending.
  window().resize_pending = 1;
  EXPECT_EQ(redraw(), actions{});
  EXPECT_EQ(full_screen_request(), full_screen_state::stretched);
  // This reshape clears resize_pending, as the render-mode test shows, so the waiting request goes
  // ahead on the next redraw.
  reshape_callback(640, 400);
  EXPECT_EQ(redraw(), actions{"full screen"});
  EXPECT_EQ(full_screen_mode(), full_screen_state::stretched);
}

TEST_F(window_policy, reshape_keeps_the_previous_size_and_forgets_the_render_mode) {
  // Resetting the presentation first lets the test see that the reshape itself brings render_mode
  // from 1 back to 0.
  reset_presentation();
  presentation().render_mode = 1;
  reshape_callback(800, 600);
  EXPECT_EQ(window().previous_window_width, 640);
  EXPECT_EQ(window().previous_window_height, 400);
  EXPECT_EQ(window().window_width, 800);
  EXPECT_EQ(window().window_height, 600);
  EXPECT_EQ(window().resize_pending, 0);
  EXPECT_EQ(presentation().render_mode, 0);
}

class frame_hand_over : public ::testing::Test {
 protected:
  // The slots are reset both before and after each test, so no slot state is carried from one test
  // to the next.
  void SetUp() override { reset_display(); }
  void TearDown() override { reset_display(); }

  static void set_slot(int index, int32_t state, int64_t number) {
    frame_slots()[index].state.store(state);
    frame_slots()[index].frame_number = number;
  }
  static int32_t state_of(int index) { return frame_slots()[index].state.load(); }
};

TEST_F(frame_hand_over, nothing_finished_yet_gives_no_frame) {
  set_slot(0, slot_in_production, 1);
  frame_choice choice = take_newest_frame();
  EXPECT_EQ(choice.slot, nullptr);
  EXPECT_EQ(state_of(0), slot_in_production);
}

// The displayed frame 4 and the older ready frame 5 are both freed once frame 6 becomes the shown
// one.
TEST_F(frame_hand_over, only_the_newest_of_two_finished_frames_is_shown) {
  set_slot(0, slot_displayed, 4);
  set_slot(1, slot_ready, 5);
  set_slot(2, slot_ready, 6);
  frame_choice choice = take_newest_frame();
  EXPECT_EQ(choice.slot, &frame_slots()[2]);
  EXPECT_TRUE(choice.is_new);
  EXPECT_EQ(state_of(0), slot_free);
  EXPECT_EQ(state_of(1), slot_free);
  EXPECT_EQ(state_of(2), slot_displayed);

  // Nothing newer: the shown frame again, not new.
  choice = take_newest_frame();
  EXPECT_EQ(choice.slot, &frame_slots()[2]);
  EXPECT_FALSE(choice.is_new);
}

// The slot in production has number 9, above the ready frame 8, yet it is skipped and not freed;
// frame 8 is the one shown.
TEST_F(frame_hand_over, a_frame_in_production_is_never_taken_or_freed) {
  set_slot(0, slot_displayed, 7);
  set_slot(1, slot_in_production, 9);
  set_slot(2, slot_ready, 8);
  frame_choice choice = take_newest_frame();
  EXPECT_EQ(choice.slot, &frame_slots()[2]);
  EXPECT_EQ(state_of(0), slot_free);
  EXPECT_EQ(state_of(1), slot_in_production);
}

// Ready frame 9 is older than the shown frame 10, so frame 10 stays shown, is_new is false, and
// frame 9 is left ready rather than freed.
TEST_F(frame_hand_over, a_ready_frame_older_than_the_shown_one_is_not_shown) {
  set_slot(0, slot_displayed, 10);
  set_slot(1, slot_ready, 9);
  frame_choice choice = take_newest_frame();
  EXPECT_EQ(choice.slot, &frame_slots()[0]);
  EXPECT_FALSE(choice.is_new);
  EXPECT_EQ(state_of(1), slot_ready);
}

}  // namespace
}  // namespace rt
