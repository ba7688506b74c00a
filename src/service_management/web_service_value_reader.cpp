// Reading the terminals of a Tav and their value trees from a service
// description: one section per terminal, one per value element.

#include <memory>
#include <new>

#include "execution/engine_bridge/execution_status.h"
#include "service_management/description_keys.h"
#include "service_management/web_service.h"
#include "service_model/values/kr_array_parameter.h"
#include "service_model/values/kr_cluster_parameter.h"
#include "service_model/values/kr_scalar_parameter.h"
#include "service_model/values/kr_string_parameter.h"
#include "service_model/values/kr_timestamp_parameter.h"
#include "service_model/values/kr_waveform_parameter.h"
#include "hj/brx/tokenizer.h"
#include "service_model/values/terminal_param.h"

namespace tarvel {

namespace {

using belmix::IKRParameter;
using belmix::KRDataType;
using belmix::TerminalParam;
using description::ChildSection;
using description::ReadText;
using hj::brx::NString;
using hj::brx::SetErrorWithCause;
using hj::brx::StatusChain;
using hj::brx::WString;
using Ini = IniStructForwardReferenceTag;
using Tokens = hj::brx::Tokenizer<WString>;

// Past this a description is refused: each dimension is built as a nested array.
constexpr uint32_t kMaxArrayDimensions = 64;

}  // namespace

// The terminal and the root of its value tree share one section: this method takes Name, IoStatus
// and ConnPaneNum from it, then passes the same section name to parseParameterStructure, which
// reads Name again, now for the value, along with the type. The caller owns what lands in
// *terminal.
void WebService::parseTerminalSection(Ini* ini, const NString& section, TerminalParam** terminal,
                                      StatusChain& status) {
  *terminal = nullptr;
  if (status.IsError()) return;
  WString name, io;
  ReadText(ini, section, "Name", name);
  uint32_t pane = 0;
  Ini_GetUInt(ini, section.c_str(), "ConnPaneNum", &pane);
  const bool hasIo = ReadText(ini, section, "IoStatus", io);
  // The upper bound has to be tested before the cast to uint8_t below, which would turn 256 into
  // pane 0. Name may be missing without an error; IoStatus may not.
  if (pane > 255 || !hasIo || !(io == L"input" || io == L"output")) {
    return SetErrorWithCause(status, kStatusBadDescription,
                             "the terminal section [%s] needs IoStatus input or output and a "
                             "ConnPaneNum of 0 to 255",
                             section.c_str());
  }
  std::unique_ptr<TerminalParam> made;
  try {
    made = std::make_unique<TerminalParam>(name, static_cast<uint8_t>(pane), io == L"output");
  } catch (const std::bad_alloc&) {
    status.SetError(kStatusAllocationFailure);
    return;
  }
  // The callee hands its result out as a raw pointer, null on failure, and the next step takes
  // ownership of it at once. When the value fails, the terminal is still handed out, holding no
  // value, and the error stands in status; so the caller must look at status and not just at the
  // pointer.
  IKRParameter* value = nullptr;
  parseParameterStructure(ini, section, &value, status);
  made->setParameter(std::unique_ptr<IKRParameter>(value));
  *terminal = made.release();
}

// Builds one value and, for a Cluster or an Array, calls itself through readChild for the sections
// below, so the tree is completed from the leaves up. *parameter stays null unless the whole
// subtree was read.
void WebService::parseParameterStructure(Ini* ini, const NString& section, IKRParameter** parameter,
                                         StatusChain& status) {
  *parameter = nullptr;
  if (status.IsError()) return;
  WString name, typeText, list;
  ReadText(ini, section, "Name", name);
  if (!ReadText(ini, section, "KRTypeString", typeText)) {
    return SetErrorWithCause(status, kStatusBadDescription, "the section [%s] has no KRTypeString",
                             section.c_str());
  }
  const KRDataType type = IKRParameter::FromStringToType(typeText);
  // Each element's section is read into child and appended by add.
  auto readChild = [&](const WString& element, auto&& add) {
    // A child that fails leaves its error in the shared status and is not appended; the levels
    // above see that error and drop their own partly built values.
    IKRParameter* parsed = nullptr;
    parseParameterStructure(ini, ChildSection(section, element), &parsed, status);
    std::unique_ptr<IKRParameter> child(parsed);
    if (status.IsOk()) add(std::move(child));
  };
  std::unique_ptr<IKRParameter> value;
  try {
    if (belmix::IsTextType(type)) {
      value = std::make_unique<belmix::KRStringParameter>(type);
    } else if (type == KRDataType::Timestamp) {
      value = std::make_unique<belmix::KRTimestampParameter>();
    } else if (belmix::IsScalarType(type)) {
      value = std::make_unique<belmix::KRScalarParameter>(type);
    } else if (type == KRDataType::Cluster) {
      if (!ReadText(ini, section, "ElementList", list)) {
        return SetErrorWithCause(status, kStatusBadDescription,
                                 "the Cluster section [%s] has no ElementList", section.c_str());
      }
      auto cluster = std::make_unique<belmix::KRClusterParameter>();
      // The order of the names is the order of the elements: "a:b" appends a, then b, and "a::b"
      // has a middle element with an empty name.
      Tokens elements(list, WString(L":"), true);  // empty names name sections too
      // The first failing element ends the loop, so later sections are not read.
      while (elements.hasMoreTokens() && status.IsOk()) {
        readChild(elements.nextToken(), [&](std::unique_ptr<IKRParameter> c) {
          cluster->addElementToEndOfList(std::move(c));
        });
      }
      value = std::move(cluster);
    } else if (type == KRDataType::Array) {
      // An array has a single element description, so the text is taken whole as one name and not
      // split at colons as for a Cluster. A missing ElementList is no error at this point.
      ReadText(ini, section, "ElementList", list);
      uint32_t dimensions = 0;
      // Both a failed read and a count above the limit are refused before anything is built: 64
      // passes, 65 does not.
      if (Ini_GetUInt(ini, section.c_str(), "NumDims", &dimensions) != 1 ||
          dimensions > kMaxArrayDimensions) {
        return SetErrorWithCause(status, kStatusBadDescription,
                                 "the Array section [%s] needs NumDims of 0 to %u", section.c_str(),
                                 kMaxArrayDimensions);
      }
      auto array = std::make_unique<belmix::KRArrayParameter>(dimensions);
      // The element goes into the array that GetBaseArray returns, not directly into the outer
      // one.
      readChild(list, [&](std::unique_ptr<IKRParameter> c) {
        array->GetBaseArray()->addElementToEndOfList(std::move(c));
      });
      value = std::move(array);
    } else if (type == KRDataType::AnalogWaveform) {
      // Here list holds a type name, not element names; it goes through the same conversion as
      // KRTypeString.
      if (!ReadText(ini, section, "YArrayTypeString", list)) {
        return SetErrorWithCause(status, kStatusBadDescription,
                                 "the waveform section [%s] has no YArrayTypeString",
                                 section.c_str());
      }
      value =
          std::make_unique<belmix::KRAnalogWaveformParameter>(IKRParameter::FromStringToType(list));
    } else if (type == KRDataType::DigitalWaveform) {
      value = std::make_unique<belmix::KRDigitalWaveformParameter>();
    } else {
      return SetErrorWithCause(status, kStatusBadDescription,
                               "the section [%s] names the unknown KRTypeString [%s]",
                               section.c_str(), NString(typeText).c_str());
    }
  } catch (const std::bad_alloc&) {
    status.SetError(kStatusAllocationFailure);
  }
  // A failed child does not leave the branches above early, so value can be set yet incomplete
  // here. Past this check it is never null: each branch has set it, returned or left an error.
  if (status.IsError()) return;  // value, with what it holds, goes
  value->setName(name);
  *parameter = value.release();
}

}  // namespace tarvel
