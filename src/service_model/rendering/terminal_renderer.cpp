/*
 * Maps an output mode to its shared renderer through a switch and to its MIME type through a
 * table. Both give null for a mode they do not list, so callers must test the result.
 */
#include "service_model/rendering/terminal_renderer.h"

#include "service_model/rendering/html_renderer.h"
#include "service_model/rendering/json_renderer.h"
#include "service_model/rendering/text_renderer.h"
#include "service_model/rendering/xml_renderer.h"

namespace belmix {
namespace {

struct ModeMimeType {
  TerminalOutputType mode;
  const char* mimeType;
};

// A new mode needs a row here and a case in RendererFor; with only one of them, one lookup would
// give null where the other does not.
constexpr ModeMimeType kMimeTypes[] = {
    {TerminalOutputType::PlainText, "text/plain"},
    {TerminalOutputType::XML, "text/xml"},
    {TerminalOutputType::HTML, "text/html"},
    {TerminalOutputType::JSON, "application/json"},
};

}  // namespace

const TerminalRenderer* RendererFor(TerminalOutputType mode) {
  // Stateless; built once, on first use, safely from any thread.
  static const TextRenderer text;
  static const XmlRenderer xml;
  static const HtmlRenderer html;
  static const JsonRenderer json;
  // The result points to a static object: it stays valid after the call and must not be deleted.
  switch (mode) {
    case TerminalOutputType::PlainText: return &text;
    case TerminalOutputType::XML: return &xml;
    case TerminalOutputType::HTML: return &html;
    case TerminalOutputType::JSON: return &json;
    default: return nullptr;
  }
}

const char* MimeTypeFor(TerminalOutputType mode) {
  for (const ModeMimeType& row : kMimeTypes) {
    if (row.mode == mode) return row.mimeType;
  }
  return nullptr;
}

}  // namespace belmix
