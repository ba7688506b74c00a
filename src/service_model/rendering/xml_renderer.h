// Output terminals as an XML document: "<Response>" holding one "<Terminal>"
// per terminal with its "<Name>" and "<Value>". Elements of aggregates carry
// their own names; arrays give their dimension sizes and then their set values
// row by row. Every name and text is escaped. Stateless.
#pragma once

#include "service_model/rendering/terminal_renderer.h"

namespace belmix {

class XmlRenderer final : public TerminalRenderer {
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
};

}  // namespace belmix
