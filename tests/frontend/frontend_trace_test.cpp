// The trace lines of the API-key check and the session quota with every tag of
// the runtime's logger on: the operations trace, and neither the secret key,
// its digest nor a session id ever appears.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/session_manager.h"
#include "frontend/signed_requests.h"
#include "service_model/tarvel_logger.h"
#include "support/registry_fixture.h"
#include "support/scratch_directory.h"
#include "support/trace_engine_probe.h"
#include "webserver/ma_md5.h"
#include "webserver/mpr_string.h"

namespace tarvel::test {
namespace {

class FrontendTraceTest : public ::testing::Test {
 protected:
  FrontendTraceTest() {
    registry_.Write(hj::support::RegistryFixture::Key("TraceEngine") +
                    "installDir = sz:" + hj::support::TraceEngineFolder() + "\n");
    scratch_.MakeDirectory("config");
    std::string tags;
    for (int tag = 0; tag < 256; ++tag) tags += "Tag" + std::to_string(tag) + " : " + std::to_string(tag) + " : yes\n";
    scratch_.WriteFile("config/tarvel.cfg", tags);
    probe_.Configure(scratch_.Path("config"), "", false);
    g_logger.Create("tarvel");
  }
  ~FrontendTraceTest() override { g_logger.Destroy(); }

  bool Traced(const std::string& text) const {
    const std::vector<std::string> lines = probe_.Lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

  hj::support::ScratchDirectory scratch_;
  hj::support::RegistryFixture registry_{scratch_};
  hj::support::TraceEngineProbe probe_;
};

TEST_F(FrontendTraceTest, TheCheckNeverTracesTheSecretOrItsDigest) {
  ASSERT_NE(Logger(), nullptr);
  SignedRequest row = SignedRequestNamed("hjws_get");
  SignedRequestChecker checker;
  std::string reason;
  EXPECT_TRUE(checker.Check(row, row.Settings(), row.Date(), reason));
  row.hash = "wrong";
  EXPECT_FALSE(checker.Check(row, row.Settings(), row.Date(), reason));

  char* digest = maMD5binary(reinterpret_cast<const uchar*>(row.secret.data()), static_cast<int>(row.secret.size()));
  const std::string keyDigest(digest);
  mprFree(digest);
  EXPECT_TRUE(Traced("WebServiceRequestHandler::AuthenticatRequest"));
  EXPECT_TRUE(Traced("Access Forbidden: failed to authenticate hash"));
  EXPECT_FALSE(Traced(row.secret));
  EXPECT_FALSE(Traced(keyDigest));
}

TEST_F(FrontendTraceTest, TheQuotaNeverTracesASessionId) {
  const hj::brx::WString id(L"5f3c9a0e7b214d8c");
  SessionManager manager(500, 1, 300, [] { return 0u; });
  hj::brx::StatusChain status;
  manager.createSession(1000, id, hj::brx::WString(L"127.0.0.1:8080"), status);
  manager.checkSessionAvailability(status);
  hj::brx::WString chosen, host;
  manager.getSession_LeastTimeRemaining(chosen, host, status);
  EXPECT_EQ(chosen, id);
  manager.deleteSession(hj::brx::WString(L"unknown"), status);
  EXPECT_EQ(status.code, -67306);
  EXPECT_TRUE(Traced("Max session count: [1]"));
  EXPECT_TRUE(Traced("Current hostName: [127.0.0.1:8080]"));
  EXPECT_TRUE(Traced("Invalid session ID"));
  EXPECT_FALSE(Traced("5f3c9a0e7b214d8c"));
}

}  // namespace
}  // namespace tarvel::test
