// The whole system over real TCP: hjwebserver as a process with the runtime
// module and the example packages. Every example answers; a newer package
// replaces the running one while requests run; SIGTERM leaves nothing behind;
// broken settings stop start-up with a clear message.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "host_process.h"

namespace end_to_end {
namespace {

// Long enough for the services' shutdown budget and the host's own.
constexpr int kStopSeconds = 30;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Multipart(const std::string& boundary) {
  return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n--" + boundary +
         "\r\nContent-Disposition: form-data; name=\"first\"; filename=\"a.txt\"\r\n"
         "Content-Type: text/plain\r\n\r\nalpha\r\n--" + boundary + "--\r\n";
}

// The upload answer names the client's file and never where the server kept it.
void ExpectUploadAnswer(const HostProcess& host, const HttpReply& reply) {
  EXPECT_TRUE(Contains(reply.body, "<Value>a.txt</Value>")) << reply.body;
  EXPECT_FALSE(Contains(reply.body, host.ServicesTree("temp"))) << reply.body;
  EXPECT_FALSE(Contains(reply.body, "stored")) << reply.body;
}

class HostProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host_.Start()) << host_.errorText(); }

  HostProcess host_;
};

TEST_F(HostProcessTest, EveryExampleAnswers) {
  const struct {
    const char* method;
    const char* target;
    const char* headers;
    std::string body;
    int status;
    const char* expected;
  } rows[] = {
      {"GET", "/Calc/add/2/3", "", "", 200, "{\"sum\":5.000000}"},
      {"GET", "/Calc/multiply/6/7", "", "", 200, "<Value>42.000000</Value>"},
      {"GET", "/Calc/secure/add/2/3", "", "", 403, "Access Forbidden"},
      {"GET", "/Stream/story/you", "", "", 200, "Once upon a time, you wrote a Tav.\nIt answered on its own."},
      {"GET", "/Ticker/ping", "", "", 200, "pong"},
      {"GET", "/Upload/index.html", "", "", 200, "enctype=\"multipart/form-data\""},
      {"GET", "/Upload/", "", "", 200, "enctype=\"multipart/form-data\""},
      {"POST", "/Upload/files", "Content-Type: multipart/form-data; boundary=xyz\r\n", Multipart("xyz"), 200,
       "<Name>name</Name><Value>a.txt</Value>"},
      {"GET", "/Counter/visit", "", "", 200, "visits: 1"},
      {"GET", "/Greeter/hello?name=you", "", "", 200, "Hello, you, from compiled code."},
      {"GET", "/static-1k.txt", "", "", 200, "xxxxxxxx"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    const HttpReply reply = host_.Send(row.method, row.target, row.headers, row.body);
    EXPECT_EQ(reply.status, row.status) << reply.head;
    EXPECT_TRUE(Contains(reply.body, row.expected)) << reply.body;
    EXPECT_FALSE(Contains(reply.body, host_.ServicesTree("temp"))) << reply.body;
    if (std::string(row.target) == "/Upload/files") ExpectUploadAnswer(host_, reply);
  }
  EXPECT_EQ(host_.Get("/Stream/story/you").header("X-Example"), "stream");
}

TEST_F(HostProcessTest, SessionCounterCountsWithItsCookie) {
  const HttpReply first = host_.Get("/Counter/visit");
  const std::string cookie = first.header("Set-Cookie");
  ASSERT_EQ(cookie.rfind("_appwebSessionId_=", 0), 0u) << first.head;
  const std::string header = "Cookie: " + cookie.substr(0, cookie.find(';')) + "\r\n";
  EXPECT_EQ(host_.Get("/Counter/visit", header).body, "visits: 2\n");
  EXPECT_EQ(host_.Get("/Counter/visit", header).body, "visits: 3\n");
}

TEST_F(HostProcessTest, NewerPackageReplacesTheRunningOneWhileRequestsRun) {
  // Calc again, whose add multiplies: 2 and 3 give 6 once it runs.
  const std::string source = host_.Root("calc2");
  std::filesystem::copy(std::string(EXAMPLES_SOURCE_DIR) + "/Calc", source);
  std::ofstream(source + "/add.tav") << "KRTAV 1\nTerminal 0 = in a : DBL = 0\nTerminal 1 = in b : DBL = 0\n"
                                        "Terminal 2 = out sum : DBL\nStep mul sum a b\nEnd\n";
  std::atomic<bool> replaced{false};
  std::map<std::string, int> answers;  // status and body -> how often
  std::thread load([&] {
    while (!replaced.load()) {
      const HttpReply reply = host_.Get("/Calc/add/2/3");
      ++answers[std::to_string(reply.status) + " " + reply.body];
      if (reply.body == "{\"sum\":6.000000}") replaced = true;
    }
  });
  const std::string package = host_.ServicesTree("UserServices/install/Calc.krws");
  ASSERT_EQ(std::system((std::string(KRWS_PACK) + " '" + source + "' '" + package + "'").c_str()), 0);
  load.join();
  // Between the old service's stop and the new one's start nothing serves Calc
  // (404), and a call that found the old one just before it stopped fails (500).
  for (const auto& [answer, count] : answers) {
    const bool known = answer == "200 {\"sum\":5.000000}" || answer == "200 {\"sum\":6.000000}" ||
                       answer.rfind("404 ", 0) == 0 || answer.rfind("500 ", 0) == 0;
    EXPECT_TRUE(known) << answer << " x" << count;
  }
  EXPECT_EQ(ListFiles(host_.ServicesTree("UserServices/install")), "");
}

TEST_F(HostProcessTest, SigtermEndsWithinTheBudgetAndLeavesNothingBehind) {
  // A live session: the host ends it, with its callback into the runtime, before the module stops.
  ASSERT_EQ(host_.Get("/Counter/visit").status, 200);
  const HttpReply upload =
      host_.Send("POST", "/Upload/files", "Content-Type: multipart/form-data; boundary=xyz\r\n", Multipart("xyz"));
  ASSERT_EQ(upload.status, 200);
  ExpectUploadAnswer(host_, upload);
  EXPECT_EQ(host_.Stop(kStopSeconds), 0) << host_.errorText();
  EXPECT_FALSE(host_.GroupAlive());
  EXPECT_EQ(ListFiles(host_.ServicesTree("temp")), "");
  EXPECT_EQ(ListFiles(host_.ServicesTree("UserServices/install")), "");
  EXPECT_FALSE(std::filesystem::exists(host_.Root("companion.pid")));  // no companion was started
}

TEST(HostProcessSettingsTest, BrokenSettingsStopStartUpWithAClearMessage) {
  const struct {
    const char* file;
    const char* text;
    const char* message;
  } rows[] = {
      {"bin/hjwebserver.conf", "Listen 127.0.0.1:0\nDocumentRoot www\nLimitUrl many\n", "hjwebserver.conf:3: LimitUrl"},
      {"bin/hjwebserver.conf", "Listen 127.0.0.1:0\nNoSuchDirective on\n", "hjwebserver.conf:2: unknown directive"},
      // A UTF-16 file, which the INI reader does not take.
      {"bin/hjwebserver.ini", "\xff\xfe[Korlan]\n", "the host program's INI file cannot be read"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    HostProcess host;
    std::ofstream(host.Root(row.file), std::ios::binary) << row.text;
    EXPECT_FALSE(host.Start());
    EXPECT_NE(host.exitStatus(), 0);
    EXPECT_TRUE(Contains(host.errorText(), row.message)) << host.errorText();
    EXPECT_EQ(ListFiles(host.ServicesTree("UserServices/deployed")), "");  // the runtime never started
  }
}

}  // namespace
}  // namespace end_to_end
