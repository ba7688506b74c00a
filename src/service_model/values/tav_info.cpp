/*
 * Keeps a Tav's settings and terminals, copies them for a request, and carries values between the
 * terminals and a service library through untyped pointers. Both value methods look the terminal
 * up with findTerminal, check its direction and then choose the transfer by the parameter's
 * dynamic type. getFirstTerminal and getNextTerminal share the cursor inside terminals_, so two
 * walks cannot be interleaved.
 */
#include "service_model/values/tav_info.h"

#include <new>
#include <utility>

#include "service_model/common/belmix_logger.h"
#include "service_model/values/kr_scalar_parameter.h"
#include "service_model/values/kr_string_parameter.h"

namespace belmix {

using hj::brx::WString;
using hj::traceengine::FunctionTraceScope;

TavInfo::TavInfo(const WString& name, const WString& path, const MethodKind& mode,
                 const WString& serviceName, const WString& extra, uint32_t checksum, bool autoLoad,
                 bool keepInMemory, bool autoOutput, const TerminalOutputType& outputType,
                 bool buffered, bool headerMode)
    : name_(name),
      path_(path),
      mode_(mode),
      serviceName_(serviceName),
      extra_(extra),
      checksum_(checksum),
      autoLoad_(autoLoad),
      keepInMemory_(keepInMemory),
      autoOutput_(autoOutput),
      outputType_(outputType),
      buffered_(buffered),
      headerMode_(headerMode) {
  FunctionTraceScope scope(Logger(), kTagTavInfo, "TavInfo::TavInfo");
}

TavInfo::TavInfo(const TavInfo& source)
    : ITavInfo(),
      name_(source.name_),
      path_(source.path_),
      mode_(source.mode_),
      serviceName_(source.serviceName_),
      checksum_(source.checksum_),
      autoLoad_(source.autoLoad_),
      keepInMemory_(source.keepInMemory_),
      autoOutput_(source.autoOutput_),
      outputType_(source.outputType_),
      buffered_(source.buffered_),
      headerMode_(source.headerMode_) {
  terminals_.Reserve(source.terminals_.Count());
  for (const std::unique_ptr<TerminalParam>& terminal : source.terminals_) {
    // The TerminalParam copy clones the value tree as well, so no value is shared with source. If
    // it throws, the terminals copied so far are destroyed with the list.
    terminals_.Append(std::make_unique<TerminalParam>(*terminal));
  }
}

TavInfo::~TavInfo() {
  FunctionTraceScope scope(Logger(), kTagTavInfo, "TavInfo::~TavInfo");
  // Cleared here rather than left to member destruction, so that the terminals go while scope is
  // alive and their trace lines fall between its "In" and "Out".
  terminals_.Clear();
}

void TavInfo::Clone(TavInfo*& out) const {
  // Set first so that a failed copy leaves null; an object that out pointed to before is not
  // deleted. Exceptions other than std::bad_alloc pass through.
  out = nullptr;
  try {
    out = new TavInfo(*this);
  } catch (const std::bad_alloc&) {
  }
}

void TavInfo::addTerminalToEndOfList(std::unique_ptr<TerminalParam> terminal) {
  FunctionTraceScope scope(Logger(), kTagTavInfo, "TavInfo::addTerminalToEndOfList");
  terminals_.Append(std::move(terminal));
}

std::unique_ptr<TerminalParam> TavInfo::removeTailTerminal() {
  FunctionTraceScope scope(Logger(), kTagTavInfo, "TavInfo::removeTailTerminal");
  return terminals_.RemoveTail();
}

TerminalParam* TavInfo::getFirstTerminal() {
  FunctionTraceScope scope(Logger(), kTagTavInfo, "TavInfo::getFirstTerminal");
  return terminals_.First();
}

TerminalParam* TavInfo::getNextTerminal() {
  FunctionTraceScope scope(Logger(), kTagTavInfo, "TavInfo::getNextTerminal");
  return terminals_.Next();
}

TerminalParam* TavInfo::findTerminal(const WString& name) const {
  FunctionTraceScope scope(Logger(), kTagTavInfo, "TavInfo::findTerminal");
  // Iterates without First and Next, so a terminal value can be read or set by name in the middle
  // of a getFirstTerminal walk.
  for (const std::unique_ptr<TerminalParam>& terminal : terminals_) {
    // Case folding maps character to character, so names of other lengths never match.
    const WString& candidate = terminal->name();
    if (candidate.Length() == name.Length() && candidate == name) return terminal.get();
  }
  return nullptr;
}

// The caller must know the terminal's type: out has to point to a WString for a string terminal
// and to storage fit for the scalar's type otherwise. An unknown name, an output terminal or a
// parameter of another class leaves out untouched.
void TavInfo::GetInputTerminalValue(const WString& name, void* out) {
  const TerminalParam* terminal = findTerminal(name);
  if (terminal == nullptr || terminal->getIsOutput() != 0) return;
  IKRParameter* parameter = terminal->getParameter();
  try {
    // A terminal without a parameter needs no test of its own, since dynamic_cast of a null
    // pointer yields null and both branches are skipped.
    if (auto* string = dynamic_cast<KRStringParameter*>(parameter)) {
      *static_cast<WString*>(out) = string->getValue();
    } else if (auto* scalar = dynamic_cast<KRScalarParameter*>(parameter)) {
      scalar->CopyValueTo(out);
    }
  } catch (const std::bad_alloc&) {
    // Nothing is reported to the library; its string keeps its old text.
  }
}

void TavInfo::SetOutputTerminalValue(const WString& name, const void* in) {
  const TerminalParam* terminal = findTerminal(name);
  // Accepts exactly 1, as the getter accepts exactly 0; a terminal built with isOutput 2 would be
  // passed over by both.
  if (terminal == nullptr || terminal->getIsOutput() != 1) return;
  IKRParameter* parameter = terminal->getParameter();
  try {
    if (auto* string = dynamic_cast<KRStringParameter*>(parameter)) {
      // The text is read through in as a WString, so in must point to one here, not to a character
      // array.
      string->SetValue(*static_cast<const WString*>(in));
    } else if (auto* scalar = dynamic_cast<KRScalarParameter*>(parameter)) {
      scalar->SetValueFrom(in);
    }
  } catch (const std::bad_alloc&) {
    // Nothing is reported to the library; the output is set but may lack its text.
  }
}

}  // namespace belmix
