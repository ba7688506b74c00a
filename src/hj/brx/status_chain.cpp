/*
 * Keeps an operation's outcome as a code plus an optional text, the text being a WString built
 * inside a task-allocated block. SetCode drops any held text, so a description has to be attached
 * after the code. SetErrorWithCause follows that order, and CauseOf later turns the text, or
 * failing that the code, into narrow text.
 */
#include "hj/brx/status_chain.h"

#include <cstdarg>
#include <cstdio>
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
    // The constructor threw, so there is no WString to destroy; only the raw block goes back, and
    // description is still null.
    CoTaskFree(block);
    throw;
  }
}

void StatusChain::ReleaseDescription() {
  // Placement new built the string, so its destructor must run by hand before the block is freed.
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
  // A StatusCode of 5 is stored as -1, while a negative one is kept unchanged.
  code = status < 0 ? status : kStatusUnspecified;
  CreateDescription(text.c_str());
}

void SetErrorWithCause(StatusChain& status, int32_t errorCode, const char* format, ...) noexcept {
  status.SetError(errorCode);
  char cause[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(cause, sizeof cause, format, arguments);
  va_end(arguments);
  try {
    status.CreateDescription(WString(cause).c_str());
  } catch (...) {
    status.ClearDescription();
  }
}

NString CauseOf(const StatusChain& status) {
  if (status.description != nullptr) return NString(*status.description);
  char code[32];
  std::snprintf(code, sizeof code, "status %d", static_cast<int>(status.code));
  return NString(code);
}

}  // namespace hj::brx
