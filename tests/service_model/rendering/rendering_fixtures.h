// Filled output values for rendering tests, built the way the engine bridge
// fills them: scalars and texts set, arrays grown by cloning their first
// element and then marked set, clusters marked set once filled.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

#include "support/tav_builder.h"

namespace belmix::test {

template <typename T>
std::unique_ptr<IKRParameter> ScalarValue(KRDataType type, T value, const wchar_t* name = L"") {
  auto scalar = std::make_unique<KRScalarParameter>(type);
  scalar->SetValue<T>(value);
  scalar->setName(name);
  return scalar;
}

inline std::unique_ptr<IKRParameter> TextValue(const hj::brx::WString& text,
                                               const wchar_t* name = L"") {
  auto value = std::make_unique<KRStringParameter>(KRDataType::String);
  value->SetValue(text);
  value->setName(name);
  return value;
}

// A set one-dimensional I32 array of values (unset, with its unset template
// element, when there are none), its elements named elementName.
inline std::unique_ptr<KRArrayParameter> I32Array(std::initializer_list<int32_t> values,
                                                  const wchar_t* name = L"",
                                                  const wchar_t* elementName = L"") {
  std::unique_ptr<KRArrayParameter> array =
      hj::support::MakeArray(1, KRDataType::I32, name, elementName);
  if (values.size() == 0) return array;
  const IKRParameter& first = *array->getElements().Front();
  for (size_t i = 1; i < values.size(); ++i) {
    array->addElementToEndOfList(std::unique_ptr<IKRParameter>(first.cloneYourself()));
  }
  uint32_t index = 0;
  for (int32_t value : values) {
    static_cast<KRScalarParameter*>(array->getElements().At(index++))->SetValue(value);
  }
  array->ValueSet(true);
  return array;
}

// A set cluster of the given elements (owned values), in order.
template <typename... Elements>
std::unique_ptr<KRClusterParameter> Cluster(Elements... elements) {
  auto cluster = std::make_unique<KRClusterParameter>();
  (cluster->addElementToEndOfList(std::move(elements)), ...);
  cluster->ValueSet(true);
  return cluster;
}

}  // namespace belmix::test
