// A program without the socket library on its library path: the networking
// core is found, but it registers nothing while the sockets are not started.
#include <gtest/gtest.h>

#include "publishing/file_transfer_server.h"
#include "publishing/service_world.h"

namespace {

TEST(FileTransferServerStart, WithoutTheSocketLibraryTheServiceCannotRegister) {
  publishing::testing::ServiceWorld world;
  world.HoldServiceMutex();
  hj::brx::StatusChain status;
  { belmix::file_transfer::FileTransferServer server(status); }
  EXPECT_EQ(status.code, hj::sarnXT::kCoreNotStarted);
}

}  // namespace
