// MIME types of documents.
#include "mime_types.h"

#include <strings.h>

#include <string>

namespace webserver {
namespace {

// Finds a document's MIME type from its extension and turns a MIME type into a Content-Type value.
// The two functions are independent: the lookup scans a constant table and returns pointers to
// static strings, while the second builds a new string. Neither changes shared state.
struct MimeEntry {
  const char* extension;
  const char* type;
};

// Extensions are stored without the dot and compared in any case; the first match wins.
constexpr MimeEntry kMimeTypes[] = {
    {"html", "text/html"},
    {"htm", "text/html"},
    {"esp", "text/html"},
    {"txt", "text/plain"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"js", "application/javascript"},
    {"json", "application/json"},
    {"xml", "text/xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"svg", "image/svg+xml"},
    {"ico", "image/x-icon"},
    {"webp", "image/webp"},
    {"pdf", "application/pdf"},
    {"zip", "application/zip"},
    {"krws", "application/zip"},
    {"wasm", "application/wasm"},
    {"woff2", "font/woff2"},
};

}  // namespace

const char* MimeTypeForPath(std::string_view path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: in "/v1.2/readme" the dot is at 3 and the
  // slash at 5, so there is no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  // Copied because strcasecmp needs a terminated string, which a string_view does not promise.
  const std::string extension(path.substr(dot + 1));
  for (const MimeEntry& entry : kMimeTypes) {
    if (strcasecmp(entry.extension, extension.c_str()) == 0) return entry.type;
  }
  return "application/octet-stream";
}

std::string ContentTypeValue(std::string_view mimeType) {
  static constexpr std::string_view kUtf8Types[] = {"text/html", "text/plain", "text/xml"};
  for (std::string_view type : kUtf8Types) {
    // The equal-size test keeps a value with parameters, such as "text/html; charset=x", from
    // matching by its prefix and getting a second charset.
    if (mimeType.size() == type.size() &&
        strncasecmp(mimeType.data(), type.data(), type.size()) == 0) {
      return std::string(mimeType) + "; charset=utf-8";
    }
  }
  return std::string(mimeType);
}

}  // namespace webserver
