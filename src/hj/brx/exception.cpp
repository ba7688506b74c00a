/*
 * Builds the texts of the exceptions that carry a detail: a fixed prefix goes before the argument,
 * and MessageException keeps the joined text for what().
 */
#include "hj/brx/exception.h"

namespace hj::brx::exception {

OutOfRange2::OutOfRange2(const NString& detail)
    : MessageException(NString("Out of range: ") + detail) {}

BoundExceeded2::BoundExceeded2(const NString& detail)
    : MessageException(NString("A request was made that would exceed the bounds: ") + detail) {}

NotFound2::NotFound2(const NString& detail) : MessageException(NString("Not found: ") + detail) {}

AccessDenied::AccessDenied(const WString& path)
    : MessageException(NString("Access denied: ") + NString(path)) {}

// An empty detail leaves out the colon, so the default argument gives plain "SyntaxError".
SyntaxError::SyntaxError(const NString& detail)
    : MessageException(detail.IsEmpty() ? NString("SyntaxError")
                                        : NString("SyntaxError: ") + detail) {}

}  // namespace hj::brx::exception
