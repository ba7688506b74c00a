// How every operation outside the foundation reports: a code (0 success,
// negative error, positive warning) with an optional wide description. An
// operation that receives a chain already holding an error returns at once.
// Plain layout shared with service libraries; owned by one thread; not copyable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "hj/brx/string_base.h"

namespace hj::brx {

namespace exception {
class Exception;
}

struct StatusChain {
  int32_t code = 0;
  WString* description = nullptr;  // task-allocated, or null
  void* further = nullptr;         // task-allocated by a caller outside the system, or null

  StatusChain() = default;
  StatusChain(const StatusChain&) = delete;
  StatusChain& operator=(const StatusChain&) = delete;
  ~StatusChain();

  bool IsError() const { return code < 0; }
  bool IsWarning() const { return code > 0; }
  bool IsOk() const { return code == 0; }

  // Sets the code and releases any description, so a code set without a text
  // never keeps an older text. SetError says the code is meant as an error.
  void SetCode(int32_t newCode);
  void SetError(int32_t errorCode) { SetCode(errorCode); }

  // Stores a copy of text (null: the empty string) as the description,
  // assigning over a held one. May throw std::bad_alloc.
  void CreateDescription(const wchar_t* text);
  void ReleaseDescription();               // destroys and frees a held description
  void ClearDescription();                 // ReleaseDescription when one is held
  void ReleaseChain();                     // frees the further block
  const wchar_t* DescriptionText() const;  // "" without a description

  // code := the exception's StatusCode, description := its what() text. A
  // StatusCode that would not read as an error (0 or positive, as the OS
  // exceptions give) becomes kStatusUnspecified so the failure is not lost.
  void SetFromException(const exception::Exception& caught);
};

// code := errorCode, with the printf-formatted cause (at most 511 bytes) as
// the description, for the one line that later reports the failure to a
// person (CauseOf). A cause that cannot be stored is dropped, never the code.
void SetErrorWithCause(StatusChain& status, int32_t errorCode, const char* format, ...) noexcept
    __attribute__((format(printf, 3, 4)));
// The description as narrow text; without one, "status <code>".
NString CauseOf(const StatusChain& status);

// Libraries loaded at run time set the code through this layout
// (hj_interface/interface_export.h).
static_assert(std::is_standard_layout_v<StatusChain> && offsetof(StatusChain, code) == 0);

}  // namespace hj::brx
