/*
 * Clones elements through their virtual cloneYourself, wrapping each raw result in a unique_ptr
 * for target.
 */
#include "service_model/values/parameter_list.h"

namespace belmix {

void ParameterList::CloneInto(ParameterList& target) const {
  for (const std::unique_ptr<IKRParameter>& element : *this) {
    target.Append(std::unique_ptr<IKRParameter>(element->cloneYourself()));
  }
}

}  // namespace belmix
