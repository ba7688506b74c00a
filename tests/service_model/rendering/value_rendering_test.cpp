/*
 * Renders output terminals as plain text, XML, HTML and JSON and compares the exact texts. A table
 * of cases supplies a factory and the expected text for each mode; Render builds the terminals
 * anew for the requested mode, and the XML, HTML and JSON results are also parsed, so that a wrong
 * expectation that is not well-formed fails too. Further tests cover waveforms, modes without a
 * renderer, statuses that failed earlier, MIME types, whether the caller's text is replaced or
 * extended, and values that have no text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "markup_check.h"
#include "rendering_fixtures.h"
#include "service_model/common/service_model_status.h"
#include "service_model/rendering/terminal_renderer.h"

namespace belmix {
namespace {

using hj::brx::StatusChain;
using hj::brx::WString;
using hj::support::MakeArray;
using hj::support::MakeValue;
using hj::support::TavBuilder;
using test::Cluster;
using test::I32Array;
using test::ScalarValue;
using test::TextValue;
using test::WireText;

constexpr uint8_t kOutput = 1;
constexpr uint8_t kInput = 0;
// The doubled space and the unquoted attribute are part of the exact text expected; ReadHtml
// searches for the same table tag.
constexpr const wchar_t* kHtmlHead =
    L"<h2>Output Terminals</h2><table  border=1.0><tr><th>Terminal Name</th>"
    L"<th>Terminal Value</th></tr>";

// A set two-dimensional I32 array of two rows, elements named e.
std::unique_ptr<KRArrayParameter> I32Matrix(int32_t a, int32_t b, int32_t c, int32_t d) {
  // MakeArray supplies one row holding one element, which serve as the templates to clone.
  std::unique_ptr<KRArrayParameter> matrix = MakeArray(2, KRDataType::I32, L"", L"e");
  auto* row = static_cast<KRArrayParameter*>(matrix->getElements().Front());
  row->addElementToEndOfList(
      std::unique_ptr<IKRParameter>(row->getElements().Front()->cloneYourself()));
  // The row is cloned only after it has grown to two elements, so both rows get the same length.
  matrix->addElementToEndOfList(std::unique_ptr<IKRParameter>(row->cloneYourself()));
  const int32_t values[] = {a, b, c, d};
  for (uint32_t i = 0; i < 4; ++i) {
    // The values fill the matrix row by row: i = 2 goes to row 2 / 2 = 1, column 2 % 2 = 0, so c
    // starts the second row.
    auto* rowArray = static_cast<KRArrayParameter*>(matrix->getElements().At(i / 2));
    static_cast<KRScalarParameter*>(rowArray->getElements().At(i % 2))->SetValue(values[i]);
  }
  matrix->ValueSet(true);
  return matrix;
}

// An array of two clusters, (x 1, y 2) and (x 3, y 4). The finished points are appended directly
// instead of being cloned from a first element.
std::unique_ptr<KRArrayParameter> PointArray() {
  auto points = std::make_unique<KRArrayParameter>(1);
  for (int32_t x : {1, 3}) {
    std::unique_ptr<KRClusterParameter> point =
        Cluster(ScalarValue(KRDataType::I32, x, L"x"), ScalarValue(KRDataType::I32, x + 1, L"y"));
    point->setName(L"pt");
    points->addElementToEndOfList(std::move(point));
  }
  points->ValueSet(true);
  return points;
}

using MakeTav = std::unique_ptr<TavInfo> (*)(TerminalOutputType);

// One case with its expected text for each mode. make is called again for every mode, because the
// mode is fixed when the TavInfo is built and the builder takes ownership of the values.
struct RenderRow {
  const char* name;
  MakeTav make;
  const wchar_t* text;
  const wchar_t* xml;
  const wchar_t* htmlRows;  // between the header row and "</table>"
  const wchar_t* json;
  const char* jsonData;  // what the JSON text must mean, written freely
};

// The JSON is checked twice, as exact text and as data, so a mistake made in the json column has
// to be repeated in jsonData to go unnoticed.
const RenderRow kRenderRows[] = {
    {"no output terminals, an input one",
     [](TerminalOutputType mode) {
       // Inputs are not rendered. Without outputs the plain text is still one line feed, and the
       // XML and JSON are still complete, empty documents.
       return TavBuilder(L"T", mode).Add(L"a", kInput, TextValue(L"x")).Build();
     },
     L"\n", L"<Response></Response>", L"", L"{}", "{}"},
    {"a number and a text, an input between",
     [](TerminalOutputType mode) {
       // The skipped input stands between two outputs, so separators must follow the outputs
       // written and not the terminal's position: JSON needs exactly one comma here.
       return TavBuilder(L"T", mode)
           .Add(L"a", kOutput, ScalarValue(KRDataType::I32, 5))
           .Add(L"c", kInput, TextValue(L"in"))
           .Add(L"b", kOutput, TextValue(L"x"))
           .Build();
     },
     L"a=5\nb=x\n",
     L"<Response><Terminal><Name>a</Name><Value>5</Value></Terminal>"
     L"<Terminal><Name>b</Name><Value>x</Value></Terminal></Response>",
     L"<tr><td>a</td><td>5</td></tr><tr><td>b</td><td>x</td></tr>", L"{\"a\":5,\"b\":\"x\"}",
     R"({"a": 5, "b": "x"})"},
    {"quote and backslash",
     [](TerminalOutputType mode) {
       // Plain text escapes nothing, XML and HTML escape only the quote, and JSON escapes both
       // characters.
       return TavBuilder(L"T", mode).Add(L"s", kOutput, TextValue(L"\"\\")).Build();
     },
     L"s=\"\\\n",
     L"<Response><Terminal><Name>s</Name><Value>&quot;\\</Value></Terminal></Response>",
     L"<tr><td>s</td><td>&quot;\\</td></tr>", L"{\"s\":\"\\\"\\\\\"}", R"({"s": "\"\\"})"},
    {"an entity in the text",
     [](TerminalOutputType mode) {
       // The ampersand is escaped once, so a reader gets the four characters of the entity back
       // and not a less-than sign.
       return TavBuilder(L"T", mode).Add(L"s", kOutput, TextValue(L"&lt;")).Build();
     },
     L"s=&lt;\n",
     L"<Response><Terminal><Name>s</Name><Value>&amp;lt;</Value></Terminal></Response>",
     L"<tr><td>s</td><td>&amp;lt;</td></tr>", L"{\"s\":\"&lt;\"}", R"({"s": "&lt;"})"},
    {"Bools",
     [](TerminalOutputType mode) {
       // Bools are 1 and 0 except in JSON, which has its own words for them. An unset Bool is
       // empty text elsewhere but false in JSON, unlike an unset number, which is null.
       return TavBuilder(L"T", mode)
           .Add(L"t", kOutput, ScalarValue<uint8_t>(KRDataType::Bool, 1))
           .Add(L"f", kOutput, ScalarValue<uint8_t>(KRDataType::Bool, 0))
           .Add(L"u", kOutput, MakeValue(KRDataType::Bool))
           .Build();
     },
     L"t=1\nf=0\nu=\n",
     L"<Response><Terminal><Name>t</Name><Value>1</Value></Terminal><Terminal><Name>f</Name>"
     L"<Value>0</Value></Terminal><Terminal><Name>u</Name><Value></Value></Terminal></Response>",
     L"<tr><td>t</td><td>1</td></tr><tr><td>f</td><td>0</td></tr><tr><td>u</td><td></td></tr>",
     L"{\"t\":true,\"f\":false,\"u\":false}", R"({"t": true, "f": false, "u": false})"},
    {"one-dimensional array",
     [](TerminalOutputType mode) {
       // Even plain text and HTML show array elements as Name and Value tags, here with empty
       // names. Only XML adds the DimSize, and JSON drops the element names.
       return TavBuilder(L"T", mode).Add(L"list", kOutput, I32Array({1, 2, 3})).Build();
     },
     L"list=<Name></Name><Value>1</Value><Name></Name><Value>2</Value><Name></Name><Value>3"
     L"</Value>\n",
     L"<Response><Terminal><Name>list</Name><Value><DimSize>3</DimSize><Name></Name><Value>1"
     L"</Value>"
     L"<Name></Name><Value>2</Value><Name></Name><Value>3</Value></Value></Terminal></Response>",
     L"<tr><td>list</td><td><Name></Name><Value>1</Value><Name></Name><Value>2</Value><Name></Name>"
     L"<Value>3</Value></td></tr>",
     L"{\"list\":[1,2,3]}", R"({"list": [1, 2, 3]})"},
    {"array the run left empty",
     [](TerminalOutputType mode) {
       // The array still holds its unset template element, yet it must count as having no
       // elements: DimSize is 0 and the JSON array is empty.
       return TavBuilder(L"T", mode).Add(L"list", kOutput, I32Array({})).Build();
     },
     L"list=\n",
     L"<Response><Terminal><Name>list</Name><Value><DimSize>0</DimSize></Value></Terminal>"
     L"</Response>",
     L"<tr><td>list</td><td></td></tr>", L"{\"list\":[]}", R"({"list": []})"},
    {"two-dimensional array",
     [](TerminalOutputType mode) {
       // XML lists both dimension sizes first and then all elements in one flat run, row by row.
       // Only JSON nests the rows.
       return TavBuilder(L"T", mode).Add(L"m", kOutput, I32Matrix(1, 2, 3, 4)).Build();
     },
     L"m=<Name>e</Name><Value>1</Value><Name>e</Name><Value>2</Value><Name>e</Name><Value>3</Value>"
     L"<Name>e</Name><Value>4</Value>\n",
     L"<Response><Terminal><Name>m</Name><Value><DimSize>2</DimSize><DimSize>2</DimSize>"
     L"<Name>e</Name><Value>1</Value><Name>e</Name><Value>2</Value><Name>e</Name><Value>3</Value>"
     L"<Name>e</Name><Value>4</Value></Value></Terminal></Response>",
     L"<tr><td>m</td><td><Name>e</Name><Value>1</Value><Name>e</Name><Value>2</Value><Name>e</Name>"
     L"<Value>3</Value><Name>e</Name><Value>4</Value></td></tr>",
     L"{\"m\":[[1,2],[3,4]]}", R"({"m": [[1, 2], [3, 4]]})"},
    {"cluster",
     [](TerminalOutputType mode) {
       // Plain text and HTML join the element values with neither names nor separators, so 1 and 2
       // become 12. XML and JSON keep the names.
       return TavBuilder(L"T", mode)
           .Add(L"c", kOutput,
                Cluster(ScalarValue(KRDataType::I32, 1, L"x"),
                        ScalarValue(KRDataType::I32, 2, L"y")))
           .Build();
     },
     L"c=12\n",
     L"<Response><Terminal><Name>c</Name><Value><Name>x</Name><Value>1</Value><Name>y</Name>"
     L"<Value>2</Value></Value></Terminal></Response>",
     L"<tr><td>c</td><td>12</td></tr>", L"{\"c\":{\"x\":1,\"y\":2}}", R"({"c": {"x": 1, "y": 2}})"},
    {"cluster with unset elements and an array",
     [](TerminalOutputType mode) {
       // In JSON an unset string is an empty string and an unset number is null. In plain text
       // both add nothing, so only the array's tagged element remains.
       return TavBuilder(L"T", mode)
           .Add(L"c", kOutput,
                Cluster(MakeValue(KRDataType::String, L"s"), MakeValue(KRDataType::DBL, L"n"),
                        I32Array({7}, L"a", L"v")))
           .Build();
     },
     L"c=<Name>v</Name><Value>7</Value>\n",
     L"<Response><Terminal><Name>c</Name><Value><Name>s</Name><Value></Value><Name>n</Name>"
     L"<Value></Value><Name>a</Name><Value><DimSize>1</DimSize><Name>v</Name><Value>7</Value>"
     L"</Value></Value></Terminal></Response>",
     L"<tr><td>c</td><td><Name>v</Name><Value>7</Value></td></tr>",
     L"{\"c\":{\"s\":\"\",\"n\":null,\"a\":[7]}}", R"({"c": {"s": "", "n": null, "a": [7]}})"},
    {"array of clusters",
     [](TerminalOutputType mode) {
       // Inside an array a cluster keeps its tags in plain text and HTML as well, whereas a
       // cluster directly on a terminal is shown as bare joined values.
       return TavBuilder(L"T", mode).Add(L"pts", kOutput, PointArray()).Build();
     },
     L"pts=<Name>pt</Name><Value><Name>x</Name><Value>1</Value><Name>y</Name><Value>2</Value>"
     L"</Value>"
     L"<Name>pt</Name><Value><Name>x</Name><Value>3</Value><Name>y</Name><Value>4</Value>"
     L"</Value>\n",
     L"<Response><Terminal><Name>pts</Name><Value><DimSize>2</DimSize><Name>pt</Name><Value>"
     L"<Name>x</Name><Value>1</Value><Name>y</Name><Value>2</Value></Value><Name>pt</Name><Value>"
     L"<Name>x</Name><Value>3</Value><Name>y</Name><Value>4</Value></Value></Value></Terminal>"
     L"</Response>",
     L"<tr><td>pts</td><td><Name>pt</Name><Value><Name>x</Name><Value>1</Value><Name>y</Name>"
     L"<Value>2</Value></Value><Name>pt</Name><Value><Name>x</Name><Value>3</Value><Name>y</Name>"
     L"<Value>4</Value></Value></td></tr>",
     L"{\"pts\":[{\"x\":1,\"y\":2},{\"x\":3,\"y\":4}]}",
     R"({"pts": [{"x": 1, "y": 2}, {"x": 3, "y": 4}]})"},
    {"numbers, and those without a JSON form",
     [](TerminalOutputType mode) {
       // Floating-point values get six decimals, and 2.500000 is still a valid JSON number equal
       // to 2.5. NaN and the infinities become null in JSON but keep their text elsewhere. The
       // largest U64 checks that no digits are lost, as they would be on the way through a double.
       return TavBuilder(L"T", mode)
           .Add(L"d", kOutput, ScalarValue(KRDataType::DBL, 2.5))
           .Add(L"nan", kOutput,
                ScalarValue(KRDataType::DBL, std::numeric_limits<double>::quiet_NaN()))
           .Add(L"inf", kOutput,
                ScalarValue(KRDataType::DBL, std::numeric_limits<double>::infinity()))
           .Add(L"ninf", kOutput,
                ScalarValue(KRDataType::SGL, -std::numeric_limits<float>::infinity()))
           .Add(L"u", kOutput, MakeValue(KRDataType::I32))
           .Add(L"big", kOutput, ScalarValue(KRDataType::U64, std::numeric_limits<uint64_t>::max()))
           .Add(L"neg", kOutput, ScalarValue<int64_t>(KRDataType::I64, -5))
           .Build();
     },
     L"d=2.500000\nnan=nan\ninf=inf\nninf=-inf\nu=\nbig=18446744073709551615\nneg=-5\n",
     L"<Response><Terminal><Name>d</Name><Value>2.500000</Value></Terminal><Terminal><Name>nan"
     L"</Name>"
     L"<Value>nan</Value></Terminal><Terminal><Name>inf</Name><Value>inf</Value></Terminal>"
     L"<Terminal><Name>ninf</Name><Value>-inf</Value></Terminal><Terminal><Name>u</Name><Value>"
     L"</Value></Terminal><Terminal><Name>big</Name><Value>18446744073709551615</Value></Terminal>"
     L"<Terminal><Name>neg</Name><Value>-5</Value></Terminal></Response>",
     L"<tr><td>d</td><td>2.500000</td></tr><tr><td>nan</td><td>nan</td></tr><tr><td>inf</td>"
     L"<td>inf</td></tr><tr><td>ninf</td><td>-inf</td></tr><tr><td>u</td><td></td></tr><tr>"
     L"<td>big</td><td>18446744073709551615</td></tr><tr><td>neg</td><td>-5</td></tr>",
     L"{\"d\":2.500000,\"nan\":null,\"inf\":null,\"ninf\":null,\"u\":null,"
     L"\"big\":18446744073709551615,\"neg\":-5}",
     R"({"d": 2.5, "nan": null, "inf": null, "ninf": null, "u": null,
         "big": 18446744073709551615, "neg": -5})"},
    {"control characters in a text",
     [](TerminalOutputType mode) {
       // The line feed and the tab are legal in XML and pass unchanged, while U+0001 is not and
       // becomes U+FFFD. JSON can escape all three, so its reader gets the original text back.
       return TavBuilder(L"T", mode).Add(L"s", kOutput, TextValue(L"a\nb\tc\x01")).Build();
     },
     L"s=a\nb\tc\x01\n",
     L"<Response><Terminal><Name>s</Name><Value>a\nb\tc\xFFFD</Value></Terminal></Response>",
     L"<tr><td>s</td><td>a\nb\tc\xFFFD</td></tr>", L"{\"s\":\"a\\nb\\tc\\u0001\"}",
     R"({"s": "a\nb\tc\u0001"})"},
    {"markup in a name and a value",
     [](TerminalOutputType mode) {
       // Terminal names need the same escaping as values. In JSON the name is a key, so its quotes
       // are escaped there, while angle brackets stay as they are.
       return TavBuilder(L"T", mode).Add(L"<i>\"n\"", kOutput, TextValue(L"<b>bold</b>")).Build();
     },
     L"<i>\"n\"=<b>bold</b>\n",
     L"<Response><Terminal><Name>&lt;i&gt;&quot;n&quot;</Name><Value>&lt;b&gt;bold&lt;/b&gt;"
     L"</Value>"
     L"</Terminal></Response>",
     L"<tr><td>&lt;i&gt;&quot;n&quot;</td><td>&lt;b&gt;bold&lt;/b&gt;</td></tr>",
     L"{\"<i>\\\"n\\\"\":\"<b>bold</b>\"}", R"({"<i>\"n\"": "<b>bold</b>"})"},
};

// Renders the case in one mode into an empty text. A failed status is reported without ending the
// test, so the comparison in the caller still shows what was written.
WString Render(const RenderRow& row, TerminalOutputType mode) {
  const std::unique_ptr<TavInfo> tav = row.make(mode);
  WString out;
  StatusChain status;
  tav->GetTerminalModeOutput(out, status);
  EXPECT_EQ(status.code, 0);
  return out;
}

// HTML output is a heading and a table; with the table's unquoted attribute
// dropped it must read as XML, so no name or value added markup.
test::XmlReading ReadHtml(const WString& html) {
  // The heading and the table are siblings, and XML allows only one root element, hence the div
  // around them.
  WString xml(L"<div>");
  xml.Append(html).Append(L"</div>");
  const WString table(L"<table  border=1.0>");
  const uint32_t at = xml.Find(table);
  // If the exact tag is not found the text stays as it is; an unquoted attribute then makes the
  // parse fail, so a changed table tag does not go unnoticed.
  if (at != WString::npos) xml.Replace(at, table.Length(), WString(L"<table>"));
  return test::ReadXml(xml);
}

// All checks are non-fatal, so one wrong mode does not hide the results of the other modes or
// cases.
TEST(ValueRenderingTest, EveryModeOfEveryCase) {
  for (const RenderRow& row : kRenderRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(WireText(Render(row, TerminalOutputType::PlainText)), WireText(row.text));

    const WString xml = Render(row, TerminalOutputType::XML);
    EXPECT_EQ(WireText(xml), WireText(row.xml));
    const test::XmlReading xmlReading = test::ReadXml(xml);
    EXPECT_TRUE(xmlReading.wellFormed) << xmlReading.error;

    const WString html = Render(row, TerminalOutputType::HTML);
    EXPECT_EQ(WireText(html), WireText(kHtmlHead + WString(row.htmlRows) + L"</table>"));
    const test::XmlReading htmlReading = ReadHtml(html);
    EXPECT_TRUE(htmlReading.wellFormed) << htmlReading.error;

    const WString json = Render(row, TerminalOutputType::JSON);
    EXPECT_EQ(WireText(json), WireText(row.json));
    // Stays null when parsing throws, and then the comparison below fails as well, because every
    // expected value is an object.
    nlohmann::json data;
    EXPECT_NO_THROW(data = test::ParseJson(json)) << WireText(json);
    // Comparing parsed values ignores spacing and number format, which the exact comparison above
    // already covers.
    EXPECT_EQ(data, nlohmann::json::parse(row.jsonData));
  }
}

// An analog waveform holding two samples, as the engine leaves it.
std::unique_ptr<KRAnalogWaveformParameter> AnalogWaveform() {
  // The parts are reached by position, and each cast relies on the order noted below.
  auto waveform = std::make_unique<KRAnalogWaveformParameter>(KRDataType::DBL);
  const ParameterList& parts = waveform->getElements();  // t0, dt, Y, error
  static_cast<KRTimestampParameter*>(parts.At(0))->SetTime(hj::brx::AbsTime(3'700'000'000u));
  static_cast<KRScalarParameter*>(parts.At(1))->SetValue(0.5);
  auto* samples = static_cast<KRArrayParameter*>(parts.At(2));
  // The sample array starts with one template element; a single clone makes room for the two
  // samples.
  samples->addElementToEndOfList(
      std::unique_ptr<IKRParameter>(samples->getElements().Front()->cloneYourself()));
  static_cast<KRScalarParameter*>(samples->getElements().At(0))->SetValue(1.5);
  static_cast<KRScalarParameter*>(samples->getElements().At(1))->SetValue(-2.0);
  // Needed after filling: an array that is not marked set is rendered as empty, whatever elements
  // it holds.
  samples->ValueSet(true);
  auto* error = static_cast<KRClusterParameter*>(parts.At(3));
  // The error cluster's elements are status, code and source, in that order, as the expected
  // output further down shows.
  static_cast<KRScalarParameter*>(error->getElements().At(0))->SetValue<uint8_t>(0);
  static_cast<KRScalarParameter*>(error->getElements().At(1))->SetValue<int32_t>(0);
  static_cast<KRStringParameter*>(error->getElements().At(2))->SetValue(L"");
  error->ValueSet(true);
  waveform->ValueSet(true);
  return waveform;
}

TEST(ValueRenderingTest, WaveformsInJsonAndXml) {
  // No mode is passed here, so the JSON parse below relies on the builder's default mode.
  const std::unique_ptr<TavInfo> tav =
      TavBuilder(L"T")
          .Add(L"w", kOutput, AnalogWaveform())
          .Add(L"d", kOutput, std::make_unique<KRDigitalWaveformParameter>())
          .Build();
  // The expected time text is taken from the value itself, so the test does not depend on how
  // timestamps are formatted.
  WString t0;
  StatusChain status;
  static_cast<KRClusterParameter*>(tav->getTerminalAt(0)->getParameter())
      ->getElements()
      .At(0)
      ->GetStringValue(t0, status);
  WString json;
  tav->GetTerminalModeOutput(json, status);
  // The same status went through the timestamp's conversion and the rendering, so this covers
  // both. It must stop the test, because parsing an incomplete text would throw.
  ASSERT_EQ(status.code, 0);
  // Member order is part of the answer: read it with the order kept.
  const nlohmann::ordered_json data = nlohmann::ordered_json::parse(WireText(json));
  // Nested braces become objects when each item is a pair that starts with a string; the two
  // samples do not fit that and become an array. Empty arrays are spelled out with array(), since
  // empty braces would not give one.
  const nlohmann::ordered_json expected = {
      {"w",
       {{"t0", WireText(t0)},
        {"dt", 0.5},
        {"Y", {1.5, -2.0}},
        {"error", {{"status", false}, {"code", 0}, {"source", ""}}}}},
      // A digital waveform nothing filled: unset texts are empty, unset
      // numbers null, unset Bools false and unset arrays empty.
      {"d",
       {{"t0", ""},
        {"dt", nullptr},
        {"Y",
         {{"transitions", nlohmann::ordered_json::array()},
          {"data", nlohmann::ordered_json::array()}}},
        {"error", {{"status", false}, {"code", nullptr}, {"source", ""}}}}},
  };
  EXPECT_EQ(data, expected) << WireText(json);

  // The mode belongs to the TavInfo, so XML needs a second one with a waveform of its own.
  const std::unique_ptr<TavInfo> xmlTav =
      TavBuilder(L"T", TerminalOutputType::XML).Add(L"w", kOutput, AnalogWaveform()).Build();
  WString xml;
  xmlTav->GetTerminalModeOutput(xml, status);
  // The waveform is written like a cluster, part by part. The set Bool reads 0 and the numbers get
  // six decimals; the samples have empty names and follow a DimSize of 2.
  EXPECT_EQ(WireText(xml),
            "<Response><Terminal><Name>w</Name><Value><Name>t0</Name><Value>" + WireText(t0) +
                "</Value><Name>dt</Name><Value>0.500000</Value><Name>Y</Name><Value><DimSize>2"
                "</DimSize><Name></Name><Value>1.500000</Value><Name></Name><Value>-2.000000"
                "</Value></Value><Name>error</Name><Value><Name>status</Name><Value>0</Value>"
                "<Name>code</Name><Value>0</Value><Name>source</Name><Value></Value></Value>"
                "</Value></Terminal></Response>");
  const test::XmlReading reading = test::ReadXml(xml);
  EXPECT_TRUE(reading.wellFormed) << reading.error;
}

// The three entry points leave the caller's text alone when there is nothing
// to render: a mode that is none of the four, or a status already failed.
TEST(ValueRenderingTest, NothingForOtherModesOrAFailedStatus) {
  struct Row {
    const char* name;
    TerminalOutputType mode;
    int32_t code;
  };
  // The first three rows have a good status but no renderer; the last two have a renderer but a
  // status that failed beforehand. Either condition alone must be enough to prevent output.
  const Row rows[] = {
      {"not set", TerminalOutputType::NotSet, 0},
      {"zero", static_cast<TerminalOutputType>(0), 0},
      {"past the modes", static_cast<TerminalOutputType>(99), 0},
      {"failed status, JSON", TerminalOutputType::JSON, -1},
      {"failed status, plain text", TerminalOutputType::PlainText, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::unique_ptr<TavInfo> tav =
        TavBuilder(L"T", row.mode).Add(L"a", kOutput, ScalarValue(KRDataType::I32, 5)).Build();
    StatusChain status;
    // Set before rendering, so the calls below start from a status that has already failed.
    if (row.code != 0) status.SetError(row.code);
    WString out(L"kept");
    tav->GetTerminalModeOutput(out, status);
    EXPECT_EQ(WireText(out), "kept");
    WString value(L"kept");
    // The value is also asked directly. It takes the mode as an argument, and the failed status
    // carries over from above.
    tav->getTerminalAt(0)->getParameter()->GetTerminalModeOutput(row.mode, false, value, status);
    EXPECT_EQ(WireText(value), "kept");
    // A mode without a renderer is not an error: code 0 stays 0, and an earlier failure keeps its
    // own code.
    EXPECT_EQ(status.code, row.code);
  }
}

// Every output mode's MIME type; a mode without a renderer has none.
TEST(ValueRenderingTest, MimeTypeOfEveryMode) {
  // The mode is a plain number, so that the table fixes the numeric value of each mode and can
  // include values outside the enumeration.
  struct Row {
    uint32_t mode;
    const char* mimeType;
  };
  const Row rows[] = {
      {0, nullptr}, {1, "text/plain"}, {2, "text/xml"}, {3, "text/html"}, {4, "application/json"},
      {5, nullptr}, {99, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    const auto mode = static_cast<TerminalOutputType>(row.mode);
    const char* mimeType = MimeTypeFor(mode);
    EXPECT_STREQ(mimeType, row.mimeType);  // two nulls are equal
    // The two lookups must agree: a mode has a MIME type exactly when it has a renderer.
    EXPECT_EQ(RendererFor(mode) == nullptr, mimeType == nullptr);
  }
}

// A single terminal's text takes the place of what the caller passed, while the text of all
// terminals is added after it.
TEST(ValueRenderingTest, TerminalTextReplacesAndDescriptionAppends) {
  const std::unique_ptr<TavInfo> tav = TavBuilder(L"T", TerminalOutputType::JSON)
                                           .Add(L"a", kOutput, ScalarValue(KRDataType::I32, 5))
                                           .Add(L"b", kOutput, TextValue(L"x"))
                                           .Build();
  StatusChain status;
  WString terminal(L"old");
  // The mode passed in decides, not the JSON mode the terminals were built with, and the old text
  // is gone.
  tav->getTerminalAt(0)->GetTerminalModeOutput(TerminalOutputType::XML, terminal, status);
  EXPECT_EQ(WireText(terminal), "<Terminal><Name>a</Name><Value>5</Value></Terminal>");
  // For a mode without a renderer the terminal still clears the text, unlike the calls on the
  // TavInfo and on a value, which leave it alone.
  tav->getTerminalAt(0)->GetTerminalModeOutput(TerminalOutputType::NotSet, terminal, status);
  EXPECT_EQ(WireText(terminal), "");
  // Separators go between terminals, whatever the caller's text holds.
  WString out(L"[");
  // The text already holds a bracket here. Taking any non-empty text as a sign of an earlier
  // terminal would put a stray comma before the first one; the closing bracket then completes a
  // valid JSON array.
  tav->GetTerminalModeOutput(out, status);
  out.Append(L"]");
  EXPECT_EQ(WireText(out), "[{\"a\":5,\"b\":\"x\"}]");
  EXPECT_NO_THROW(test::ParseJson(out));
  EXPECT_EQ(status.code, 0);
}

// A value without text (a time past the formatter's years) fails the whole
// rendering with its status; the caller then discards the text.
TEST(ValueRenderingTest, ValueWithoutTextFailsTheRendering) {
  // Every mode has to pass the failure on, since each one needs the value's text.
  for (TerminalOutputType mode : {TerminalOutputType::PlainText, TerminalOutputType::XML,
                                  TerminalOutputType::HTML, TerminalOutputType::JSON}) {
    SCOPED_TRACE(static_cast<int>(mode));
    auto late = std::make_unique<KRTimestampParameter>();
    late->SetTime(hj::brx::AbsTime(0, std::numeric_limits<int64_t>::max()));
    // A valid value comes first, so the failure occurs after some output may have been written.
    // That is why only the status is checked and nothing is expected of the text.
    const std::unique_ptr<TavInfo> tav = TavBuilder(L"T", mode)
                                             .Add(L"a", kOutput, ScalarValue(KRDataType::I32, 5))
                                             .Add(L"late", kOutput, std::move(late))
                                             .Build();
    StatusChain status;
    WString out;
    tav->GetTerminalModeOutput(out, status);
    EXPECT_EQ(status.code, kStatusConversionFailure);
  }
}

}  // namespace
}  // namespace belmix
