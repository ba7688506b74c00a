// Entries for Tav references: open, run, parameter block, properties, abort.
#include <cstring>

#include "engine.h"
#include "entries.h"
#include "error_text.h"

namespace krengine {
namespace {

Engine& E() { return Engine::Instance(); }

// The shared pointer keeps the Tav alive for as long as the calling entry holds it, even if
// another thread closes the id meanwhile. Entries without an error buffer pass null, which
// WriteError accepts.
std::shared_ptr<OpenedTav> Find(KRRefId tavId, char* error) {
  std::shared_ptr<OpenedTav> tav = E().FindTav(tavId);
  if (!tav) WriteError(error, "unknown Tav reference %u", tavId);
  return tav;
}

// The id is cleared before the password is looked at, so every failure after the pointer check
// leaves 0 unless the engine itself writes an id.
int32_t OpenTavRef(KRRefId appId, const char* path, KRHandle password, uint32_t, KRRefId* tavId,
                   KRParamRecord** block, KRTypeDesc* blockDesc, char* error) {
  if (!path || !tavId) return KR_ERR_ARGUMENT;
  *tavId = 0;
  std::string passwordText;
  // A null handle means no password and reaches the engine as a null pointer; a live handle with
  // no characters reaches it as a pointer to an empty string. The two cases must stay apart.
  if (password) {
    // Without this test a dead handle would read as empty text and pass for an empty password.
    if (!E().Handles().IsLive(password, HandleKind::kBlock)) return KR_ERR_ARGUMENT;
    passwordText = E().Handles().Text(password, HandleKind::kBlock);
  }
  std::shared_ptr<OpenedTav> tav;
  const int32_t status =
      E().OpenTav(appId, path, password ? &passwordText : nullptr, tavId, &tav, error);
  if (status != KR_OK) return status;
  // Both results are optional here, whereas TavGetParamBlock insists on both.
  if (block) *block = tav->Records();
  if (blockDesc) *blockDesc = tav->BlockDesc();
  return KR_OK;
}

// Nothing is prepared at this point: the answer is the result already stored in the definition. An
// unknown id gives KR_ERR_ARGUMENT without a message.
int32_t TavPrepareRun(KRRefId tavId) {
  std::shared_ptr<OpenedTav> tav = Find(tavId, nullptr);
  return tav ? tav->Definition().prepareResult : KR_ERR_ARGUMENT;
}

int32_t TavGetParamBlock(KRRefId tavId, KRParamRecord** block, KRTypeDesc* blockDesc, char* error) {
  std::shared_ptr<OpenedTav> tav = Find(tavId, error);
  if (!tav || !block || !blockDesc) return KR_ERR_ARGUMENT;
  *block = tav->Records();
  *blockDesc = tav->BlockDesc();
  return KR_OK;
}

// Only the id is checked. No count of TavGetParamBlock calls is kept here, so the two need not be
// paired.
int32_t TavReleaseParamBlock(KRRefId tavId, char* error) {
  return Find(tavId, error) ? KR_OK : KR_ERR_ARGUMENT;
}

// The local shared pointer holds the Tav for the whole run, so closing its id from another thread
// cannot destroy it under Run.
int32_t TavRun(KRRefId tavId, int32_t, int32_t, char* error) {
  std::shared_ptr<OpenedTav> tav = Find(tavId, error);
  return tav ? tav->Run(error) : KR_ERR_ARGUMENT;
}

int32_t CloseTavRef(KRRefId* tavId) {
  if (!tavId || !E().CloseTav(*tavId)) return KR_ERR_ARGUMENT;
  *tavId = 0;
  return KR_OK;
}

// Numeric properties; false for an unknown one.
bool NumProperty(const OpenedTav& tav, int32_t property, int64_t* value) {
  // On an unknown property *value is left alone, so callers set it to 0 beforehand.
  switch (property) {
    case KR_TAV_PROP_CHECKSUM: *value = tav.Definition().checksum; return true;
    case KR_TAV_NUM_PROP_TERMINALS:
      *value = static_cast<int64_t>(tav.Definition().pane->elements.size());
      return true;
    case KR_TAV_NUM_PROP_RUNS: *value = tav.Runs(); return true;
    default: return false;
  }
}

// 0 stands for an unknown Tav, an unknown property and a true zero; TavGetPropertyData tells
// failure apart by its status. NumProperty is reached only when the Tav was found.
int64_t TavGetNumProperty(KRRefId tavId, int32_t property) {
  std::shared_ptr<OpenedTav> tav = Find(tavId, nullptr);
  int64_t value = 0;
  return tav && NumProperty(*tav, property, &value) ? value : 0;
}

int64_t TavGetNumProperty2(KRRefId tavId, int32_t property, int64_t) {
  return TavGetNumProperty(tavId, property);
}

// Writes exactly 4 bytes, while TavGetPropertyData writes 8 for the same checksum, so the two
// buffers are not interchangeable.
void WriteId(void* out, uint32_t value) { std::memcpy(out, &value, sizeof value); }

// What `out` must point to depends on the property: 4 bytes for the checksum and the application
// id, a place for a text handle for the type text.
int32_t TavGetPropertyHandle(KRRefId tavId, int32_t property, void* out, char* error) {
  std::shared_ptr<OpenedTav> tav = Find(tavId, error);
  if (!tav || !out) return KR_ERR_ARGUMENT;
  const TavDefinition& definition = tav->Definition();
  switch (property) {
    case KR_TAV_PROP_CHECKSUM:
      // The stored status is tested first, so a definition without a usable checksum returns its
      // own error and leaves `out` untouched.
      if (definition.checksumResult != KR_OK) {
        WriteError(error, "%s: checksum not available", definition.name.c_str());
        return definition.checksumResult;
      }
      WriteId(out, definition.checksum);
      return KR_OK;
    case KR_TAV_PROP_APP_ID: WriteId(out, E().OpenOwningApp(tavId)); return KR_OK;
    case KR_TAV_PROP_TYPE_TEXT: return HandOutText(definition.name, out);
    default: WriteError(error, "unknown Tav property %d", property); return KR_ERR_ARGUMENT;
  }
}

int32_t TavGetPropertyData(KRRefId tavId, int32_t property, void* buffer, char* error) {
  std::shared_ptr<OpenedTav> tav = Find(tavId, error);
  int64_t value = 0;
  if (!tav || !buffer || !NumProperty(*tav, property, &value)) return KR_ERR_ARGUMENT;
  std::memcpy(buffer, &value, sizeof value);
  return KR_OK;
}

int32_t TavInvokeMethod(KRRefId tavId, int32_t method, int32_t, void**, char* error) {
  std::shared_ptr<OpenedTav> tav = Find(tavId, error);
  if (!tav) return KR_ERR_ARGUMENT;
  if (method != KR_TAV_METHOD_ABORT) {
    WriteError(error, "unknown Tav method %d", method);
    return KR_ERR_ARGUMENT;
  }
  // Counted only after the id and the method number have been accepted, so the statistic leaves
  // out rejected calls.
  E().Stats().abortRequests.Add(1);
  tav->Abort();
  return KR_OK;
}

}  // namespace

void FillTavEntries(KRCIntTable& table, int32_t version) {
  // Newer tables get the same function in two slots and older ones get it in the old slot only;
  // the slots of the other generation are not written.
  if (version >= KR_TABLE_GEN_OPEN_TAV_NEW) {
    table.openTavRef = OpenTavRef;
    table.openTavRef2 = OpenTavRef;
  } else {
    table.openTavRefOld = OpenTavRef;
  }
  table.tavPrepareRun = TavPrepareRun;
  table.tavGetParamBlock = TavGetParamBlock;
  table.tavReleaseParamBlock = TavReleaseParamBlock;
  table.tavRun = TavRun;
  table.closeTavRef = CloseTavRef;
  table.tavGetNumProperty = TavGetNumProperty;
  table.tavGetNumProperty2 = TavGetNumProperty2;
  table.tavGetPropertyHandle = TavGetPropertyHandle;
  table.tavGetPropertyData = TavGetPropertyData;
  table.tavInvokeMethod = TavInvokeMethod;
}

}  // namespace krengine
