// Opening Tav files: refused files name their fault, the checksum is the
// CRC-32 of the file, parsed files are shared while references are open,
// and passwords.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/engine/engine_copy.h"

namespace {

// An adder that several tests open. It must be defined before kBadFiles, whose rows cut it short
// or append to it while they are being initialised.
const std::string kGood = TavText(
    "Name = Adder\n"
    "Terminal 0 = in a : DBL = 1\n"
    "Terminal 1 = in b : DBL = 2\n"
    "Terminal 2 = out sum : DBL\n"
    "Step add sum a b\n");

// A file the engine must refuse, with the status and a piece of the message it has to give. The
// text is a std::string since some rows are computed.
struct BadFileRow {
  const char* name;
  std::string text;
  int32_t status;
  const char* message;  // part of the error text
};

const BadFileRow kBadFiles[] = {
    {"empty file", "", KR_ERR_TRUNCATED, "empty"},
    {"no End line", "KRTAV 1\nTerminal 0 = in a : DBL\n", KR_ERR_TRUNCATED, "End line"},
    {"cut inside a statement", kGood.substr(0, kGood.find("DBL\nStep")), KR_ERR_TRUNCATED,
     "End line"},
    {"cut inside the header", "KRTA", KR_ERR_TRUNCATED, "header"},
    {"cut inside a text", "KRTAV 1\nTerminal 0 = in s : String = \"abc", KR_ERR_TRUNCATED,
     "End line"},
    {"cut inside brackets", "KRTAV 1\nTerminal 0 = in g : I32[] = [1, 2", KR_ERR_TRUNCATED,
     "End line"},
    {"brackets left open before End", "KRTAV 1\nTerminal 0 = in g : I32[] = [1, 2\nEnd\n",
     KR_ERR_MALFORMED, "not closed"},
    {"text literal across lines", "KRTAV 1\nTerminal 0 = in s : String = \"a\nb\"\nEnd\n",
     KR_ERR_MALFORMED, "on its line"},
    {"not a Tav file", "hello\nEnd\n", KR_ERR_MALFORMED, "KRTAV 1"},
    {"later format", "KRTAV 2\nEnd\n", KR_ERR_MALFORMED, "format 2"},
    {"binary bytes", std::string("KRTAV 1\n\x01\x02\nEnd\n"), KR_ERR_MALFORMED,
     "unexpected character"},
    {"unknown statement", TavText("Colour = red\n"), KR_ERR_MALFORMED, "Colour"},
    {"setting twice", TavText("Name = a\nName = b\n"), KR_ERR_MALFORMED, "twice"},
    {"text after End", kGood + "Step fail 1\n", KR_ERR_MALFORMED, "after the End"},
    {"position out of range", TavText("Terminal 256 = in a : I32\n"), KR_ERR_MALFORMED, "0 to 255"},
    {"two terminals at one position", TavText("Terminal 0 = in a : I32\nTerminal 0 = in b : I32\n"),
     KR_ERR_MALFORMED, "one position"},
    {"one name twice", TavText("Terminal 0 = in a : I32\nTerminal 1 = out a : I32\n"),
     KR_ERR_MALFORMED, "twice"},
    {"no direction", TavText("Terminal 0 = a : I32\n"), KR_ERR_MALFORMED, "in or out"},
    {"default out of range", TavText("Terminal 0 = in a : I8 = 200\n"), KR_ERR_MALFORMED,
     "out of range"},
    {"default not whole", TavText("Terminal 0 = in a : U16 = 1.5\n"), KR_ERR_MALFORMED, "whole"},
    {"default of the wrong form", TavText("Terminal 0 = in a : String = 5\n"), KR_ERR_MALFORMED,
     "text"},
    {"array not rectangular", TavText("Terminal 0 = in g : I32[,] = [[1, 2], [3]]\n"),
     KR_ERR_MALFORMED, "rectangular"},
    {"cluster arity", TavText("Terminal 0 = in c : Cluster(I32, Bool) = {1}\n"), KR_ERR_MALFORMED,
     "2 cluster elements"},
    {"array of arrays", TavText("Terminal 0 = in g : I32[][]\n"), KR_ERR_MALFORMED, "Cluster"},
    {"unknown type", TavText("Terminal 0 = in v : Variant\n"), KR_ERR_UNKNOWN_TYPE, "Variant"},
    {"unknown type in a cluster", TavText("Terminal 0 = in c : Cluster(x: I32, y: Complex)\n"),
     KR_ERR_UNKNOWN_TYPE, "Complex"},
    {"unknown sample type", TavText("Terminal 0 = in w : AnalogWaveform(Quad)\n"),
     KR_ERR_UNKNOWN_TYPE, "Quad"},
    {"unknown step", TavText("Step launch\n"), KR_ERR_MALFORMED, "launch"},
    {"step names an unknown terminal", TavText("Terminal 0 = out s : DBL\nStep add s s nope\n"),
     KR_ERR_MALFORMED, "nope"},
    {"arithmetic on a text", TavText("Terminal 0 = out s : String\nStep add s 1 2\n"),
     KR_ERR_MALFORMED, "wrong type"},
    {"copy between unlike aggregates",
     TavText("Terminal 0 = in a : I32[]\nTerminal 1 = out b : DBL[]\nStep copy b a\n"),
     KR_ERR_MALFORMED, "cannot copy"},
    {"copy of a field the source lacks",
     TavText("Terminal 0 = in a : Cluster(path: String, name: String)\n"
             "Terminal 1 = out b : Cluster(name: String, size: U32)\nStep copy b a\n"),
     KR_ERR_MALFORMED, "bad.tav:4: cannot copy 'a' to 'b': the source has no field 'size'"},
    {"copy of a field of another type",
     TavText("Terminal 0 = in a : Cluster(path: String, size: U32)[]\n"
             "Terminal 1 = out b : Cluster(size: I32)[]\nStep copy b a\n"),
     KR_ERR_MALFORMED,
     "bad.tav:4: cannot copy 'a' to 'b': field 'size' has another type in the source"},
    {"copy by name into an unnamed field",
     TavText("Terminal 0 = in a : Cluster(path: String, size: U32)\n"
             "Terminal 1 = out b : Cluster(U32)\nStep copy b a\n"),
     KR_ERR_MALFORMED, "bad.tav:4: cannot copy 'a' to 'b': field 1 has no name"},
    {"copy by name from a source with a name twice",
     TavText("Terminal 0 = in a : Cluster(size: U32, size: U32)\n"
             "Terminal 1 = out b : Cluster(size: U32)\nStep copy b a\n"),
     KR_ERR_MALFORMED, "bad.tav:4: cannot copy 'a' to 'b': the source has two fields 'size'"},
    {"copy by name between arrays of other dimensions",
     TavText("Terminal 0 = in a : Cluster(path: String, size: U32)[,]\n"
             "Terminal 1 = out b : Cluster(size: U32)[]\nStep copy b a\n"),
     KR_ERR_MALFORMED, "bad.tav:4: cannot copy 'a' to 'b'"},
    {"fail with code 0", TavText("Step fail 0\n"), KR_ERR_MALFORMED, "non-zero"},
    {"unknown request call", TavText("Terminal 0 = out s : I32\nStep request s Launch 1\n"),
     KR_ERR_MALFORMED, "Launch"},
    {"request status into a text",
     TavText("Terminal 0 = out s : String\nStep request s FlushOutput 1\n"), KR_ERR_MALFORMED,
     "wrong type"},
    {"request text output into a number",
     TavText("Terminal 0 = out s : I32\nStep request s ReadPostData 1 s\n"), KR_ERR_MALFORMED,
     "String terminal"},
    {"request names into a String",
     TavText("Terminal 0 = out s : I32\nTerminal 1 = out n : String\n"
             "Step request s ReadAllFormData 1 n n\n"),
     KR_ERR_MALFORMED, "String[]"},
    {"request files of another record type",
     TavText("Terminal 0 = out s : I32\nTerminal 1 = out f : Cluster(String, U32)[]\n"
             "Step request s ReadUploadedFilesList 1 f\n"),
     KR_ERR_MALFORMED, "Cluster(String, String, String, U32)[]"},
    {"request with an operand missing",
     TavText("Terminal 0 = out s : I32\nStep request s SetHTTPHeader 1\n"), KR_ERR_MALFORMED,
     "more operands"},
};

// Besides status and message, a refused open must give no reference and leave nothing allocated,
// even when parsing had already built some terminals.
TEST(TavFile, RefusedFilesNameTheirFault) {
  EngineCopy engine;
  const KRRefId app = engine.OpenApp();
  for (const BadFileRow& row : kBadFiles) {
    SCOPED_TRACE(row.name);
    // The name bad.tav is part of several expected messages, so it cannot be changed here alone.
    // Rewriting it for each row works because a refused file does not stay loaded.
    const OpenedTav tav = engine.OpenTav(app, engine.WriteFile("bad.tav", row.text));
    EXPECT_EQ(tav.status, row.status);
    EXPECT_EQ(tav.id, 0u);
    // Looks for the expected piece anywhere in the text, so the wording around it may change.
    EXPECT_NE(tav.error.find(row.message), std::string::npos) << tav.error;
  }
  EXPECT_EQ(engine.Stats().liveHandles, 0);
  EXPECT_EQ(engine.Stats().liveTavRefs, 0);
}

// Every prefix of a complete file that lacks the End line is reported as
// truncated, wherever the cut falls (inside a text, a number, brackets).
TEST(TavFile, EveryCutIsReportedAsTruncated) {
  // Packs in what a cut could confuse: a comment before the header, escaped quotes, brackets over
  // two lines, negative and fractional numbers and a comment after a step. The letters "End" must
  // not occur before the last line, since the search below takes the first match.
  const std::string full =
      "# A Tav for the engine\n"
      "KRTAV 1\n"
      "Name = \"Every \\\"thing\\\"\"\n"
      "Password = abcd\n"
      "Terminal 0 = in grid : DBL[,] = [[1.5, -2e3],\n"
      "                                 [3, 4]]\n"
      "Terminal 1 = in info : Cluster(code: I32, source: String) = {7, \"s\\x41\"}\n"
      "Terminal 2 = out when : Timestamp = @-12.75\n"
      "Terminal 3 = out wave : AnalogWaveform(SGL)\n"
      "Step copy when when  # keep\n"
      "End\n";
  EngineCopy engine;
  const KRRefId app = engine.OpenApp();
  // The offset just past the word End. The newline after it is not required, so the last two
  // lengths tried, with and without it, both open.
  const size_t complete = full.find("End") + 3;
  // Starts at the empty file and includes the full length, so the complete text is tried as well.
  for (size_t length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE(full.substr(0, length));
    OpenedTav tav = engine.OpenTav(app, engine.WriteFile("cut.tav", full.substr(0, length)));
    EXPECT_EQ(tav.status, length >= complete ? KR_OK : KR_ERR_TRUNCATED) << tav.error;
    // Prefixes that open must be closed before the next one is written, or the engine would go on
    // sharing the loaded text.
    if (tav.id) engine.Table()->closeTavRef(&tav.id);
  }
  EXPECT_EQ(engine.Stats().liveHandles, 0);
}

// The example of the engine's README is a working Tav.
TEST(TavFile, ReadmeExampleRuns) {
  // KR_ENGINE_SOURCE_DIR comes from the build and locates the README.
  std::ifstream readme(std::string(KR_ENGINE_SOURCE_DIR) + "/README.md");
  std::string line;
  // Skips to the heading; the loop needs no body. If the heading is missing, the example stays
  // empty and the open below fails, so renaming it in the README breaks this test.
  while (std::getline(readme, line) && line != "### Example") {
  }
  std::ostringstream example;
  // Collects up to the next "## " heading; a "### " heading does not end it, as its third
  // character differs. Lines indented by four spaces are Markdown code and lose the indent, and
  // the prose between them is dropped.
  while (std::getline(readme, line) && line.rfind("## ", 0) != 0) {
    if (line.rfind("    ", 0) == 0) example << line.substr(4) << "\n";
  }
  EngineCopy engine;
  OpenedTav tav = engine.OpenTav(engine.OpenApp(), engine.WriteFile("example.tav", example.str()));
  ASSERT_EQ(tav.status, KR_OK) << tav.error << "\n" << example.str();
  // 1.25 + 2 = 3.25 is exact in binary, so the sum can be compared without tolerance. The inputs
  // are copied as raw doubles into terminals 0 and 1, so the README's example has to keep those
  // positions and types.
  const double a = 1.25, b = 2;
  std::memcpy(tav.block[0].data, &a, sizeof a);
  std::memcpy(tav.block[1].data, &b, sizeof b);
  ASSERT_EQ(engine.Table()->tavRun(tav.id, 0, 0, nullptr), KR_OK);
  EXPECT_EQ(*static_cast<double*>(tav.block[2].data), 3.25);
  EXPECT_EQ(engine.Text(*static_cast<KRHandle*>(tav.block[4].data)), "Hello, world!");
  engine.Table()->closeTavRef(&tav.id);
}

TEST(TavFile, ErrorTextNamesTheLine) {
  EngineCopy engine;
  const std::string path =
      engine.WriteFile("bad.tav", TavText("Name = x\n\nTerminal 0 = in v : Variant\n"));
  const OpenedTav tav = engine.OpenTav(engine.OpenApp(), path);
  EXPECT_NE(tav.error.find(path + ":4:"), std::string::npos) << tav.error;
}

TEST(TavFile, MissingFileAndDirectory) {
  EngineCopy engine;
  const KRRefId app = engine.OpenApp();
  EXPECT_EQ(engine.OpenTav(app, engine.Dir() + "/none.tav").status, KR_ERR_FILE_NOT_FOUND);
  // A directory exists but cannot be read as a Tav, and is reported like a missing file.
  EXPECT_EQ(engine.OpenTav(app, engine.Dir()).status, KR_ERR_FILE_NOT_FOUND);
  // The file is a good one, so the refusal can come only from the application id, which was not
  // handed out.
  EXPECT_EQ(engine.OpenTav(app + 1000, engine.WriteFile("a.tav", kGood)).status, KR_ERR_ARGUMENT);
}

// Zeroing the slot first means bits the call does not fill read as zero. The cast then keeps the
// low half, where a 32-bit value lands on a little-endian machine.
uint32_t Checksum(EngineCopy& engine, KRRefId tav) {
  uint64_t slot = 0;  // a handle-sized slot; the checksum fills its low 32 bits
  EXPECT_EQ(engine.Table()->tavGetPropertyHandle(tav, KR_TAV_PROP_CHECKSUM, &slot, nullptr), KR_OK);
  return static_cast<uint32_t>(slot);
}

// Computed by zlib, independently of the engine, over the exact bytes the test wrote.
uint32_t Crc32(const std::string& text) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// Follows one path through an edit on disk. While any reference is open the engine keeps the
// parsed file and its checksum; after the last close, the next open reads the disk again. The load
// count tells sharing from a reload.
TEST(TavFile, ChecksumIsTheCrc32OfTheFileWhileItStaysLoaded) {
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  const KRRefId app = engine.OpenApp();
  const std::string path = engine.WriteFile("adder.tav", kGood);
  OpenedTav first = engine.OpenTav(app, path);
  ASSERT_EQ(first.status, KR_OK) << first.error;
  EXPECT_EQ(Checksum(engine, first.id), Crc32(kGood));
  // The numeric entry must agree with the handle-slot entry for the same property.
  EXPECT_EQ(table->tavGetNumProperty(first.id, KR_TAV_PROP_CHECKSUM), Crc32(kGood));

  const std::string changed = kGood + "# edited\n";
  // Adding a comment line after End leaves the program valid but changes its CRC, so the checksum
  // shows which text is loaded.
  engine.WriteFile("adder.tav", changed);
  OpenedTav second = engine.OpenTav(app, path);
  EXPECT_EQ(Checksum(engine, second.id), Crc32(kGood));  // still the loaded one
  EXPECT_EQ(engine.Stats().tavFileLoads, 1);

  table->closeTavRef(&first.id);
  // The last reference goes here, which is what lets the third open see the edited file.
  table->closeTavRef(&second.id);
  OpenedTav third = engine.OpenTav(app, path);
  EXPECT_EQ(Checksum(engine, third.id), Crc32(changed));
  EXPECT_EQ(engine.Stats().tavFileLoads, 2);
  table->closeTavRef(&third.id);
}

// The same sharing rule, with the first reference opened on one thread and closed on another, so
// the count of open references must not be kept per thread.
TEST(TavFile, AFileStaysLoadedWhileAReferenceOnAnotherThreadIsOpen) {
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  const KRRefId app = engine.OpenApp();
  const std::string path = engine.WriteFile("adder.tav", kGood);
  OpenedTav first;
  // Joined at once: the thread has ended before the file is edited, yet its reference stays open.
  // The join also makes first readable here without a lock.
  std::thread([&] { first = engine.OpenTav(app, path); }).join();
  ASSERT_EQ(first.status, KR_OK) << first.error;

  const std::string changed = kGood + "# edited\n";
  engine.WriteFile("adder.tav", changed);
  OpenedTav second = engine.OpenTav(app, path);
  EXPECT_EQ(Checksum(engine, second.id), Crc32(kGood));  // shared with the other thread's
  // Drops this thread's only reference. The third open then proves that the file stayed loaded for
  // the reference made on the other thread.
  table->closeTavRef(&second.id);
  OpenedTav third = engine.OpenTav(app, path);
  EXPECT_EQ(Checksum(engine, third.id), Crc32(kGood));  // the first is open still
  table->closeTavRef(&third.id);
  EXPECT_EQ(engine.Stats().tavFileLoads, 1);

  // Closes the last reference from a thread that did not open it; the next open must load the
  // edited file, the second load in all.
  std::thread([&] { table->closeTavRef(&first.id); }).join();
  OpenedTav fourth = engine.OpenTav(app, path);
  EXPECT_EQ(Checksum(engine, fourth.id), Crc32(changed));
  EXPECT_EQ(engine.Stats().tavFileLoads, 2);
  table->closeTavRef(&fourth.id);
}

// A Tav can state what these calls return: the file opens, then the checksum property answers 5
// and preparing answers 6.
TEST(TavFile, ChecksumAndPrepareFailuresCanBeDeclared) {
  EngineCopy engine;
  const OpenedTav tav =
      engine.OpenTav(engine.OpenApp(),
                     engine.WriteFile("f.tav", TavText("ChecksumResult = 5\nPrepareResult = 6\n")));
  uint64_t slot = 0;
  EXPECT_EQ(engine.Table()->tavGetPropertyHandle(tav.id, KR_TAV_PROP_CHECKSUM, &slot, nullptr), 5);
  EXPECT_EQ(engine.Table()->tavPrepareRun(tav.id), 6);
}

// A null password passes no handle at all, while "" passes a handle to an empty text; the engine
// tells the two apart.
struct PasswordRow {
  const char* name;
  const char* password;  // null: none given
  int32_t status;
};

// The file sets a password, yet opening without one succeeds. Once a handle is given it must
// match, so the empty text is refused like the wrong one.
const PasswordRow kPasswordRows[] = {
    {"none given", nullptr, KR_OK},
    {"right", "abcd", KR_OK},
    {"wrong", "abce", KR_ERR_PASSWORD},
    {"empty", "", KR_ERR_PASSWORD},
};

TEST(TavFile, Passwords) {
  EngineCopy engine;
  const KRRefId app = engine.OpenApp();
  const std::string path = engine.WriteFile("p.tav", TavText("Password = abcd\n"));
  for (const PasswordRow& row : kPasswordRows) {
    SCOPED_TRACE(row.name);
    // The test owns this handle and frees it after the open, whether that succeeded or not; the
    // final handle count checks it.
    KRHandle password = row.password ? engine.MakeText(row.password) : nullptr;
    OpenedTav tav = engine.OpenTav(app, path, password);
    EXPECT_EQ(tav.status, row.status);
    if (tav.id) engine.Table()->closeTavRef(&tav.id);
    engine.Table()->freeHandle(password);
  }
  const KREngineStatsForTest stats = engine.Stats();
  // Three of the four rows pass a handle. Refused opens count too, as two of those three fail.
  EXPECT_EQ(stats.opensWithPassword, 3);
  EXPECT_EQ(stats.liveHandles, 0);
}

TEST(TavFile, InjectedOpenFailures) {
  EngineCopy engine;
  // Fetched by its exported name and not through the table, so it has to be cast to the matching
  // function type.
  auto inject = reinterpret_cast<KRInjectOpenFailureForTestFn>(
      engine.Symbol(KR_EXPORT_INJECT_OPEN_FAILURE_FOR_TEST));
  const KRRefId app = engine.OpenApp();
  const std::string path = engine.WriteFile("a.tav", kGood);
  // Lets one open pass, then makes one fail with status 77. The middle open below fails although
  // the file is loaded and good, and the third succeeds again.
  inject(1, 1, 77);
  OpenedTav first = engine.OpenTav(app, path);
  EXPECT_EQ(first.status, KR_OK);
  EXPECT_EQ(engine.OpenTav(app, path).status, 77);
  OpenedTav third = engine.OpenTav(app, path);
  EXPECT_EQ(third.status, KR_OK);
  engine.Table()->closeTavRef(&first.id);
  engine.Table()->closeTavRef(&third.id);
}

}  // namespace
