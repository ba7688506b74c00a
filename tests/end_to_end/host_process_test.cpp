// The whole system over real TCP: hjwebserver as a process with the runtime
// module and the example packages. Every example answers; a newer package
// replaces the running one while requests run; SIGTERM leaves nothing behind;
// broken settings stop start-up with a clear message.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "host_process.h"

namespace end_to_end {
namespace {

// Long enough for the services' shutdown budget and the host's own.
constexpr int kStopSeconds = 30;
// As the demo root's hjwebserver.conf sets it.
constexpr int kThreadLimit = 32;

using std::chrono::seconds;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string Multipart(const std::string& boundary) {
  return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n--" +
         boundary +
         "\r\nContent-Disposition: form-data; name=\"first\"; filename=\"a.txt\"\r\n"
         "Content-Type: text/plain\r\n\r\nalpha\r\n--" +
         boundary + "--\r\n";
}

// Asks until the answer has the status or the time is up; the last status.
int AwaitStatus(const HostProcess& host, const std::string& target, int status, seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int last = 0;
  do {
    last = host.Get(target, "", seconds(2)).status;
    if (last == status) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return last;
}

// "Waiter": /Waiter/wait runs a Tav that waits until it is aborted,
// /Waiter/ping one that answers at once. Installed at the next start.
void InstallWaiter(const HostProcess& host) {
  const std::string source = host.Root("waiter");
  std::filesystem::create_directories(source);
  std::ofstream(source + "/wait.tav")
      << "KRTAV 1\nTerminal 0 = out reply : String\nStep wait_abort\n"
         "Step set reply \"done\"\nEnd\n";
  std::ofstream(source + "/ping.tav")
      << "KRTAV 1\nTerminal 0 = out reply : String\nStep set reply \"pong\"\nEnd\n";
  std::ofstream ini(source + "/WebService.ini");
  ini << "[Service]\nServiceName=Waiter\nServiceType=Zorv_REST\nKorlanVersion=9.0\nTargetPlatform=Windows x64\n"
         "TavList=Wait:Ping\nNumRoutingTemplates=2\n";
  for (const char* tav : {"Wait", "Ping"}) {
    const std::string file = std::string(tav) == "Wait" ? "wait.tav" : "ping.tav";
    ini << "\n[" << tav << "]\nName=" << tav << "\nPath=" << file
        << "\nMode=WS\nChecksum=@CRC:" << file
        << "@\nAutoLoad=True\nKeepInMemory=True\nTerminalList=reply\nTerminalOutputType=PlainText\n\n["
        << tav << "_reply]\nName=reply\nConnPaneNum=0\nIoStatus=output\nKRTypeString=String\n";
  }
  ini << "\n[RoutingTemplate_1]\nTemplate=/wait\nType=Method\nHttpMethod=GET\nTavName=Wait\n"
         "\n[RoutingTemplate_2]\nTemplate=/ping\nType=Method\nHttpMethod=GET\nTavName=Ping\n";
  ini.close();
  const std::string package = host.ServicesTree("UserServices/install/Waiter.krws");
  ASSERT_EQ(std::system((std::string(KRWS_PACK) + " '" + source + "' '" + package + "'").c_str()),
            0);
}

// The upload answer names the client's file and never where the server kept it.
void ExpectUploadAnswer(const HostProcess& host, const HttpReply& reply) {
  EXPECT_TRUE(Contains(reply.body, "\"name\":\"a.txt\"")) << reply.body;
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
      {"GET", "/Stream/story/you", "", "", 200,
       "Once upon a time, you wrote a Tav.\nIt answered on its own."},
      {"GET", "/Ticker/ping", "", "", 200, "pong"},
      {"GET", "/Upload/index.html", "", "", 200, "enctype=\"multipart/form-data\""},
      {"GET", "/Upload/", "", "", 200, "enctype=\"multipart/form-data\""},
      {"POST", "/Upload/files", "Content-Type: multipart/form-data; boundary=xyz\r\n",
       Multipart("xyz"), 200, "{\"files\":[{\"name\":\"a.txt\""},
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
  std::ofstream(source + "/add.tav")
      << "KRTAV 1\nTerminal 0 = in a : DBL = 0\nTerminal 1 = in b : DBL = 0\n"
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
  ASSERT_EQ(std::system((std::string(KRWS_PACK) + " '" + source + "' '" + package + "'").c_str()),
            0);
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
      host_.Send("POST", "/Upload/files", "Content-Type: multipart/form-data; boundary=xyz\r\n",
                 Multipart("xyz"));
  ASSERT_EQ(upload.status, 200);
  ExpectUploadAnswer(host_, upload);
  EXPECT_EQ(host_.Stop(kStopSeconds), 0) << host_.errorText();
  EXPECT_FALSE(host_.GroupAlive());
  EXPECT_EQ(ListFiles(host_.ServicesTree("temp")), "");
  EXPECT_EQ(ListFiles(host_.ServicesTree("UserServices/install")), "");
  EXPECT_FALSE(std::filesystem::exists(host_.Root("companion.pid")));  // no companion was started
}

class WaitingServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallWaiter(host_);
    // The module's stop is logged at level 3.
    std::ofstream(host_.Root("bin/hjwebserver.conf"), std::ios::app) << "LogLevel 3\n";
    ASSERT_TRUE(host_.Start()) << host_.errorText();
  }

