// Variable substitution in script pages.
#include "esp_page.h"

#include "field_syntax.h"
#include "html_escape.h"

namespace webserver {
namespace {

// Copies a page to the output and replaces variable references with escaped values in one pass.
// The scan jumps from one "@" or "<" to the next, and whatever lies between is copied as it is.
// Substituted values go straight to the output and are not scanned again, so markers inside a
// value stay plain text.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Length of "name" or "object.name" at the start of text; 0 when there is none.
size_t NameLength(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsNameChar(text[i])) ++i;
  // A name cannot start with a digit, so "@@1" stays text.
  if (i == 0 || (text[0] >= '0' && text[0] <= '9')) return 0;
  // A dot counts only before a name character: "@@user." takes "user", and "@@a.b.c" takes "a.b".
  if (i + 1 < text.size() && text[i] == '.' && IsNameChar(text[i + 1])) {
    size_t j = i + 1;
    while (j < text.size() && IsNameChar(text[j])) ++j;
    return j;
  }
  return i;
}

void Substitute(std::string_view name, const EspLookup& lookup, std::string& out) {
  const size_t dot = name.find('.');
  out += dot == std::string_view::npos
             ? EscapeHtml(lookup("", name))
             : EscapeHtml(lookup(name.substr(0, dot), name.substr(dot + 1)));
}

int LineOf(std::string_view page, size_t offset) {
  int line = 1;
  for (size_t i = 0; i < offset; ++i) line += page[i] == '\n' ? 1 : 0;
  return line;
}

}  // namespace

bool RenderEspPage(std::string_view page, const EspLookup& lookup, std::string& out,
                   std::string& error) {
  size_t i = 0;
  while (i < page.size()) {
    const size_t next = page.find_first_of("@<", i);
    if (next == std::string_view::npos) {
      out.append(page.substr(i));
      break;
    }
    out.append(page.substr(i, next - i));
    i = next;
    if (page.compare(i, 2, "@@") == 0) {
      // With no name after it, only one "@" is copied below and the next is tried again: "@@@id"
      // gives "@" and then the value of id.
      const size_t length = NameLength(page.substr(i + 2));
      if (length > 0) {
        Substitute(page.substr(i + 2, length), lookup, out);
        i += 2 + length;
        continue;
      }
    } else if (page.compare(i, 2, "<%") == 0) {
      const size_t end = page.find("%>", i + 2);
      if (end == std::string_view::npos) {
        error = "unterminated \"<%\" at line " + std::to_string(LineOf(page, i));
        return false;
      }
      std::string_view statement = page.substr(i + 2, end - i - 2);
      const bool isOutput = !statement.empty() && statement[0] == '=';
      if (isOutput) statement.remove_prefix(1);
      statement = TrimBlanks(statement);
      // The whole statement must be one name, so "<%= a + b %>" is refused.
      if (!isOutput || statement.empty() || NameLength(statement) != statement.size()) {
        error = "unsupported script statement at line " + std::to_string(LineOf(page, i));
        return false;
      }
      Substitute(statement, lookup, out);
      i = end + 2;
      continue;
    }
    out.push_back(page[i++]);
  }
  return true;
}

}  // namespace webserver
