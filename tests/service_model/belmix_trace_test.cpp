// Trace lines of the service model that carry what no status shows: why an
// option fell back to its default, which package entry was refused and why,
// how an extraction ended, and that every traced grammar call and element
// lifetime is closed. The trace-engine stand-in is installed and lines are
// read back from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "service_model/routing/grammar_test_text.h"
#include "service_model/common/belmix_logger.h"
#include "service_model/common/belmix_module.h"
#include "service_model/packages/unzipper.h"
#include "service_model/packages/zip_builder.h"
#include "trace_capture.h"
#include "support/wide_paths.h"

namespace belmix {
namespace {

using hj::brx::StatusChain;
using hj::brx::WString;
using hj::support::RegistryFixture;

// One line read back: "t=<id> | belmix | <function> | <text>", or
// "t=<id> | ERROR | belmix | <function> | <text>" for an error.
struct Line {
  bool error = false;
  std::string function;
  std::string text;
};

// Splitting stops one field early, so the text may itself contain the separator: "t=1 | belmix |
// Options::Load | a | b" gives the function "Options::Load" and the text "a | b". An error line
// has one field more, the word ERROR.
Line Parse(const std::string& raw) {
  std::vector<std::string> fields;
  size_t start = 0;
  const bool error = raw.find(" | ERROR | ") != std::string::npos;
  const size_t fieldCount = error ? 5 : 4;
  while (fields.size() + 1 < fieldCount) {
    const size_t bar = raw.find(" | ", start);
    if (bar == std::string::npos) break;
    fields.push_back(raw.substr(start, bar - start));
    start = bar + 3;
  }
  fields.push_back(raw.substr(start));
  // A line of another shape is kept whole as text with no function, so a failing comparison shows
  // it instead of losing it.
  if (fields.size() != fieldCount) return {false, "", raw};
  return {error, fields[fieldCount - 2], fields[fieldCount - 1]};
}

class BelmixTraceTest : public test::TraceCaptureTest {
 protected:
  void SetUp() override {
    // The registry entry points the public data directory into the scratch directory. Options are
    // therefore read from "pub/Web Services Orlo 64-bit/webservices.ini" there, and not from an
    // installation on the machine.
    InstallTraceEngine(RegistryFixture::Key("Common\\Installer") +
                       "HJPUBAPPDATADIR = sz:" + scratch_.Path("pub") + "\n");
    scratch_.MakeDirectory("pub/Web Services Orlo 64-bit");
  }
  // The logger is global and would otherwise outlive the test, together with the tags it read when
  // it was created.
  void TearDown() override { g_logger.Destroy(); }

  // Switches the tags on (the logger reads this when it is created).
  void EnableTags(const std::vector<uint32_t>& tags) const {
    // An empty list writes a configuration that switches no tag on. Error lines are written all
    // the same, which the refused-entries test depends on.
    std::string config;
    for (uint32_t tag : tags) config += "Tag : " + std::to_string(tag) + " : yes\n";
    WriteTags("belmix", config);
  }

