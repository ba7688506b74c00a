/*
 * Writes the table in pieces: OpenResponse leaves it open, each Terminal adds a complete row and
 * CloseResponse ends it, so the calls must come in that order.
 */
#include "service_model/rendering/html_renderer.h"

#include "service_model/rendering/text_escaping.h"
#include "service_model/common/web_service_constants.h"

namespace belmix {

using hj::brx::WString;
namespace {
using C = WebServiceConstants;
}  // namespace

void HtmlRenderer::OpenResponse(WString& out) const {
  out.Append(C::kH2Open).Append(C::kOutputTerminalsCaption).Append(C::kH2Close);
  out.Append(C::kTableOpen).Append(C::kTrOpen);
  out.Append(C::kThOpen).Append(C::kTerminalNameCaption).Append(C::kThClose);
  out.Append(C::kThOpen).Append(C::kTerminalValueCaption).Append(C::kThClose);
  out.Append(C::kTrClose);
}

// Each row closes itself, so nothing is needed between two of them.
void HtmlRenderer::SeparateTerminals(WString& /*out*/) const {}

void HtmlRenderer::CloseResponse(WString& out) const { out.Append(C::kTableClose); }

void HtmlRenderer::Terminal(const WString& name, const WString& value, WString& out) const {
  // Escape works in place, hence the copy. The value goes in as it stands because it was already
  // rendered for this mode; escaping it again would turn &lt; into &amp;lt;.
  WString escapedName = name;
  Escape(escapedName);
  out.Append(C::kTrOpen).Append(C::kTdOpen).Append(escapedName).Append(C::kTdClose);
  out.Append(C::kTdOpen).Append(value).Append(C::kTdClose).Append(C::kTrClose);
}

void HtmlRenderer::Escape(WString& text) const { escapeXMLString(text); }

}  // namespace belmix
