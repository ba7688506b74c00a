// Entries for starting the engine and for application references, their
// properties and methods.
#include <cstring>

#include "engine.h"
#include "entries.h"
#include "error_text.h"
#include "tav_definition.h"

namespace krengine {
namespace {

Engine& E() { return Engine::Instance(); }

// A null, dead or wrong-kind handle reads as an empty string here, not as an error, so the engine
// call that gets the text decides what an empty one means.
std::string HandleText(KRHandle handle) { return E().Handles().Text(handle, HandleKind::kBlock); }

// Guards each dereference made through Arg. Only the first `needed` slots are looked at: argc 5
// with needed 4 passes if those four are set, while argc 3 fails before argv is read.
bool HasArgs(int32_t argc, void** argv, int32_t needed) {
  if (argc < needed || !argv) return false;
  for (int32_t i = 0; i < needed; ++i) {
    if (!argv[i]) return false;
  }
  return true;
}

// The cast is unchecked, so T must match what the method expects in that slot, and HasArgs must
// have covered the index first.
template <typename T>
T* Arg(void** argv, int index) {
  return static_cast<T*>(argv[index]);
}

// The token written here is what Stop and SecondStart take back; the two numbers are ignored.
int32_t Start(uint64_t* token, int32_t, int32_t) {
  if (!token) return KR_ERR_ARGUMENT;
  *token = E().Start();
  return KR_OK;
}

int32_t SecondStart(uint64_t token) { return E().SecondStart(token) ? KR_OK : KR_ERR_ARGUMENT; }
int32_t Stop(uint64_t token) { return E().Stop(token) ? KR_OK : KR_ERR_ARGUMENT; }

// The id is zeroed before the machine is checked, so a refused open leaves 0 in the caller's
// variable instead of an earlier id.
int32_t OpenAppRef(const char* machine, int32_t port, int32_t timeoutMs, KRRefId* appId,
                   char* error) {
  if (!appId) return KR_ERR_ARGUMENT;
  *appId = 0;
  // Null, an empty name and exactly "localhost" mean this machine. The comparison is
  // case-sensitive, so "LOCALHOST" is refused as remote.
  if (machine && *machine && std::strcmp(machine, "localhost") != 0) {
    WriteError(error, "remote machine %s is not supported", machine);
    return KR_ERR_ARGUMENT;
  }
  *appId = E().OpenRootApp(port, timeoutMs);
  return KR_OK;
}

// The caller's id is cleared only once the engine has closed it; after a failure it keeps its
// value.
int32_t CloseAppRef(KRRefId* appId) {
  if (!appId || !E().CloseApp(*appId)) return KR_ERR_ARGUMENT;
  *appId = 0;
  return KR_OK;
}

// There is no way to report an error here: an unknown application, an unknown property and a real
// zero all give 0. AppIdentity serves only to check the id, and its text is dropped.
int64_t AppGetNumProperty(KRRefId appId, int32_t property) {
  std::string identity;
  if (!E().AppIdentity(appId, &identity)) return 0;
  return property == KR_APP_NUM_PROP_TABLE_VERSION ? E().Config().tableVersion : 0;
}

int64_t AppGetNumProperty2(KRRefId appId, int32_t property, int64_t) {
  return AppGetNumProperty(appId, property);
}

// A null `out` or an unknown application fails without a message; only an unknown property writes
// one.
int32_t AppGetPropertyHandle(KRRefId appId, int32_t property, void* out, char* error) {
  std::string identity;
  if (!out || !E().AppIdentity(appId, &identity)) return KR_ERR_ARGUMENT;
  if (property == KR_APP_PROP_VERSION_TEXT) return HandOutText(E().Config().engineVersion, out);
  if (property == KR_APP_PROP_IDENTITY) return HandOutText(identity, out);
  WriteError(error, "unknown application property %d", property);
  return KR_ERR_ARGUMENT;
}

int32_t AppGetPropertyData(KRRefId appId, int32_t property, void* buffer, char* error) {
  std::string identity;
  if (!buffer || !E().AppIdentity(appId, &identity)) return KR_ERR_ARGUMENT;
  if (property != KR_APP_NUM_PROP_TABLE_VERSION) {
    WriteError(error, "application property %d has no data", property);
    return KR_ERR_ARGUMENT;
  }
  // The int64_t fixes the width: the caller's buffer must have room for 8 bytes. The copy goes
  // through memcpy, so the buffer need not be aligned.
  const int64_t value = E().Config().tableVersion;
  std::memcpy(buffer, &value, sizeof value);
  return KR_OK;
}

// Method 2041: the Korlan version a Tav was saved with (its Version setting,
// else the engine's). Arguments: the Tav's engine path, the out handle.
int32_t TavVersion(void** argv, char* error) {
  // A path is a master pointer under another type, so the cast gives back the handle under which
  // the store knows it.
  const KRHandle path = reinterpret_cast<KRHandle>(*Arg<KRPath>(argv, 0));
  // Text would return an empty string for a dead path, and that would go on to LoadTavFile as a
  // file name; the check stops it here.
  if (!E().Handles().IsLive(path, HandleKind::kPath)) return KR_ERR_ARGUMENT;
  ParseError parseError;
  auto tav = LoadTavFile(E().Handles().Text(path, HandleKind::kPath), &parseError);
  if (!tav) {
    // The message goes in as an argument, not as the format, because a percent sign in it would
    // otherwise be read as a conversion.
    WriteError(error, "%s", parseError.message.c_str());
    return parseError.status;
  }
  const std::string& version = tav->version.empty() ? E().Config().engineVersion : tav->version;
  KRHandle* out = Arg<KRHandle>(argv, 1);
  // SetText reuses the handle the caller passes in, or creates one when it is null, so the out
  // variable must be initialised before the call.
  return E().Handles().SetText(out, HandleKind::kBlock, version.data(),
                               static_cast<int64_t>(version.size()));
}

// Argument 0 is where both context methods write the new id, and their inputs follow it; for the
// Tav version the order is input first, then result. Missing arguments fail without a message, an
// unknown method number with one.
int32_t AppInvokeMethod(KRRefId appId, int32_t method, int32_t argc, void** argv, char* error) {
  switch (method) {
    case KR_APP_METHOD_CREATE_CONTEXT:
      if (!HasArgs(argc, argv, 4)) return KR_ERR_ARGUMENT;
      return E().CreateContext(appId, HandleText(*Arg<KRHandle>(argv, 1)),
                               HandleText(*Arg<KRHandle>(argv, 2)), *Arg<uint32_t>(argv, 3),
                               Arg<KRRefId>(argv, 0), error);
    case KR_APP_METHOD_OPEN_CONTEXT:
      if (!HasArgs(argc, argv, 2)) return KR_ERR_ARGUMENT;
      return E().OpenContext(appId, HandleText(*Arg<KRHandle>(argv, 1)), Arg<KRRefId>(argv, 0),
                             error);
    case KR_APP_METHOD_TAV_VERSION:
      if (!HasArgs(argc, argv, 2)) return KR_ERR_ARGUMENT;
      return TavVersion(argv, error);
    default: WriteError(error, "unknown application method %d", method); return KR_ERR_ARGUMENT;
  }
}

int32_t AppSetCallbacks(KRRefId appId, void*, void*) {
  std::string identity;
  return E().AppIdentity(appId, &identity) ? KR_OK : KR_ERR_ARGUMENT;
}

}  // namespace

// The callbacks slot is left as it was for tables older than KR_TABLE_GEN_CALLBACKS, so the caller
// must hand in a table whose unset slots already have a defined value.
void FillEngineEntries(KRCIntTable& table, int32_t version) {
  table.start = Start;
  table.stop = Stop;
  table.secondStart = SecondStart;
  table.openAppRef = OpenAppRef;
  table.closeAppRef = CloseAppRef;
  table.appGetNumProperty = AppGetNumProperty;
  table.appGetNumProperty2 = AppGetNumProperty2;
  table.appGetPropertyHandle = AppGetPropertyHandle;
  table.appGetPropertyData = AppGetPropertyData;
  table.appInvokeMethod = AppInvokeMethod;
  if (version >= KR_TABLE_GEN_CALLBACKS) table.appSetCallbacks = AppSetCallbacks;
}

}  // namespace krengine
