/*
 * Builds and copies a terminal together with the value it owns. The copy goes through the virtual
 * cloneYourself and so keeps the value's concrete class; Clone turns std::bad_alloc into a null
 * result.
 */
#include "service_model/values/terminal_param.h"

#include <new>

namespace belmix {

TerminalParam::TerminalParam(const hj::brx::WString& name, uint8_t connPaneNum, uint8_t isOutput)
    : name_(name), connPaneNum_(connPaneNum), isOutput_(isOutput) {}

TerminalParam::TerminalParam(const TerminalParam& source)
    : name_(source.name_),
      connPaneNum_(source.connPaneNum_),
      isOutput_(source.isOutput_),
      parameter_(source.parameter_ ? source.parameter_->cloneYourself() : nullptr) {}

TerminalParam::~TerminalParam() = default;

void TerminalParam::Clone(TerminalParam*& out) const {
  out = nullptr;
  try {
    out = new TerminalParam(*this);
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace belmix
