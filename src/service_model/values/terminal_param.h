// One terminal of a Tav: its name (matched ignoring case), its connector-pane
// number, its direction, and the typed value it owns. Also turns request text
// into a value. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "service_model/values/kr_parameter.h"
#include "service_model/common/tav_kinds.h"

namespace belmix {

class TerminalParam {
 public:
  // isOutput: 1 output terminal, 0 input terminal. No parameter yet.
  TerminalParam(const hj::brx::WString& name, uint8_t connPaneNum, uint8_t isOutput);
  // Same name, number and direction, and a clone of source's value tree (none
  // when source has none). Throws std::bad_alloc.
  TerminalParam(const TerminalParam& source);
  TerminalParam& operator=(const TerminalParam&) = delete;
  ~TerminalParam();

  // out := a new copy owned by the caller; null when memory is short.
  void Clone(TerminalParam*& out) const;

  hj::brx::WString getName() const { return name_; }
  const hj::brx::WString& name() const { return name_; }
  uint8_t getConnPaneNum() const { return connPaneNum_; }
  uint8_t getIsOutput() const { return isOutput_; }
  bool IsOutput() const { return isOutput_ == 1; }

  IKRParameter* getParameter() const { return parameter_.get(); }
  // Takes ownership, destroying any parameter held before.
  void setParameter(std::unique_ptr<IKRParameter> parameter) { parameter_ = std::move(parameter); }

  // Sets parameter's value from request text: String and Path take the text;
  // the integers read it as decimal (blanks skipped, the number ends at the
  // first non-digit, no digit reads as 0; a Bool text must start with a
  // digit); SGL and DBL read a decimal or exponent number and ignore the rest.
  // Anything else, a number out of range or a float text without a number
  // gives -67502 and leaves the value as it was. Does nothing when status holds
  // an error; a null parameter gives -67502.
  static void FillParamValue(IKRParameter* parameter, const hj::brx::WString& text,
                             hj::brx::StatusChain& status);

  // The terminal with its value rendered in mode, replacing out. Defined with
  // the renderers.
  void GetTerminalModeOutput(TerminalOutputType mode, hj::brx::WString& out,
                             hj::brx::StatusChain& status);

 private:
  hj::brx::WString name_;
  uint8_t connPaneNum_;
  uint8_t isOutput_;
  std::unique_ptr<IKRParameter> parameter_;
};

}  // namespace belmix
