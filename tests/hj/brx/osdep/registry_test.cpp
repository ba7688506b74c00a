/*
 * Tests reading a registry that is kept as a text file. UseRegistryFile selects the file, RegKey
 * opens a key and throws when it is missing unless asked to create it, and the getters throw a
 * different exception for an absent value than for one of the wrong type. The parser is tested on
 * its own for its messages, and the non-throwing readers for turning failures into an empty result
 * or a kept default. The selected file outlives the call that sets it, so tests that open keys
 * select theirs first.
 */
#include "hj/brx/osdep/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/os_exception.h"
#include "hj/brx/osdep/registry_file.h"
#include "support/registry_fixture.h"
#include "support/wide_paths.h"

namespace hj::brx::osdep {
namespace {

using hj::support::ScratchDirectory;
using hj::support::Wide;

using hj::support::UseRegistryFile;

// HJ_FIXTURES_DIR must be a string literal from the build, because it is joined to the folder name
// at compile time.
std::string Fixture(const char* name) { return std::string(HJ_FIXTURES_DIR "/registry/") + name; }

enum class Read { kString, kDword };
// Not found stands for a missing key as well as a missing value, since both arrive as a WinError;
// a wrong type arrives as InvalidOperation.
enum class Outcome { kValue, kNotFound, kWrongType };

struct ValueRow {
  const char* name;
  int root;
  const wchar_t* subKey;  // below the maker's key "Software\Veltrane\"
  const wchar_t* value;
  Read read;
  Outcome outcome;
  // The expected string; null in rows that read a dword or expect a failure.
  const wchar_t* text;
  uint32_t number;
};

// The two views of Software hold separate data: Test has a different Text in each, and the Path of
// Test\Child is found through kLocalMachine but not through kLocalMachine32.
const ValueRow kValueRows[] = {
    {"sz", RegKey::kLocalMachine, L"Test", L"Text", Read::kString, Outcome::kValue, L"plain text",
     0},
    {"value names ignore case", RegKey::kLocalMachine, L"TEST", L"tExT", Read::kString,
     Outcome::kValue, L"plain text", 0},
    {"blanks around are ignored", RegKey::kLocalMachine, L"Test", L"Spaced", Read::kString,
     Outcome::kValue, L"blanks around are ignored", 0},
    {"empty sz", RegKey::kLocalMachine, L"Test", L"Empty", Read::kString, Outcome::kValue, L"", 0},
    {"expand_sz is not expanded", RegKey::kLocalMachine, L"Test", L"Expandable", Read::kString,
     Outcome::kValue, L"$HOME/bin", 0},
    {"decimal dword", RegKey::kLocalMachine, L"Test", L"Number", Read::kDword, Outcome::kValue,
     nullptr, 42},
    {"hexadecimal dword", RegKey::kLocalMachine, L"Test", L"Hex", Read::kDword, Outcome::kValue,
     nullptr, 123},
    {"largest dword", RegKey::kLocalMachine, L"Test", L"Largest", Read::kDword, Outcome::kValue,
     nullptr, 4294967295u},
    {"a later value replaces an earlier one", RegKey::kLocalMachine, L"Test", L"Replaced",
     Read::kString, Outcome::kValue, L"second", 0},
    {"key spelled with slashes and another case", RegKey::kLocalMachine, L"Test\\Child", L"Path",
     Read::kString, Outcome::kValue, L"/opt/child", 0},
    {"32-bit view of Software", RegKey::kLocalMachine32, L"Test", L"Text", Read::kString,
     Outcome::kValue, L"32-bit view", 0},
    {"dword read as a string", RegKey::kLocalMachine, L"Test", L"Number", Read::kString,
     Outcome::kWrongType, nullptr, 0},
    {"string read as a dword", RegKey::kLocalMachine, L"Test", L"Text", Read::kDword,
     Outcome::kWrongType, nullptr, 0},
    {"missing value", RegKey::kLocalMachine, L"Test", L"Absent", Read::kString, Outcome::kNotFound,
     nullptr, 0},
    {"missing dword", RegKey::kLocalMachine, L"Test", L"Absent", Read::kDword, Outcome::kNotFound,
     nullptr, 0},
    {"missing key", RegKey::kLocalMachine, L"Absent", L"Text", Read::kString, Outcome::kNotFound,
     nullptr, 0},
    {"views are apart", RegKey::kLocalMachine32, L"Test\\Child", L"Path", Read::kString,
     Outcome::kNotFound, nullptr, 0},
    {"other roots are apart", RegKey::kCurrentUser, L"Test", L"Text", Read::kString,
     Outcome::kNotFound, nullptr, 0},
};

TEST(RegistryTest, ValuesOfEveryType) {
  UseRegistryFile(Fixture("values.ini"));
  for (const ValueRow& row : kValueRows) {
    SCOPED_TRACE(row.name);
    try {
      // Opening belongs inside the try, because a missing key is reported by the constructor and a
      // missing value only by the getter.
      RegKey key(row.root, WString(row.subKey));
      if (row.read == Read::kString) {
        const WString text = key.GetStringValue(WString(row.value));
        // Getting here means that the read succeeded, so a row that expects a failure must stop.
        // ASSERT returns from the test, which also keeps the null text of such a row out of the
        // comparison below.
        ASSERT_EQ(row.outcome, Outcome::kValue);
        EXPECT_EQ(Wide(text), row.text);
      } else {
        const uint32_t number = key.GetDWORDValue(WString(row.value));
        ASSERT_EQ(row.outcome, Outcome::kValue);
        EXPECT_EQ(number, row.number);
      }
    } catch (const WinError& error) {
      EXPECT_EQ(row.outcome, Outcome::kNotFound);
      EXPECT_EQ(error.GetOSErrorCode(), 2u);
      // A missing key and a missing value give the same pair, error 2 and status 7, so a caller
      // cannot tell them apart by number.
      EXPECT_EQ(error.StatusCode(), 7);
    } catch (const exception::InvalidOperation&) {
      EXPECT_EQ(row.outcome, Outcome::kWrongType);
    }
  }
}

TEST(RegistryTest, KeysOutsideSoftwareAreSharedByBothViews) {
  UseRegistryFile(Fixture("values.ini"));
  for (int root : {RegKey::kLocalMachine, RegKey::kLocalMachine32}) {
    SCOPED_TRACE(root);
    // The empty last argument replaces the default prefix, so the path starts at the root and not
    // below the maker's key.
    RegKey key(root, WString(L"System\\Shared"), true, false, WString());
    EXPECT_EQ(Wide(key.GetStringValue(WString(L"Text"))), L"both views");
  }
}

TEST(RegistryTest, KeysAboveASectionExist) {
  UseRegistryFile(Fixture("values.ini"));
  // An empty subkey opens the default prefix itself. With the prefix emptied as well, as for the
  // second key, the root is opened.
  RegKey maker(RegKey::kLocalMachine, WString());
  EXPECT_EQ(Wide(maker.Path()), L"HKEY_LOCAL_MACHINE\\Software\\Veltrane");
  RegKey root(RegKey::kCurrentUser, WString(), true, false, WString());
  EXPECT_EQ(Wide(root.Path()), L"HKEY_CURRENT_USER");
}

TEST(RegistryTest, OpenRefusals) {
  UseRegistryFile(Fixture("values.ini"));
  // An unknown root number is a caller's mistake, so it has another exception type than the failed
  // opens below.
  EXPECT_THROW(RegKey(7, WString(L"Test")), exception::InvalidArgument);
  try {
    // The last argument names another machine, which is refused while opening, before a value is
    // asked for.
    RegKey remote(RegKey::kLocalMachine, WString(L"Test"), true, false, RegKey::DefaultPrefix(),
                  WString(L"otherhost"));
    FAIL() << "no exception";
  } catch (const WinError& error) {
    EXPECT_EQ(error.GetOSErrorCode(), 53u);
  }
  // Creating a missing key opens it empty; nothing is written.
  RegKey created(RegKey::kLocalMachine, WString(L"NotThere"), false, true);
  EXPECT_THROW(created.GetStringValue(WString(L"Text")), WinError);
  // Opening the same key without the create flag still fails, which proves that the creation above
  // left no trace.
  EXPECT_THROW(RegKey(RegKey::kLocalMachine, WString(L"NotThere")), WinError);
}

TEST(RegistryTest, MissingFileIsAnEmptyRegistry) {
  ScratchDirectory scratch;
  // This file is not created, so opening fails with the status of a missing key and not with an
  // error about the file.
  UseRegistryFile(scratch.Path("none.ini"));
  try {
    RegKey key(RegKey::kLocalMachine, WString(L"Test"));
    FAIL() << "no exception";
  } catch (const WinError& error) {
    EXPECT_EQ(error.StatusCode(), 7);
  }
  EXPECT_FALSE(
      TryReadRegString(RegKey::kLocalMachine, WString(L"Software"), WString(L"x")).has_value());
}

TEST(RegistryTest, MalformedLinesAreNamed) {
  struct Row {
    const char* name;
    const char* text;
    const char* message;  // empty: well-formed
  };
  const Row rows[] = {
      {"well-formed with a byte-order mark, CR LF and comments",
       "\xEF\xBB\xBF; c\r\n# c\r\n\r\n[HKEY_USERS\\x]\r\na=sz:b\r\n", ""},
      {"value before a section", "a=sz:b\n", "t line 1: a value must follow a section header"},
      {"no equals sign", "[HKEY_USERS]\nname sz:b\n", "t line 2: expected name=type:value"},
      {"no type", "[HKEY_USERS]\n\nname=text\n",
       "t line 3: a value needs a type: sz:, expand_sz: or dword:"},
      {"unknown type", "[HKEY_USERS]\nname=binary:00\n",
       "t line 2: unknown value type (sz, expand_sz or dword)"},
      {"empty name", "[HKEY_USERS]\n=sz:b\n", "t line 2: a value needs a name"},
      {"dword with letters", "[HKEY_USERS]\nn=dword:12ab\n",
       "t line 2: a dword must be a number from 0 to 4294967295"},
      {"dword too large", "[HKEY_USERS]\nn=dword:4294967296\n",
       "t line 2: a dword must be a number from 0 to 4294967295"},
      {"negative dword", "[HKEY_USERS]\nn=dword:-1\n",
       "t line 2: a dword must be a number from 0 to 4294967295"},
      {"empty dword", "[HKEY_USERS]\nn=dword:\n",
       "t line 2: a dword must be a number from 0 to 4294967295"},
      {"unclosed section", "[HKEY_USERS\\x\n", "t line 1: a section header must end with ']'"},
      {"unknown root", "[HKEY_NOWHERE\\x]\n",
       "t line 1: a section must begin with a root key such as HKEY_LOCAL_MACHINE"},
      {"empty section", "[]\n",
       "t line 1: a section must begin with a root key such as HKEY_LOCAL_MACHINE"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Parse hands errors back in the object it returns and does not throw for these rows. The
    // second argument is the name that the message shows, hence the "t" in the expected texts.
    const auto file = RegistryFile::Parse(NString(row.text), NString("t"));
    if (row.message[0] == '\0') {
      EXPECT_EQ(file->ErrorCode(), 0u);
      // Finding the value shows that the byte-order mark did not hide the first line and that the
      // carriage returns did not end up in the section name.
      EXPECT_NE(file->FindValue(WString(L"HKEY_USERS\\x"), WString(L"a")), nullptr);
    } else {
      EXPECT_EQ(file->ErrorCode(), RegistryFile::kErrorMalformed);
      EXPECT_EQ(std::string(file->ErrorMessage().c_str()),
                std::string("Registry file ") + row.message);
    }
  }
}

TEST(RegistryTest, MalformedFileFailsEveryOpenClearly) {
  UseRegistryFile(Fixture("malformed.ini"));
  try {
    // The parse error comes out of the constructor, so a broken file is not mistaken for a missing
    // key.
    RegKey key(RegKey::kLocalMachine, WString(L"Common\\Installer"));
    FAIL() << "no exception";
  } catch (const WinError& error) {
    EXPECT_EQ(error.GetOSErrorCode(), RegistryFile::kErrorMalformed);
    EXPECT_EQ(std::string(error.what()),
              "Registry file " + Fixture("malformed.ini") +
                  " line 4: a value needs a type: sz:, expand_sz: or dword:");
  }
  // The path is written in full because TryReadRegString starts at the root, while RegKey above
  // adds the default prefix. The broken file gives an empty result here instead of an exception.
  EXPECT_FALSE(TryReadRegString(RegKey::kLocalMachine,
                                WString(L"Software\\Veltrane\\Common\\Installer"),
                                WString(L"HJPUBAPPDATADIR"))
                   .has_value());
}

TEST(RegistryTest, ReadRegDwordNoThrowKeepsTheDefault) {
  UseRegistryFile(Fixture("values.ini"));
  RegKey key(RegKey::kLocalMachine, WString(L"Test"));
  struct Row {
    const char* name;
    const wchar_t* value;
    uint32_t expected;
  };
  const Row rows[] = {
      {"present", L"Number", 42},
      {"missing keeps the default", L"Absent", 1000},
      {"wrong type keeps the default", L"Text", 1000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // 1000 differs from the stored 42, so an untouched variable can be told from one that was
    // read.
    uint32_t out = 1000;
    // A missing value and a wrong type raise different exceptions in GetDWORDValue, and neither
    // may escape from this call.
    ReadRegDwordNoThrow(key, WString(row.value), out);
    EXPECT_EQ(out, row.expected);
  }
}

TEST(RegistryTest, TryReadRegStringForLocaleSettings) {
  UseRegistryFile(Fixture("values.ini"));
  const auto date = TryReadRegString(RegKey::kCurrentUser, WString(L"Control Panel\\International"),
                                     WString(L"sShortDate"));
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ(Wide(*date), L"dd/MM/yyyy");
  EXPECT_FALSE(TryReadRegString(RegKey::kCurrentUser, WString(L"Control Panel\\International"),
                                WString(L"sTimeFormat"))
                   .has_value());
  // This value exists as a dword; the wrong type gives an empty result too, not InvalidOperation.
  EXPECT_FALSE(TryReadRegString(RegKey::kLocalMachine, WString(L"Software\\Veltrane\\Test"),
                                WString(L"Number"))
                   .has_value());
}

TEST(RegistryTest, ChangedFileIsReadAgain) {
  ScratchDirectory scratch;
  // The file is selected before it is written, so its content has to be picked up at the first
  // read and not at selection.
  UseRegistryFile(scratch.Path("r.ini"));
  scratch.WriteFile("r.ini", "[HKEY_USERS\\k]\nv=sz:one\n");
  EXPECT_EQ(Wide(*TryReadRegString(RegKey::kUsers, WString(L"k"), WString(L"v"))), L"one");
  // The new text is also longer, so the change shows in the file size even if both writes get the
  // same time stamp.
  scratch.WriteFile("r.ini", "[HKEY_USERS\\k]\nv=sz:second\n");
  EXPECT_EQ(Wide(*TryReadRegString(RegKey::kUsers, WString(L"k"), WString(L"v"))), L"second");
  // A key opened earlier keeps the values it was opened with.
  RegKey held(RegKey::kUsers, WString(L"k"), true, false, WString());
  scratch.WriteFile("r.ini", "");
  // The file is empty by now, yet the open key still answers, while the fresh lookup after it
  // finds nothing.
  EXPECT_EQ(Wide(held.GetStringValue(WString(L"v"))), L"second");
  EXPECT_FALSE(TryReadRegString(RegKey::kUsers, WString(L"k"), WString(L"v")).has_value());
}

}  // namespace
}  // namespace hj::brx::osdep