  HostProcess host_;
};

TEST_F(WaitingServiceTest, WaitingCallsLeaveWorkersToOthersAndEndWhenTheirClientsGo) {
  std::vector<std::unique_ptr<HttpTestClient>> waiting;
  for (int i = 0; i < kThreadLimit; ++i) {
    waiting.push_back(std::make_unique<HttpTestClient>(host_.port()));
    ASSERT_TRUE(waiting.back()->send(RequestText("GET", "/Waiter/wait")));
  }
  // Refused once the waiting calls hold the service's share of the workers.
  ASSERT_EQ(AwaitStatus(host_, "/Waiter/ping", 503, seconds(30)), 503);
  EXPECT_EQ(host_.Get("/static-1k.txt", "", seconds(1)).status, 200);
  EXPECT_EQ(host_.Get("/Calc/add/2/3", "", seconds(1)).body, "{\"sum\":5.000000}");
  waiting.clear();  // the clients go, and with them their calls
  EXPECT_EQ(AwaitStatus(host_, "/Waiter/ping", 200, seconds(30)), 200);
}

TEST_F(WaitingServiceTest, SigtermAbortsAStalledUploadAndAWaitingCallAndReleasesTheModule) {
  HttpTestClient waiting(host_.port());
  ASSERT_TRUE(waiting.send(RequestText("GET", "/Waiter/wait")));
  // More than one read of the body, so that the runtime writes the file, and far from all of it.
  HttpTestClient upload(host_.port());
  ASSERT_TRUE(upload.send(
      RequestText("POST", "/Upload/files",
                  "Content-Type: multipart/form-data; boundary=xyz\r\nContent-Length: 100000\r\n") +
      "--xyz\r\nContent-Disposition: form-data; name=\"first\"; filename=\"a.txt\"\r\n\r\n" +
      std::string(10000, 'a')));
  const auto deadline = std::chrono::steady_clock::now() + seconds(30);
  while (ListFiles(host_.ServicesTree("temp")).empty() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(ListFiles(host_.ServicesTree("temp")), "");
  // 0: nothing was still running after the host's shutdown timeout.
  EXPECT_EQ(host_.Stop(kStopSeconds), 0) << host_.errorText();
  EXPECT_EQ(ListFiles(host_.ServicesTree("temp")), "");
  EXPECT_TRUE(Contains(host_.errorText(), "In WebServiceHandlerModule::stop()"))
      << host_.errorText();
  EXPECT_FALSE(host_.GroupAlive());
}

TEST(HostProcessSettingsTest, BrokenSettingsStopStartUpWithAClearMessage) {
  const struct {
    const char* file;
    const char* text;
    const char* message;
  } rows[] = {
      {"bin/hjwebserver.conf", "Listen 127.0.0.1:0\nDocumentRoot www\nLimitUrl many\n",
       "hjwebserver.conf:3: LimitUrl"},
      {"bin/hjwebserver.conf", "Listen 127.0.0.1:0\nNoSuchDirective on\n",
       "hjwebserver.conf:2: unknown directive"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    HostProcess host;
    std::ofstream(host.Root(row.file), std::ios::binary) << row.text;
    EXPECT_FALSE(host.Start());
    EXPECT_NE(host.exitStatus(), 0);
    EXPECT_TRUE(Contains(host.errorText(), row.message)) << host.errorText();
    EXPECT_EQ(ListFiles(host.ServicesTree("UserServices/deployed")),
              "");  // the runtime never started
  }
}

// A UTF-16 file, which the INI reader does not take: read as no settings, so
// no credentials, and every route that demands a key refuses.
TEST(HostProcessSettingsTest, AnUnreadableHostIniFileStartsWithoutCredentials) {
  HostProcess host;
  std::ofstream(host.Root("bin/hjwebserver.ini"), std::ios::binary)
      << "\xff\xfe[Korlan]\nwebservices.SecurityAPIKey=id:key\n";
  ASSERT_TRUE(host.Start()) << host.errorText();
  EXPECT_EQ(host.Get("/Calc/add/2/3").status, 200);
  EXPECT_EQ(host.Get("/Calc/secure/add/2/3").status, 403);
  EXPECT_EQ(host.Stop(kStopSeconds), 0);
}

}  // namespace
}  // namespace end_to_end
