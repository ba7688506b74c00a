// Renders a script page: "@@name" and "<%= name %>" become the HTML-escaped value
// that lookup gives for the name ("name" or "object.name"); any other "<%" is an
// error. Pure; thread-safe.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace webserver {

using EspLookup = std::function<std::string(std::string_view object, std::string_view name)>;

// Appends the page to out; false with error set for an unsupported or unterminated
// statement (out then holds what came before it).
bool RenderEspPage(std::string_view page, const EspLookup& lookup, std::string& out,
                   std::string& error);

}  // namespace webserver
