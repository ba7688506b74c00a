// Deployments as a user makes them, on hjwebserver started as the demo starts
// it: broken packages dropped into the install folder each print their cause
// on standard error while the running version goes on answering; the example
// service of docs/web-service-ini.md deploys and answers as written there;
// start-up without a registry file and krws_pack's refusals say why.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "host_process.h"
#include "support/files.h"

namespace end_to_end {
namespace {

namespace fs = std::filesystem;

// Calc's reply to /Calc/add/2/3 while the unedited example runs: 2 + 3.
constexpr const char* kCalcAnswer = "{\"sum\":5.000000}";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

using hj::support::ReadFile;

// Changes the first occurrence only. A text that is not found fails the test, so an edited example
// cannot quietly turn a broken-package case into a good package. The assertion leaves only this
// function; the caller goes on.
void Replace(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = ReadFile(path);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " in " << path;
  text.replace(at, from.size(), to);
  std::ofstream(path, std::ios::binary) << text;
}

// Polls until the condition holds; false when it did not within 30 s.
bool WaitUntil(const std::function<bool()>& condition) {
  // The steady clock keeps the limit independent of changes to the system time. The condition is
  // tested before the deadline, so it runs at least once, and once more after the last sleep.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Each test gets a host of its own, with a fresh demo root and an error text that starts empty.
// When SetUp fails its assertion, the test body is not run.
class DeploymentTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host_.Start()) << host_.errorText(); }

  // A copy of an example service's directory to edit.
  std::string CopyExample(const std::string& example, const std::string& name) {
    const std::string copy = host_.Root("sources/" + name);
    fs::create_directories(host_.Root("sources"));
    // Several rows below use the same copy name, so a leftover directory would carry one row's
    // damage into the next. The copy that follows is not recursive: it takes the files directly in
    // the example's directory.
    fs::remove_all(copy);
    fs::copy(std::string(EXAMPLES_SOURCE_DIR) + "/" + example, copy);
    return copy;
  }
  // Packs the directory and moves it into the install folder as the README
  // says: written under another name, then renamed. Answers its final path.
  // krws_pack refuses a directory without a description: zip packs that one.
  std::string Deploy(const std::string& directory, const std::string& packageName) {
    // The counter gives each package its own file name, so one test can deploy many times without
    // writing over an earlier package.
    const std::string packed = host_.Root("sources/packed-" + std::to_string(++packed_) + ".krws");
    const std::string command =
        fs::exists(directory + "/WebService.ini")
            ? std::string(KRWS_PACK) + " '" + directory + "' '" + packed + "'"
            : "cd '" + directory + "' && zip -q -r '" + packed + "' .";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return Drop(packed, packageName);
  }
  std::string Drop(const std::string& file, const std::string& packageName) {
    const std::string target = host_.ServicesTree("UserServices/install/" + packageName);
    // A rename within one file system puts the complete file in place in one step, so the host
    // cannot pick up a half-written package. Both paths lie below the demo root.
    fs::rename(file, target);
    return target;
  }
  // Searches everything written since the host started, not just new lines, so the part must be
  // text that no earlier step of the same test has caused.
  bool ErrorLineArrives(const std::string& part) {
    return WaitUntil([&] { return Contains(host_.errorText(), part); });
  }

  HostProcess host_;
  int packed_ = 0;
};

