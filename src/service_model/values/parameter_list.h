// The ordered, owned elements of an array or a cluster, with the one walk
// cursor that getFirstElement / getNextElement share, and the cloning of the
// elements that a clone of their aggregate takes. One thread at a time.
#pragma once

#include "service_model/values/kr_parameter.h"
#include "service_model/common/owned_list.h"

namespace belmix {

class ParameterList final : public OwnedList<IKRParameter> {
 public:
  // Appends to target a clone of every element, in order. Throws std::bad_alloc.
  void CloneInto(ParameterList& target) const;
};

}  // namespace belmix
