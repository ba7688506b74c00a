/*
 * Renders small pages through RenderEspPage and compares return value, output and error together,
 * so a page that fails must also say why.
 */
#include "esp_page.h"

#include <gtest/gtest.h>

namespace webserver {
namespace {

TEST(EspPageTest, SubstitutesVariablesOnly) {
  // A name without a dot arrives with an empty object, while request.REQUEST_METHOD is split at
  // its dot. A name that is not known here gives an empty string, which leaves nothing between the
  // brackets of the nobody row.
  const EspLookup lookup = [](std::string_view object, std::string_view name) -> std::string {
    if (object.empty() && name == "who") return "<Ann & Bob>";
    if (object == "request" && name == "REQUEST_METHOD") return "GET";
    return "";
  };
  struct Row {
    const char* name;
    const char* page;
    bool ok;
    const char* out;
  };
  // Looked-up values are HTML-escaped, but the page's own markup is copied as it stands.
  const Row rows[] = {
      {"plain text", "no variables here", true, "no variables here"},
      {"at-at name", "Hi @@who!", true, "Hi &lt;Ann &amp; Bob&gt;!"},
      {"output statement", "<%= request.REQUEST_METHOD %>", true, "GET"},
      {"tight statement", "<%=who%>", true, "&lt;Ann &amp; Bob&gt;"},
      {"unknown is empty", "[@@nobody]", true, "[]"},
      {"lone at signs", "a@b @@ @@1x", true, "a@b @@ @@1x"},
      {"html stays", "<p>@@request.REQUEST_METHOD</p>", true, "<p>GET</p>"},
      {"code statement", "x\n<% for (;;) %>", false, "x\n"},
      {"expression", "<%= 1 + 2 %>", false, ""},
      {"unterminated", "<%= who", false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string out, error;
    EXPECT_EQ(RenderEspPage(row.page, lookup, out, error), row.ok);
    // A failed page keeps what was rendered before the bad statement, such as the x and line break
    // ahead of the for loop.
    EXPECT_EQ(out, row.out);
    EXPECT_EQ(error.empty(), row.ok);
  }
}

TEST(EspPageTest, ErrorNamesTheLine) {
  std::string out, error;
  EXPECT_FALSE(RenderEspPage(
      "one\ntwo\n<% x %>", [](std::string_view, std::string_view) { return std::string(); }, out,
      error));
  // Two line breaks precede the statement and lines count from 1, hence 3.
  EXPECT_EQ(error, "unsupported script statement at line 3");
}

}  // namespace
}  // namespace webserver
