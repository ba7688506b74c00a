// Reading rendered texts back as data, so that a test fails on output that a
// real client could not parse: JSON through nlohmann::json, XML through expat.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "hj/brx/string_base.h"

namespace belmix::test {

// The UTF-8 bytes that the wide text becomes on the wire.
std::string WireText(const hj::brx::WString& text);

// The JSON value of the text; throws nlohmann::json::parse_error when it is
// not one valid JSON text.
nlohmann::json ParseJson(const hj::brx::WString& text);

struct XmlReading {
  bool wellFormed = false;
  std::string error;          // expat's message and position when not well-formed
  std::string characterData;  // every text node, entities resolved, in order
};

// Parses the text as one XML document.
XmlReading ReadXml(const hj::brx::WString& text);

}  // namespace belmix::test
