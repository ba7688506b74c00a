/*
 * Appends plain text to the caller's string. Terminal receives a value that is already rendered,
 * while Cluster sends each element back through its own GetTerminalModeOutput, so nested values
 * return to this renderer.
 */
#include "service_model/rendering/text_renderer.h"

#include "service_model/common/web_service_constants.h"

namespace belmix {

using hj::brx::WString;

void TextRenderer::OpenResponse(WString& /*out*/) const {}

void TextRenderer::SeparateTerminals(WString& out) const {
  out.Append(WebServiceConstants::kLineFeed);
}

void TextRenderer::CloseResponse(WString& out) const { out.Append(WebServiceConstants::kLineFeed); }

void TextRenderer::Terminal(const WString& name, const WString& value, WString& out) const {
  out.Append(name).Append(WebServiceConstants::kEquals).Append(value);
}

void TextRenderer::SimpleValue(const IKRParameter& /*value*/, WString& text, bool /*withName*/,
                               WString& out) const {
  // Edits the caller's text in place, so an overriding Escape changes that string too.
  Escape(text);
  out.Append(text);
}

void TextRenderer::Array(KRArrayParameter& array, bool /*withName*/, WString& out,
                         hj::brx::StatusChain& status) const {
  // Elements come out as XML whatever Mode() says, because GetFlattenedXMLValue asks for XML
  // itself.
  array.GetFlattenedXMLValue(out, status);
}

void TextRenderer::Cluster(KRClusterParameter& cluster, bool /*withName*/, WString& out,
                           hj::brx::StatusChain& status) const {
  const ParameterList& elements = cluster.getElements();
  for (uint32_t i = 0; i < elements.Count(); ++i) {
    // Passing Mode() keeps nested elements in the mode of a derived renderer.
    elements.At(i)->GetTerminalModeOutput(Mode(), true, out, status);
  }
}

}  // namespace belmix
