/*
 * Turns rendered wide text into UTF-8 bytes and parses those, so JSON and XML checks both see what
 * WireText yields. ReadXml collects character data while expat runs.
 */
#include "markup_check.h"

#include <expat.h>

#include <memory>

namespace belmix::test {

std::string WireText(const hj::brx::WString& text) {
  const hj::brx::NString narrow(text);
  return std::string(narrow.begin(), narrow.end());
}

nlohmann::json ParseJson(const hj::brx::WString& text) {
  return nlohmann::json::parse(WireText(text));
}

XmlReading ReadXml(const hj::brx::WString& text) {
  const std::string bytes = WireText(text);
  XmlReading reading;
  const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate("UTF-8"),
                                                                       XML_ParserFree);
  XML_SetUserData(parser.get(), &reading.characterData);
  // Expat may deliver one text node in several pieces, so each is appended.
  XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* s, int length) {
    static_cast<std::string*>(data)->append(s, static_cast<size_t>(length));
  });
  // The final argument marks the input as complete, which makes an unclosed element an error.
  reading.wellFormed =
      XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
  if (!reading.wellFormed) {
    reading.error = std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at column " +
                    std::to_string(XML_GetCurrentColumnNumber(parser.get()));
  }
  return reading;
}

}  // namespace belmix::test
