// The typed value of a terminal: the root of a tree that mirrors the
// terminal's Korlan data type. A parameter owns its elements; the tree is used
// by one thread at a time (element walks keep their cursor in the object).
// Every class answers the same five virtual slots, in this order.
#pragma once

#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "service_model/values/kr_data_type.h"
#include "service_model/common/tav_kinds.h"

namespace belmix {

class IKRParameter {
 public:
  IKRParameter& operator=(const IKRParameter&) = delete;

  // Slot 0.
  virtual ~IKRParameter();
  // Slot 1: a new tree of the same structure and names, owned by the caller;
  // values are not copied and not set, except that a timestamp keeps its time
  // and counts as set. Throws std::bad_alloc when memory is short.
  virtual IKRParameter* cloneYourself() const = 0;
  // Slot 2.
  virtual bool IsValueSet() const = 0;
  // Slot 3: the text of the value, assigned to out (scalars, strings,
  // timestamps; an unset value gives the empty text; aggregates leave out
  // alone). Does nothing when status holds an error; -67502 when the value
  // has no text.
  virtual void GetStringValue(hj::brx::WString& out, hj::brx::StatusChain& status) const = 0;
  // Slot 4: the value rendered in mode, written into out (an empty target the
  // caller supplies); withName when the value is an element of an aggregate.
  // Does nothing when status holds an error. Defined with the renderers.
  virtual void GetTerminalModeOutput(TerminalOutputType mode, bool withName, hj::brx::WString& out,
                                     hj::brx::StatusChain& status) = 0;

  KRDataType getType() const { return type_; }
  const hj::brx::WString& getName() const { return name_; }
  // Set by the builder of the tree and by cloning.
  void setName(const hj::brx::WString& name) { name_ = name; }

  // The type whose name equals text ignoring case; Unknown when none does.
  static KRDataType FromStringToType(const hj::brx::WString& text);

 protected:
  explicit IKRParameter(KRDataType type);
  // For the clones: the type and the name.
  IKRParameter(const IKRParameter& source);

 private:
  const KRDataType type_;
  hj::brx::WString name_;
};

}  // namespace belmix
