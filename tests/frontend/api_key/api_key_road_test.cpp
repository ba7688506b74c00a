// Routes that demand an API key, over real connections: the service manager
// reads the credentials from the host program's INI file, and the web-method
// handler checks each request before its Tav runs, and before it stores any of
// its body.
#include <openssl/evp.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>

#include "frontend/api_key/compute_sha256_base64.h"
#include "frontend/handlers/multipart_body.h"
#include "frontend/handlers/request_road_fixture.h"
#include "frontend/handlers/service_description.h"

namespace tarvel::testing {
namespace {

constexpr char kAccessId[] = "RoadAccessId";
// The secret contains a colon itself, so the INI value written by UseWindow holds two. The
// requests pass only if the reader splits at the first one.
constexpr char kSecret[] = "road:secret";
constexpr char kHashMismatch[] = "Access Forbidden: failed to authenticate hash";
constexpr char kBodyNotSigned[] = "A request with a body must be signed in HJWS2 mode";
constexpr char kFormType[] = "application/x-www-form-urlencoded";

// Writes the high half of each byte first, in lower case, so 0xAF becomes "af" and the 16-byte
// digest becomes 32 characters. The case matters because the text is hashed again in Headers.
std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) hex += {kHex[digest[i] >> 4], kHex[digest[i] & 15]};
  return hex;
}

// Uses gmtime_r because the signed date is compared with the server's clock in UTC; local time
// could fall outside the window.
std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  return text;
}

struct Signing {
  std::string mode = "HJWS";
  std::string method = "GET";
  std::string target;
  // Taken when the Signing is made, so copies of one Signing carry the same date.
  std::string date = UtcNow();
  std::string secret = kSecret;
  std::string signedBody;  // hashed in mode HJWS2 when not empty
};

