// Checks that rendering any description gives well-formed output of its mode:
// JSON that a strict reader accepts and whose members mean the values held,
// XML (and HTML with its table's unquoted attribute dropped) that expat reads.
// Used by the fuzz targets that fill descriptions from arbitrary text.
#pragma once

#include <expat.h>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_text.h"
#include "service_model/values/kr_scalar_parameter.h"
#include "service_model/values/kr_string_parameter.h"
#include "service_model/values/tav_info.h"

namespace belmix::fuzz {

inline bool IsWellFormedXml(const std::string& text) {
  const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate("UTF-8"),
                                                                       XML_ParserFree);
  return XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
}

// The text as a JSON reader gets it back: characters without a UTF-8 form
// (surrogates, past U+10FFFF) are U+FFFD.
inline std::string ReadableText(hj::brx::WString text) {
  for (uint32_t i = 0; i < text.Length(); ++i) {
    const auto c = static_cast<uint32_t>(text[i]);
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) text[i] = 0xFFFD;
  }
  return Narrow(text);
}

// What the member of a scalar or text value must hold.
inline void CheckJsonValue(const IKRParameter& value, const nlohmann::json& member) {
  if (IsTextType(value.getType())) {
    const auto& text = static_cast<const KRStringParameter&>(value);
    Check(member.is_string() && member.get<std::string>() == ReadableText(text.getValue()),
          "a JSON text reads back as the value");
    return;
  }
  const auto& scalar = static_cast<const KRScalarParameter&>(value);
  if (scalar.getType() == KRDataType::Bool) {
    Check(member.is_boolean() &&
              member.get<bool>() == (scalar.IsValueSet() && scalar.getValueAs<uint8_t>() != 0),
          "a JSON Bool");
    return;
  }
  WithScalarCType(scalar.getType(), [&](auto tag) {
    using T = typename decltype(tag)::Type;
    const T held = scalar.getValueAs<T>();
    if constexpr (std::is_floating_point_v<T>) {
      if (!scalar.IsValueSet() || !std::isfinite(held)) {
        Check(member.is_null(), "an unset or non-finite number is null");
        return;
      }
      // Six decimals: within half a millionth, and the rounding of large values.
      const double shown = member.get<double>();
      const double wanted = static_cast<double>(held);
      Check(member.is_number() && std::fabs(shown - wanted) <= 5e-7 + std::fabs(wanted) * 1e-15,
            "a JSON float");
    } else {
      Check(scalar.IsValueSet() ? member.is_number_integer() && member.get<T>() == held
                                : member.is_null(),
            "a JSON integer");
    }
  });
}

// Renders every output terminal in every mode: the whole description in its
// own mode (JSON), and each terminal within its mode's frame in the others.
inline void CheckRenderings(TavInfo& tav) {
  hj::brx::StatusChain status;
  hj::brx::WString json;
  tav.GetTerminalModeOutput(json, status);
  Check(status.code == 0, "rendering a filled description succeeds");
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(Narrow(json));
  } catch (const nlohmann::json::exception&) {
    Check(false, "the JSON output parses");
  }
  hj::brx::WString xml(L"<Response>");
  hj::brx::WString html(L"<table>");
  for (uint32_t i = 0; i < tav.getTerminalCount(); ++i) {
    TerminalParam& terminal = *tav.getTerminalAt(i);
    if (!terminal.IsOutput()) continue;
    const std::string name = Narrow(terminal.name());
    Check(document.contains(name), "every output terminal is a JSON member");
    CheckJsonValue(*terminal.getParameter(), document[name]);
    hj::brx::WString text;
    terminal.GetTerminalModeOutput(TerminalOutputType::XML, text, status);
    xml.Append(text);
    terminal.GetTerminalModeOutput(TerminalOutputType::HTML, text, status);
    html.Append(text);
    terminal.GetTerminalModeOutput(TerminalOutputType::PlainText, text, status);
  }
  Check(status.code == 0, "rendering each terminal succeeds");
  Check(IsWellFormedXml(Narrow(xml.Append(L"</Response>"))), "the XML output is well-formed");
  Check(IsWellFormedXml(Narrow(html.Append(L"</table>"))), "the HTML output is well-formed");
}

}  // namespace belmix::fuzz
