// Request text to a terminal value.
#include <type_traits>

#include "hj/brx/osdep/float_text.h"
#include "hj/brx/osdep/integer_text.h"
#include "service_model/common/belmix_logger.h"
#include "service_model/common/conversion_guard.h"
#include "service_model/values/kr_scalar_parameter.h"
#include "service_model/values/kr_string_parameter.h"
#include "service_model/common/service_model_status.h"
#include "service_model/values/terminal_param.h"

namespace belmix {
namespace {

using hj::brx::WString;
using hj::traceengine::FunctionTraceScope;

constexpr const wchar_t* kBlanks = L" \t\r\n";  // those the integer reader skips

// Whether the first character after the blanks is a decimal digit.
bool StartsWithDigit(const WString& text) {
  const uint32_t first = text.FindFirstNotOf(kBlanks);
  return first != WString::npos && text[first] >= L'0' && text[first] <= L'9';
}

// As C reads it in the "C" locale, so that a decimal point is a point
// whatever the host set. False when no number starts the text.
template <typename T>
bool ReadFloat(const WString& text, T& value) {
  return hj::brx::osdep::ScanFloat(hj::brx::NString(text).c_str(), value);
}

// Converts into a temporary and stores only on success.
void FillScalar(KRScalarParameter& scalar, const WString& text, const FunctionTraceScope& scope,
                hj::brx::StatusChain& status) {
  if (scalar.getType() == KRDataType::Bool && !StartsWithDigit(text)) {
    // "true" would otherwise read as 0, a silent false.
    scope.Error("Bool text without a leading digit");
    status.SetError(kStatusConversionFailure);
    return;
  }
  WithScalarCType(scalar.getType(), [&](auto tag) {
    using T = typename decltype(tag)::Type;
    if constexpr (std::is_floating_point_v<T>) {
      T value{};
      if (ReadFloat(text, value)) {
        scalar.SetValue(value);
      } else {
        status.SetError(kStatusConversionFailure);
      }
    } else {
      scalar.SetValue(hj::brx::osdep::StringToInteger<T>(text, 10));
    }
  });
}

}  // namespace

void TerminalParam::FillParamValue(IKRParameter* parameter, const WString& text,
                                   hj::brx::StatusChain& status) {
  if (status.IsError()) return;
  FunctionTraceScope scope(Logger(), kTagTerminalParam, "TerminalParam::FillParamValue");
  GuardConversion(scope, status, [&] {
    const KRDataType type = parameter != nullptr ? parameter->getType() : KRDataType::Unknown;
    if (IsTextType(type)) {
      if (auto* string = dynamic_cast<KRStringParameter*>(parameter)) {
        string->SetValue(text);
        return;
      }
    } else if (IsScalarType(type)) {
      if (auto* scalar = dynamic_cast<KRScalarParameter*>(parameter)) {
        FillScalar(*scalar, text, scope, status);
        return;
      }
    }
    scope.Error("Unsupported Korlan datatype");
    status.SetError(kStatusConversionFailure);
  });
}

}  // namespace belmix