  std::vector<Line> Lines() const {
    std::vector<Line> lines;
    for (const std::string& raw : probe_.Lines()) lines.push_back(Parse(raw));
    return lines;
  }
  std::vector<Line> ErrorLines() const {
    std::vector<Line> errors;
    for (const Line& line : Lines()) {
      if (line.error) errors.push_back(line);
    }
    return errors;
  }
};

TEST_F(BelmixTraceTest, ModuleStartCreatesTheLoggerThatReportsAnOptionFallingBack) {
  struct Row {
    const char* name;
    std::string file;
    std::vector<std::string> errors;  // texts of the error lines of Options
  };
  // The UTF-16 row passes the length 6 because its text has zero bytes inside: without it the
  // string would end after "[". In the row beyond 32 bits both values are refused and reported one
  // by one, since 99999999999 is above 4294967295 and -1 is negative.
  const Row rows[] = {
      {"valid values", "[WebServices]\nShutdownTimeout=5000\n", {}},
      {"timer of 0",
       "[WebServices]\nDefaultSystemAdminThreadTimer=0\n",
       {"DefaultSystemAdminThreadTimer='0' is out of range; the default '250' applies"}},
      {"beyond 32 bits",
       "[WebServices]\nMaximumSessionCount=99999999999\nShutdownTimeout=-1\n",
       {"MaximumSessionCount='99999999999' is out of range; the default '128' applies",
        "ShutdownTimeout='-1' is out of range; the default '15000' applies"}},
      {"negative window without a default",
       "[WebServices]\nValidTimestampWindow=-3\n",
       {"ValidTimestampWindow='-3' is out of range; the default '' applies"}},
      {"UTF-16 file",
       std::string("\xFF\xFE[\0W\0", 6),
       {"reading '" + scratch_.Path("pub/Web Services Orlo 64-bit/webservices.ini") +
        "' failed with -3; every option takes its default"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    scratch_.WriteFile("pub/Web Services Orlo 64-bit/webservices.ini", row.file);
    ForgetLines();
    StatusChain status;
    InitBelmix(status);
    // A bad or unreadable option must not stop the module from starting. The trace lines are the
    // sole sign of it, hence this test.
    ASSERT_EQ(status.code, 0);
    EXPECT_NE(g_logger.Get(), nullptr);
    std::vector<std::string> errors;
    for (const Line& line : ErrorLines()) {
      EXPECT_TRUE(line.function == "Options::SetOptionValue" || line.function == "Options::Load")
          << line.function;
      errors.push_back(line.text);
    }
    EXPECT_EQ(errors, row.errors);
    // Released within the loop so that the next InitBelmix creates a new logger and reads the file
    // just written for its row.
    ReleaseBelmix();
    EXPECT_EQ(g_logger.Get(), nullptr);
  }
}

class PackageTraceTest : public BelmixTraceTest {
 protected:
  // Unpacks a package of these entries (or a missing file, for none) and
  // answers the status code.
  int32_t Extract(const std::vector<test::ZipEntry>* entries) const {
    const std::string archive = scratch_.Path("pkg.krws");
    // An archive left by an earlier row would otherwise be opened in the row that wants none.
    std::filesystem::remove(archive);
    if (entries != nullptr) {
      EXPECT_TRUE(test::WriteZip(archive, *entries));
    }
    // Cleared before the Unzipper is built, so that lines from its constructor count as well as
    // those from extract.
    ForgetLines();
    StatusChain status;
    Unzipper unzipper(WString(archive.c_str()), WidePath(scratch_, "deployed/Svc"), status);
    // Called whatever the constructor left in the status. For a missing archive the two calls
    // together must still write a single error line.
    unzipper.extract(status);
    return status.code;
  }
};

// Entry names must be quoted as the archive stores them, with ".." and backslashes unresolved, so
// a reader can find the entry in the package. In the first row a good entry comes before the bad
// one, and the package is refused all the same.
TEST_F(PackageTraceTest, RefusedEntriesAndUnopenedArchivesAreNamedInAnErrorLine) {
  struct Row {
    const char* name;
    std::vector<test::ZipEntry> entries;
    bool noArchive;
    std::string named;  // what the one error line must name
  };
  const Row rows[] = {
      {"parent component", {{"ok.txt", "ok"}, {"a/../../x.txt", "out"}}, false, "'a/../../x.txt'"},
      {"backslash parent", {{"..\\x.txt", "out"}}, false, "'..\\x.txt'"},
      {"drive", {{"C:\\x.txt", "out"}}, false, "'C:\\x.txt'"},
      {"symbolic link", {{"link", "/etc", true}}, false, "'link'"},
      {"no archive", {}, true, "'" + scratch_.Path("pkg.krws") + "'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EnableTags({});
    g_logger.Create("belmix");
    EXPECT_EQ(Extract(row.noArchive ? nullptr : &row.entries), -1);
    const std::vector<Line> errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find(row.named), std::string::npos) << errors[0].text;
  }
}

TEST_F(PackageTraceTest, LastLineOfAnExtractionTellsItsOutcome) {
  EnableTags({kTagUnzipSteps, kTagUnzipPackage});
  g_logger.Create("belmix");
  struct Row {
    const char* name;
    std::vector<test::ZipEntry> entries;
    int32_t code;
  };
  const Row rows[] = {
      {"unpacked", {{"a/", ""}, {"a/b.txt", "b"}}, 0},
      {"refused", {{"a.txt", "a"}, {"../b.txt", "b"}}, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(Extract(&row.entries), row.code);
    std::vector<Line> lines = Lines();
    // Guards the index size() - 2 below, which would wrap around for an empty or one-line trace.
    ASSERT_GE(lines.size(), 2u);
    const bool complete = row.code == 0;
    // With both unzip tags on, the last two lines have to agree: both say "Unzip Complete" after
    // success, and neither does after a refusal.
    for (const Line& last : {lines[lines.size() - 2], lines.back()}) {
      EXPECT_EQ(last.function, "Unzipper::extract");
      EXPECT_EQ(last.text == "Unzip Complete", complete) << last.text;
    }
    // The files unpacked by the first row must not be there when the next one extracts to the same
    // place.
    std::filesystem::remove_all(scratch_.Path("deployed"));
  }
}

// What the lines of one parse add up to.
struct GrammarTally {
  // Signed on purpose: an "Out" without its "In" leaves -1, which the zero check catches just like
  // a call left open. Only the sums are compared, not the nesting.
  std::map<std::string, int> open;  // "In" less "Out" per function
  size_t pushes = 0;                // calls of the grammar actions
  int constructed = 0;              // elements
  int destroyed = 0;
  std::vector<Line> others;  // neither "In" nor "Out": outcomes, and errors
};

GrammarTally Tally(const std::vector<Line>& lines) {
  GrammarTally tally;
  for (const Line& line : lines) {
    if (line.text == "In") {
      ++tally.open[line.function];
      // The function name is searched and not compared whole, because the actions of the different
      // grammars are functors of different classes.
      if (line.function.find("Functor::operator()") != std::string::npos) ++tally.pushes;
      if (line.function == "RoutingTemplateElement::RoutingTemplateElement") ++tally.constructed;
      if (line.function == "RoutingTemplateElement::~RoutingTemplateElement") ++tally.destroyed;
    } else if (line.text == "Out") {
      --tally.open[line.function];
    } else {
      tally.others.push_back(line);
    }
  }
  return tally;
}

// Every traced call of the grammars is closed, every element constructed is
// destroyed, and each parse that ran ends with one line telling its outcome.
TEST_F(BelmixTraceTest, GrammarCallsAndElementLifetimesAreBalanced) {
  EnableTags({kTagRoutingTemplateElement, kTagRoutingTemplateResult, kTagRoutingTemplateParser,
              kTagDefaultStringResult, kTagDefaultStringParser, kTagRequestPathResult,
              kTagRequestTimeURLParser});
  g_logger.Create("belmix");

  struct Row {
    const char* name;
    test::CountingParse parse;
    const char* function;
    const wchar_t* text;
    // Set in the status before the parse. The call must then do nothing but still trace its "In"
    // and "Out", so such a row has no outcome line.
    int32_t presetCode;
    // Compared as a whole line, down to the two blanks in "Parsed  2 pairs".
    const char* outcome;  // the result line, or null when the parse did not run
  };
  const Row rows[] = {
      {"template", test::ParseTemplate, "RoutingTemplateParser::parse", L"/shop/:id/x-y/*rest/", 0,
       "Successful method routing template parse of '/shop/:id/x-y/*rest/'"},
      {"bad template", test::ParseTemplate, "RoutingTemplateParser::parse", L"/a/*b/c", 0,
       "Failed method routing template parse of '/a/*b/c'"},
      {"template after an error", test::ParseTemplate, "RoutingTemplateParser::parse", L"/a", -9,
       nullptr},
      {"defaults", test::ParseDefaults, "DefaultStringParser::parse", LR"(:a="1" , :b="")", 0,
       R"(Parsed  2 pairs from (:a="1" , :b=""))"},
      {"bad defaults", test::ParseDefaults, "DefaultStringParser::parse", LR"(:a="1",)", 0,
       R"(Parse Failure from (:a="1",))"},
      {"path", test::ParsePath, "RequestTimeURLParser::parse", L"/a//b/c/", 0,
       "Successful routing template parse of '/a//b/c/'"},
      {"bad path", test::ParsePath, "RequestTimeURLParser::parse", L"a/b", 0,
       "Failed routing template parse of 'a/b'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ForgetLines();
    StatusChain status;
    if (row.presetCode != 0) status.SetError(row.presetCode);
    const size_t produced = row.parse(WString(row.text), status);

    // Read after the parse helper has returned, when parser and elements are gone; earlier, the
    // destructor lines would be missing and the counts could not balance.
    const std::vector<Line> lines = Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front().function, row.function);
    EXPECT_EQ(lines.front().text, "In");
    // Searched from the back, since destructor lines may follow the parser's own last line and
    // lines.back() may belong to an element.
    const auto last = std::find_if(lines.rbegin(), lines.rend(),
                                   [&](const Line& line) { return line.function == row.function; });
    EXPECT_EQ(last->text, "Out");  // the elements die with the parser, after it
    const GrammarTally tally = Tally(lines);
    for (const auto& [function, balance] : tally.open) EXPECT_EQ(balance, 0) << function;
    EXPECT_EQ(tally.constructed, tally.destroyed);
    // A default string yields name and value pairs, not template elements, so its grammar calls
    // are not matched against the number produced.
    if (row.parse != &test::ParseDefaults) {
      EXPECT_EQ(tally.pushes, produced);
      // At least as many, not exactly: copies and temporaries trace a construction too. The
      // equality above makes sure that those are destroyed as well.
      EXPECT_GE(static_cast<size_t>(tally.constructed), produced);
    }
    std::vector<std::string> outcomes;
    for (const Line& line : tally.others) {
      EXPECT_FALSE(line.error) << line.text;
      EXPECT_EQ(line.function, row.function);
      outcomes.push_back(line.text);
    }
    // Since the tally keeps whatever is neither "In" nor "Out", this also fails on an extra line,
    // for example an outcome that is reported twice.
    EXPECT_EQ(outcomes, row.outcome != nullptr ? std::vector<std::string>{row.outcome}
                                               : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace belmix
