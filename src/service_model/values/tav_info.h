// The description of one Tav of a loaded service: its name, file, kind, how it
// runs and answers, and its ordered, owned terminals. A request never touches
// the loaded description: it works on a Clone, whose values start unset. The
// terminal walk keeps its cursor here, so one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "service_model/values/i_tav_info.h"
#include "service_model/common/owned_list.h"
#include "service_model/common/tav_kinds.h"
#include "service_model/values/terminal_param.h"

namespace belmix {

class TavInfo : public ITavInfo {
 public:
  // No terminals, not registered.
  TavInfo(const hj::brx::WString& name, const hj::brx::WString& path, const MethodKind& mode,
          const hj::brx::WString& serviceName, const hj::brx::WString& extra, uint32_t checksum,
          bool autoLoad, bool keepInMemory, bool autoOutput, const TerminalOutputType& outputType,
          bool buffered, bool headerMode);
  // Everything but the extra text (empty) and registered (false); every
  // terminal copied in order with a fresh, unset value tree of the same shape.
  // Throws std::bad_alloc.
  TavInfo(const TavInfo& source);
  TavInfo& operator=(const TavInfo&) = delete;
  // Detaches the terminals from the tail one by one and deletes each.
  ~TavInfo() override;

  // out := a new copy owned by the caller; null when memory is short.
  void Clone(TavInfo*& out) const;

  void addTerminalToEndOfList(std::unique_ptr<TerminalParam> terminal);  // throws std::bad_alloc
  std::unique_ptr<TerminalParam> removeTailTerminal();                   // null when empty
  // Places the cursor on the first terminal; null when there is none.
  TerminalParam* getFirstTerminal();
  // Moves the cursor on; null at the end, after it, and before any getFirstTerminal.
  TerminalParam* getNextTerminal();
  // The first terminal whose name equals name ignoring case, or null; leaves
  // the cursor alone.
  TerminalParam* findTerminal(const hj::brx::WString& name) const;
  // The terminal at index (below getTerminalCount()), without the cursor.
  TerminalParam* getTerminalAt(uint32_t index) const { return terminals_.At(index); }

  // Renders the output terminals in outputType and appends them to out.
  // Defined with the renderers.
  void GetTerminalModeOutput(hj::brx::WString& out, hj::brx::StatusChain& status);

  // ITavInfo, for C_REST service libraries.
  void GetInputTerminalValue(const hj::brx::WString& name, void* out) override;
  void SetOutputTerminalValue(const hj::brx::WString& name, const void* in) override;
  hj::brx::WString& getExtraString() override { return extra_; }
  hj::brx::WString& getNameString() override { return name_; }

  const hj::brx::WString& getName() const { return name_; }
  const hj::brx::WString& getPath() const { return path_; }
  MethodKind getMode() const { return mode_; }
  const hj::brx::WString& getServiceName() const { return serviceName_; }
  uint32_t getChecksum() const { return checksum_; }
  bool getAutoLoad() const { return autoLoad_; }
  bool getKeepInMemory() const { return keepInMemory_; }
  uint32_t getTerminalCount() const { return terminals_.Count(); }
  bool getAutoOutput() const { return autoOutput_; }
  TerminalOutputType getOutputType() const { return outputType_; }
  bool getBuffered() const { return buffered_; }
  bool getHeaderMode() const { return headerMode_; }
  bool isRegistered() const { return registered_; }
  void setRegistered(bool registered) { registered_ = registered; }

 private:
  hj::brx::WString name_;
  hj::brx::WString path_;
  MethodKind mode_;
  hj::brx::WString serviceName_;
  hj::brx::WString extra_;
  uint32_t checksum_;
  bool autoLoad_;
  bool keepInMemory_;
  bool autoOutput_;
  TerminalOutputType outputType_;
  bool buffered_;
  bool headerMode_;
  bool registered_ = false;
  OwnedList<TerminalParam> terminals_;
};

}  // namespace belmix
