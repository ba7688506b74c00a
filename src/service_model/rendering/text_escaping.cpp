/*
 * Makes texts fit for XML, HTML or JSON in two steps: characters the format cannot carry are first
 * replaced one for one, then markup characters are expanded. Expansion copies the unchanged
 * stretches and the escapes into a second string and swaps it in at the end, so a text with
 * nothing to escape is not rebuilt.
 */
#include "service_model/rendering/text_escaping.h"

#include <algorithm>
#include <cstdint>

#include "service_model/common/belmix_logger.h"

namespace belmix {
namespace {

using hj::brx::WString;

constexpr wchar_t kReplacementCharacter = 0xFFFD;

// If wchar_t is signed, a negative value becomes a huge unsigned one and so fails the upper range
// checks below.
uint32_t CodePoint(wchar_t c) { return static_cast<uint32_t>(c); }

bool IsSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The Char production of XML 1.0.
bool IsXmlCharacter(uint32_t c) {
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  return !IsSurrogate(c) && c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// What has a UTF-8 form, so it can reach the wire inside a JSON text.
bool IsUnicodeScalar(uint32_t c) { return !IsSurrogate(c) && c <= 0x10FFFF; }

// Each wchar_t is judged alone as a whole code point, so even a matching pair of surrogates would
// become two replacement characters. The length does not change.
void ReplaceDisallowed(WString& text, bool (*allowed)(uint32_t)) {
  for (uint32_t i = 0; i < text.Length(); ++i) {
    if (!allowed(CodePoint(text[i]))) text[i] = kReplacementCharacter;
  }
}

struct Entity {
  const wchar_t* character;
  const wchar_t* entity;
};

// The ampersand first, so that the entities inserted later are not escaped again.
constexpr Entity kXmlEntities[] = {
    {L"&", L"&amp;"}, {L"<", L"&lt;"}, {L">", L"&gt;"}, {L"'", L"&apos;"}, {L"\"", L"&quot;"},
};

struct JsonEscape {
  wchar_t character;
  const wchar_t* escape;
};

constexpr JsonEscape kJsonEscapes[] = {
    {L'\\', L"\\\\"}, {L'"', L"\\\""}, {L'\n', L"\\n"}, {L'\r', L"\\r"},
    {L'\t', L"\\t"},  {L'\b', L"\\b"}, {L'\f', L"\\f"},
};

bool NeedsJsonEscape(wchar_t c) { return CodePoint(c) < 0x20 || c == L'\\' || c == L'"'; }

void AppendJsonEscape(WString& out, wchar_t c) {
  for (const JsonEscape& escape : kJsonEscapes) {
    if (escape.character == c) {
      out.Append(escape.escape);
      return;
    }
  }
  static constexpr wchar_t kHexDigits[] = L"0123456789abcdef";
  const wchar_t unicodeEscape[] = {L'\\',
                                   L'u',
                                   L'0',
                                   L'0',
                                   kHexDigits[(CodePoint(c) >> 4) & 0xF],
                                   kHexDigits[CodePoint(c) & 0xF]};
  // The array has no terminating null, so the length must be passed.
  out.Append(unicodeEscape, 6);
}

}  // namespace

void escapeXMLChar(WString& text, const WString& from, const WString& to) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagEscaping, "belmix::escapeXMLChar");
  // An empty from would leave copied where it was after a match, and the loop might never end.
  if (from.IsEmpty()) return;
  uint32_t found = text.Find(from);
  if (found == WString::npos) return;
  WString result;
  uint32_t copied = 0;
  // copied is the index in text just past the last match. For a&b with & to be replaced, found is
  // 1, so a and the entity are appended, copied becomes 2, and b is added after the loop.
  while (found != WString::npos) {
    result.Append(text, copied, found - copied).Append(to);
    copied = found + from.Length();
    found = text.Find(from, copied);
  }
  result.Append(text, copied);
  text.Swap(result);
}

void escapeXMLString(WString& text) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagEscaping, "belmix::escapeXMLString");
  ReplaceDisallowed(text, IsXmlCharacter);
  for (const Entity& entity : kXmlEntities) {
    // Most texts hold no markup character: look before building the two texts.
    if (text.Find(entity.character) != WString::npos) {
      escapeXMLChar(text, entity.character, entity.entity);
    }
  }
}

void escapeJSONString(WString& text) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagEscaping, "belmix::escapeJSONString");
  ReplaceDisallowed(text, IsUnicodeScalar);
  // run and next point into text, so the replacement above has to come first and text must stay
  // unchanged until the swap.
  const wchar_t* run = text.begin();
  const wchar_t* next = std::find_if(run, text.end(), NeedsJsonEscape);
  if (next == text.end()) return;
  WString result;
  while (next != text.end()) {
    result.Append(run, static_cast<uint32_t>(next - run));
    AppendJsonEscape(result, *next);
    run = next + 1;
    next = std::find_if(run, text.end(), NeedsJsonEscape);
  }
  // Here next is the end of text, so this adds what follows the last escaped character, possibly
  // nothing.
  result.Append(run, static_cast<uint32_t>(next - run));
  text.Swap(result);
}

}  // namespace belmix
