// A route that demands an API key, over real connections: the service manager
// reads the credentials from the host program's INI file, and the web-method
// handler checks each request before its Tav runs.
#include <openssl/evp.h>

#include <ctime>
#include <string>

#include "frontend/compute_sha256_base64.h"
#include "frontend/request_road_fixture.h"
#include "frontend/service_description.h"

namespace tarvel::testing {
namespace {

// The INI line joins id and secret with a colon, and the secret holds one too:
// "RoadAccessId:road:secret". The signed request passes only if the line is split at its first
// colon.
constexpr char kAccessId[] = "RoadAccessId";
constexpr char kSecret[] = "road:secret";

// Computes the key digest with OpenSSL, so the signature doesn't depend on the server's own MD5.
// The 16 bytes become 32 lower-case digits, the form that the hashed text needs.
std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) hex += {kHex[digest[i] >> 4], kHex[digest[i] & 15]};
  return hex;
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  return text;
}

class ApiKeyRoadTest : public RequestRoadFixture {
 protected:
  // The order matters: the service and the INI file are written and the credentials read before
  // the server starts, so the first request already meets the configured key.
  void SetUp() override {
    RequestRoadFixture::SetUp();
    std::string description =
        ServiceSection("Calc", "Add", 1) +
        TavSection("Add", "adder.tav", "a:b:sum", "TerminalOutputType=PlainText") + AdderTerminals("Add") +
        Route(1, "/add/:a/:b", "Method", "GET", "Add") + "RequireAPIKey=TRUE\n";
    LoadService("Calc", description, {{"adder.tav", kAdderTav}});
    WriteHostIni(std::string("[Korlan]\nwebservices.SecurityAPIKey=") + kAccessId + ":" + kSecret +
                 "\nwebservices.ValidTimestampWindow=15\n");
    hj::brx::StatusChain status;
    Manager().LoadIniTokens(status);
    ASSERT_EQ(status.code, 0);
    StartServer();
  }

  // Takes target, date and secret apart from the request, so a row can sign with one value and
  // send to another. The hashed text is method, target, date, id and the secret's MD5, with no
  // separators.
  static std::string Headers(const std::string& target, const std::string& date, const std::string& secret) {
    const std::string text = "GET" + target + date + kAccessId + Md5Hex(secret);
    const std::string signature =
        belmix::compute::ComputeSHA256Base64(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return "X-HJ-Date: " + date + "\r\nX-HJ-Authentication: HJWS " + kAccessId + ":" + signature + "\r\n";
  }
};

TEST_F(ApiKeyRoadTest, ASignedRequestRunsItsTav) {
  const HttpReply reply = Request("GET", "/Calc/add/1/2", Headers("/Calc/add/1/2", UtcNow(), kSecret));
  EXPECT_EQ(reply.status, 200) << reply.head;
  // The sum 1 + 2 printed by the Tav shows that the request went through the check and reached it.
  EXPECT_EQ(reply.body, "sum=3.000000\n");
}

TEST_F(ApiKeyRoadTest, RefusalsAnswer403WithTheirReason) {
  struct Row {
    const char* what;
    std::string headers;
    const char* reason;
  };
  // Each row fails for one cause. The old date is signed correctly with the right secret, so only
  // the time window can refuse it; the row for another target signs /1/3 while /1/2 is requested.
  const Row rows[] = {
      {"unsigned", "", "Validation failed: X_HJ_AUTHENTICATION header is missing"},
      {"another secret", Headers("/Calc/add/1/2", UtcNow(), "guess"), "Access Forbidden: failed to authenticate hash"},
      {"another target", Headers("/Calc/add/1/3", UtcNow(), kSecret), "Access Forbidden: failed to authenticate hash"},
      {"an old date", Headers("/Calc/add/1/2", "2001-01-01 00:00:00", kSecret),
       "X_HJ_DATE specifies a time too distant from the server's current time"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const HttpReply reply = Request("GET", "/Calc/add/1/2", row.headers);
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.header("Reason-Phrase"), row.reason);
    // The Tav's output must be absent: a refusal that still carried the sum would mean that it had
    // run.
    EXPECT_EQ(reply.body.find("sum="), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvel::testing
