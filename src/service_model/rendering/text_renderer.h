// Output terminals as plain text: one "name=value" line per terminal. A value
// is its text, an array the XML fragment of its set values, a cluster its
// elements' texts run together. Texts are written as they stand. Stateless.
#pragma once

#include "service_model/rendering/terminal_renderer.h"

namespace belmix {

class TextRenderer : public TerminalRenderer {
 public:
  void OpenResponse(hj::brx::WString& out) const override;
  void SeparateTerminals(hj::brx::WString& out) const override;
  void CloseResponse(hj::brx::WString& out) const override;
  void Terminal(const hj::brx::WString& name, const hj::brx::WString& value,
                hj::brx::WString& out) const override;
  void SimpleValue(const IKRParameter& value, hj::brx::WString& text, bool withName,
                   hj::brx::WString& out) const override;
  void Array(KRArrayParameter& array, bool withName, hj::brx::WString& out,
             hj::brx::StatusChain& status) const override;
  void Cluster(KRClusterParameter& cluster, bool withName, hj::brx::WString& out,
               hj::brx::StatusChain& status) const override;

 protected:
  // The mode in which a cluster's elements are rendered.
  virtual TerminalOutputType Mode() const { return TerminalOutputType::PlainText; }
  // A name or value text as this mode carries it: unchanged in plain text.
  virtual void Escape(hj::brx::WString& /*text*/) const {}
};

}  // namespace belmix
