// Output terminals as one JSON object: a member per terminal, clusters as
// objects of their named elements, arrays as lists of their set values. Texts
// are quoted and escaped, Bools are true or false, numbers bare; a number
// that has no JSON form (unset, NaN, an infinity) is null, so the output is
// valid JSON for every value. Stateless.
#pragma once

#include "service_model/rendering/terminal_renderer.h"

namespace belmix {

class JsonRenderer final : public TerminalRenderer {
 public:
  void OpenResponse(hj::brx::WString& out) const override;
  void SeparateTerminals(hj::brx::WString& out) const override;
  void CloseResponse(hj::brx::WString& out) const override;
  void Terminal(const hj::brx::WString& name, const hj::brx::WString& value,
                hj::brx::WString& out) const override;
  void SimpleValue(const IKRParameter& value, hj::brx::WString& text, bool withName,
                   hj::brx::WString& out) const override;
  void ScalarValue(const KRScalarParameter& value, hj::brx::WString& text, bool withName,
                   hj::brx::WString& out) const override;
  void Array(KRArrayParameter& array, bool withName, hj::brx::WString& out,
             hj::brx::StatusChain& status) const override;
  void Cluster(KRClusterParameter& cluster, bool withName, hj::brx::WString& out,
               hj::brx::StatusChain& status) const override;
};

}  // namespace belmix
