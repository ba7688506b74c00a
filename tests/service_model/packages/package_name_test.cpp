/*
 * Checks the GUID test on bare text, then the two functions that put a GUID into a package name in
 * place. The ensuring one first decides whether the name needs a GUID, while the appending one
 * cuts a given number of characters and adds "-", a new GUID and ".krws". New GUIDs differ from
 * call to call, so results are matched against patterns.
 */
#include "service_model/packages/package_name.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace belmix {
namespace {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;

constexpr char kGuid[] = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
// New GUIDs must be in upper case, although IsGUIDString accepts both cases.
const std::string kNewGuid = "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}";

struct GuidRow {
  const char* name;
  std::string text;
  bool isGuid;
};

TEST(PackageName, IsGUIDString) {
  const GuidRow rows[] = {
      {"lower case", kGuid, true},
      {"upper case", "3F2504E0-4F89-11D3-9A0C-0305E82C3301", true},
      {"braces", std::string("{") + kGuid + "}", false},
      {"35 characters", std::string(kGuid).substr(1), false},
      {"37 characters", std::string(kGuid) + "0", false},
      {"letter g", "3f2504e0-4f89-11d3-9a0c-0305e82c330g", false},
      {"hyphen moved", "3f2504e-04f89-11d3-9a0c-0305e82c3301", false},
      {"blank", " 3f2504e0-4f89-11d3-9a0c-0305e82c3301", false},
      {"empty", "", false},
      {"high byte", "3f2504e0-4f89-11d3-9a0c-0305e82c330\xE9", false},
  };
  for (const GuidRow& row : rows) {
    SCOPED_TRACE(row.name);
    StatusChain status;
    EXPECT_EQ(IsGUIDString(NString(row.text.c_str()), status), row.isGuid);
    EXPECT_EQ(status.code, 0);
  }
  // An earlier error makes the answer false even for a well-formed GUID.
  StatusChain failed;
  failed.SetError(-3);
  EXPECT_FALSE(IsGUIDString(NString(kGuid), failed));
}

struct NameRow {
  const char* name;
  std::string before;
  std::string after;  // a pattern; <GUID> stands for a new upper-case GUID
};

TEST(PackageName, EnsureGUIDInPackageName) {
  const std::string withGuid = std::string("Calc-") + kGuid + ".krws";
  // Five characters are cut from the end: "Calc.krws.bak" has 13, so the 8 of "Calc.krw" remain. A
  // GUID with ".krws" is 36 + 5 = 41 characters, which is not longer than 41, so it gets a second
  // GUID.
  const NameRow rows[] = {
      {"plain package", "Calc.krws", "Calc-<GUID>\\.krws"},
      {"GUID kept", withGuid, withGuid},
      {"upper-case GUID kept", "Calc-3F2504E0-4F89-11D3-9A0C-0305E82C3301.krws",
       "Calc-3F2504E0-4F89-11D3-9A0C-0305E82C3301\\.krws"},
      {"other extension left alone", "Calc.zip", "Calc\\.zip"},
      {"extension case counts", "Calc.KRWS", "Calc\\.KRWS"},
      {"extension inside the name", "Calc.krws.bak", "Calc\\.krw-<GUID>\\.krws"},
      {"GUID alone is not longer than 41", std::string(kGuid) + ".krws",
       std::string(kGuid) + "-<GUID>\\.krws"},
  };
  for (const NameRow& row : rows) {
    SCOPED_TRACE(row.name);
    WString name(row.before.c_str());
    StatusChain status;
    EnsureGUIDInPackageName(name, status);
    EXPECT_EQ(status.code, 0);
    std::string pattern = row.after;
    const size_t guid = pattern.find("<GUID>");
    // 6 is the length of "<GUID>". Rows without the placeholder expect a name that gained nothing.
    if (guid != std::string::npos) pattern.replace(guid, 6, kNewGuid);
    EXPECT_TRUE(std::regex_match(NString(name).c_str(), std::regex(pattern)))
        << NString(name).c_str();
  }
}

TEST(PackageName, EachNameGetsItsOwnGuid) {
  WString first(L"Calc.krws");
  WString second(L"Calc.krws");
  StatusChain status;
  EnsureGUIDInPackageName(first, status);
  EnsureGUIDInPackageName(second, status);
  EXPECT_NE(first, second);
  WString again(first);
  // A second pass finds the GUID from the first and changes nothing, so the call may be repeated.
  EnsureGUIDInPackageName(again, status);
  EXPECT_EQ(again, first);
}

TEST(PackageName, AppendGUIDCutsTheGivenCount) {
  WString name(L"Shop");
  AppendGUIDToPackageName(name, 0);
  EXPECT_TRUE(std::regex_match(NString(name).c_str(), std::regex("Shop-" + kNewGuid + "\\.krws")));
  WString shortName(L"ab");
  // A count of 9 exceeds the 2 characters present; the whole name goes and the result starts with
  // the hyphen.
  AppendGUIDToPackageName(shortName, 9);
  EXPECT_TRUE(std::regex_match(NString(shortName).c_str(), std::regex("-" + kNewGuid + "\\.krws")));
}

TEST(PackageName, StatusWithAnErrorLeavesTheName) {
  WString name(L"Calc.krws");
  StatusChain status;
  status.SetError(-9);
  EnsureGUIDInPackageName(name, status);
  EXPECT_STREQ(name.c_str(), L"Calc.krws");
}

}  // namespace
}  // namespace belmix
