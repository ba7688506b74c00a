/*
 * Runs INI texts through the C interface of the reader and checks what each lookup finds. Most
 * tests write a scratch file, load it with Ini_ReadFromFile and then ask by section and item.
 * Lookups return 1 for found, 0 for not found and a separate code for a value of the wrong type.
 * Further tests cover unreadable and wide files, how long returned text lasts, null arguments, the
 * IniFile wrapper and the walks over sections and items.
 */
#include "hj/brx/ini_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "hj/brx/ini_file.h"
#include "support/scratch_directory.h"

namespace {

class IniReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reader_ = Ini_New(false);
    ASSERT_NE(reader_, nullptr);
  }
  // This also runs when the assertion in SetUp fails, with a null reader, which Ini_Dispose
  // accepts.
  void TearDown() override { Ini_Dispose(reader_); }

  // A new file in the test's scratch directory each time.
  std::string Write(const std::string& content) {
    const std::string name = "file" + std::to_string(written_++) + ".ini";
    scratch_.WriteFile(name, content);
    return scratch_.Path(name);
  }

  // Reads the content into the reader and returns Ini_ReadFromFile's result.
  int Read(const std::string& content) { return Ini_ReadFromFile(reader_, Write(content).c_str()); }

  // The string lookup's result, with the text in `text` ("<null>" for none).
  int Lookup(const char* section, const char* item, std::string& text) {
    // The marker shows whether the lookup wrote its out value: a miss must set it to null, not
    // leave it alone.
    const char* out = "unchanged";
    const int result = Ini_GetString(reader_, section, item, &out);
    text = out == nullptr ? "<null>" : out;
    return result;
  }

  hj::support::ScratchDirectory scratch_{"ini_reader"};
  int written_ = 0;
  IniStructForwardReferenceTag* reader_ = nullptr;
};

struct StringRow {
  const char* name;
  // A std::string with an explicit length can hold the NUL byte that one of the rows needs.
  std::string content;
  const char* section;
  const char* item;
  int result;
  std::string text;
};

