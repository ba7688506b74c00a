// A Cluster terminal value: ordered, named elements of any types. The base of
// the waveforms, which are clusters of a fixed shape. The engine bridge marks
// it set when it has filled it. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "service_model/values/kr_parameter.h"
#include "service_model/values/parameter_list.h"

namespace belmix {

class KRClusterParameter : public IKRParameter {
 public:
  // An empty, unset cluster of type Cluster.
  KRClusterParameter();
  ~KRClusterParameter() override;

  IKRParameter* cloneYourself() const override;
  bool IsValueSet() const override { return valueSet_; }
  // No effect: a cluster has no single text.
  void GetStringValue(hj::brx::WString& out, hj::brx::StatusChain& status) const override;
  void GetTerminalModeOutput(TerminalOutputType mode, bool withName, hj::brx::WString& out,
                             hj::brx::StatusChain& status) override;

  uint32_t getCount() const { return elements_.Count(); }
  // Read access that leaves the walk cursor alone.
  const ParameterList& getElements() const { return elements_; }

  void addElementToEndOfList(std::unique_ptr<IKRParameter> element);  // throws std::bad_alloc
  std::unique_ptr<IKRParameter> removeTailElement();                  // null when empty
  IKRParameter* getFirstElement();
  IKRParameter* getNextElement();

  void ValueSet(bool set) { valueSet_ = set; }

 protected:
  // An empty, unset cluster of a waveform type.
  explicit KRClusterParameter(KRDataType type);
  // The clone: type, name and a clone of every element, in order; not set.
  // Throws std::bad_alloc.
  KRClusterParameter(const KRClusterParameter& source);

 private:
  ParameterList elements_;
  bool valueSet_ = false;
};

}  // namespace belmix
