// The end-to-end test program: every test runs against an X server of its own.
#include <gtest/gtest.h>

#include "tests/e2e/x_session.h"

namespace {

class x_server_environment : public ::testing::Environment {
 public:
  void SetUp() override { e2e::start_x_server(); }
  void TearDown() override { e2e::stop_x_server(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new x_server_environment);
  return RUN_ALL_TESTS();
}