// Names and values are trimmed, and names also ignore case. The first equals sign separates them.
// A line with an empty name or value is dropped, but a quoted empty value counts as present. Only
// a semicolon at the start of a line makes a comment. A malformed or empty header is ignored, so
// the items after it still belong to the section before it.
TEST_F(IniReaderTest, StringLookups) {
  // An item ending in " Line1" starts a run, and the line items right after it are appended under
  // the base name, even with another base: "A Line1=a" and "B Line7=b" give A the value "ab". Any
  // other item ends the run, and another Line1 of a different name starts a new one. Repeating A's
  // own Line1 replaces only the first piece, so a, b and then c give "cb".
  const StringRow rows[] = {
      {"plain item", "[Main]\nKey=value\n", "Main", "Key", 1, "value"},
      {"names fold case and blanks", "[ Main ]\n  Key  =  v  \n", " main", "KEY ", 1, "v"},
      {"repeated header adds to the section", "[ Main ]\na=1\n[x]\n[main]\nb=2\n", "MAIN", "b", 1,
       "2"},
      {"item before any header is dropped", "k=v\n[S]\n", "S", "k", 0, "<null>"},
      {"missing section", "[S]\nk=v\n", "T", "k", 0, "<null>"},
      {"missing item", "[S]\nk=v\n", "S", "j", 0, "<null>"},
      {"line without separator is ignored", "[S]\nk\nj=1\n", "S", "k", 0, "<null>"},
      {"empty value is ignored", "[S]\nk=\n", "S", "k", 0, "<null>"},
      {"blank value is ignored", "[S]\nk=   \t\n", "S", "k", 0, "<null>"},
      {"empty name is ignored", "[S]\n=v\n", "S", "", 0, "<null>"},
      {"comment line", "[S]\n;k=v\n", "S", ";k", 0, "<null>"},
      {"hash is no comment", "[S]\n#k=v\n", "S", "#k", 1, "v"},
      {"semicolon inside a value stays", "[S]\nk=a ; b\n", "S", "k", 1, "a ; b"},
      {"first equals sign separates", "[S]\nk=a=b\n", "S", "k", 1, "a=b"},
      {"colon does not separate", "[S]\nk:v\n", "S", "k", 0, "<null>"},
      {"header without bracket is bad", "[S]\n[T\nk=v\n", "S", "k", 1, "v"},
      {"empty header keeps the section", "[S]\n[  ]\nk=v\n", "S", "k", 1, "v"},
      {"text after the bracket is ignored", "[S] trailing\nk=v\n", "S", "k", 1, "v"},
      {"double quotes stripped", "[S]\nk=\"  padded  \"\n", "S", "k", 1, "  padded  "},
      {"empty quoted value", "[S]\nk=\"\"\n", "S", "k", 1, ""},
      {"single quotes kept", "[S]\nk='q'\n", "S", "k", 1, "'q'"},
      {"lone double quote kept", "[S]\nk=\"\n", "S", "k", 1, "\""},
      {"repeated item keeps later value", "[S]\nk=1\nk=2\n", "S", "k", 1, "2"},
      {"repeated item keeps its quotes", "[S]\nk=1\nk=\"2\"\n", "S", "k", 1, "\"2\""},
      {"CR LF and LF CR end one line", "[S]\r\nk=v\n\rj=w\r", "S", "j", 1, "w"},
      {"NUL ends a line", std::string("[S]\0k=v", 7), "S", "k", 1, "v"},
      {"last line needs no end", "[S]\nk=v", "S", "k", 1, "v"},
      {"UTF-8 mark is skipped", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", 1, "v"},
      {"escape tab", "[S]\nk=a\\tb\n", "S", "k", 1, "a\tb"},
      {"escape newline", "[S]\nk=a\\nb\n", "S", "k", 1, "a\nb"},
      {"two backslashes give one", "[S]\nk=C:\\\\x\n", "S", "k", 1, "C:\\x"},
      {"backslash before other character vanishes", "[S]\nk=C:\\x41\\dir\n", "S", "k", 1, "C:Adir"},
      {"hex escape", "[S]\nk=\\x41\n", "S", "k", 1, "A"},
      {"hex escape with a non-digit", "[S]\nk=\\xZ1\n", "S", "k", 1, "\xF1"},
      {"hex escape cut by the end", "[S]\nk=ab\\x4\n", "S", "k", 1, "ab"},
      {"trailing backslash vanishes", "[S]\nk=ab\\\n", "S", "k", 1, "ab"},
      {"escaped quote", "[S]\nk=a\\\"n\n", "S", "k", 1, "a\"n"},
      {"merged line items", "[S]\nD Line1=\"First part, \"\nD Line2=second part\n", "S", "D", 1,
       "First part, second part"},
      {"merged items are gone", "[S]\nD Line1=a\nD Line2=b\n", "S", "D Line2", 0, "<null>"},
      {"run ends at another item", "[S]\nT Line1=a\nT Line2=b\nOther=o\nT Line3=c\n", "S", "T", 1,
       "ab"},
      {"line after the run stays", "[S]\nT Line1=a\nOther=o\nT Line3=c\n", "S", "T Line3", 1, "c"},
      {"run takes other base names", "[S]\nA Line1=a\nB Line7=b\n", "S", "A", 1, "ab"},
      {"swallowed base name is gone", "[S]\nA Line1=a\nB Line7=b\n", "S", "B Line7", 0, "<null>"},
      {"next Line1 starts a new run", "[S]\nA Line1=a\nA Line2=b\nB Line1=c\nB Line2=d\n", "S", "B",
       1, "cd"},
      {"repeated Line1 replaces the first", "[S]\nA Line1=a\nA Line2=b\nA Line1=c\n", "S", "A", 1,
       "cb"},
      {"line number must be digits only", "[S]\nA Line1x=a\n", "S", "A Line1x", 1, "a"},
      {"line number must fit 32 bits", "[S]\nA Line1=a\nA Line2147483648=b\n", "S", "A", 1, "a"},
      {"Line without blank is no line item", "[S]\nALine1=a\n", "S", "ALine1", 1, "a"},
      {"lone Line2 is left alone", "[S]\nA Line2=a\n", "S", "A Line2", 1, "a"},
  };
  // Escapes are never an error. "\x41" is A, and in "\xZ1" the bad digit leaves the upper half of
  // the byte filled with ones, giving F1. An escape cut short by the end of the value disappears,
  // and a backslash before a character without special meaning is dropped.
  for (const StringRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Each read replaces the former content, so one reader serves all rows without leftovers.
    ASSERT_EQ(Read(row.content), 0);
    std::string text;
    EXPECT_EQ(Lookup(row.section, row.item, text), row.result);
    EXPECT_EQ(text, row.text);
  }
}

struct TypedRow {
  const char* name;
  const char* value;
  int result;
  // 64 bits hold both the smallest signed and the largest unsigned 32-bit number.
  int64_t number;  // the out value when result is 1; untouched otherwise
};

// No row has this number as its value, so finding it afterwards proves that the lookup did not
// write.
constexpr int64_t kUntouched = 777;

TEST_F(IniReaderTest, IntLookups) {
  // Quotes are removed and then the blanks inside them, so "\" 42 \"" is 42. If nothing remains,
  // the item counts as not found rather than as a bad number. Digits must follow the sign directly
  // and run to the end, in decimal only. 2147483647 is accepted and 2147483648 is refused, not
  // clipped.
  const TypedRow rows[] = {
      {"smallest", "  -2147483648  ", 1, INT32_MIN},
      {"largest", "2147483647", 1, INT32_MAX},
      {"plus sign", "+5", 1, 5},
      {"quoted blanks", "\" 42 \"", 1, 42},
      {"too large", "2147483648", kIniNotAnInt, kUntouched},
      {"too small", "-2147483649", kIniNotAnInt, kUntouched},
      {"past 32 bits", "99999999999", kIniNotAnInt, kUntouched},
      {"blank after sign", "- 5", kIniNotAnInt, kUntouched},
      {"trailing letters", "12abc", kIniNotAnInt, kUntouched},
      {"hexadecimal", "0x10", kIniNotAnInt, kUntouched},
      {"two signs", "+-1", kIniNotAnInt, kUntouched},
      {"sign alone", "-", kIniNotAnInt, kUntouched},
      {"blank inside", "1 2", kIniNotAnInt, kUntouched},
      {"quoted blank is not found", "\"  \"", 0, kUntouched},
  };
  for (const TypedRow& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(Read(std::string("[S]\nk=") + row.value + "\n"), 0);
    int32_t out = kUntouched;
    EXPECT_EQ(Ini_GetInt(reader_, "S", "k", &out), row.result);
    EXPECT_EQ(out, row.number);
  }
}

TEST_F(IniReaderTest, UIntLookups) {
  // A plus sign is allowed but a minus sign never is, even for zero.
  const TypedRow rows[] = {
      {"largest with plus", "+4294967295", 1, UINT32_MAX},
      {"zero", "0", 1, 0},
      {"minus zero", "-0", kIniNotAnUInt, kUntouched},
      {"negative", "-1", kIniNotAnUInt, kUntouched},
      {"too large", "4294967296", kIniNotAnUInt, kUntouched},
      {"trailing letters", "12abc", kIniNotAnUInt, kUntouched},
  };
  for (const TypedRow& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(Read(std::string("[S]\nk=") + row.value + "\n"), 0);
    uint32_t out = kUntouched;
    EXPECT_EQ(Ini_GetUInt(reader_, "S", "k", &out), row.result);
    EXPECT_EQ(out, row.number);
  }
}

TEST_F(IniReaderTest, BooleanLookups) {
  // Only the words true and false count, in any case. An empty quoted value gives 0 here, although
  // the string lookup reports the same value as found with an empty text.
  const TypedRow rows[] = {
      {"True", "True", 1, 1},
      {"false in any case", "fALSE", 1, 0},
      {"quoted blanks around", "\" true \"", 1, 1},
      {"yes", "yes", kIniNotABoolean, kUntouched},
      {"digit", "1", kIniNotABoolean, kUntouched},
      {"quoted empty", "\"\"", 0, kUntouched},
  };
  for (const TypedRow& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(Read(std::string("[S]\nk=") + row.value + "\n"), 0);
    int32_t out = kUntouched;
    EXPECT_EQ(Ini_GetBoolean(reader_, "S", "k", &out), row.result);
    EXPECT_EQ(out, row.number);
  }
}

TEST_F(IniReaderTest, TypedLookupsReadTheStoredValue) {
  // The file holds a backslash escape for the digit 1. The string lookup would decode it, but the
  // typed lookups read the value before escapes are resolved, so this is no number.
  ASSERT_EQ(Read("[S]\nk=\\x31\n"), 0);
  int32_t out = kUntouched;
  EXPECT_EQ(Ini_GetInt(reader_, "S", "k", &out), kIniNotAnInt);
  EXPECT_EQ(Ini_GetInt(reader_, "S", "missing", &out), 0);
  EXPECT_EQ(out, kUntouched);
}

struct FileRow {
  const char* name;
  std::string content;
  int result;
};

TEST_F(IniReaderTest, ByteOrderMarks) {
  // Lengths are given explicitly because the wide texts contain NUL bytes, at which a plain
  // literal would end. The UTF-32 little-endian mark begins with the UTF-16 one; both lead to the
  // same result.
  const FileRow rows[] = {
      {"UTF-16 little endian", std::string("\xFF\xFE[\0S\0]\0", 8), kIniWideCharacterFile},
      {"UTF-16 big endian", std::string("\xFE\xFF\0[\0S\0]", 8), kIniWideCharacterFile},
      {"UTF-32 little endian", std::string("\xFF\xFE\0\0[\0\0\0", 8), kIniWideCharacterFile},
      {"UTF-32 big endian", std::string("\0\0\xFE\xFF\0\0\0[", 8), kIniWideCharacterFile},
      {"UTF-8", "\xEF\xBB\xBF", 0},
      {"empty file", "", 0},
      {"one byte", "[", 0},
  };
  for (const FileRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A new reader for each row makes sure that a section found afterwards could only come from
    // this file.
    IniStructForwardReferenceTag* fresh = Ini_New(false);
    EXPECT_EQ(Ini_ReadFromFile(fresh, Write(row.content).c_str()), row.result);
    EXPECT_EQ(Ini_SectionExists(fresh, "S"), 0);
    Ini_Dispose(fresh);
  }
}

TEST_F(IniReaderTest, UnreadableFiles) {
  EXPECT_EQ(Ini_ReadFromFile(reader_, scratch_.Path("missing.ini").c_str()), kIniCannotOpen);
  // A directory exists, so it fails at reading rather than at opening and gets its own code. A
  // null path counts as one that cannot be opened.
  EXPECT_EQ(Ini_ReadFromFile(reader_, scratch_.Path().c_str()), kIniReadError);
  EXPECT_EQ(Ini_ReadFromFile(reader_, nullptr), kIniCannotOpen);
}

TEST_F(IniReaderTest, ReadingAgainReplacesTheContent) {
  ASSERT_EQ(Read("[Old]\nk=v\n"), 0);
  ASSERT_EQ(Read("[New]\nk=v\n"), 0);
  EXPECT_EQ(Ini_SectionExists(reader_, "Old"), 0);
  EXPECT_EQ(Ini_SectionExists(reader_, "New"), 1);
  EXPECT_EQ(Ini_ItemExists(reader_, "New", "K"), 1);
  EXPECT_EQ(Ini_ItemExists(reader_, "New", "j"), 0);
}

TEST_F(IniReaderTest, EndlessLineIsRefused) {
  // The value alone is one byte more than 16 MiB, so the line is over that size. It is refused
  // with an error instead of being cut or growing without end.
  const std::string line = "[S]\nk=" + std::string((size_t{16} << 20) + 1, 'a');
  EXPECT_EQ(Read(line), kIniOutOfMemory);
  // The same reader still works after the refusal, and a line with a value of 1 MiB comes back
  // whole.
  ASSERT_EQ(Read("[S]\nk=" + std::string(size_t{1} << 20, 'a')), 0);
  std::string text;
  EXPECT_EQ(Lookup("S", "k", text), 1);
  EXPECT_EQ(text.size(), size_t{1} << 20);
}

TEST_F(IniReaderTest, BinaryContentReadsWithoutHarm) {
  std::string bytes;
  // The fixed seed gives the same bytes on every run, so a failure can be repeated. Unsigned
  // arithmetic wraps by definition, and the top byte is taken because the low bits of such a
  // generator repeat quickly.
  uint32_t state = 12345;
  for (int i = 0; i < 100000; ++i) {
    state = state * 1103515245u + 12345u;
    bytes.push_back(static_cast<char>(state >> 24));
  }
  // The line break before the last item separates it from the noise, so it must still be found.
  EXPECT_EQ(Read("[S]\n" + bytes + "\nk=v\n"), 0);
  std::string text;
  EXPECT_EQ(Lookup("S", "k", text), 1);
}

TEST_F(IniReaderTest, ScratchTextLastsUntilTheNextLookup) {
  ASSERT_EQ(Read("[S]\nlong=" + std::string(5000, 'x') + "\nshort=y\n"), 0);
  const char* longText = nullptr;
  ASSERT_EQ(Ini_GetString(reader_, "S", "long", &longText), 1);
  // The text belongs to the reader and may be gone after the next lookup, so it is compared at
  // once and longText is not used again below.
  EXPECT_EQ(std::string(longText), std::string(5000, 'x'));
  char* copy = nullptr;
  ASSERT_EQ(Ini_GetStringCopy(reader_, "S", "short", &copy), 1);
  // The copy is the caller's and must be released with free, not delete.
  std::unique_ptr<char, decltype(&std::free)> owned(copy, &std::free);
  const char* again = nullptr;
  ASSERT_EQ(Ini_GetString(reader_, "S", "long", &again), 1);
  // The copy has to outlive the long lookup in between, which reuses the reader's own text.
  EXPECT_STREQ(copy, "y");
  EXPECT_EQ(std::string(again), std::string(5000, 'x'));
  // A miss sets the pointer to null. The earlier copy is still held by owned, so overwriting copy
  // here does not leak it.
  EXPECT_EQ(Ini_GetStringCopy(reader_, "S", "none", &copy), 0);
  EXPECT_EQ(copy, nullptr);
}

TEST_F(IniReaderTest, NullReaderFindsNothing) {
  const char* text = "unchanged";
  // A null reader behaves like one without content: the result is 0 and the out value is set to
  // null, as for any miss.
  EXPECT_EQ(Ini_GetString(nullptr, "S", "k", &text), 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(Ini_SectionExists(nullptr, "S"), 0);
  Ini_Dispose(nullptr);
}

TEST_F(IniReaderTest, IniFileUsesDefaultNames) {
  const std::string path = Write("[Veltrane]\nDefault=d\nother=\\x41\n[S]\nk=v\n");
  hj::brx::IniFile file(path.c_str(), "options");
  hj::brx::NString value("before");
  // An empty section name stands for "Veltrane" and an empty item name for "Default", so this
  // finds "d".
  EXPECT_TRUE(file.GetValue("", "", value));
  EXPECT_STREQ(value.c_str(), "d");
  EXPECT_TRUE(file.GetValue("", "other", value));
  EXPECT_STREQ(value.c_str(), "A");
  EXPECT_TRUE(file.GetValue("s", "K", value));
  EXPECT_STREQ(value.c_str(), "v");
  value = "kept";
  // On a miss the wrapper leaves the caller's value alone, unlike the C lookup, which sets its out
  // value to null. A caller can therefore fill in a default first.
  EXPECT_FALSE(file.GetValue("S", "none", value));
  EXPECT_STREQ(value.c_str(), "kept");

  // A file that cannot be read is not reported by the constructor; it only makes the lookups
  // return false.
  hj::brx::IniFile missing(scratch_.Path("none.ini").c_str(), "none");
  EXPECT_FALSE(missing.GetValue("", "", value));
  EXPECT_STREQ(value.c_str(), "kept");
}

}  // namespace

namespace {

TEST_F(IniReaderTest, SectionWalkVisitsEachSectionOnceByItsMatchedName) {
  ASSERT_EQ(Read("[One]\na=1\n[ two ]\nb=2\n[ONE]\nc=3\n[Empty]\n"), 0);
  std::vector<std::string> names;
  Ini_ForEachSection(
      reader_,
      [](const char* name, void* context) {
        // The name is copied into a string right away, so the test does not depend on how long the
        // pointer stays valid.
        static_cast<std::vector<std::string>*>(context)->push_back(name);
      },
      &names);
  // Sorting keeps the test independent of the order of the walk. The names arrive trimmed and in
  // lower case, and the repeated header [ONE] adds no second entry.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"empty", "one", "two"}));

  int calls = 0;
  Ini_ForEachSection(
      nullptr, [](const char*, void* context) { ++*static_cast<int*>(context); }, &calls);
  // A missing callback is accepted like a missing reader, and neither leads to a call.
  Ini_ForEachSection(reader_, nullptr, &calls);
  EXPECT_EQ(calls, 0);
}

TEST_F(IniReaderTest, ItemWalkVisitsTheSectionsItemsInFileOrderAsWritten) {
  ASSERT_EQ(Read("[One]\nTimer=1\n[Two]\nb=2\n[ one ]\nTimre = 3\n"), 0);
  std::vector<std::string> names;
  // The lambda captures nothing, so it converts to a plain function pointer, and the vector
  // travels through the context argument.
  auto collect = [](const char* name, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(name);
  };
  Ini_ForEachItem(reader_, "ONE", collect, &names);
  // Item names keep their case, unlike section names, so a misspelling can be reported as the user
  // wrote it. Items under the second [ one ] header follow those of the first.
  EXPECT_EQ(names, (std::vector<std::string>{"Timer", "Timre"}));

  names.clear();
  // An unknown section, a null reader and a null callback each visit nothing, so one check after
  // all three is enough.
  Ini_ForEachItem(reader_, "none", collect, &names);
  Ini_ForEachItem(nullptr, "One", collect, &names);
  Ini_ForEachItem(reader_, "One", nullptr, &names);
  EXPECT_TRUE(names.empty());
}

}  // namespace
