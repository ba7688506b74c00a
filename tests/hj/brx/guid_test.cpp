/*
 * Checks the text form of a Guid against its value in memory. Parsing accepts only the braced form
 * with dashes and leaves the object as it was on failure, writing gives upper case, and a
 * default-constructed Guid is a new random one.
 */
#include "hj/brx/guid.h"

#include <gtest/gtest.h>

#include "hj/brx/exception.h"

namespace hj::brx {
namespace {

struct ParseRow {
  const char* name;
  const wchar_t* text;
  const wchar_t* written;  // ToString after Parse; null: BadGuidString
};

TEST(GuidTest, ParseAndWrite) {
  // A valid text has exactly 38 characters: 32 hex digits, 4 dashes and 2 braces. Several bad rows
  // have that length too, so each position must be checked. A sign or a blank in a group is
  // refused, though common number parsers would skip it.
  const ParseRow rows[] = {
      {"nil", L"{00000000-0000-0000-0000-000000000000}", L"{00000000-0000-0000-0000-000000000000}"},
      {"lower case written upper", L"{0a1b2c3d-4e5f-6a7b-8c9d-aebfc0d1e2f3}",
       L"{0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2F3}"},
      {"mixed case", L"{FFFFFFFF-ffff-FfFf-fFfF-FFFFFFFFFFFF}",
       L"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
      {"36 characters without braces", L"00000000-0000-0000-0000-000000000000", nullptr},
      {"37 characters", L"{00000000-0000-0000-0000-000000000000", nullptr},
      {"39 characters", L"{00000000-0000-0000-0000-000000000000}}", nullptr},
      {"x in a group", L"{0000000x-0000-0000-0000-000000000000}", nullptr},
      {"g in the last group", L"{00000000-0000-0000-0000-00000000000g}", nullptr},
      {"sign in a group", L"{+0000000-0000-0000-0000-000000000000}", nullptr},
      {"blank in a group", L"{ 0000000-0000-0000-0000-000000000000}", nullptr},
      {"missing dash", L"{00000000_0000-0000-0000-000000000000}", nullptr},
      {"dash moved", L"{0000000-00000-0000-0000-000000000000}", nullptr},
      {"wrong opening", L"(00000000-0000-0000-0000-000000000000}", nullptr},
      {"wrong closing", L"{00000000-0000-0000-0000-000000000000)", nullptr},
      {"empty", L"", nullptr},
  };
  for (const ParseRow& row : rows) {
    SCOPED_TRACE(row.name);
    Guid guid = Guid::Nil();
    // Starting from a value with no zero group makes a partly finished parse visible when it is
    // compared with the copy below.
    guid.Parse(WString(L"{11111111-2222-3333-4444-555555555555}"));
    const Guid before = guid;
    if (row.written == nullptr) {
      EXPECT_THROW(guid.Parse(WString(row.text)), exception::BadGuidString);
      EXPECT_EQ(guid, before);  // unchanged
    } else {
      guid.Parse(WString(row.text));
      // Compare is used because == on WString ignores case and would not notice lower-case output.
      EXPECT_EQ(guid.ToString().Compare(WString(row.written)), 0);
    }
  }
}

TEST(GuidTest, TextGroupsFollowTheMemoryLayout) {
  const Guid guid(WString(L"{01020304-0506-0708-090A-0B0C0D0E0F10}"));
  const GUID& value = guid.Value();
  EXPECT_EQ(value.Data1, 0x01020304u);
  EXPECT_EQ(value.Data2, 0x0506u);
  EXPECT_EQ(value.Data3, 0x0708u);
  // The last two text groups fill Data4 byte by byte in reading order, whereas the first three are
  // numbers stored in the byte order of the machine.
  const uint8_t data4[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(value.Data4[i], data4[i]) << i;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  EXPECT_EQ(bytes[0], 0x04);  // Data1 little-endian in memory
  EXPECT_EQ(sizeof(GUID), 16u);
}

TEST(GuidTest, NewGuidsDifferAndAreVersionFour) {
  const Guid a, b;
  EXPECT_NE(a, b);
  EXPECT_NE(a, Guid::Nil());
  // The version is in the top four bits of Data3. The top two bits of Data4[0] must be 10, so the
  // mask 0xC0 leaves 0x80 for any first byte from 0x80 to 0xBF.
  EXPECT_EQ(a.Value().Data3 >> 12, 4);
  EXPECT_EQ(a.Value().Data4[0] & 0xC0, 0x80);
  EXPECT_EQ(Guid(a.ToString()), a);
}

}  // namespace
}  // namespace hj::brx
