// Request text into a value of every fillable type, checked against a plain
// reading of the conversion rules: the fill either gives a value or refuses
// with -67502 and leaves the value unset, never anything else. The filled
// description has one output terminal per type, so further checks (rendering,
// cloning) take it whole: add them in LLVMFuzzerTestOneInput.
#include <cmath>
#include <memory>
#include <optional>

#include "fuzz_text.h"
#include "render_checks.h"
#include "service_model/values/kr_scalar_parameter.h"
#include "service_model/values/kr_string_parameter.h"
#include "service_model/common/service_model_status.h"
#include "service_model/values/tav_info.h"

namespace belmix::fuzz {
namespace {

constexpr const char* kNotFilled = "fill gives a value or -67502";

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// The integer reading: blanks, one '-', one '+', decimal digits. Empty when the
// digits overflow the width, else the bit pattern (a '-' negates in the width).
std::optional<uint64_t> IntegerPattern(const hj::brx::WString& text, uint32_t bits,
                                       bool& negative) {
  const uint64_t mask = bits >= 64 ? ~0ull : (1ull << bits) - 1;
  uint32_t at = 0;
  while (at < text.Length() && IsBlank(text[at])) ++at;
  negative = at < text.Length() && text[at] == L'-';
  if (negative) ++at;
  if (at < text.Length() && text[at] == L'+') ++at;
  uint64_t value = 0;
  for (; at < text.Length() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
    const uint64_t digit = static_cast<uint64_t>(text[at] - L'0');
    if (value > (mask - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return negative ? (0 - value) & mask : value;
}

template <typename T>
void CheckInteger(const KRScalarParameter& value, const hj::brx::WString& text, bool refused) {
  bool negative = false;
  const std::optional<uint64_t> pattern = IntegerPattern(text, sizeof(T) * 8, negative);
  if (refused) {
    // Only an overflow, or a signed result whose sign is not the text's.
    const bool signDiffers =
        std::is_signed_v<T> && pattern && (static_cast<T>(*pattern) < 0) != negative;
    Check(!pattern || signDiffers, "an integer refused without a reason");
    return;
  }
  Check(pattern.has_value(), "an overflowing integer accepted");
  Check(value.getValueAs<T>() == static_cast<T>(*pattern), "integer value");
}

template <typename T>
void CheckFloat(const KRScalarParameter& value, const hj::brx::WString& text, bool refused) {
  T expected{};
  // The process runs in the "C" locale, so this is the reading the rules name.
  const hj::brx::NString narrow(text);
  bool read = false;
  if constexpr (std::is_same_v<T, float>) {
    read = std::sscanf(narrow.c_str(), "%f", &expected) == 1;
  } else {
    read = std::sscanf(narrow.c_str(), "%lf", &expected) == 1;
  }
  Check(read != refused, "a float accepted or refused");
  if (read) {
    const T stored = value.getValueAs<T>();
    Check(std::isnan(stored) ? std::isnan(expected) : stored == expected, "float value");
  }
}

void CheckScalar(const KRScalarParameter& value, const hj::brx::WString& text, bool refused) {
  if (value.getType() == KRDataType::Bool) {
    const uint32_t first = text.FindFirstNotOf(L" \t\r\n");
    const bool digit =
        first != hj::brx::WString::npos && text[first] >= L'0' && text[first] <= L'9';
    Check(digit || refused, "a Bool without a leading digit accepted");
    if (!digit) return;
  }
  WithScalarCType(value.getType(), [&](auto tag) {
    using T = typename decltype(tag)::Type;
    if constexpr (std::is_floating_point_v<T>) {
      CheckFloat<T>(value, text, refused);
    } else {
      CheckInteger<T>(value, text, refused);
    }
  });
  if (!refused) {
    hj::brx::StatusChain status;
    hj::brx::WString shown;
    value.GetStringValue(shown, status);
    Check(status.code == 0 && !shown.IsEmpty(), "a filled value has a text");
  }
}

// One output terminal per fillable type, each filled with text and checked.
std::unique_ptr<TavInfo> FillEvery(const hj::brx::WString& text) {
  auto tav = std::make_unique<TavInfo>(
      hj::brx::WString(L"Fuzz"), hj::brx::WString(), MethodKind::WebMethod, hj::brx::WString(),
      hj::brx::WString(), 0u, false, false, true, TerminalOutputType::JSON, true, true);
  uint8_t pane = 0;
  for (const KRDataTypeName& entry : kKRDataTypeNames) {
    if (!IsScalarType(entry.type) && !IsTextType(entry.type)) continue;
    auto terminal = std::make_unique<TerminalParam>(hj::brx::WString(entry.name), pane++, 1);
    if (IsTextType(entry.type)) {
      terminal->setParameter(std::make_unique<KRStringParameter>(entry.type));
    } else {
      terminal->setParameter(std::make_unique<KRScalarParameter>(entry.type));
    }
    IKRParameter* value = terminal->getParameter();
    value->setName(hj::brx::WString(entry.name));
    hj::brx::StatusChain status;
    TerminalParam::FillParamValue(value, text, status);
    const bool refused = status.code == kStatusConversionFailure;
    Check(status.code == 0 || refused, kNotFilled);
    Check(value->IsValueSet() != refused, "set exactly when accepted");
    if (auto* string = dynamic_cast<KRStringParameter*>(value)) {
      Check(!refused && string->getValue().Compare(text) == 0, "a text kept as it came");
    } else {
      CheckScalar(*static_cast<KRScalarParameter*>(value), text, refused);
    }
    tav->addTerminalToEndOfList(std::move(terminal));
  }
  return tav;
}

}  // namespace
}  // namespace belmix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace belmix::fuzz;
  const hj::brx::WString text = TextFromInput(data, size);
  std::unique_ptr<belmix::TavInfo> filled = FillEvery(text);
  CheckRenderings(*filled);

  belmix::TavInfo* clone = nullptr;
  filled->Clone(clone);
  Check(clone != nullptr && clone->getTerminalCount() == filled->getTerminalCount(), "clone shape");
  for (uint32_t i = 0; i < clone->getTerminalCount(); ++i) {
    Check(!clone->getTerminalAt(i)->getParameter()->IsValueSet(), "a clone's values are unset");
  }
  CheckRenderings(*clone);
  delete clone;
  return 0;
}
