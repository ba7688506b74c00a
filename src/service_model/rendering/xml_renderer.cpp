/*
 * Builds the XML form of a response by appending tags and escaped text to the caller's string.
 * Names and simple texts are escaped at the point where they are written; Terminal then takes the
 * finished value as markup and does not escape it again. Array and Cluster write their own frame
 * and hand the elements back to the value classes, which return here for each nested value.
 */
#include "service_model/rendering/xml_renderer.h"

#include "hj/brx/osdep/integer_text.h"
#include "service_model/rendering/text_escaping.h"
#include "service_model/common/web_service_constants.h"

namespace belmix {
namespace {

using C = WebServiceConstants;
using hj::brx::WString;

// "<Name>" name "</Name>", the name escaped.
void AppendNameElement(const WString& name, WString& out) {
  // escapeXMLString works in place, so a copy protects the value's own name.
  WString escaped = name;
  escapeXMLString(escaped);
  out.Append(C::kNameOpen).Append(escaped).Append(C::kNameClose);
}

// The name of an element of an aggregate.
void AppendName(const IKRParameter& value, bool withName, WString& out) {
  if (withName) AppendNameElement(value.getName(), out);
}

// One "<DimSize>" per dimension, outermost first: the count of the array at
// that level when it is set, else 0; the next level is the first element.
void AppendDimensionSizes(const KRArrayParameter& array, WString& out) {
  const IKRParameter* level = &array;
  // A level that is not an array makes level null, and the cast of null stays null, so the
  // remaining dimensions get 0. A two-dimensional array of 3 rows whose first row holds 4 elements
  // gives 3, then 4.
  for (uint32_t dimension = 0; dimension < array.getDimensions(); ++dimension) {
    const auto* levelArray = dynamic_cast<const KRArrayParameter*>(level);
    const uint32_t size =
        levelArray != nullptr && levelArray->IsValueSet() ? levelArray->getCount() : 0;
    out.Append(C::kDimSizeOpen)
        .Append(hj::brx::osdep::IntegerToString<uint32_t>(size))
        .Append(C::kDimSizeClose);
    level = levelArray != nullptr ? levelArray->getElements().Front() : nullptr;
  }
}

}  // namespace

void XmlRenderer::OpenResponse(WString& out) const { out.Append(C::kResponseOpen); }

// Nothing is needed between terminals, since each one carries its own opening and closing tags.
void XmlRenderer::SeparateTerminals(WString& /*out*/) const {}

void XmlRenderer::CloseResponse(WString& out) const { out.Append(C::kResponseClose); }

void XmlRenderer::Terminal(const WString& name, const WString& value, WString& out) const {
  out.Append(C::kTerminalOpen);
  AppendNameElement(name, out);
  // The value is already markup with its texts escaped; escaping it here would turn its tags into
  // text.
  out.Append(value).Append(C::kTerminalClose);
}

void XmlRenderer::SimpleValue(const IKRParameter& value, WString& text, bool withName,
                              WString& out) const {
  AppendName(value, withName, out);
  escapeXMLString(text);
  out.Append(C::kValueOpen).Append(text).Append(C::kValueClose);
}

void XmlRenderer::Array(KRArrayParameter& array, bool withName, WString& out,
                        hj::brx::StatusChain& status) const {
  AppendName(array, withName, out);
  out.Append(C::kValueOpen);
  // The sizes must come before the values: rows are written without marks, so a reader needs the
  // sizes to tell where they end.
  AppendDimensionSizes(array, out);
  array.GetFlattenedXMLValue(out, status);
  out.Append(C::kValueClose);
}

void XmlRenderer::Cluster(KRClusterParameter& cluster, bool withName, WString& out,
                          hj::brx::StatusChain& status) const {
  AppendName(cluster, withName, out);
  out.Append(C::kValueOpen);
  const ParameterList& elements = cluster.getElements();
  for (uint32_t i = 0; i < elements.Count(); ++i) {
    elements.At(i)->GetTerminalModeOutput(TerminalOutputType::XML, true, out, status);
  }
  // Written even after an element failed, so the tags still balance; only status tells that values
  // are missing.
  out.Append(C::kValueClose);
}

}  // namespace belmix
