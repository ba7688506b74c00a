// Sessions through the request API's exports: creation with its cookie line,
// variables with the quota's byte accounting, refusals past a session's share,
// eviction when the quota is full and the release of an ended session.
#include <string>

#include "frontend/common/frontend_status.h"
#include "frontend/request_api/live_request.h"
#include "frontend/request_api/request_api.h"
#include "webserver/ma_session.h"

namespace tarvel::testing {
namespace {

class RequestSessionTest : public LiveRequestFixture {
 protected:
  void SetUp() override {
    LiveRequestFixture::SetUp();
    Live("GET", "/svc/run");
  }
  // The cookie line CreateSession gives; "" when none was written.
  std::string Create(int32_t expected = 0) {
    char cookie[256] = {};
    uint32_t length = sizeof cookie;
    EXPECT_EQ(CreateSession_C_REST_HJ_KRWS_(kLiveId, 60000, &length, cookie), expected);
    return cookie;
  }
  uint32_t Write(const char* name, const char* value, int32_t expected = 0) {
    uint32_t written = 7;
    EXPECT_EQ(WriteSessionVariable_C_REST_HJ_KRWS_(kLiveId, name, value, &written), expected)
        << name;
    return written;
  }
  std::string Read(const char* name, int32_t expected = 0) {
    char value[600] = {};
    uint32_t length = sizeof value;
    EXPECT_EQ(ReadSessionVariable_C_REST_HJ_KRWS_(kLiveId, name, value, &length), expected) << name;
    return value;
  }
  uint32_t Exists() {
    uint32_t exists = 7;
    EXPECT_EQ(CheckSession_HJ_KRWS_(kLiveId, &exists), 0);
    return exists;
  }
};

TEST_F(RequestSessionTest, CreatesOneSessionWithItsCookieLine) {
  EXPECT_EQ(Exists(), 0u);
  const std::string cookie = Create();
  ASSERT_NE(request()->getSessionId()[0], '\0');
  EXPECT_EQ(cookie, std::string("Set-Cookie: _appwebSessionId_=") + request()->getSessionId() +
                        "; path=/; ");
  EXPECT_EQ(Exists(), 1u);
  EXPECT_EQ(sessions_.currentSessionCount(), 1);
  EXPECT_EQ(Create(), "");  // the request has its session: no second one, no cookie
  EXPECT_EQ(sessions_.currentSessionCount(), 1);
  char line[256] = {};
  uint32_t length = sizeof line;
  ASSERT_EQ(GetSessionIDCookie_C_REST_HJ_KRWS_(kLiveId, line, &length), 0);
  EXPECT_EQ(line, cookie);
}

TEST_F(RequestSessionTest, VariablesAreCountedAgainstTheQuota) {
  Create();
  struct Row {
    const char* name;
    const char* value;  // null: delete
    int64_t bytes;      // the session's bytes afterwards
  };
  const Row rows[] = {
      {"ab", "cd", 4},                       // a new variable: name and value
      {"ab", "cde", 5},                      // one character more
      {"ab", "c", 3},                        // two fewer
      {"xy", "z", 6},   {"ab", nullptr, 3},  // deleting frees name and value
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.value != nullptr) {
      EXPECT_EQ(Write(row.name, row.value), 1u);
      EXPECT_EQ(Read(row.name), row.value);
    } else {
      EXPECT_EQ(DeleteSessionVariable_C_REST_HJ_KRWS_(kLiveId, row.name), 0);
      Read(row.name, kStatusVariableNotFound);
    }
    EXPECT_EQ(sessions_.currentBytes(), row.bytes);
  }
}

TEST_F(RequestSessionTest, AWritePastTheShareIsNotMade) {
  Create();
  EXPECT_EQ(Write("ab", std::string(496, 'v').c_str()), 1u);  // 498 of 500 bytes
  EXPECT_EQ(Write("c", "dd"), 0u);                            // 3 more: refused, no error
  Read("c", kStatusVariableNotFound);
  EXPECT_EQ(sessions_.currentBytes(), 498);
  EXPECT_EQ(Write("c", "d"), 1u);  // exactly the share
  EXPECT_EQ(sessions_.currentBytes(), 500);
}

TEST_F(RequestSessionTest, WithoutAQuotaTheSessionCallsAnswer67150) {
  GetFrontendRuntime().sessionManager = nullptr;
  Create(kStatusNoSessionManager);
  EXPECT_EQ(Write("a", "b", kStatusNoSessionManager), 0u);
  EXPECT_EQ(Read("a", kStatusNoSessionManager), "");
  EXPECT_EQ(DeleteSessionVariable_C_REST_HJ_KRWS_(kLiveId, "a"), kStatusNoSessionManager);
}

TEST_F(RequestSessionTest, WithoutASessionVariablesAnswer67302) {
  EXPECT_EQ(Write("a", "b", kStatusNoSession), 0u);
  Read("a", kStatusNoSession);
}

TEST_F(RequestSessionTest, AnEndedSessionReleasesItsRecordAndBytes) {
  Create();
  Write("ab", "cd");
  ASSERT_EQ(sessions_.currentBytes(), 4);
  EXPECT_EQ(DestroySession_HJ_KRWS_(kLiveId),
            0);  // the expiry callback runs once the request lets go
  EXPECT_EQ(sessions_.currentSessionCount(), 0);
  EXPECT_EQ(sessions_.currentBytes(), 0);
  EXPECT_EQ(Exists(), 0u);
}

TEST_F(RequestSessionTest, AFullQuotaEvictsAndStillCreates) {
  SessionManager one(500, 1, 300);
  GetFrontendRuntime().sessionManager = &one;
  Create();
  const std::string first = request()->getSessionId();
  TearDown();  // a second request of another client
  LiveRequestFixture::SetUp();
  GetFrontendRuntime().sessionManager = &one;
  Live("GET", "/svc/run");
  EXPECT_NE(Create(), "");
  EXPECT_NE(first, request()->getSessionId());
  EXPECT_EQ(one.currentSessionCount(), 1);
  live_.reset();  // the request ends while its quota is still there
}

TEST_F(RequestSessionTest, BadTextsGiveTheirStatus) {
  Create();
  const std::string huge(1 << 20, 'h');
  struct Row {
    const char* what;
    const char* name;
    const char* value;
    int32_t write;     // WriteSessionVariable's status
    uint32_t written;  // and its output
    int32_t read;      // ReadSessionVariable's status
  };
  const Row rows[] = {
      {"null name", nullptr, "v", kWarningMissingArgument, 0, kWarningMissingArgument},
      {"null value", "n", nullptr, kWarningMissingArgument, 0, kStatusVariableNotFound},
      {"empty name", "", "v", 0, 1, 0},
      {"huge value", "big", huge.c_str(), 0, 0, kStatusVariableNotFound},
      {"huge name", huge.c_str(), "v", 0, 0, kStatusVariableNotFound},
      {"invalid UTF-8", "\xff\xfe", "\xc3(", 0, 1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Write(row.name, row.value, row.write), row.written);
    Read(row.name, row.read);
  }
  EXPECT_EQ(Read("\xff\xfe"), "\xc3(");
  char small[2] = {};
  uint32_t length = sizeof small;
  EXPECT_EQ(ReadSessionVariable_C_REST_HJ_KRWS_(kLiveId, "\xff\xfe", small, nullptr),
            kWarningMissingArgument);
  EXPECT_EQ(ReadSessionVariable_C_REST_HJ_KRWS_(kLiveId, "\xff\xfe", small, &length),
            kWarningMissingArgument);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(small[0], '\0');
}

}  // namespace
}  // namespace tarvel::testing
