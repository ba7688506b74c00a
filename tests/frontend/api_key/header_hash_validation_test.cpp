/*
 * Drives the API-key check in process with requests signed beforehand by openssl. Tests take a
 * good sample, alter the request, the settings or the server's clock, and compare both the verdict
 * and the exact reason text. Since the clock is passed in and starts at the sample's own date, the
 * samples never grow stale. Further tests cover missing headers, bad parameters, an earlier error
 * status and the 403 answer that a refusal turns into.
 */
#include "frontend/api_key/header_hash_validation.h"

#include <gtest/gtest.h>

#include <functional>

#include "frontend/api_key/api_key_refusal.h"
#include "frontend/api_key/compute_sha256_base64.h"
#include "frontend/api_key/signed_requests.h"
#include "webserver/ma_md5.h"
#include "webserver/mpr_string.h"

namespace tarvel::test {
namespace {

using hj::brx::AbsTime;

// The reasons are compared as whole texts, so each row proves which step refused the request and
// not only that one did.
constexpr char kHashMismatch[] = "Access Forbidden: failed to authenticate hash";
constexpr char kDistant[] = "X_HJ_DATE specifies a time too distant from the server's current time";
constexpr char kSyntax[] =
    "Incorrect X_HJ_AUTHENTICATION syntax: expected HJWS[2] AccessID:HashValue";
constexpr char kDateSyntax[] = "Incorrect X_HJ_DATE syntax: expected YYYY-MM-DD HH:MM:SS";
constexpr char kWrongId[] = "Validation failed: Incorrect Provided Access ID";
constexpr char kBodyNotSigned[] = "A request with a body must be signed in HJWS2 mode";

// The seconds may be negative, which puts the server's clock behind the request's date.
AbsTime Plus(const AbsTime& time, int64_t seconds) { return time + AbsTime(0, seconds); }

TEST(HeaderHashValidationTest, AcceptsEveryRequestSignedByOpenssl) {
  SignedRequestChecker checker;
  const std::vector<SignedRequest> rows = LoadSignedRequests();
  // Without a lower bound an empty or shortened sample file would pass, as the loop would have
  // little or nothing to check.
  ASSERT_GE(rows.size(), 9u);
  for (const SignedRequest& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts with a text so that the test can see the check clear it on success.
    std::string reason = "unset";
    EXPECT_TRUE(checker.Check(row, row.Settings(), row.Date(), reason));
    EXPECT_EQ(reason, "");
  }
}

// The other tests send the names with hyphens; the underscore spelling must lead to the same
// headers and the same verdict.
TEST(HeaderHashValidationTest, ReadsHeadersSentWithUnderscores) {
  const SignedRequest row = SignedRequestNamed("hjws_get");
  SignedRequestChecker checker;
  std::string reason;
  EXPECT_TRUE(checker.Check(
      row, {{"X_HJ_AUTHENTICATION", row.AuthenticationHeader()}, {"X_HJ_DATE", row.date}},
      row.Settings(), row.Date(), reason))
      << reason;
}

// One case: a named sample, a change to the request or the settings, and a clock offset. The
// change works on copies, so it can't reach the next row.
struct RefusalRow {
  const char* name;
  const char* sample;
  std::function<void(SignedRequest&, ApiKeySettings&)> change;
  int64_t clockOffsetSeconds;  // the server's clock against the request's date
  const char* reason;          // "" when the request passes
};

// For rows where the sample itself or the clock offset is the whole case.
void NoChange(SignedRequest&, ApiKeySettings&) {}

// The signature of the request as if it had no body.
std::string SignatureWithoutBody(const SignedRequest& r) {
  // The secret enters the hashed text only as its MD5 digest, after method, target, date and the
  // id as sent. The digest is a separate allocation, freed once the text holds a copy.
  char* keyDigest = maMD5binary(reinterpret_cast<const uchar*>(r.secret.data()),
                                static_cast<int>(r.secret.size()));
  const std::string text = r.method + r.target + r.date + r.sentId + keyDigest;
  mprFree(keyDigest);
  return belmix::compute::ComputeSHA256Base64(reinterpret_cast<const unsigned char*>(text.data()),
                                              text.size());
}

std::string Lower(std::string text) {
  // tolower is undefined for negative values other than EOF, so the character goes through
  // unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(HeaderHashValidationTest, RefusesWhatTheSignatureDoesNotCover) {
  // The window is 15 minutes and includes its edges: an offset of 900 seconds passes and 901 is
  // refused, in both directions. A day is 86400 seconds, or 1440 minutes, so a window of 1440 just
  // takes it. Other rows alter one signed part, such as the path or the method, and expect the
  // hash to stop matching. Where the mode, id or date is malformed, the reason must name that
  // instead of the hash.
  const RefusalRow rows[] = {
      {"unchanged", "hjws_get", NoChange, 0, ""},
      {"window edge in the past passes", "hjws_get", NoChange, 15 * 60, ""},
      {"window edge in the future passes", "hjws_get", NoChange, -15 * 60, ""},
      {"one second past the window", "hjws_get", NoChange, 15 * 60 + 1, kDistant},
      {"one second before the window", "hjws_get", NoChange, -15 * 60 - 1, kDistant},
      {"stale by a day", "hjws_get", NoChange, 86400, kDistant},
      {"wider window takes the day", "hjws_get",
       [](SignedRequest&, ApiKeySettings& s) { s.validTimestampWindowMinutes = 1440; }, 86400, ""},
      {"wrong digest", "hjws_get",
       [](SignedRequest& r, ApiKeySettings&) { r.hash = SignedRequestNamed("date_with_z").hash; },
       0, kHashMismatch},
      {"hash differing in case", "hjws_get",
       [](SignedRequest& r, ApiKeySettings&) { r.hash = Lower(r.hash); }, 0, kHashMismatch},
      {"hash cut short", "hjws_get", [](SignedRequest& r, ApiKeySettings&) { r.hash.pop_back(); },
       0, kHashMismatch},
      {"other secret", "hjws_get",
       [](SignedRequest&, ApiKeySettings& s) { s.secretKey = L"other"; }, 0, kHashMismatch},
      {"other path", "hjws_get",
       [](SignedRequest& r, ApiKeySettings&) { r.target = "/Calc/add/1/3?x=1&y=%41"; }, 0,
       kHashMismatch},
      {"other method", "hjws_get", [](SignedRequest& r, ApiKeySettings&) { r.method = "HEAD"; }, 0,
       kHashMismatch},
      {"body changed under HJWS2", "hjws2_form",
       [](SignedRequest& r, ApiKeySettings&) { r.body = "a=1&b=3"; }, 0, kHashMismatch},
      {"a body under HJWS", "hjws_get", [](SignedRequest& r, ApiKeySettings&) { r.body = "a=1"; },
       0, kBodyNotSigned},
      {"a body under HJWS in lower case", "hjws_get",
       [](SignedRequest& r, ApiKeySettings&) {
         // The reason is about the body and not an unknown mode, so the mode is recognised in
         // lower case. Otherwise a client could slip an unsigned body past the HJWS rule by its
         // spelling.
         r.mode = "hjws";
         r.body = "a=1";
       },
       0, kBodyNotSigned},
      {"multipart body changed under HJWS2", "hjws2_multipart",
       [](SignedRequest& r, ApiKeySettings&) { r.body[r.body.find('\xff')] = '\xfe'; }, 0,
       kHashMismatch},
      {"multipart body left out under HJWS2", "hjws2_multipart",
       [](SignedRequest& r, ApiKeySettings&) { r.hash = SignatureWithoutBody(r); }, 0,
       kHashMismatch},
      {"date without leading zeros, one second past the window", "date_without_zeros", NoChange,
       15 * 60 + 1, kDistant},
      {"body added under HJWS2", "hjws2_no_body",
       [](SignedRequest& r, ApiKeySettings&) { r.body = "x"; }, 0, kHashMismatch},
      {"HJWS2 body too long", "hjws2_form",
       [](SignedRequest& r, ApiKeySettings&) { r.body.assign(kMaxSignedPostData + 1, 'a'); }, 0,
       "The post data is too long for HJWS2 mode. Try again using HJWS mode"},
      {"id differing in case, hashed as sent", "id_sent_in_other_case", NoChange, 0, ""},
      {"id in other case but hash of the configured id", "hjws_get",
       [](SignedRequest& r, ApiKeySettings&) { r.sentId = Lower(r.sentId); }, 0, kHashMismatch},
      {"other id", "hjws_get", [](SignedRequest& r, ApiKeySettings&) { r.sentId = "someone-else"; },
       0, kWrongId},
      {"nothing configured", "hjws_get",
       [](SignedRequest&, ApiKeySettings& s) { s = ApiKeySettings(); }, 0, kWrongId},
      {"no secret configured", "hjws_get",
       [](SignedRequest&, ApiKeySettings& s) { s.secretKey = L""; }, 0, kWrongId},
      {"unknown mode", "hjws_get", [](SignedRequest& r, ApiKeySettings&) { r.mode = "HJWS3"; }, 0,
       "Unknown mode: server supports HJWS or HJWS2"},
      {"mode too long is never cut", "hjws2_form",
       [](SignedRequest& r, ApiKeySettings&) { r.mode = "HJWS2X"; }, 0, kSyntax},
      {"id too long is never cut", "hjws_get",
       [](SignedRequest& r, ApiKeySettings& s) {
         // The sent id has 87 characters and the configured one 86. If the check cut the sent id
         // to 86, the two would agree and the reason would concern the hash; the syntax message
         // shows that it is refused whole.
         r.sentId = std::string(87, 'i');
         s.accessId = hj::brx::WString(std::string(86, 'i').c_str());
       },
       0, kSyntax},
      {"no hash", "hjws_get", [](SignedRequest& r, ApiKeySettings&) { r.hash.clear(); }, 0,
       kSyntax},
      {"bad date", "hjws_get",
       [](SignedRequest& r, ApiKeySettings&) { r.date = "2026-12-27T10:00:00"; }, 0, kDateSyntax},
      {"overlong date", "date_with_z",
       [](SignedRequest& r, ApiKeySettings&) { r.date += std::string(16600, 'x'); }, 0,
       kDateSyntax},
      {"negative window", "hjws_get",
       [](SignedRequest&, ApiKeySettings& s) { s.validTimestampWindowMinutes = -1; }, 0,
       "Internal Error: Invalid parameters to HeaderHashValidation"},
  };
  SignedRequestChecker checker;
  for (const RefusalRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Loads a fresh sample for each row, with settings that match it, before the row's change
    // spoils either.
    SignedRequest request = SignedRequestNamed(row.sample);
    ApiKeySettings settings = request.Settings();
    // Must come before the change: Date() throws on a text it can't parse, and the "bad date" and
    // "overlong date" rows make the date exactly that.
    const AbsTime now = Plus(request.Date(), row.clockOffsetSeconds);
    row.change(request, settings);
    std::string reason = "unset";
    // An empty expected reason stands for a request that passes, so the verdict follows from the
    // table without a column of its own.
    EXPECT_EQ(checker.Check(request, settings, now, reason), *row.reason == '\0');
    EXPECT_EQ(reason, row.reason);
  }
}

// Sends one of the two headers at a time, so each message can only come from the header left out.
TEST(HeaderHashValidationTest, NamesTheMissingHeader) {
  const SignedRequest row = SignedRequestNamed("hjws_get");
  SignedRequestChecker checker;
  std::string reason;
  EXPECT_FALSE(checker.Check(row, {{"X-HJ-Date", row.date}}, row.Settings(), row.Date(), reason));
  EXPECT_EQ(reason, "Validation failed: X_HJ_AUTHENTICATION header is missing");
  EXPECT_FALSE(checker.Check(row, {{"X-HJ-Authentication", row.AuthenticationHeader()}},
                             row.Settings(), row.Date(), reason));
  EXPECT_EQ(reason, "Validation failed: missing X_HJ_DATE header");
}

// A URI long enough to push the key digest out of the hashed text must not let
// a client sign without the secret.
TEST(HeaderHashValidationTest, RefusesAUriThatWouldPushTheSecretOutOfTheHash) {
  SignedRequest row = SignedRequestNamed("hjws_get");
  // The target alone is six characters longer than the limit, so the date, the id and the key
  // digest all lie beyond it.
  row.target = "/Calc/" + std::string(kMaxHashedTextLength, 'p');
  const std::string text = row.method + row.target + row.date + row.sentId;
  // What a hash limited to kMaxHashedTextLength would cover: "GET" and the start of the target,
  // with nothing secret in it. A check that cut its text in this way would accept the hash made
  // below.
  const std::string cut = text.substr(0, kMaxHashedTextLength);
  row.hash = belmix::compute::ComputeSHA256Base64(
      reinterpret_cast<const unsigned char*>(cut.data()), cut.size());
  SignedRequestChecker checker;
  std::string reason;
  EXPECT_FALSE(checker.Check(row, row.Settings(), row.Date(), reason));
  EXPECT_EQ(reason, kHashMismatch);
}

// The status decides before anything else: a negative one gives false and leaves the reason as it
// was, although the request is well signed. A positive one is no error, so the check goes ahead
// and passes.
TEST(HeaderHashValidationTest, DoesNothingAfterAnError) {
  const SignedRequest row = SignedRequestNamed("hjws_get");
  // Declared before the request, so that it is destroyed after the request that points to it.
  auto host = MakeHostForTest();
  MaRequestForTest request(
      host.get(), row.method, row.target,
      {{"X-HJ-Authentication", row.AuthenticationHeader()}, {"X-HJ-Date", row.date}});
  std::string reason = "kept";
  EXPECT_FALSE(
      AuthenticatRequest(request.request(), "", row.Settings(), reason, -67001, row.Date()));
  EXPECT_EQ(reason, "kept");
  EXPECT_TRUE(AuthenticatRequest(request.request(), "", row.Settings(), reason, 67201, row.Date()));
}

// Calls the inner function directly, past the wrapper that computes the digest. The request
// carries no headers, yet the reasons concern the parameters, so these are checked before any
// header is read.
TEST(HeaderHashValidationTest, RefusesMissingParametersAndAnOverlongKeyDigest) {
  std::string reason;
  EXPECT_FALSE(HeaderHashValidation(nullptr, "", "id", "digest", 15, reason));
  EXPECT_EQ(reason, "Internal Error: Invalid parameters to HeaderHashValidation");
  const SignedRequest row = SignedRequestNamed("hjws_get");
  auto host = MakeHostForTest();
  MaRequestForTest request(host.get(), row.method, row.target);
  EXPECT_FALSE(HeaderHashValidation(request.request(), "", "id", nullptr, 15, reason));
  EXPECT_EQ(reason, "Internal Error: Invalid parameters to HeaderHashValidation");
  EXPECT_FALSE(
      HeaderHashValidation(request.request(), "", "id", std::string(34, 'f').c_str(), 15, reason));
  EXPECT_EQ(reason, "Internal Error: Private key hash is invalid");
}

// Both modes answer 403 with "Access Forbidden"; only header mode adds the reason as a header.
// Without headers the client must not learn it from a Reason-Phrase line.
TEST(ApiKeyRefusalTest, AnswersForbiddenWithTheReasonWhenTheTavSendsHeaders) {
  auto host = MakeHostForTest();
  for (const bool headerMode : {true, false}) {
    SCOPED_TRACE(headerMode ? "header mode" : "headerless");
    MaRequestForTest request(host.get(), "GET", "/Calc/add/1/2");
    AnswerApiKeyRefusal(request.request(), kWrongId, headerMode);
    // The request is finished before the sent text is read, so that the comparison sees the
    // complete answer.
    request.request()->finishRequest(false);
    const std::string& sent = request.sent();
    // rfind with position 0 can match only at the very start, so this tests the status line.
    EXPECT_EQ(sent.rfind("HTTP/1.1 403 ", 0), 0u) << sent;
    EXPECT_NE(sent.find("Access Forbidden"), std::string::npos);
    // Compares "the header was found" with the mode, so one line demands its presence in one mode
    // and its absence in the other.
    EXPECT_EQ(sent.find("Reason-Phrase: Validation failed: Incorrect Provided Access ID\r\n") !=
                  std::string::npos,
              headerMode)
        << sent;
  }
}

}  // namespace
}  // namespace tarvel::test
