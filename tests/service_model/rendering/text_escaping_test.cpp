/*
 * Checks the escaping of texts for XML and JSON from tables of cases. Each escape row is used
 * twice: first against the exact escaped text, then by embedding that text in a small document and
 * reading it back with a real parser. The escape functions change their argument in place, so each
 * check starts from a new copy of the row's text.
 */
#include "service_model/rendering/text_escaping.h"

#include <gtest/gtest.h>

#include "markup_check.h"

namespace belmix {
namespace {

using hj::brx::WString;
using test::WireText;

// The read-back columns differ from text wherever a format cannot carry a character, such as
// U+0001 in XML.
struct EscapeRow {
  const char* name;
  const wchar_t* text;
  const wchar_t* xml;       // after escapeXMLString
  const wchar_t* xmlRead;   // what an XML reader gets back from it
  const wchar_t* json;      // after escapeJSONString
  const wchar_t* jsonRead;  // what a JSON reader gets back from it
};

// Code points above U+FFFF are written as one wchar_t, so the table needs a 32-bit wchar_t. XML
// has no form for U+FFFE and U+FFFF, while JSON passes them; surrogates are replaced in both.
const EscapeRow kEscapeRows[] = {
    {"empty", L"", L"", L"", L"", L""},
    {"plain text", L"abc 123", L"abc 123", L"abc 123", L"abc 123", L"abc 123"},
    {"an entity is escaped once", L"&lt;", L"&amp;lt;", L"&lt;", L"&lt;", L"&lt;"},
    {"every markup character", L"<a href='x'>\"&\"</a>",
     L"&lt;a href=&apos;x&apos;&gt;&quot;&amp;&quot;&lt;/a&gt;", L"<a href='x'>\"&\"</a>",
     L"<a href='x'>\\\"&\\\"</a>", L"<a href='x'>\"&\"</a>"},
    {"quote and backslash", L"\"\\", L"&quot;\\", L"\"\\", L"\\\"\\\\", L"\"\\"},
    // XML readers turn a carriage return into a line feed.
    {"line feed, carriage return, tab", L"a\nb\rc\td", L"a\nb\rc\td", L"a\nb\nc\td",
     L"a\\nb\\rc\\td", L"a\nb\rc\td"},
    {"backspace and form feed", L"\b\f", L"\xFFFD\xFFFD", L"\xFFFD\xFFFD", L"\\b\\f", L"\b\f"},
    {"other control characters", L"\x01|\x1F|", L"\xFFFD|\xFFFD|", L"\xFFFD|\xFFFD|",
     L"\\u0001|\\u001f|", L"\x01|\x1F|"},
    {"delete passes", L"\x7F", L"\x7F", L"\x7F", L"\x7F", L"\x7F"},
    {"non-ASCII passes", L"\xE9\x20AC\x1F600", L"\xE9\x20AC\x1F600", L"\xE9\x20AC\x1F600",
     L"\xE9\x20AC\x1F600", L"\xE9\x20AC\x1F600"},
    {"non-characters", L"\xFFFE\xFFFF", L"\xFFFD\xFFFD", L"\xFFFD\xFFFD", L"\xFFFE\xFFFF",
     L"\xFFFE\xFFFF"},
    {"lone surrogate", L"a\xD800z", L"a\xFFFDz", L"a\xFFFDz", L"a\xFFFDz", L"a\xFFFDz"},
    {"escaped invalid byte", L"\xDC80", L"\xFFFD", L"\xFFFD", L"\xFFFD", L"\xFFFD"},
    {"past U+10FFFF", L"\x110000", L"\xFFFD", L"\xFFFD", L"\xFFFD", L"\xFFFD"},
};

TEST(TextEscapingTest, EscapesEachRowForXmlAndJson) {
  for (const EscapeRow& row : kEscapeRows) {
    SCOPED_TRACE(row.name);
    WString xml(row.text);
    escapeXMLString(xml);
    EXPECT_EQ(WireText(xml), WireText(WString(row.xml)));
    WString json(row.text);
    escapeJSONString(json);
    EXPECT_EQ(WireText(json), WireText(WString(row.json)));
  }
}

TEST(TextEscapingTest, ReadersGetTheTextBack) {
  for (const EscapeRow& row : kEscapeRows) {
    SCOPED_TRACE(row.name);
    WString xml(row.text);
    escapeXMLString(xml);
    // The text needs a root element around it, because bare character data is not an XML document.
    const test::XmlReading reading = test::ReadXml(L"<t>" + xml + L"</t>");
    // The parser's error is shown, and the test stops, since partial character data would say
    // nothing about the escaping.
    ASSERT_TRUE(reading.wellFormed) << reading.error;
    EXPECT_EQ(reading.characterData, WireText(WString(row.xmlRead)));
    WString json(row.text);
    escapeJSONString(json);
    EXPECT_EQ(test::ParseJson(L"\"" + json + L"\"").get<std::string>(),
              WireText(WString(row.jsonRead)));
  }
}

// A NUL inside a text (the strings are counted, not terminated) is a control
// character like any other.
TEST(TextEscapingTest, NulCharacter) {
  // The count constructor is needed here: a literal would end at the NUL and give an empty text.
  WString xml(1, L'\0');
  escapeXMLString(xml);
  EXPECT_EQ(WireText(xml), WireText(L"\xFFFD"));
  WString json(1, L'\0');
  escapeJSONString(json);
  EXPECT_EQ(WireText(json), "\\u0000");
}

struct ReplaceRow {
  const char* name;
  const wchar_t* text;
  const wchar_t* from;
  const wchar_t* to;
  const wchar_t* result;
};

// In "aab" the match at index 1 becomes "b", leaving "ab"; the search goes on after that "b", so
// the new match stays. The same rule lets "aa" end as "aaaa" instead of growing forever.
const ReplaceRow kReplaceRows[] = {
    {"every occurrence", L"a&b&c", L"&", L"&amp;", L"a&amp;b&amp;c"},
    {"search resumes after the inserted text", L"aa", L"a", L"aa", L"aaaa"},
    {"a match made by the replacement is kept", L"aab", L"ab", L"b", L"ab"},
    {"no occurrence", L"abc", L"x", L"y", L"abc"},
    {"empty from", L"abc", L"", L"y", L"abc"},
    {"whole text", L"abc", L"abc", L"", L""},
};

TEST(TextEscapingTest, ReplacesEveryOccurrence) {
  for (const ReplaceRow& row : kReplaceRows) {
    SCOPED_TRACE(row.name);
    WString text(row.text);
    escapeXMLChar(text, row.from, row.to);
    EXPECT_EQ(WireText(text), WireText(WString(row.result)));
  }
}

}  // namespace
}  // namespace belmix
