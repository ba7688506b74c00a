// The trace lines of the API-key check, the session quota and the request API
// with every tag of the runtime's logger on: the operations trace, and neither
// the secret key, its digest, a session id nor a variable's value ever appears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/common/frontend_runtime.h"
#include "frontend/handlers/live_handler.h"
#include "frontend/request_api/request_api.h"
#include "frontend/sessions/session_manager.h"
#include "frontend/api_key/signed_requests.h"
#include "service_model/common/tarvel_logger.h"
#include "support/registry_fixture.h"
#include "support/scratch_directory.h"
#include "support/trace_engine_probe.h"
#include "webserver/ma_for_test.h"
#include "webserver/ma_md5.h"
#include "webserver/mpr_string.h"

namespace tarvel::test {
namespace {

// Runs the API-key check, the session quota and the request API with the runtime's logger on, then
// searches the trace for text that must or must not be there. The fixture writes a trace
// configuration into a scratch folder, points the probe at it and creates the global logger, which
// the tests reach through the code they call. Each test first expects some known lines, because a
// silent logger would let every check for absence pass. The logger must be created after the
// configuration is in place and is destroyed before the fixture's members go.
class FrontendTraceTest : public ::testing::Test {
 protected:
  FrontendTraceTest() {
    registry_.Write(hj::support::RegistryFixture::Key("TraceEngine") +
                    "installDir = sz:" + hj::support::TraceEngineFolder() + "\n");
    scratch_.MakeDirectory("config");
    std::string tags;
    // Turns on all 256 tag numbers, 0 to 255, so that no line is missing from the trace just
    // because its tag is off.
    for (int tag = 0; tag < 256; ++tag)
      tags += "Tag" + std::to_string(tag) + " : " + std::to_string(tag) + " : yes\n";
    scratch_.WriteFile("config/tarvel.cfg", tags);
    probe_.Configure(scratch_.Path("config"), "", false);
    g_logger.Create("tarvel");
  }
  ~FrontendTraceTest() override { g_logger.Destroy(); }

  bool Traced(const std::string& text) const { return probe_.Traced(text); }

  hj::support::ScratchDirectory scratch_;
  // Built from scratch_, so it has to stay declared after it.
  hj::support::RegistryFixture registry_{scratch_};
  hj::support::TraceEngineProbe probe_;
};

TEST_F(FrontendTraceTest, TheCheckNeverTracesTheSecretOrItsDigest) {
  ASSERT_NE(Logger(), nullptr);
  SignedRequest row = SignedRequestNamed("hjws_get");
  SignedRequestChecker checker;
  std::string reason;
  EXPECT_TRUE(checker.Check(row, row.Settings(), row.Date(), reason));
  // A wrong hash takes the check down its refusal path, whose trace line is expected below.
  row.hash = "wrong";
  EXPECT_FALSE(checker.Check(row, row.Settings(), row.Date(), reason));

  // The digest comes back as an allocated string, so it is copied before mprFree releases it.
  char* digest = maMD5binary(reinterpret_cast<const uchar*>(row.secret.data()),
                             static_cast<int>(row.secret.size()));
  const std::string keyDigest(digest);
  mprFree(digest);
  EXPECT_TRUE(Traced("WebServiceRequestHandler::AuthenticatRequest"));
  EXPECT_TRUE(Traced("Access Forbidden: failed to authenticate hash"));
  EXPECT_FALSE(Traced(row.secret));
  EXPECT_FALSE(Traced(keyDigest));
}

TEST_F(FrontendTraceTest, TheQuotaNeverTracesASessionId) {
  const hj::brx::WString id(L"5f3c9a0e7b214d8c");
  // One session is the whole quota and the clock stands at 0, so the session created next is the
  // only one that can be chosen.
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

TEST_F(FrontendTraceTest, TheRequestApiNeverTracesSessionIdsOrValues) {
  std::unique_ptr<MaHost> host = MakeHostForTest();
  // The query value is what ReadFormData finds under "token" further down.
  MaRequestForTest request(host.get(), "GET", "/svc/run?token=form-value-3141");
  SessionManager sessions(500, 128, 300);
  GetFrontendRuntime().sessionManager = &sessions;
  const tarvel::testing::LiveHandler live(31, request.request());
  char text[256] = {};
  uint32_t length = sizeof text;
  EXPECT_EQ(CreateSession_C_REST_HJ_KRWS_(31, 60000, &length, text), 0);
  uint32_t written = 0;
  EXPECT_EQ(WriteSessionVariable_C_REST_HJ_KRWS_(31, "user", "session-value-2718", &written), 0);
  // The length is both input and output: each call overwrites it, so the full capacity is set
  // again before the next.
  length = sizeof text;
  EXPECT_EQ(ReadSessionVariable_C_REST_HJ_KRWS_(31, "user", text, &length), 0);
  length = sizeof text;
  EXPECT_EQ(ReadFormData_C_REST_HJ_KRWS_(31, "token", text, &length), 0);
  const std::string id = request.request()->getSessionId();
  // Searching the trace for an empty id would prove nothing.
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(Traced("RequestAPI::CreateSession_C_REST_HJ_KRWS_"));
  EXPECT_TRUE(Traced("Creating session [(new)] on server [127.0.0.1:8080]"));
  EXPECT_FALSE(Traced(id));
  EXPECT_FALSE(Traced("session-value-2718"));
  EXPECT_FALSE(Traced("form-value-3141"));
  // The global runtime still points at the local session manager, so it is reset before that goes
  // out of scope.
  GetFrontendRuntime() = FrontendRuntime();
}

}  // namespace
}  // namespace tarvel::test
