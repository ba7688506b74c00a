// The rendering operations of the value and description classes: each finds
// the renderer of the requested mode and lets it write the value, the terminal
// or the frame of the description's output terminals.
#include "service_model/common/belmix_logger.h"
#include "service_model/common/conversion_guard.h"
#include "service_model/values/kr_array_parameter.h"
#include "service_model/values/kr_cluster_parameter.h"
#include "service_model/values/kr_scalar_parameter.h"
#include "service_model/values/kr_string_parameter.h"
#include "service_model/values/kr_timestamp_parameter.h"
#include "service_model/values/tav_info.h"
#include "service_model/values/terminal_param.h"
#include "service_model/rendering/terminal_renderer.h"

namespace belmix {
namespace {

using hj::brx::StatusChain;
using hj::brx::WString;
using hj::traceengine::FunctionTraceScope;

// For a scalar, string or timestamp: the mode's renderer, with the value's
// text in text; null when there is nothing to render.
const TerminalRenderer* RendererAndText(const IKRParameter& value, TerminalOutputType mode,
                                        WString& text, StatusChain& status) {
  const TerminalRenderer* renderer = RendererFor(mode);
  // An error from an earlier step stops the conversion before it starts, so one failed value keeps
  // later ones from being rendered.
  if (status.IsError() || renderer == nullptr) return nullptr;
  value.GetStringValue(text, status);
  // Checked again because the conversion itself can fail. Null then keeps the caller from writing
  // a half-converted text.
  return status.IsError() ? nullptr : renderer;
}

}  // namespace

void KRScalarParameter::GetTerminalModeOutput(TerminalOutputType mode, bool withName, WString& out,
                                              StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagScalarParameter,
                           "KRScalarParameter::GetTerminalModeOutput");
  WString text;
  if (const TerminalRenderer* renderer = RendererAndText(*this, mode, text, status)) {
    // Scalars go through ScalarValue, while strings and timestamps use SimpleValue, so a mode can
    // write numbers differently from quoted or escaped text.
    renderer->ScalarValue(*this, text, withName, out);
  }
}

void KRStringParameter::GetTerminalModeOutput(TerminalOutputType mode, bool withName, WString& out,
                                              StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagStringParameter,
                           "KRStringParameter::GetTerminalModeOutput");
  WString text;
  if (const TerminalRenderer* renderer = RendererAndText(*this, mode, text, status)) {
    renderer->SimpleValue(*this, text, withName, out);
  }
}

void KRTimestampParameter::GetTerminalModeOutput(TerminalOutputType mode, bool withName,
                                                 WString& out, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagTimestampParameter,
                           "KRTimestampParameter::GetTerminalModeOutput");
  WString text;
  if (const TerminalRenderer* renderer = RendererAndText(*this, mode, text, status)) {
    renderer->SimpleValue(*this, text, withName, out);
  }
}

void KRArrayParameter::GetTerminalModeOutput(TerminalOutputType mode, bool withName, WString& out,
                                             StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagArrayParameter, "KRArrayParameter::GetTerminalModeOutput");
  const TerminalRenderer* renderer = RendererFor(mode);
  if (status.IsError() || renderer == nullptr) return;
  // No text is prepared here, unlike for simple values: the renderer calls back into
  // GetFlattenedXMLValue for the elements.
  renderer->Array(*this, withName, out, status);
}

void KRClusterParameter::GetTerminalModeOutput(TerminalOutputType mode, bool withName, WString& out,
                                               StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagArrayParameter,
                           "KRClusterParameter::GetTerminalModeOutput");
  const TerminalRenderer* renderer = RendererFor(mode);
  if (status.IsError() || renderer == nullptr) return;
  renderer->Cluster(*this, withName, out, status);
}

// Appends the set values depth first, with no mark between rows. A 2 by 2 array whose second value
// is unset gives [0][0], [1][0], [1][1]. Both the text and the XML renderer use this for arrays.
void KRArrayParameter::GetFlattenedXMLValue(WString& out, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagArrayParameter, "KRArrayParameter::GetFlattenedXMLValue");
  // The status is tested before each element, so output stops after the first failure, and what
  // was appended until then stays in out.
  for (uint32_t i = 0; i < elements_.Count() && !status.IsError(); ++i) {
    IKRParameter* element = elements_.At(i);
    // Rows of a multi-dimensional array, set or not; values only when set.
    if (auto* row = dimensions_ >= 2 ? dynamic_cast<KRArrayParameter*>(element) : nullptr) {
      row->GetFlattenedXMLValue(out, status);
    } else if (element->IsValueSet()) {
      // The mode is fixed to XML and names are on, so array elements look the same inside a plain
      // text terminal as inside an XML one.
      element->GetTerminalModeOutput(TerminalOutputType::XML, true, out, status);
    }
  }
}

// Replaces out, where the value classes append to it. The terminal is built in a local string and
// swapped in at the end, so an exception on the way leaves out as it was.
void TerminalParam::GetTerminalModeOutput(TerminalOutputType mode, WString& out,
                                          StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagTerminalParam, "TerminalParam::GetTerminalModeOutput");
  if (status.IsError()) return;
  GuardConversion(scope, status, [&] {
    WString terminal;
    const TerminalRenderer* renderer = RendererFor(mode);
    if (renderer != nullptr) {
      WString value;
      // The name is left out of the value because Terminal writes name_ itself. A terminal without
      // a parameter still appears, with an empty value: "name=" in plain text.
      if (parameter_) parameter_->GetTerminalModeOutput(mode, false, value, status);
      renderer->Terminal(name_, value, terminal);
    }
    // Also reached when the value failed to render, so out may then hold an incomplete terminal
    // and the caller has to check status. With no renderer for the mode, out becomes empty.
    out.Swap(terminal);
  });
}

// Appends the whole response to out: the opening, the output terminals in the order of terminals_,
// and the closing. An unknown output type leaves out untouched and sets no error here.
void TavInfo::GetTerminalModeOutput(WString& out, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagTavInfo, "TavInfo::GetTerminalModeOutput");
  const TerminalRenderer* renderer = RendererFor(outputType_);
  if (status.IsError() || renderer == nullptr) return;
  GuardConversion(scope, status, [&] {
    renderer->OpenResponse(out);
    bool first = true;
    for (const std::unique_ptr<TerminalParam>& terminal : terminals_) {
      if (!terminal->IsOutput()) continue;
      // A fresh string for each terminal is needed because TerminalParam::GetTerminalModeOutput
      // replaces its target; passing out would lose the terminals already written.
      WString text;
      terminal->GetTerminalModeOutput(outputType_, text, status);
      // Leaves only the lambda. The opening and the earlier terminals stay in out without a
      // closing, so out is of use only when status holds no error.
      if (status.IsError()) return;
      // The separator goes before each output terminal except the first, and skipped input
      // terminals do not count. In plain text, output A=1, input B and output C=2 give "A=1", a
      // line feed, "C=2" and the closing line feed.
      if (!first) renderer->SeparateTerminals(out);
      first = false;
      out.Append(text);
    }
    renderer->CloseResponse(out);
  });
}

}  // namespace belmix
