/*
 * Builds routing templates, lets a router pick the one that fits a request path and method, and
 * checks which input terminals of a Tav are then filled. A template is constructed from its text
 * and defaults, handed to the router, matched against a parsed path, and then applied in three
 * steps: defaults, URL variables, wild card. Errors travel in a status object, and one that
 * already holds an error turns the later steps into no-ops. Other tests cover construction, the
 * cached Tav handle, the type and method names and the XML listing.
 */
#include "service_model/routing/router.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "service_model/rendering/markup_check.h"
#include "service_model/common/service_model_status.h"
#include "support/tav_builder.h"

namespace tarvel {
namespace {

using belmix::KRDataType;
using belmix::TavInfo;
using belmix::test::WireText;
using hj::brx::StatusChain;
using hj::brx::WString;

// The registry's side of the Tav-handle lookup: answers 0 (with an error, as
// the registry does for an unknown service) until told the handle.
class FakeTavHandleLookup final : public TavHandleLookup {
 public:
  uint32_t GetWebServicePathByHandle(uint32_t serviceHandle, const WString& tavName,
                                     StatusChain& status) override {
    // The call count and the last arguments are recorded so that a test can tell a cached handle
    // from one that was asked for again.
    ++calls;
    askedService = serviceHandle;
    askedTav = WireText(tavName);
    if (handle == 0) status.SetError(-67001);
    return handle;
  }

