// The hjwebserver program: configuration errors, serving, and a clean stop on a
// signal with the modules stopped in reverse order.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include "child_process.h"
#include "server_fixture.h"
#include "support/http_test_client.h"
#include "support/scratch_directory.h"

namespace {

// Gives each test a scratch directory of its own, holding one document to serve, the configuration
// and the events that the test module records.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { scratch_.WriteFile("www/hello.txt", "hello"); }

  // Each call writes the same file, so a program must be done with its configuration before the
  // next row replaces it; the wait() in the loop sees to that.
  std::string WriteConfig(const std::string& text) {
    scratch_.WriteFile("hjwebserver.conf", text);
    return scratch_.Path("hjwebserver.conf");
  }

  std::string ReadEvents() { return scratch_.ReadFile("events.txt"); }

  hj::support::ScratchDirectory scratch_{"hjwebserver"};
  // Must stay below scratch_, because members are initialized in the order of their declaration
  // and this one asks scratch_ for its path.
  const std::string dir_ = scratch_.Path();
};

TEST_F(ProgramTest, ConfigurationErrorsNameTheirLine) {
  struct Row {
    const char* name;
    std::string config;
    const char* message;
  };
  const std::string module = TestModulePath();
  // Port 0 lets the system choose a free port, so a row cannot fail because a fixed port is taken.
  // Each faulty directive sits on the line its message names: Bogus is the third line, ThreadLimit
  // the second.
  const Row rows[] = {
      {"unknown directive", "Listen 127.0.0.1:0\nDocumentRoot www\nBogus 1\n",
       "hjwebserver.conf:3: unknown directive \"Bogus\""},
      {"malformed number", "Listen 127.0.0.1:0\nThreadLimit many\nDocumentRoot www\n",
       "hjwebserver.conf:2: ThreadLimit expects a number"},
      {"bad listen", "Listen nowhere:80\nDocumentRoot www\n", "hjwebserver.conf:1: Listen expects"},
      {"missing module",
       "Listen 127.0.0.1:0\nDocumentRoot www\nLoadModule Nope " + dir_ + "/nope.so\n",
       "line 3: LoadModule Nope"},
      {"failing module",
       "Listen 127.0.0.1:0\nDocumentRoot www\nLoadModule TestFailing " + module + "\n",
       "line 3: LoadModule TestFailing: mprTestFailingInit answered -1"},
      {"unknown handler", "Listen 127.0.0.1:0\nDocumentRoot www\nAddHandler nobody\n",
       "line 3: AddHandler: no handler service \"nobody\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ChildProcess program({WEBSERVER_PROGRAM, "-f", WriteConfig(row.config)});
    ASSERT_TRUE(program.started());
    // The program has to end by itself with a failing exit code; a row whose configuration was
    // accepted would leave it serving.
    EXPECT_GT(program.wait(), 0);
    // Only a part of the output is compared, since other text such as the scratch path may
    // surround it.
    EXPECT_NE(program.readErrors().find(row.message), std::string::npos);
  }
}

TEST_F(ProgramTest, ServesAndStopsCleanlyOnSignal) {
  const std::string module = TestModulePath();
  // The sslInit line gives a bare name where the other modules give a path, and it must not keep
  // the server from starting. Both other modules come from the same library under different names.
  const std::string config = WriteConfig(
      "# the SSL line the runtime probes\nLoadModule sslInit libsslInitModule\n"
      "Listen 127.0.0.1:0\nDocumentRoot www\n"
      "LoadModule TestHandler " +
      module + "\nLoadModule TestSecond " + module +
      "\n"
      "AddHandler testHandler\nLogLevel 0\n");
  ChildProcess program({WEBSERVER_PROGRAM, "-f", config},
                       {"TEST_MODULE_EVENTS=" + dir_ + "/events.txt", "TEST_MODULE_ANNOUNCE=1"});
  // Reading this line also waits until the server listens, so the requests below cannot come too
  // early.
  const std::string line = program.readLine();
  ASSERT_EQ(line.rfind("hjwebserver: listening on 127.0.0.1:", 0), 0u)
      << line << program.readErrors();
  const uint16_t port = static_cast<uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));

  const CommandResult curl = RunCommand(
      {"/usr/bin/curl", "-s", "http://127.0.0.1:" + std::to_string(port) + "/hello.txt"});
  EXPECT_EQ(curl.output, "hello");
  HttpTestClient slow(port);
  ASSERT_TRUE(slow.send(RequestText("GET", "/test/slow?ms=300")));
  // Wait for the handler's own word before sending the signal. Otherwise SIGTERM could arrive
  // before the request was running, and the test would no longer show that work in flight is
  // finished.
  ASSERT_EQ(program.readLine(), "test handler: slow started");
  program.signal(SIGTERM);
  const std::optional<HttpReply> reply = slow.receive();  // the request in flight finishes
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, "slow done");
  EXPECT_EQ(program.wait(), 0);
  // Both modules are initialized before either is started. The file is read only after wait(),
  // when the stop lines have been written.
  EXPECT_EQ(
      ReadEvents(),
      "init TestHandler\ninit TestSecond\nstart TestHandler\nstart TestSecond\nstop TestSecond\nstop TestHandler\n");
}

}  // namespace
