// Signed requests over real connections to the in-process web server: the host
// hands the check the method, the target and the headers exactly as the client
// sent them, and the body as its bytes. Signatures come from the openssl command
// line (sign_requests.sh) at the current time.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "support/http_test_client.h"
#include "support/in_process_server.h"
#include "support/scratch_directory.h"

namespace {

// The same pair goes to the loaded module in SetUp and to the signing script in SignWithOpenssl,
// so both sides hash with equal credentials.
constexpr char kAccessId[] = "AKIDq8Jm3VbV1n0cR2wYtE5uXo7sL4hGzPaK9fD6eW0=";
constexpr char kSecret[] = "nN3b/Zx8+qTr5sKc1LmW0yHvJ2pG7aUe9dFo4iXtB6k=";

// Lets a body with any bytes travel as a shell argument: a zero byte would end the command text
// early. The byte 0xff becomes "ff" and an empty body stays empty.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  // The loop variable must be unsigned: as a negative char, 0xff would shift to a negative index
  // into kDigits.
  for (unsigned char c : bytes) text += {kDigits[c >> 4], kDigits[c & 15]};
  return text;
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm fields{};
  gmtime_r(&now, &fields);
  char text[32];
  // UTC in the form that the X-HJ-Date header takes; the same text is signed and sent, so it is
  // built once per request.
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
  return text;
}

// The signature by the openssl command line; texts are quoted for the shell.
std::string SignWithOpenssl(const std::string& mode, const std::string& method,
                            const std::string& target, const std::string& date,
                            const std::string& body) {
  // Single quotes keep the shell from acting on the ? and & of a target. A text that holds a
  // single quote itself would end the quoting, so the tests must not pass one.
  auto quote = [](const std::string& text) { return "'" + text + "'"; };
  const std::string command = std::string(SIGN_REQUESTS_SCRIPT) + " " + quote(mode) + " " +
                              quote(method) + " " + quote(target) + " " + quote(date) + " " +
                              quote(kAccessId) + " " + quote(kSecret) + " " + quote(Hex(body));
  // pclose runs on each way out of the function and waits for the script; a null pipe is not
  // passed to it.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  char line[128] = {};
  // A script that cannot start or prints nothing gives "", which the length check in SendSigned
  // reports.
  if (pipe == nullptr || std::fgets(line, sizeof line, pipe.get()) == nullptr) return "";
  // fgets keeps the line end, which would otherwise break the header line that carries the hash.
  std::string hash(line);
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  return hash;
}

class ApiKeyServerTest : public ::testing::Test {
 protected:
  // The module is opened here first so that its credentials are set before the server takes a
  // request. The server then loads the same path and must share that copy's globals for the
  // signatures to match.
  void SetUp() override {
    module_ = dlopen(API_KEY_TEST_MODULE, RTLD_NOW);
    ASSERT_NE(module_, nullptr) << dlerror();
    reinterpret_cast<void (*)(const char*, const char*)>(
        dlsym(module_, "ApiKeyTestConfigureForTest"))(kAccessId, kSecret);
    // Port 0 lets the system pick a free port, which Send asks for through Port(), so parallel
    // runs don't collide.
    const std::string text = "Listen 127.0.0.1:0\nDocumentRoot " + root_.Path() +
                             "\nLoadModule ApiKeyTest " + API_KEY_TEST_MODULE +
                             "\nAddHandler apiKeyTestHandler\nThreadLimit 4\nTimeout 5\n";
    std::string error;
    server_ = hj::support::InProcessServer::Start(text, root_.Path(), error);
    ASSERT_TRUE(server_) << error;
  }
  // Runs after a failed SetUp too, hence both null checks. The server goes before dlclose because
  // its handlers' code lives in the module.
  void TearDown() override {
    if (server_) {
      EXPECT_TRUE(server_->Stop());
    }
    server_.reset();
    if (module_ != nullptr) dlclose(module_);
  }

  // Sends method and target with the body and the given header lines.
  HttpReply Send(const std::string& method, const std::string& target, const std::string& headers,
                 const std::string& body = "") {
    HttpTestClient client(server_->Port());
    const std::string lengthLine =
        body.empty() ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n";
    EXPECT_TRUE(client.send(RequestText(method, target, headers + lengthLine) + body));
    // A connection that yields no reply gives a default HttpReply, so the caller's own
    // expectations report it.
    return client.receive().value_or(HttpReply{});
  }
  // Takes the signed and the sent body apart, so a test can sign one and send another.
  HttpReply SendSigned(const std::string& mode, const std::string& method,
                       const std::string& target, const std::string& signedBody,
                       const std::string& sentBody) {
    const std::string date = UtcNow();
    const std::string hash = SignWithOpenssl(mode, method, target, date, signedBody);
    // The 32 digest bytes make ten groups of 3 and one of 2: 40 characters, then 3 and one "=", 44
    // in all.
    EXPECT_EQ(hash.size(), 44u);
    return Send(method, target,
                "X-HJ-Date: " + date + "\r\nX-HJ-Authentication: " + mode + " " + kAccessId + ":" +
                    hash + "\r\n",
                sentBody);
  }

  std::unique_ptr<hj::support::InProcessServer> server_;

 private:
  void* module_ = nullptr;
  hj::support::ScratchDirectory root_{"api_key"};
};

TEST_F(ApiKeyServerTest, AcceptsRequestsSignedAsSent) {
  // "%41" and "+" would change if the target were decoded before hashing, so a pass shows that it
  // is hashed as sent.
  const HttpReply get = SendSigned("HJWS", "GET", "/Calc/add/1/2?x=%41&y=a+b", "", "");
  EXPECT_EQ(get.status, 200) << get.head;
  EXPECT_EQ(get.body, "accepted");
  // The length of 10 is needed: the text starts with a zero byte, and without a length the string
  // would be empty.
  const std::string body("\x00\xff\r\nbinary", 10);
  const HttpReply post = SendSigned("HJWS2", "POST", "/Calc/echo", body, body);
  EXPECT_EQ(post.status, 200) << post.head;
  EXPECT_EQ(post.body, "accepted");
}

TEST_F(ApiKeyServerTest, RefusesAChangedBodyWithItsReason) {
  const HttpReply reply = SendSigned("HJWS2", "POST", "/Calc/echo", "a=1", "a=2");
  EXPECT_EQ(reply.status, 403);
  EXPECT_EQ(reply.header("Reason-Phrase"), "Access Forbidden: failed to authenticate hash");
  EXPECT_NE(reply.body.find("Access Forbidden"), std::string::npos);
}

TEST_F(ApiKeyServerTest, RefusesAnUnsignedRequest) {
  const HttpReply reply = Send("GET", "/Calc/add/1/2", "");
  EXPECT_EQ(reply.status, 403);
  EXPECT_EQ(reply.header("Reason-Phrase"),
            "Validation failed: X_HJ_AUTHENTICATION header is missing");
}

}  // namespace
