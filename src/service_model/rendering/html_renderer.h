// Output terminals as an HTML table: a heading, a header row and one row of
// name and value per terminal. Values are written as in plain text, but every
// name and value text is escaped like XML text, so no output can inject
// markup into the page. Stateless.
#pragma once

#include "service_model/rendering/text_renderer.h"

namespace belmix {

class HtmlRenderer final : public TextRenderer {
 public:
  void OpenResponse(hj::brx::WString& out) const override;
  void SeparateTerminals(hj::brx::WString& out) const override;
  void CloseResponse(hj::brx::WString& out) const override;
  void Terminal(const hj::brx::WString& name, const hj::brx::WString& value,
                hj::brx::WString& out) const override;

 protected:
  TerminalOutputType Mode() const override { return TerminalOutputType::HTML; }
  void Escape(hj::brx::WString& text) const override;
};

}  // namespace belmix