  uint32_t handle = 0;
  int calls = 0;
  uint32_t askedService = 0;
  std::string askedTav;
};

// Rows fill this by position, so the order of the members matters. Anything left out takes the
// default given here: {L"/x"} alone is a GET web method for "Tav" with no default string and no
// API key.
struct TemplateArgs {
  const wchar_t* text;
  RoutingTemplate::Type type = RoutingTemplate::kWebMethod;
  RoutingTemplate::HTTPMethod method = RoutingTemplate::kGet;
  const wchar_t* defaults = L"";
  bool requireApiKey = false;
  const wchar_t* tavName = L"Tav";
};

// The template keeps using the lookup after construction, when its handle is asked for, so the
// lookup has to outlive it. Parse errors show up in status; an object is returned either way.
std::unique_ptr<RoutingTemplate> MakeTemplate(const TemplateArgs& args, TavHandleLookup& lookup,
                                              StatusChain& status) {
  return std::make_unique<RoutingTemplate>(args.text, args.type, args.method, args.tavName,
                                           args.defaults, args.requireApiKey, 2990, lookup, status);
}

// The Tav every match fills: String inputs a, b and rest, an I32 input n, and
// a String output out.
std::unique_ptr<TavInfo> MakeTav() {
  // Only n can refuse a text as out of range, which the conversion rows rely on. The output
  // terminal is there to show that a value aimed at it is dropped.
  return hj::support::TavBuilder(L"Tav")
      .Input(L"a", KRDataType::String)
      .Input(L"b", KRDataType::String)
      .Input(L"rest", KRDataType::String)
      .Input(L"n", KRDataType::I32)
      .Output(L"out", KRDataType::String)
      .Build();
}

// "name=value|..." of every terminal whose value is set, in terminal order.
std::string SetValues(const TavInfo& tav) {
  std::string text;
  for (uint32_t i = 0; i < tav.getTerminalCount(); ++i) {
    const belmix::TerminalParam* terminal = tav.getTerminalAt(i);
    // Skipping unset terminals keeps "left as it was" apart from "set to an empty text": the first
    // prints nothing, the second would print "a=".
    if (!terminal->getParameter()->IsValueSet()) continue;
    // A new status for each terminal, so a failed fill before this call or a failed read of one
    // terminal does not carry over to the next.
    StatusChain status;
    WString value;
    terminal->getParameter()->GetStringValue(value, status);
    if (!text.empty()) text += '|';
    text += WireText(terminal->name()) + '=' + WireText(value);
  }
  return text;
}

// When matched is -1 the test stops before the fills, so filled and code are not looked at in such
// a row.
struct MatchRow {
  const char* name;
  std::vector<TemplateArgs> templates;
  const wchar_t* path;
  RoutingTemplate::HTTPMethod method;
  int matched;         // index of the template that matches, -1 for none
  const char* filled;  // set terminals after the three fills
  int32_t code = 0;    // status after the fills
};

constexpr auto kGet = RoutingTemplate::kGet;
constexpr auto kPost = RoutingTemplate::kPost;
constexpr auto kDelete = RoutingTemplate::kDelete;
constexpr auto kStatic = RoutingTemplate::kStaticResource;
constexpr auto kWeb = RoutingTemplate::kWebMethod;
// The code expected when a text does not fit the type of its terminal, such as 99999999999 for an
// I32, whose largest value is 2147483647.
constexpr int32_t kRefused = belmix::kStatusConversionFailure;

const MatchRow kMatchRows[] = {
    {"variable filled", {{L"/a/:b"}}, L"/a/x", kGet, 0, "b=x"},
    {"fixed text ignores case", {{L"/a/:b"}}, L"/A/x", kGet, 0, "b=x"},
    {"missing variable left as it was", {{L"/a/:b"}}, L"/a", kGet, 0, ""},
    {"more segments than elements", {{L"/a/:b"}}, L"/a/x/y", kGet, -1, ""},
    {"other method", {{L"/a/:b"}}, L"/a/x", kPost, -1, ""},
    {"fixed text differs", {{L"/a/:b"}}, L"/c/x", kGet, -1, ""},
    {"fixed element needs a segment", {{L"/:a/b"}}, L"/x", kGet, -1, ""},
    {"two missing variables", {{L"/a/:b/:n"}}, L"/a", kGet, 0, ""},
    {"variables take the segment of their position",
     {{L"/:a/x/:b"}},
     L"/1/x/2",
     kGet,
     0,
     "a=1|b=2"},
    {"wild card takes the rest of the path", {{L"/a/*rest"}}, L"/a/x/y/z", kGet, 0, "rest=x/y/z"},
    {"doubled slashes add no segment", {{L"/a/*rest"}}, L"/a//x//y/", kGet, 0, "rest=x/y"},
    {"missing wild card left as it was", {{L"/a/*rest"}}, L"/a", kGet, 0, ""},
    {"lone wild card", {{L"/*rest"}}, L"/p/q", kGet, 0, "rest=p/q"},
    {"static template takes longer paths and any method",
     {{L"/docs", kStatic}},
     L"/docs/x/y",
     kDelete,
     0,
     ""},
    {"static template with other text", {{L"/docs", kStatic}}, L"/other", kGet, -1, ""},
    {"empty static template takes every path", {{L"", kStatic}}, L"/any/path", kPost, 0, ""},
    {"slash static template takes every path", {{L"/", kStatic}}, L"/", kGet, 0, ""},
    {"empty web-method template takes the root", {{L""}}, L"/", kGet, 0, ""},
    {"empty web-method template and a segment", {{L""}}, L"/x", kGet, -1, ""},
    {"empty web-method template, other method", {{L""}}, L"/", kPost, -1, ""},
    {"lone variable and the root", {{L"/:a"}}, L"/", kGet, 0, ""},
    {"first matching template wins", {{L"/a/:b"}, {L"/a/*rest"}}, L"/a/x", kGet, 0, "b=x"},
    {"templates tried in order",
     {{L"/x"}, {L"/a/:b", kWeb, kPost}, {L"/a/:a"}},
     L"/a/y",
     kGet,
     2,
     "a=y"},
    {"no template matches", {{L"/x"}, {L"/y/:a"}}, L"/z", kGet, -1, ""},
    {"defaults fill what the path does not",
     {{L"/a/:b", kWeb, kGet, L":a=\"1\", :b=\"d\""}},
     L"/a",
     kGet,
     0,
     "a=1|b=d"},
    {"URL variable overrides a default",
     {{L"/a/:b", kWeb, kGet, L":a=\"1\", :b=\"d\""}},
     L"/a/x",
     kGet,
     0,
     "a=1|b=x"},
    {"wild card overrides variable and default",
     {{L"/:rest/*rest", kWeb, kGet, L":rest=\"d\""}},
     L"/p/q/r",
     kGet,
     0,
     "rest=q/r"},
    {"default names match ignoring case",
     {{L"/a", kWeb, kGet, L":A=\"1\""}},
     L"/a",
     kGet,
     0,
     "a=1"},
    {"empty default value skipped", {{L"/a", kWeb, kGet, L":a=\"\""}}, L"/a", kGet, 0, ""},
    {"default of no terminal skipped",
     {{L"/a", kWeb, kGet, L":zz=\"1\", :a=\"2\""}},
     L"/a",
     kGet,
     0,
     "a=2"},
    {"default of an output terminal skipped",
     {{L"/a", kWeb, kGet, L":out=\"1\""}},
     L"/a",
     kGet,
     0,
     ""},
    {"default keeps its escapes",
     {{L"/a", kWeb, kGet, L":a=\"x\\\"y\""}},
     L"/a",
     kGet,
     0,
     "a=x\\\"y"},
    {"variable of no terminal", {{L"/a/:zz"}}, L"/a/x", kGet, 0, ""},
    {"variable of an output terminal", {{L"/a/:out"}}, L"/a/x", kGet, 0, ""},
    {"wild card of an output terminal", {{L"/a/*out"}}, L"/a/x/y", kGet, 0, ""},
    {"number from a segment", {{L"/n/:n"}}, L"/n/42", kGet, 0, "n=42"},
    {"default that does not convert stops before the URL",
     {{L"/a/:b", kWeb, kGet, L":n=\"99999999999\""}},
     L"/a/x",
     kGet,
     0,
     "",
     kRefused},
    {"segment that does not convert",
     {{L"/n/:n/*rest"}},
     L"/n/99999999999/x",
     kGet,
     0,
     "",
     kRefused},
    {"any bytes in a segment",
     {{L"/:a/*rest"}},
     L"/\xE4\x20AC/%00/\xDC80",
     kGet,
     0,
     "a=\xC3\xA4\xE2\x82\xAC|rest=%00/\x80"},
};

TEST(URLRouterTest, MatchesAndFills) {
  for (const MatchRow& row : kMatchRows) {
    SCOPED_TRACE(row.name);
    // Declared before the router, so that it is destroyed after the templates that refer to it.
    FakeTavHandleLookup lookup;
    URLRouter router;
    std::vector<const RoutingTemplate*> added;
    for (const TemplateArgs& args : row.templates) {
      StatusChain status;
      std::unique_ptr<RoutingTemplate> routingTemplate = MakeTemplate(args, lookup, status);
      // A failed ASSERT returns from the whole test, so the rows after this one would not run; the
      // EXPECT checks further down let the loop go on.
      ASSERT_EQ(status.code, 0);
      // The address is taken before ownership moves to the router. Moving a unique_ptr does not
      // move the object, so the pointer still identifies the template when the match is compared
      // below.
      added.push_back(routingTemplate.get());
      router.AddTemplate(std::move(routingTemplate));
    }
    belmix::RequestTimeURLParser url;
    StatusChain status;
    url.parse(row.path, status);
    ASSERT_EQ(status.code, 0);
    const RoutingTemplate* matched = router.MatchURL(url, row.method, status);
    EXPECT_EQ(status.code, 0);
    // Compares identity rather than content, so a row with several templates shows which of them
    // won. In "templates tried in order" the first differs in text and the second in method, which
    // leaves index 2.
    EXPECT_EQ(matched, row.matched < 0 ? nullptr : added[static_cast<size_t>(row.matched)]);
    if (matched == nullptr) continue;
    const std::unique_ptr<TavInfo> tav = MakeTav();
    // The three fills share one status and have to run in this order: URL values override
    // defaults, and the wild card overrides both. After a failure the remaining fills do nothing,
    // which is why a refused row expects an empty result.
    matched->ApplyDefaultValues(*tav, status);
    matched->ApplyURLSubstitutionValues(url, *tav, status);
    matched->ApplyWildCardParameterValue(url, *tav, status);
    EXPECT_EQ(status.code, row.code);
    EXPECT_EQ(SetValues(*tav), row.filled);
  }
}

TEST(URLRouterTest, StatusHoldingAnErrorChangesNothing) {
  FakeTavHandleLookup lookup;
  StatusChain setup;
  URLRouter router;
  // Every call tried below would have something to do with a good status: the default would set b
  // to 1, and the path "/x" would set a to x.
  router.AddTemplate(MakeTemplate({L"/:a", kStatic, kGet, L":b=\"1\""}, lookup, setup));
  belmix::RequestTimeURLParser url;
  url.parse(L"/x", setup);
  ASSERT_EQ(setup.code, 0);
  StatusChain failed;
  failed.SetError(-1);
  // Matched once with the good status, which proves that the null result further down comes from
  // the error and not from the path.
  const RoutingTemplate* matched = router.MatchURL(url, kGet, setup);
  ASSERT_NE(matched, nullptr);
  EXPECT_FALSE(matched->MatchURL(url, kGet, failed));
  EXPECT_EQ(router.MatchURL(url, kGet, failed), nullptr);
  const std::unique_ptr<TavInfo> tav = MakeTav();
  // Either call would set a terminal if it ignored the error, so the empty text below covers both.
  matched->ApplyDefaultValues(*tav, failed);
  matched->ApplyURLSubstitutionValues(url, *tav, failed);
  EXPECT_EQ(SetValues(*tav), "");
  // The text is filled beforehand, so both clearing it and appending to it would be noticed.
  WString xml(L"kept");
  router.GetRoutingTemplateData(xml, failed);
  EXPECT_EQ(WireText(xml), "kept");
  // The first error has to survive: none of the calls may reset it or replace it with its own.
  EXPECT_EQ(failed.code, -1);
}

struct ConstructionRow {
  const char* name;
  TemplateArgs args;
  int32_t code;
  bool hasWildCard;
};

const ConstructionRow kConstructionRows[] = {
    {"fixed and variable", {L"/a/:b"}, 0, false},
    {"wild card", {L"/a/*rest/"}, 0, true},
    {"template that does not parse", {L"/a//b"}, belmix::kStatusParseFailure, false},
    {"no leading slash", {L"a/:b"}, belmix::kStatusParseFailure, false},
    {"defaults", {L"/a", kWeb, kGet, L" :a = \"1\" ,\t:b=\"\""}, 0, false},
    {"defaults that do not parse",
     {L"/a/*rest", kWeb, kGet, L":a=1"},
     belmix::kStatusParseFailure,
     true},
    {"trailing comma in defaults",
     {L"/a", kWeb, kGet, L":a=\"1\","},
     belmix::kStatusParseFailure,
     false},
};

TEST(RoutingTemplateTest, ParsesTemplateAndDefaults) {
  for (const ConstructionRow& row : kConstructionRows) {
    SCOPED_TRACE(row.name);
    FakeTavHandleLookup lookup;
    StatusChain status;
    const std::unique_ptr<RoutingTemplate> routingTemplate = MakeTemplate(row.args, lookup, status);
    EXPECT_EQ(status.code, row.code);
    // Asked even after a failed construction, so the answer has to be valid for a template that
    // did not parse.
    EXPECT_EQ(routingTemplate->hasWildCard(), row.hasWildCard);
  }
}

// Handle 0 means not known yet and is not cached, so the first two requests each reach the lookup.
// The third gets 1337 and keeps it; the fourth is answered from the template, which leaves the
// count at 3.
TEST(RoutingTemplateTest, TavHandleAskedUntilKnownThenCached) {
  FakeTavHandleLookup lookup;
  StatusChain status;
  const std::unique_ptr<RoutingTemplate> routingTemplate =
      MakeTemplate({L"/a", kWeb, kGet, L"", false, L"Adder"}, lookup, status);
  EXPECT_EQ(routingTemplate->GetTavHandle(), 0u);
  EXPECT_EQ(routingTemplate->GetTavHandle(), 0u);
  EXPECT_EQ(lookup.calls, 2);  // an unknown Tav is asked for again
  lookup.handle = 1337;
  EXPECT_EQ(routingTemplate->GetTavHandle(), 1337u);
  // A different answer from the lookup makes the cache visible: 1400 here would mean that the
  // template had asked again.
  lookup.handle = 1400;
  EXPECT_EQ(routingTemplate->GetTavHandle(), 1337u);
  EXPECT_EQ(lookup.calls, 3);
  // The service handle is the one MakeTemplate passes to each template; the lookup receives it
  // unchanged together with the Tav name.
  EXPECT_EQ(lookup.askedService, 2990u);
  EXPECT_EQ(lookup.askedTav, "Adder");
  EXPECT_EQ(status.code, 0);  // the lookup's own errors stay with it
}

struct NameRow {
  uint32_t code;
  const char* typeText;
  const char* methodText;
};

// One number is cast to both enumerations, so each row checks two independent name lists: 2 is
// "Web Method" as a type and "PUT" as a method. Types have names for 1 and 2, methods for 1 to 7;
// the values outside, up to 0xFFFFFFFF, have to give the invalid text instead of reading past a
// list.
TEST(RoutingTemplateTest, TypeAndMethodTexts) {
  const NameRow rows[] = {
      {0, "Invalid", "INVALID"}, {1, "Static Resource", "GET"},
      {2, "Web Method", "PUT"},  {3, "Invalid", "POST"},
      {4, "Invalid", "DELETE"},  {5, "Invalid", "OPTIONS"},
      {6, "Invalid", "HEAD"},    {7, "Invalid", "TRACE"},
      {8, "Invalid", "INVALID"}, {0xFFFFFFFFu, "Invalid", "INVALID"},
  };
  FakeTavHandleLookup lookup;
  for (const NameRow& row : rows) {
    SCOPED_TRACE(row.code);
    StatusChain status;
    const RoutingTemplate routingTemplate(L"/a", static_cast<RoutingTemplate::Type>(row.code),
                                          static_cast<RoutingTemplate::HTTPMethod>(row.code),
                                          L"Tav", L"", false, 1, lookup, status);
    // The same string goes to both getters without being cleared, so each has to replace the old
    // content: after "Static Resource", code 1 must give just "GET".
    WString text;
    routingTemplate.GetResourceTypeString(text);
    EXPECT_EQ(WireText(text), row.typeText);
    routingTemplate.GetHTTPMethodString(text);
    EXPECT_EQ(WireText(text), row.methodText);
  }
}

struct ListingRow {
  const char* name;
  std::vector<TemplateArgs> templates;
  const char* listing;
};

// Elements are written even when their text is empty, as with the TavName of "/docs". Escaping
// treats the stored text as plain characters: an "&amp;" already in a default string becomes
// "&amp;amp;", and reading the XML gives back the original text.
const ListingRow kListingRows[] = {
    {"no templates", {}, "<RoutingTemplates></RoutingTemplates>"},
    {"one template needing a key",
     {{L"/a/:b", kWeb, kPost, L":b=\"1\"", true, L"Add"}},
     "<RoutingTemplates><RoutingTemplate><TemplateString>/a/:b</TemplateString>"
     "<Type>Web Method</Type><HTTPMethod>POST</HTTPMethod><TavName>Add</TavName>"
     "<Authentication>True</Authentication><DefaultString>:b=&quot;1&quot;</DefaultString>"
     "</RoutingTemplate></RoutingTemplates>"},
    {"templates in order",
     {{L"/docs", kStatic, kGet, L"", false, L""}, {L"/x", kWeb, kDelete}},
     "<RoutingTemplates><RoutingTemplate><TemplateString>/docs</TemplateString>"
     "<Type>Static Resource</Type><HTTPMethod>GET</HTTPMethod><TavName></TavName>"
     "<Authentication>False</Authentication><DefaultString></DefaultString></RoutingTemplate>"
     "<RoutingTemplate><TemplateString>/x</TemplateString><Type>Web Method</Type>"
     "<HTTPMethod>DELETE</HTTPMethod><TavName>Tav</TavName><Authentication>False</Authentication>"
     "<DefaultString></DefaultString></RoutingTemplate></RoutingTemplates>"},
    {"markup in the texts is escaped",
     {{L"/it's", kWeb, kGet, L":a=\"<b>&amp;\"", false, L"R&D <1>"}},
     "<RoutingTemplates><RoutingTemplate><TemplateString>/it&apos;s</TemplateString>"
     "<Type>Web Method</Type><HTTPMethod>GET</HTTPMethod><TavName>R&amp;D &lt;1&gt;</TavName>"
     "<Authentication>False</Authentication>"
     "<DefaultString>:a=&quot;&lt;b&gt;&amp;amp;&quot;</DefaultString>"
     "</RoutingTemplate></RoutingTemplates>"},
};

TEST(URLRouterTest, ListsTemplatesAsXml) {
  for (const ListingRow& row : kListingRows) {
    SCOPED_TRACE(row.name);
    FakeTavHandleLookup lookup;
    URLRouter router;
    for (const TemplateArgs& args : row.templates) {
      StatusChain status;
      router.AddTemplate(MakeTemplate(args, lookup, status));
      ASSERT_EQ(status.code, 0);
    }
    StatusChain status;
    WString xml(L"<Listing>");  // appended to, not replaced
    router.GetRoutingTemplateData(xml, status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(WireText(xml), std::string("<Listing>") + row.listing);
    // The text so far starts with an open Listing element. Adding its end tag gives a document
    // with a single root, so the reader checks the appended part for proper nesting and escaping,
    // independently of the literal comparison above.
    const belmix::test::XmlReading reading = belmix::test::ReadXml(xml + L"</Listing>");
    EXPECT_TRUE(reading.wellFormed) << reading.error;
  }
}

}  // namespace
}  // namespace tarvel
