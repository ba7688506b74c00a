// An Array terminal value: elements of one type in one or more dimensions. An
// n-dimensional array (n of 2 or more) is a chain whose elements are arrays of
// n - 1 dimensions; the innermost arrays hold the values. An array built for a
// terminal holds one unset template element at its innermost level, which the
// engine bridge clones to grow it. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "service_model/values/kr_parameter.h"
#include "service_model/values/parameter_list.h"

namespace belmix {

class KRArrayParameter final : public IKRParameter {
 public:
  // An empty, unset array; for 2 or more dimensions it holds one new array of
  // dimensions - 1, and so on down to an empty one-dimensional array, to which
  // the builder appends the template.
  explicit KRArrayParameter(uint32_t dimensions);
  ~KRArrayParameter() override;

  IKRParameter* cloneYourself() const override;
  bool IsValueSet() const override { return valueSet_; }
  // No effect: an array has no single text.
  void GetStringValue(hj::brx::WString& out, hj::brx::StatusChain& status) const override;
  void GetTerminalModeOutput(TerminalOutputType mode, bool withName, hj::brx::WString& out,
                             hj::brx::StatusChain& status) override;

  uint32_t getDimensions() const { return dimensions_; }
  uint32_t getCount() const { return elements_.Count(); }
  // Read access that leaves the walk cursor alone.
  const ParameterList& getElements() const { return elements_; }

  void addElementToEndOfList(std::unique_ptr<IKRParameter> element);  // throws std::bad_alloc
  std::unique_ptr<IKRParameter> removeTailElement();                  // null when empty
  IKRParameter* getFirstElement();
  IKRParameter* getNextElement();

  // Sets the flag; with 2 or more dimensions first on every sub-array.
  void ValueSet(bool set);
  // This array below 2 dimensions, else GetBaseArray of the first element:
  // the innermost array of the first row.
  KRArrayParameter* GetBaseArray();
  // Appends the XML text of every set value, row by row. Defined with the
  // renderers.
  void GetFlattenedXMLValue(hj::brx::WString& out, hj::brx::StatusChain& status);

 private:
  // The clone: name, dimensions and a clone of every element; not set. Not
  // through the dimensions constructor, which would add a sub-array chain.
  KRArrayParameter(const KRArrayParameter& source);

  uint32_t dimensions_ = 0;
  ParameterList elements_;
  bool valueSet_ = false;
};

}  // namespace belmix
