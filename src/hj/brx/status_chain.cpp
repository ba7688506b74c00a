#include "hj/brx/status_chain.h"

#include <new>

#include "hj/brx/exception.h"
#include "hj/brx/status_codes.h"
#include "hj/brx/task_allocator.h"

namespace hj::brx {

StatusChain::~StatusChain() {
  if (further != nullptr) ReleaseChain();
  if (description != nullptr) ReleaseDescription();
}

void StatusChain::SetCode(int32_t newCode) {
  code = newCode;
  ClearDescription();
}

void StatusChain::CreateDescription(const wchar_t* text) {
  if (description != nullptr) {
    *description = text;
    return;
  }
  void* block = CoTaskAlloc(sizeof(WString));
  try {
    description = new (block) WString(text);
  } catch (...) {
    CoTaskFree(block);
    throw;
  }
}

void StatusChain::ReleaseDescription() {
  if (description != nullptr) description->~WString();
  CoTaskFree(description);
  description = nullptr;
}

void StatusChain::ClearDescription() {
  if (description != nullptr) ReleaseDescription();
}

void StatusChain::ReleaseChain() {
  CoTaskFree(further);
  further = nullptr;
}

const wchar_t* StatusChain::DescriptionText() const {
  return description != nullptr ? description->c_str() : L"";
}

void StatusChain::SetFromException(const exception::Exception& caught) {
  const int32_t status = caught.StatusCode();
  const WString text(caught.what());
  code = status < 0 ? status : kStatusUnspecified;
  CreateDescription(text.c_str());
}

}  // namespace hj::brx