// The two header lines of a request signed as described.
std::string Headers(const Signing& s) {
  // The parts are joined without separators, in the order method, target, date, access id and
  // digest of the secret. A change in any of them changes the signature, and the secret goes in
  // only as its digest.
  std::string text = s.method + s.target + s.date + kAccessId + Md5Hex(s.secret);
  // In HJWS2 an empty signedBody adds nothing, so the signature then equals one made for a request
  // without a body. The refusal tests use this to send a body that the signature leaves out.
  if (s.mode == "HJWS2" && !s.signedBody.empty()) text += Md5Hex(s.signedBody);
  const std::string signature = belmix::compute::ComputeSHA256Base64(
      reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return "X-HJ-Date: " + s.date + "\r\nX-HJ-Authentication: " + s.mode + " " + kAccessId + ":" +
         signature + "\r\n";
}

// Shorthand for a GET signed in HJWS mode, the defaults of Signing.
std::string Headers(const std::string& target, const std::string& date, const std::string& secret) {
  Signing s;
  s.target = target;
  s.date = date;
  s.secret = secret;
  return Headers(s);
}

std::string MultipartType() { return "multipart/form-data; boundary=" + kTestBoundary; }

class ApiKeyRoadTest : public RequestRoadFixture {
 protected:
  void SetUp() override {
    RequestRoadFixture::SetUp();
    // Routes 1 and 2 demand a key through the last argument, while route 3 leaves it out and
    // reaches the same Tav without one.
    std::string description =
        ServiceSection("Calc", "Add", 3) +
        TavSection("Add", "adder.tav", "a:b:sum", "TerminalOutputType=PlainText") +
        AdderTerminals("Add") + Route(1, "/add/:a/:b", "Method", "GET", "Add", true) +
        Route(2, "/sum", "Method", "POST", "Add", true) +
        Route(3, "/plain/:a/:b", "Method", "GET", "Add");
    LoadService("Calc", description, {{"adder.tav", kAdderTav}});
    // The credentials are loaded before the server starts, so the first request already meets
    // them.
    UseWindow(15);
    StartServer();
  }

  // Rewrites the whole INI file, so the credentials are written again along with the window.
  // Calling it a second time in a test replaces the window of the running server's manager.
  void UseWindow(uint32_t minutes) {
    WriteHostIni(std::string("[Korlan]\nwebservices.SecurityAPIKey=") + kAccessId + ":" + kSecret +
                 "\nwebservices.ValidTimestampWindow=" + std::to_string(minutes) + "\n");
    hj::brx::StatusChain status;
    Manager().LoadIniTokens(status);
    ASSERT_EQ(status.code, 0);
  }
};

TEST_F(ApiKeyRoadTest, ASignedRequestRunsItsTav) {
  const HttpReply reply =
      Request("GET", "/Calc/add/1/2", Headers("/Calc/add/1/2", UtcNow(), kSecret));
  EXPECT_EQ(reply.status, 200) << reply.head;
  EXPECT_EQ(reply.body, "sum=3.000000\n");
}

TEST_F(ApiKeyRoadTest, RefusalsAnswer403WithTheirReason) {
  struct Row {
    const char* what;
    std::string headers;
    const char* reason;
  };
  // Each row breaks one thing. The third is correctly signed, but for /1/3 while the request goes
  // to /1/2; the fourth has a matching signature and a date far outside the 15 minutes.
  const Row rows[] = {
      {"unsigned", "", "Validation failed: X_HJ_AUTHENTICATION header is missing"},
      {"another secret", Headers("/Calc/add/1/2", UtcNow(), "guess"), kHashMismatch},
      {"another target", Headers("/Calc/add/1/3", UtcNow(), kSecret), kHashMismatch},
      {"an old date", Headers("/Calc/add/1/2", "2001-01-01 00:00:00", kSecret),
       "X_HJ_DATE specifies a time too distant from the server's current time"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const HttpReply reply = Request("GET", "/Calc/add/1/2", row.headers);
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.header("Reason-Phrase"), row.reason);
    // The status alone would not show that the Tav's result was held back, so the body is searched
    // for its output as well.
    EXPECT_EQ(reply.body.find("sum="), std::string::npos);
  }
}

// HJWS2 hashes the body's bytes as sent, whatever their type: a signature that
// leaves the body out does not cover it.
TEST_F(ApiKeyRoadTest, Hjws2SignsTheBodyBytesMultipartOrNot) {
  // The file part is 1000 bytes of value 1, so the multipart case covers binary content that is
  // not plain form text.
  const std::string multipart = MultipartBody(
      {{"a", "", "", "2"}, {"b", "", "", "3"}, {"f", "f.bin", "", std::string(1000, '\x01')}});
  struct Body {
    const char* name;
    std::string type;
    std::string bytes;
  };
  const Body bodies[] = {{"multipart", MultipartType(), multipart},
                         {"url-encoded", kFormType, "a=2&b=3"}};
  for (const Body& body : bodies) {
    for (const bool overTheBytes : {false, true}) {
      SCOPED_TRACE(std::string(body.name) +
                   (overTheBytes ? ", signed over the bytes" : ", signed over no body"));
      Signing s;
      s.mode = "HJWS2";
      s.method = "POST";
      s.target = "/Calc/sum";
      // Without this the signature is valid for an empty body only, and the same request must fail
      // with a hash mismatch.
      if (overTheBytes) s.signedBody = body.bytes;
      const HttpReply reply = Request(
          "POST", "/Calc/sum", Headers(s) + "Content-Type: " + body.type + "\r\n", body.bytes);
      if (overTheBytes) {
        EXPECT_EQ(reply.status, 200) << reply.head;
        EXPECT_EQ(reply.body, "sum=5.000000\n");
      } else {
        EXPECT_EQ(reply.status, 403);
        EXPECT_EQ(reply.header("Reason-Phrase"), kHashMismatch);
        EXPECT_EQ(reply.body.find("sum="), std::string::npos);
      }
    }
  }
}

// HJWS covers no body, so a request signed so carries none: one replayed with a
// body that would change its inputs is refused.
TEST_F(ApiKeyRoadTest, HjwsRequestWithABodyIsRefused) {
  Signing s;
  s.target = "/Calc/add/2/3";
  // The bodiless request is accepted first, which proves the signature good; the later refusal is
  // then due to the added body alone.
  EXPECT_EQ(Request("GET", s.target, Headers(s)).body, "sum=5.000000\n");
  const HttpReply replayed =
      Request("GET", s.target, Headers(s) + "Content-Type: " + kFormType + "\r\n", "a=1000");
  // Had the body been taken as input, a = 1000 would have given 1003 instead of 5.
  EXPECT_EQ(replayed.status, 403);
  EXPECT_EQ(replayed.header("Reason-Phrase"), kBodyNotSigned);
  EXPECT_EQ(replayed.body.find("sum="), std::string::npos) << replayed.body;
  s.method = "POST";
  s.target = "/Calc/sum";
  // The POST route reads its inputs from the body, yet it gets no exception: HJWS with a body is
  // refused there too.
  const HttpReply post =
      Request("POST", s.target, Headers(s) + "Content-Type: " + kFormType + "\r\n", "a=2&b=3");
  EXPECT_EQ(post.status, 403);
  EXPECT_EQ(post.header("Reason-Phrase"), kBodyNotSigned);
}

TEST_F(ApiKeyRoadTest, GetBodyNeverOverridesTheUrl) {
  // Route 3 needs no key, so this tests only which input wins. The URL gives 2 + 3 = 5; an
  // override by the body would give 1003.
  const HttpReply reply = Request("GET", "/Calc/plain/2/3",
                                  std::string("Content-Type: ") + kFormType + "\r\n", "a=1000");
  EXPECT_EQ(reply.status, 200) << reply.head;
  EXPECT_EQ(reply.body, "sum=5.000000\n");
}

// Clients built to the scheme leave out leading zeros; the fields are still
// range-checked.
TEST_F(ApiKeyRoadTest, DatesWithoutLeadingZerosAreAccepted) {
  // The product is 52,704,000 minutes, about a hundred years, and fits in uint32_t.
  UseWindow(100u * 366 * 24 * 60);  // so that fixed dates lie within it
  struct Row {
    const char* date;
    int status;
  };
  // Single digits are accepted in the month, day, hour, minute and second, as is a trailing Z. Day
  // 32 and hour 24 are well formed but out of range, and they get the syntax error, not the one
  // about a distant time.
  const Row rows[] = {{"2026-1-5 7:03:09", 200},
                      {"2026-01-05 07:03:09", 200},
                      {"2026-1-5 7:3:9Z", 200},
                      {"2026-1-32 7:03:09", 403},
                      {"2026-1-5 24:03:09", 403}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.date);
    Signing s;
    s.target = "/Calc/add/1/2";
    // The date is signed exactly as it is sent, so the server must hash the received text and not
    // a normalised form of it.
    s.date = row.date;
    const HttpReply reply = Request("GET", s.target, Headers(s));
    EXPECT_EQ(reply.status, row.status) << reply.head;
    if (row.status == 403) {
      EXPECT_EQ(reply.header("Reason-Phrase"),
                "Incorrect X_HJ_DATE syntax: expected YYYY-MM-DD HH:MM:SS");
    }
  }
}

