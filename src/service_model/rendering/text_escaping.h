// Escaping of texts that rendered output and the administration listings
// carry: XML (also used for HTML text) and JSON string content. Both also
// replace characters that their document cannot carry, so every text gives a
// well-formed result. Stateless; thread-safe; they never fail.
#pragma once

#include "hj/brx/string_base.h"

namespace belmix {

// Replaces in place every occurrence of from by to, searching again just after
// each inserted to. An empty from changes nothing.
void escapeXMLChar(hj::brx::WString& text, const hj::brx::WString& from,
                   const hj::brx::WString& to);

// Character data for XML and HTML: '&' "&amp;", '<' "&lt;", '>' "&gt;",
// '\'' "&apos;", '"' "&quot;" (the ampersand first, so entities are escaped
// once). A character that XML 1.0 does not allow (control characters other
// than tab, LF and CR, surrogates, U+FFFE, U+FFFF, past U+10FFFF) becomes
// U+FFFD.
void escapeXMLString(hj::brx::WString& text);

// The content of a JSON string: '\\' and '"' preceded by a backslash; LF, CR,
// tab, backspace and form feed as \n, \r, \t, \b, \f; other characters below
// U+0020 as \u00XX. A surrogate or a value past U+10FFFF, which has no UTF-8
// form, becomes U+FFFD.
void escapeJSONString(hj::brx::WString& text);

}  // namespace belmix
