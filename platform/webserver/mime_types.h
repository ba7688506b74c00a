// The MIME type of a document by its extension, from one table; the host sends it
// as Content-Type when the handler set none. Pure; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace webserver {

// "application/octet-stream" for an unknown or missing extension.
const char* MimeTypeForPath(std::string_view path);

// The Content-Type value for a MIME type: text/html, text/plain and text/xml
// without parameters (any case) say their text is UTF-8; any other type, or one
// with parameters, stays as given.
std::string ContentTypeValue(std::string_view mimeType);

}  // namespace webserver
