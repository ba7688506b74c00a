/*
 * Stores a number or Bool as raw bytes in one 8-byte slot and turns it into text on request. The
 * type chosen at construction decides how many bytes are copied in and which C++ type they are
 * read back as. Text is produced only once a value is set; before that the result is empty.
 */
#include "service_model/values/kr_scalar_parameter.h"

#include <charconv>
#include <type_traits>
#include <utility>

#include "hj/brx/osdep/integer_text.h"
#include "service_model/common/belmix_logger.h"
#include "service_model/common/conversion_guard.h"
#include "service_model/common/service_model_status.h"

namespace belmix {
namespace {

using hj::brx::WString;
using hj::traceengine::FunctionTraceScope;

// "%f" of the largest double runs to 317 characters.
constexpr size_t kFixedTextCapacity = 400;

// The value as "%f" writes it (fixed notation, six decimals), whatever the
// process locale; false when it does not fit.
bool FixedText(double value, WString& text) {
  char buffer[kFixedTextCapacity];
  const std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  if (result.ec != std::errc()) return false;
  // to_chars writes no terminating null, so the length comes from the end pointer: 2.5 gives
  // "2.500000", 8 characters.
  text = WString(buffer, static_cast<uint32_t>(result.ptr - buffer));
  return true;
}

}  // namespace

KRScalarParameter::KRScalarParameter(KRDataType type) : IKRParameter(type) {
  FunctionTraceScope scope(Logger(), kTagScalarParameter, "KRScalarParameter::KRScalarParameter");
}

KRScalarParameter::KRScalarParameter(const KRScalarParameter& source) : IKRParameter(source) {
  FunctionTraceScope scope(Logger(), kTagScalarParameter, "KRScalarParameter::KRScalarParameter");
}

KRScalarParameter::~KRScalarParameter() {
  FunctionTraceScope scope(Logger(), kTagScalarParameter, "KRScalarParameter::~KRScalarParameter");
}

IKRParameter* KRScalarParameter::cloneYourself() const {
  FunctionTraceScope scope(Logger(), kTagScalarParameter, "KRScalarParameter::cloneYourself");
  return new KRScalarParameter(*this);
}

void KRScalarParameter::GetStringValue(WString& out, hj::brx::StatusChain& status) const {
  if (status.IsError()) return;
  FunctionTraceScope scope(Logger(), kTagScalarParameter, "KRScalarParameter::GetStringValue");
  if (!valueSet_) {
    out = WString();
    return;
  }
  GuardConversion(scope, status, [&] {
    WString text;
    // Only the floating-point branch can clear this. Integers leave it true, and so does a type
    // without a C++ type, for which the lambda never runs and text stays empty.
    bool formatted = true;
    WithScalarCType(getType(), [&](auto tag) {
      using T = typename decltype(tag)::Type;
      if constexpr (std::is_floating_point_v<T>) {
        formatted = FixedText(static_cast<double>(getValueAs<T>()), text);
      } else {
        text = hj::brx::osdep::IntegerToString<T>(getValueAs<T>(), 10);
      }
    });
    if (!formatted) {
      status.SetError(kStatusConversionFailure);
      return;
    }
    // Assigned last, so a failed conversion leaves the caller's text as it was.
    out = std::move(text);
  });
}

void KRScalarParameter::SetValueFrom(const void* in) {
  // Clearing all 8 bytes first removes what a previous value left behind the new one. The Bool
  // test below depends on it, since it compares the whole slot although only 1 byte was copied: an
  // input byte of 5 makes the slot nonzero and is stored as 1.
  slot_ = 0;
  std::memcpy(&slot_, in, getWidth());
  // A Bool is true for any byte but 0; stored as 1 so that every output shows it true.
  if (getType() == KRDataType::Bool && slot_ != 0) slot_ = 1;
  valueSet_ = true;
}

}  // namespace belmix
