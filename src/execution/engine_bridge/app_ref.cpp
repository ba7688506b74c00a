/*
 * Obtains an engine application id and answers questions about the application behind it. Opening
 * starts from a root id, on which the context methods are invoked; each of them closes that root
 * and leaves the context's id, or 0 on failure, in id_. Texts cross to and from the engine in
 * handles, which the method that obtained them disposes of before it returns. The identity and
 * version queries work on id_, so they need a successful open or wrap first.
 */
#include "execution/engine_bridge/app_ref.h"

#include <cstring>
#include <limits>

#include "execution/engine_bridge/kr_handle_text.h"

namespace tarvel {

namespace {

constexpr int32_t kAppPort = 3363;
constexpr int32_t kNoTimeLimit = -1;
constexpr uint8_t kTrue = 1;

const KRRefEntries kAppEntries = {
    &KRCIntFunctions90::AppGetPropertyHandle, &KRCIntFunctions90::AppGetPropertyData,
    &KRCIntFunctions90::AppInvokeMethod,      &KRCIntFunctions90::AppGetNumProperty,
    &KRCIntFunctions90::AppGetNumProperty2,
};

// The caller's flags 8 and 16 are the engine's 0x40000 and 0x200000.
uint32_t EngineContextFlags(uint32_t flags) {
  struct Bit {
    uint32_t caller;
    uint32_t engine;
  };
  static constexpr Bit kBits[] = {{8u, 0x40000u}, {16u, 0x200000u}};
  // Starting from all the caller's bits lets those without a counterpart through unchanged: 9
  // becomes 0x40001, and 24 becomes 0x240000.
  uint32_t result = flags;
  for (const Bit& bit : kBits) {
    if (flags & bit.caller) result = (result & ~bit.caller) | bit.engine;
  }
  return result;
}

bool SameBytes(const hj::brx::NString& a, const hj::brx::NString& b) {
  // Lengths are compared first, so memcmp never reads past the shorter text.
  return a.Length() == b.Length() && std::memcmp(a.c_str(), b.c_str(), a.Length()) == 0;
}

}  // namespace

AppRef::AppRef(const char* version, int32_t kind, const char* engineFolder, const OpenArgs& open)
    : KRRef(version, kind, true, engineFolder) {
  // A failure already recorded by the base stays the status, and the engine is not asked to open
  // anything.
  if (status_ == 0) status_ = Open(open);
}

AppRef::AppRef(const Wrap& wrap)
    : KRRef(wrap.version, wrap.kind, false, nullptr), ownsId_(wrap.ownsId) {
  // On failure id_ stays 0, so the destructor closes nothing and the id remains the caller's to
  // close, even with ownsId set.
  if (status_ == 0) id_ = wrap.id;
}

AppRef::~AppRef() {
  if (ownsId_ && id_ != 0 && HasEngine()) Functions().CloseAppRef(&id_);
}

const KRRefEntries& AppRef::Entries() const { return kAppEntries; }

int32_t AppRef::Open(const OpenArgs& open) {
  int32_t status = OpenRoot();
  if (status == 0) {
    switch (open.mode) {
      case kAppRefCreateContext: status = CreateContext(open); break;
      case kAppRefOpenContext: status = OpenContext(open.contextName); break;
      case kAppRefOpenOrCreate:
        // The failed open closed the root id; creating needs a new one.
        status = OpenContext(open.contextName);
        // Any failure of the open leads here, not just an unknown name. Its status is dropped: the
        // result is that of the new root or, if that opens, of the creation.
        if (status != 0 && (status = OpenRoot()) == 0) status = CreateContext(open);
        break;
      default: break;
    }
  }
  // From here to the reset of id_ the outcome is made consistent: either status is 0 and id_ is
  // set, or status is an error and id_ is 0, with any id a failed call left behind closed.
  if (status == 0 && id_ == 0) status = kKRStatusRefused;  // success without an application
  if (status != 0 && id_ != 0) Functions().CloseAppRef(&id_);
  if (status != 0) id_ = 0;
  if (id_ != 0 && open.callback1 != nullptr && open.callback2 != nullptr) {
    KRCIntFunctions80(Table()).AppSetCallbacks(id_, open.callback1, open.callback2);
  }
  return status;
}

int32_t AppRef::OpenRoot() {
  return Functions().OpenAppRef(nullptr, kAppPort, kNoTimeLimit, &id_, ErrorText());
}

int32_t AppRef::CreateContext(const OpenArgs& open) {
  const KRCIntFunctions90 functions = Functions();
  KRHandle name = nullptr;
  KRHandle second = nullptr;
  int32_t status = PutHandleText(functions, &name, open.contextName);
  // Without a second text the handle stays null, but its address still takes its place in args, so
  // the engine gets five arguments either way.
  if (status == 0 && open.secondText != nullptr) {
    status = PutHandleText(functions, &second, open.secondText);
  }
  KRRefId created = 0;
  if (status == 0) {
    uint32_t flags = EngineContextFlags(open.flags);
    uint8_t yes = kTrue;
    void* args[] = {&created, &name, &second, &flags, &yes};
    status = functions.AppInvokeMethod(id_, KR_APP_METHOD_CREATE_CONTEXT, 5, args, ErrorText());
  }
  // The root is closed whether or not the creation worked, but only after the call made on it. id_
  // is overwritten below, so this is the last chance to close it.
  functions.CloseAppRef(&id_);
  DisposeHandle(functions, name);
  DisposeHandle(functions, second);
  id_ = status == 0 ? created : 0;
  return status;
}

int32_t AppRef::OpenContext(const char* contextName) {
  const KRCIntFunctions90 functions = Functions();
  KRHandle name = nullptr;
  KRRefId opened = 0;
  int32_t status = PutHandleText(functions, &name, contextName);
  if (status == 0) {
    void* args[] = {&opened, &name};
    status = functions.AppInvokeMethod(id_, KR_APP_METHOD_OPEN_CONTEXT, 2, args, ErrorText());
  }
  functions.CloseAppRef(&id_);
  DisposeHandle(functions, name);
  id_ = status == 0 ? opened : 0;
  return status;
}

int32_t AppRef::SharesApplication(KRRefId other, bool* same) {
  const KRCIntFunctions90 functions = Functions();
  KRHandle mine = nullptr;
  KRHandle theirs = nullptr;
  int32_t status = functions.AppGetPropertyHandle(id_, KR_APP_PROP_IDENTITY, &mine, ErrorText());
  if (status == 0) {
    status = functions.AppGetPropertyHandle(other, KR_APP_PROP_IDENTITY, &theirs, ErrorText());
  }
  // The result is written only when both identities were read, so callers must check the status
  // before they look at it.
  if (status == 0 && same != nullptr) {
    *same = SameBytes(ReadHandleText(functions, mine), ReadHandleText(functions, theirs));
  }
  DisposeHandle(functions, mine);
  DisposeHandle(functions, theirs);
  return status;
}

int32_t AppRef::TavVersion(const char* path, hj::brx::NString* version) {
  const size_t length = std::strlen(path);
  // TextToPath takes the length as a 32-bit signed number; a longer path would be cut or turn
  // negative in the cast.
  if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return kKRStatusRefused;
  const KRCIntFunctions90 functions = Functions();
  KRPath enginePath = nullptr;
  int32_t status = functions.TextToPath(path, static_cast<int32_t>(length), &enginePath);
  if (status != 0) return status;
  KRHandle text = nullptr;
  int32_t reserved = 0;
  void* args[] = {&enginePath, &text, &reserved};
  status = functions.AppInvokeMethod(id_, KR_APP_METHOD_TAV_VERSION, 3, args, ErrorText());
  functions.FreeHandle2(enginePath);
  // The text is copied out before its handle goes; on failure the caller's string is left as it
  // was.
  if (status == 0) *version = ReadHandleText(functions, text);
  DisposeHandle(functions, text);
  return status;
}

}  // namespace tarvel