TEST_F(DeploymentTest, EachBrokenPackageSaysWhyOnStandardErrorAndTheOldVersionGoesOn) {
  // A healthy start says nothing on standard error.
  EXPECT_FALSE(Contains(host_.errorText(), "| ERROR |")) << host_.errorText();
  // Each row damages a copy of Calc and gives the start of the expected cause. The causes all
  // differ, so a line left by an earlier row cannot satisfy a later one. Rows packed as Calc.krws
  // would replace the running service; Nodesc and Twin have no running version to keep, which is
  // why their messages end differently.
  const struct {
    const char* name;
    const char* package;
    std::function<void(const std::string& directory)> breakIt;  // on a copy of Calc
    const char* cause;
  } rows[] = {
      {"a Tav that does not open", "Calc.krws",
       [](const std::string& d) {
         // The stream replaces the whole file. The step concatenates qty, which is declared DBL
         // and not String, and that is the detail checked after the loop.
         std::ofstream(d + "/add.tav")
             << "KRTAV 1\nTerminal 0 = in a : DBL = 0\nTerminal 1 = in b : DBL = 0\n"
                "Terminal 2 = out sum : DBL\nTerminal 3 = in qty : DBL\n"
                "Terminal 4 = out text : String\nStep concat text \"n=\" qty\nEnd\n";
       },
       "failed: the Tav [Add] does not open: "},
      {"no description", "Nodesc.krws",
       [](const std::string& d) { fs::remove(d + "/WebService.ini"); },
       "failed: no WebService.ini in the service directory; no service of that name runs"},
      {"another platform", "Calc.krws",
       [](const std::string& d) {
         Replace(d + "/WebService.ini", "TargetPlatform=Windows x64", "TargetPlatform=VxWorks");
       },
       "failed: TargetPlatform [VxWorks] does not match this platform [Windows x64]; the running version stays"},
      {"an engine version that is not there", "Calc.krws",
       [](const std::string& d) {
         Replace(d + "/WebService.ini", "KorlanVersion=9.0", "KorlanVersion=7.1");
       },
       "failed: no run-time engine of KorlanVersion [7.1] can be loaded (engines loaded now: 9.0)"},
      {"a wrong checksum", "Calc.krws",
       [](const std::string& d) {
         // A fixed 1 takes the place of the marker. The expected text stops before the file's real
         // checksum, so the row does not depend on the exact bytes of add.tav.
         Replace(d + "/WebService.ini", "Checksum=@CRC:add.tav@", "Checksum=1");
       },
       "failed: the Checksum of the Tav [Add] is 1, its file's is "},
      {"an alias that another service has", "Twin.krws",
       [](const std::string& d) {
         // The service has a new name of its own but claims Calc as an alias, so the clash is with
         // the alias alone.
         Replace(d + "/WebService.ini", "ServiceName=Calc",
                 "ServiceName=Twin\nServiceAliases=Calc");
       },
       "failed: the alias [Calc] is a name or alias of a loaded service; no service of that name runs"},
      {"no TavList", "Calc.krws",
       [](const std::string& d) { Replace(d + "/WebService.ini", "TavList=Add:Multiply\n", ""); },
       "failed: [Service] has no TavList; the running version stays"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string directory = CopyExample("Calc", std::string("broken-") + row.package);
    row.breakIt(directory);
    const std::string package = Deploy(directory, row.package);
    EXPECT_TRUE(ErrorLineArrives("Deployment of [" + package + "] " + row.cause))
        << host_.errorText();
    // Asked after every row, including those under another package name: no failed deployment may
    // disturb the running Calc.
    const HttpReply reply = host_.Get("/Calc/add/2/3");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, kCalcAnswer);
    // There is no waiting here: the package must have left the install folder by the time its
    // error line and the reply above have arrived.
    EXPECT_EQ(ListFiles(host_.ServicesTree("UserServices/install")), "");
  }
  // The first row's cause ends at "does not open: ", so the reason behind it is checked here, in
  // the text gathered over all rows.
  EXPECT_TRUE(Contains(host_.errorText(), "'qty' is not a String or Path")) << host_.errorText();
  // The registry's own warning, under its tag in the trace file, carries the cause too.
  EXPECT_TRUE(Contains(ReadFile(host_.Root("trace/hj_traceengine.log")),
                       "possible malformed ini file, skipping...: [Service] has no TavList"));

  // No zip archive at all: the package is named, after the extractor's own line.
  std::ofstream(host_.Root("sources/text.krws")) << "plain text";
  const std::string package = Drop(host_.Root("sources/text.krws"), "Calc.krws");
  EXPECT_TRUE(ErrorLineArrives("Error encountered while extracting file [" + package + "]"))
      << host_.errorText();
  EXPECT_EQ(host_.Get("/Calc/add/2/3").body, kCalcAnswer);

  // A good package then deploys and answers.
  const std::string fixed = CopyExample("Calc", "Calc2");
  // With mul in place of add the same request gives 2 * 3 = 6, which tells the new version from
  // the old one's 5. The old version may go on answering for a while, hence the polling below.
  Replace(fixed + "/add.tav", "Step add sum a b", "Step mul sum a b");
  Deploy(fixed, "Calc.krws");
  EXPECT_TRUE(WaitUntil([&] { return host_.Get("/Calc/add/2/3").body == "{\"sum\":6.000000}"; }));
}

