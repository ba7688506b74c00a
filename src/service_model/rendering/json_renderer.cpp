/*
 * Builds JSON text by appending tokens to one output string. The response calls write the outer
 * braces and commas, and Terminal puts a name before a value that was rendered earlier. Array and
 * Cluster write their own brackets and hand each element back to its GetTerminalModeOutput in JSON
 * mode, which is how nested values are reached. Names are written for cluster elements but not for
 * array elements.
 */
#include "service_model/rendering/json_renderer.h"

#include <cmath>

#include "service_model/rendering/text_escaping.h"
#include "service_model/common/web_service_constants.h"

namespace belmix {
namespace {

using C = WebServiceConstants;
using hj::brx::WString;

constexpr const wchar_t* kTrue = L"true";
constexpr const wchar_t* kFalse = L"false";
constexpr const wchar_t* kNull = L"null";

// text as a quoted JSON string; text is escaped in place.
void AppendString(WString& text, WString& out) {
  escapeJSONString(text);
  out.Append(C::kDoubleQuote).Append(text).Append(C::kDoubleQuote);
}

// "name": (a member name and its colon).
void AppendMemberName(const WString& name, WString& out) {
  // AppendString escapes in place, so the caller's name is copied first.
  WString escaped = name;
  AppendString(escaped, out);
  out.Append(C::kColon);
}

// The member name of an element of an aggregate.
void AppendName(const IKRParameter& value, bool withName, WString& out) {
  if (withName) AppendMemberName(value.getName(), out);
}

// Whether a set number has a JSON form: every integer does, a float when it
// is finite.
bool IsFiniteNumber(const KRScalarParameter& scalar) {
  // The type picks the getValueAs to call, so a float is tested as a float and a double as a
  // double. Callers check IsValueSet first.
  switch (scalar.getType()) {
    case KRDataType::SGL: return std::isfinite(scalar.getValueAs<float>());
    case KRDataType::DBL: return std::isfinite(scalar.getValueAs<double>());
    default: return true;
  }
}

}  // namespace

void JsonRenderer::OpenResponse(WString& out) const { out.Append(C::kOpenBrace); }

void JsonRenderer::SeparateTerminals(WString& out) const { out.Append(C::kComma); }

void JsonRenderer::CloseResponse(WString& out) const { out.Append(C::kCloseBrace); }

void JsonRenderer::Terminal(const WString& name, const WString& value, WString& out) const {
  AppendMemberName(name, out);
  // A terminal without a value still gives a member.
  if (value.IsEmpty()) {
    out.Append(kNull);
  } else {
    out.Append(value);
  }
}

void JsonRenderer::SimpleValue(const IKRParameter& value, WString& text, bool withName,
                               WString& out) const {
  AppendName(value, withName, out);
  AppendString(text, out);
}

void JsonRenderer::ScalarValue(const KRScalarParameter& value, WString& text, bool withName,
                               WString& out) const {
  AppendName(value, withName, out);
  if (value.getType() == KRDataType::Bool) {
    // The text is ignored for a Bool, and an unset one gives false, not null.
    out.Append(value.IsValueSet() && value.getValueAs<uint8_t>() != 0 ? kTrue : kFalse);
  } else if (value.IsValueSet() && !text.IsEmpty() && IsFiniteNumber(value)) {
    out.Append(text);
  } else {
    out.Append(kNull);
  }
}

void JsonRenderer::Array(KRArrayParameter& array, bool withName, WString& out,
                         hj::brx::StatusChain& status) const {
  AppendName(array, withName, out);
  out.Append(C::kOpenBracket);
  const ParameterList& elements = array.getElements();
  bool first = true;
  for (uint32_t i = 0; i < elements.Count(); ++i) {
    IKRParameter* element = elements.At(i);
    // Unset elements are left out, so the index cannot tell where commas belong. With an unset
    // element followed by 5 and 7, first stays true until the 5 and the result is [5,7]; a test of
    // i > 0 would give [,5,7].
    if (!element->IsValueSet()) continue;
    if (!first) out.Append(C::kComma);
    first = false;
    element->GetTerminalModeOutput(TerminalOutputType::JSON, false, out, status);
  }
  out.Append(C::kCloseBracket);
}

void JsonRenderer::Cluster(KRClusterParameter& cluster, bool withName, WString& out,
                           hj::brx::StatusChain& status) const {
  AppendName(cluster, withName, out);
  out.Append(C::kOpenBrace);
  const ParameterList& elements = cluster.getElements();
  for (uint32_t i = 0; i < elements.Count(); ++i) {
    // No element is skipped here, so the index is enough to place the commas. This relies on every
    // element writing its member, as ScalarValue does with null when unset.
    if (i > 0) out.Append(C::kComma);
    elements.At(i)->GetTerminalModeOutput(TerminalOutputType::JSON, true, out, status);
  }
  out.Append(C::kCloseBrace);
}

}  // namespace belmix
