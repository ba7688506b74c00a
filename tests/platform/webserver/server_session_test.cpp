// Sessions over real connections: created, read with the cookie, expired and
// destroyed, each callback exactly once.
#include <gtest/gtest.h>

#include <thread>

#include "support/http_test_client.h"
#include "server_fixture.h"

namespace {

class ServerSessionTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    StartServer();
  }

  HttpReply GetWithSession(const std::string& target, const std::string& id) {
    return Get(target, "Cookie: _appwebSessionId_=" + id + "\r\n");
  }

  // Waits up to five seconds for the callback count to reach count.
  bool WaitForExpiries(int count) {
    for (int i = 0; i < 500 && SessionExpiries() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return SessionExpiries() == count;
  }
};

TEST_F(ServerSessionTest, SessionIsCreatedReadAndExpiresOnce) {
  const HttpReply created = Get("/test/session/create?t=1&v=kept");
  ASSERT_EQ(created.status, 200);
  const std::string id = created.body;
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(created.header("Set-Cookie"), "_appwebSessionId_=" + id + "; path=/");
  EXPECT_EQ(GetWithSession("/test/session/read", id).body, "kept");
  EXPECT_EQ(GetWithSession("/test/session/read", "0123456789abcdef0123456789abcdef").body, "none");
  EXPECT_TRUE(WaitForExpiries(1));
  EXPECT_EQ(GetWithSession("/test/session/read", id).body, "none");
  // A later session's expiry shows that sweeps went on without calling the
  // first one's callback again.
  Get("/test/session/create?t=1&v=later");
  EXPECT_TRUE(WaitForExpiries(2));
}

TEST_F(ServerSessionTest, DestroyedSessionCallsBackOnceAndIsGone) {
  const std::string id = Get("/test/session/create?t=60&v=x").body;
  EXPECT_EQ(GetWithSession("/test/session/destroy", id).body, "destroyed");
  EXPECT_TRUE(WaitForExpiries(1));
  EXPECT_EQ(GetWithSession("/test/session/read", id).body, "none");
  EXPECT_EQ(GetWithSession("/test/session/destroy", id).body,
            "destroyed");  // no session left to end
  EXPECT_EQ(SessionExpiries(), 1);
}

TEST_F(ServerSessionTest, SessionsLeftAtShutdownCallBackOnce) {
  Get("/test/session/create?t=60&v=a");
  Get("/test/session/create?t=60&v=b");
  EXPECT_EQ(SessionExpiries(), 0);
  EXPECT_TRUE(server_->stop());
  EXPECT_EQ(SessionExpiries(), 2);
}

}  // namespace