// The blocks "```<language> file=<path>" of the reference, written below root.
void WriteDocumentFiles(const std::string& document, const std::string& root) {
  // Goes through the document line by line, with inside telling whether a named block is open.
  // Blocks without " file=" are passed over, and a block that is never closed is not written.
  std::istringstream lines(ReadFile(document));
  std::string line, path, content;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (!inside && line.rfind("```", 0) == 0 && line.find(" file=") != std::string::npos) {
      // The path is the rest of the line after the six characters of " file=": "```ini
      // file=Hello/WebService.ini" gives "Hello/WebService.ini". Nothing may follow the path on
      // that line.
      path = line.substr(line.find(" file=") + 6);
      content.clear();
      inside = true;
    } else if (inside && line == "```") {
      fs::create_directories(fs::path(root + "/" + path).parent_path());
      std::ofstream(root + "/" + path, std::ios::binary) << content;
      inside = false;
    } else if (inside) {
      // getline drops the line end, so it is put back; every line written ends in a newline.
      content += line + "\n";
    }
  }
}

TEST_F(DeploymentTest, TheReferenceExampleDeploysAndAnswersAsWritten) {
  WriteDocumentFiles(std::string(DOCS_DIR) + "/web-service-ini.md", host_.Root("sources"));
  // Stops here if the document no longer yields the description, since packing would otherwise
  // take the zip branch of Deploy and fail later with a less clear message.
  ASSERT_TRUE(fs::exists(host_.Root("sources/Hello/WebService.ini")));
  Deploy(host_.Root("sources/Hello"), "Hello.krws");
  ASSERT_TRUE(WaitUntil([&] { return host_.Get("/Hello/greet/you").status == 200; }))
      << host_.errorText();
  // The rows cover the name taken from the path, from the query and left out, and n given or not:
  // n=5 gives 10, and without n the answer is 4, as for n=2.
  const struct {
    const char* target;
    const char* body;
  } rows[] = {
      {"/Hello/greet/you", "{\"greeting\":\"Hello, you!\",\"twice\":4}"},
      {"/Hello/greet/you?n=5", "{\"greeting\":\"Hello, you!\",\"twice\":10}"},
      {"/Hello/greet?who=query", "{\"greeting\":\"Hello, query!\",\"twice\":4}"},
      {"/Hello/greet", "{\"greeting\":\"Hello, world!\",\"twice\":4}"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    const HttpReply reply = host_.Get(row.target);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, row.body);
    EXPECT_EQ(reply.header("Content-Type"), "application/json");
  }
  const HttpReply page = host_.Get("/Hello/");
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(Contains(page.body, "<title>Hello</title>")) << page.body;
  EXPECT_FALSE(Contains(host_.errorText(), "| ERROR |")) << host_.errorText();
  EXPECT_EQ(host_.Get("/Hello/WebService.ini").status, 404);  // only documents are served
}

// Uses no fixture, because DeploymentTest would demand a successful start before the file could be
// removed. The constructor lays out the root, so the removal has to come between it and Start.
TEST(StartUpTest, WithoutItsRegistryFileStartUpNamesTheFileAndTheVariable) {
  HostProcess host;
  fs::remove(host.Root("registry.ini"));
  EXPECT_FALSE(host.Start());
  EXPECT_NE(host.exitStatus(), 0);
  EXPECT_TRUE(Contains(host.errorText(), "the registry file '" + host.Root("registry.ini") +
                                             "' named by HJ_REGISTRY_FILE does not exist"))
      << host.errorText();
}

TEST(KrwsPackTest, RefusesWithAMessageAndStatusOne) {
  hj::support::ScratchDirectory scratch;
  // The arguments go to a shell as they stand, so paths carry their own quotes. The last row
  // passes the examples' parent directory, which exists but holds no description itself.
  const struct {
    std::string arguments;
    const char* message;
  } rows[] = {
      {"", "usage: krws_pack"},
      {"'" + scratch.Path("missing") + "' '" + scratch.Path("x.krws") + "'", "is not a directory"},
      {"'" + std::string(EXAMPLES_SOURCE_DIR) + "/Calc' '" + scratch.Path("x.krws") + "' stray",
       "expected name=path"},
      {"'" + std::string(EXAMPLES_SOURCE_DIR) + "/Calc' '" + scratch.Path("no/such/x.krws") + "'",
       "cannot write"},
      {"'" + std::string(EXAMPLES_SOURCE_DIR) + "' '" + scratch.Path("x.krws") + "'",
       "has no WebService.ini"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments);
    const std::string errors = scratch.Path("errors.txt");
    // std::system returns a wait status, not an exit code, so a normal exit is established before
    // the code is taken out. A shell that cannot find the program exits with 127, so 1 also shows
    // that the tool ran.
    const int status =
        std::system((std::string(KRWS_PACK) + " " + row.arguments + " 2>'" + errors + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(Contains(ReadFile(errors), row.message)) << ReadFile(errors);
  }
}

}  // namespace
}  // namespace end_to_end
