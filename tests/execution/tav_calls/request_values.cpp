/*
 * Clones a registered description into a request and turns its parameters into text that tests can
 * compare. A test fills the clone, runs it, then reads the outputs from the same clone. Lookups go
 * through ParameterOf, which answers null for an unknown name; the setters and readers cast its
 * result unchecked, so name and type must fit the description.
 */
#include "execution/tav_calls/request_values.h"

#include "service_model/values/kr_array_parameter.h"
#include "service_model/values/kr_string_parameter.h"
#include "service_model/values/terminal_param.h"

namespace tarvel::testing {

using belmix::IKRParameter;
using belmix::KRDataType;
using hj::brx::WString;

std::unique_ptr<belmix::TavInfo> RequestOf(const belmix::TavInfo& registered) {
  belmix::TavInfo* clone = nullptr;
  registered.Clone(clone);
  return std::unique_ptr<belmix::TavInfo>(clone);
}

IKRParameter* ParameterOf(const belmix::TavInfo& tavInfo, const wchar_t* name) {
  belmix::TerminalParam* terminal = tavInfo.findTerminal(WString(name));
  return terminal != nullptr ? terminal->getParameter() : nullptr;
}

void SetText(const belmix::TavInfo& tavInfo, const wchar_t* name, const std::string& utf8) {
  static_cast<belmix::KRStringParameter*>(ParameterOf(tavInfo, name))
      ->SetValue(WString(utf8.c_str()));
}

std::string TextOf(const IKRParameter* parameter) {
  WString text;
  hj::brx::StatusChain status;
  parameter->GetStringValue(text, status);
  return hj::brx::NString(text).c_str();
}

namespace {

void AppendValues(belmix::KRArrayParameter& array, std::string& values) {
  for (uint32_t i = 0; i < array.getCount(); ++i) {
    IKRParameter* element = array.getElements().At(i);
    if (array.getDimensions() >= 2) {
      AppendValues(static_cast<belmix::KRArrayParameter&>(*element), values);
    } else {
      // The text is shared by all levels of the recursion, so rows join without a break: [[1, 2],
      // [3, 4]] gives "1,2,3,4".
      values += (values.empty() ? "" : ",") + TextOf(element);
    }
  }
}

}  // namespace

std::string ArrayText(IKRParameter* parameter) {
  auto& array = static_cast<belmix::KRArrayParameter&>(*parameter);
  if (!array.IsValueSet()) return "unset";
  std::string shape;
  belmix::KRArrayParameter* level = &array;
  // Follows the first element down, taking the array as rectangular: three rows of two give "3x2".
  for (uint32_t d = 0; d < array.getDimensions(); ++d) {
    shape += (shape.empty() ? "" : "x") + std::to_string(level->getCount());
    if (d + 1 < array.getDimensions()) {
      level = static_cast<belmix::KRArrayParameter*>(level->getElements().Front());
    }
  }
  std::string values;
  AppendValues(array, values);
  return shape + ":" + values;
}

}  // namespace tarvel::testing
