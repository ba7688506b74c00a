/*
 * Opens or adopts a Tav id in an application, fetches its parameter block, and reads, writes and
 * runs the Tav through them. Each constructor first takes over the application's status and goes
 * on only while that is 0; opening by path and by type text both end in OpenPath. Run and GetParam
 * refuse until blockFetched_ is set, so the block must be fetched first, at opening or through
 * GetParamBlock.
 */
#include "execution/engine_bridge/tav_ref.h"

#include "execution/engine_bridge/kr_handle_text.h"
#include "execution/engine_bridge/numeric_store.h"

namespace tarvel {

namespace {

constexpr int32_t kLastTerminal = 255;  // the descriptor entry takes an 8-bit index

const KRRefEntries kTavEntries = {
    &KRCIntFunctions90::TavGetPropertyHandle, &KRCIntFunctions90::TavGetPropertyData,
    &KRCIntFunctions90::TavInvokeMethod,      &KRCIntFunctions90::TavGetNumProperty,
    &KRCIntFunctions90::TavGetNumProperty2,
};

}  // namespace

TavRef::TavRef(AppRef& app, const Open& open) : KRRef(BorrowEngineOf{app}), app_(app) {
  StartFromApplication();
  if (status_ == 0) {
    status_ = OpenPath(open.path, open.password, open.options, open.fetchBlock, open.entry);
  }
}

TavRef::TavRef(AppRef& app, const Wrap& wrap) : KRRef(BorrowEngineOf{app}), app_(app) {
  StartFromApplication();
  if (status_ != 0) return;
  // Set before the fetch, since GetParamBlock refuses an id of 0. If the fetch fails the id stays,
  // and the destructor closes it.
  tavId_ = wrap.tavId;
  if (wrap.fetchBlock) status_ = GetParamBlock();
}

TavRef::TavRef(AppRef& app, const ByType& byType) : KRRef(BorrowEngineOf{app}), app_(app) {
  StartFromApplication();
  if (status_ != 0) return;
  const KRCIntFunctions90 functions = Functions();
  KRHandle type = nullptr;
  status_ = functions.TavGetPropertyHandle(byType.tavId, KR_TAV_PROP_TYPE_TEXT, &type, ErrorText());
  if (status_ == 0) {
    const hj::brx::NString path = ReadHandleText(functions, type);
    // An engine whose table is older than KR_TABLE_GEN_OPEN_TAV_NEW is opened through OpenTavRef
    // instead.
    const OpenEntry entry = functions.TableVersion() < KR_TABLE_GEN_OPEN_TAV_NEW
                                ? OpenEntry::kOpenTavRef
                                : OpenEntry::kOpenTavRef2;
    // The name travels in the password argument; OpenPath turns either into a string handle.
    status_ = OpenPath(path.c_str(), byType.name, byType.options, byType.fetchBlock, entry);
  }
  DisposeHandle(functions, type);
}

TavRef::~TavRef() {
  if (tavId_ != 0 && HasEngine()) Functions().CloseTavRef(&tavId_);
}

const KRRefEntries& TavRef::Entries() const { return kTavEntries; }

void TavRef::StartFromApplication() {
  if (status_ == 0) status_ = app_.Status();
  if (status_ == 0 && !app_.IsValid()) status_ = kKRStatusRefused;
}

int32_t TavRef::OpenPath(const char* path, const char* password, uint32_t options, bool fetchBlock,
                         OpenEntry entry) {
  const KRCIntFunctions90 functions = Functions();
  KRHandle passwordHandle = nullptr;
  // Without a password the handle stays null and the open goes ahead; a handle that cannot be made
  // skips the open.
  int32_t status = password ? PutHandleText(functions, &passwordHandle, password) : 0;
  if (status == 0) {
    KRParamRecord** block = fetchBlock ? &block_ : nullptr;
    KRTypeDesc* blockDesc = fetchBlock ? &blockDesc_ : nullptr;
    status = entry == OpenEntry::kOpenTavRef2
                 ? KRCIntFunctions82(Table()).OpenTavRef2(app_.Id(), path, passwordHandle, options,
                                                          &tavId_, block, blockDesc, ErrorText())
                 : functions.OpenTavRef(app_.Id(), path, passwordHandle, options, &tavId_, block,
                                        blockDesc, ErrorText());
  }
  if (status == 0 && fetchBlock) {
    // Both pointers are needed: a block without its descriptor counts as a failed open, even
    // though the engine answered 0.
    blockFetched_ = block_ != nullptr && blockDesc_ != nullptr;
    if (!blockFetched_) {
      functions.CloseTavRef(&tavId_);  // open, but unusable: not kept
      status = kKRStatusIncompleteBlock;
    }
  }
  DisposeHandle(functions, passwordHandle);
  // Keeps the destructor from closing an id that was closed above or never opened.
  if (status != 0) tavId_ = 0;
  return status;
}

int32_t TavRef::GetParamBlock() {
  if (status_ != 0) return status_;
  if (tavId_ == 0) return kKRStatusRefused;
  if (blockFetched_) return 0;
  const KRCIntFunctions90 functions = Functions();
  const int32_t status = functions.TavGetParamBlock(tavId_, &block_, &blockDesc_, ErrorText());
  if (status != 0) return status;
  if (block_ != nullptr && blockDesc_ != nullptr) {
    blockFetched_ = true;
    return 0;
  }
  // The engine counts this fetch as done although half of it is missing, so the block is given
  // back before the pointers are dropped.
  functions.TavReleaseParamBlock(tavId_, ErrorText());
  block_ = nullptr;
  blockDesc_ = nullptr;
  return kKRStatusIncompleteBlock;
}

int32_t TavRef::ReleaseParamBlock() {
  if (tavId_ == 0) return kKRStatusRefused;
  if (!blockFetched_) return 0;
  // Cleared before the engine call, so GetParam and Run refuse from here on even if the release
  // reports an error.
  blockFetched_ = false;
  block_ = nullptr;
  blockDesc_ = nullptr;
  return Functions().TavReleaseParamBlock(tavId_, ErrorText());
}

int32_t TavRef::Run(int32_t arg1, int32_t arg2, bool skipPreparation) {
  if (status_ != 0) return status_;
  if (tavId_ == 0 || !blockFetched_) return kKRStatusRefused;
  const KRCIntFunctions90 functions = Functions();
  // Running in an application the system did not open needs a newer engine.
  if (!app_.Opened() && functions.TableVersion() < KR_TABLE_GEN_FOREIGN_RUN) {
    return kKRStatusRefused;
  }
  if (!skipPreparation) {
    // A preparation that fails ends the run here with its own result; TavRun is not reached.
    const int32_t prepared = functions.TavPrepareRun(tavId_);
    if (prepared != 0) return prepared;
  }
  return functions.TavRun(tavId_, arg1, arg2, ErrorText());
}

int32_t TavRef::GetParam(int32_t index, void** data, KRTypeDesc* desc) {
  if (tavId_ == 0 || !blockFetched_) return kKRStatusRefused;
  if ((data == nullptr && desc == nullptr) || index < 0 || index > kLastTerminal) {
    return kKRStatusRefused;
  }
  // The block has one record per position the descriptor knows; past them
  // there is nothing to touch.
  const KRTypeDesc terminal = Functions().GetParamTypeDesc(blockDesc_, static_cast<uint8_t>(index));
  // The record's flags are cleared only when the caller asks for the data; a query for the type
  // alone leaves the record as it was.
  if (data != nullptr) {
    *data = nullptr;
    if (terminal != nullptr) {
      block_[index].flags = 0;
      *data = block_[index].data;
    }
  }
  if (desc != nullptr) *desc = terminal;
  return 0;
}

int32_t TavRef::SetNumericParam(int32_t index, double value) {
  void* data = nullptr;
  KRTypeDesc desc = nullptr;
  const int32_t status = GetParam(index, &data, &desc);
  if (status != 0) return status;
  // GetParam answers 0 with null outputs for a position the Tav lacks, so its status alone does
  // not prove there is a place to write.
  if (data == nullptr || desc == nullptr) return kKRStatusRefused;
  return StoreDoubleAs(value, data, desc);
}

int32_t TavRef::StoreDoubleAs(double value, void* data, KRTypeDesc desc) {
  if (status_ != 0) return status_;
  // Small kinds keep only the low bytes: 300.7 for an unsigned 8-bit terminal truncates to 300 and
  // stores 44.
  return StoreNumber(value, Functions().GetNumericTypeCode(desc), data);
}

}  // namespace tarvel