// Watches the upload folder for files being made.
class FolderWatch {
 public:
  // Non-blocking mode is what ends the loop in FileMade: with no events left, read fails at once
  // instead of waiting for the next file.
  explicit FolderWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // inotify can watch only a folder that exists, and no upload may have created this one yet.
    std::filesystem::create_directories(folder);
    watching_ = fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_CREATE) >= 0;
  }
  ~FolderWatch() {
    if (fd_ >= 0) close(fd_);
  }
  bool watching() const { return watching_; }
  // Whether a file was made since the last call (events come before the
  // answer that follows them, so none are still on their way).
  bool FileMade() {
    // Only the arrival of events counts, so their contents are not looked at. Reading until
    // nothing is left keeps one request's events from being counted for the next.
    alignas(inotify_event) char events[4096];
    bool made = false;
    while (read(fd_, events, sizeof events) > 0) made = true;
    return made;
  }

 private:
  int fd_;
  bool watching_ = false;
};

TEST_F(ApiKeyRoadTest, ARefusedUploadStoresNothing) {
  FolderWatch watch(TempFolder());
  ASSERT_TRUE(watch.watching());
  const std::string body = MultipartBody({{"a", "", "", "2"},
                                          {"b", "", "", "3"},
                                          {"f", "big.bin", "", std::string(1000 * 1000, 'x')}});
  const std::string type = "Content-Type: " + MultipartType() + "\r\n";
  Signing hjws2;
  hjws2.mode = "HJWS2";
  hjws2.method = "POST";
  hjws2.target = "/Calc/sum";
  // Copied while signedBody is still empty, so this one stays signed over no body when hjws2 gets
  // its body further down.
  Signing signedWithout = hjws2;
  Signing hjws = hjws2;
  hjws.mode = "HJWS";
  Signing stale = hjws2;
  stale.date = "2001-01-01 00:00:00";
  // The body is signed correctly here, which leaves the old date as the only reason to refuse.
  stale.signedBody = body;
  struct Row {
    const char* what;
    std::string headers;
  };
  const Row rows[] = {
      {"unsigned", ""},
      {"HJWS2 signed over no body", Headers(signedWithout)},
      {"HJWS", Headers(hjws)},
      {"a stale date", Headers(stale)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const HttpReply reply = Request("POST", "/Calc/sum", row.headers + type, body);
    EXPECT_EQ(reply.status, 403);
    // Checked after every row, so a stored file is blamed on the request that caused it.
    EXPECT_FALSE(watch.FileMade());
  }
  hjws2.signedBody = body;
  const HttpReply accepted = Request("POST", "/Calc/sum", Headers(hjws2) + type, body);
  EXPECT_EQ(accepted.status, 200) << accepted.head;
  // This is the control for the rows above: if the watch could not see a stored upload, their
  // checks would pass without proving anything.
  EXPECT_TRUE(watch.FileMade()) << "the watch sees an upload that is stored";
}

}  // namespace
}  // namespace tarvel::testing
