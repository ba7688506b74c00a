// The inner side of an application reference: an application id of one
// engine, opened with a named context of its own or wrapped from an id the
// engine handed out. Closes the id when it goes, if it owns it. Owned by its
// CAppRef; one thread at a time.
#pragma once

#include <cstdint>

#include "execution/engine_bridge/kr_ref.h"

namespace tarvel {

// How an application is opened.
enum AppRefMode : int32_t {
  kAppRefRootOnly = 0,       // the root application (any mode outside 1 to 3)
  kAppRefCreateContext = 1,  // a new named context (the runtime's choice)
  kAppRefOpenContext = 2,    // an existing context by name
  kAppRefOpenOrCreate = 3,   // an existing one, else a new one
};

class AppRef : public KRRef {
 public:
  struct OpenArgs {
    int32_t mode = kAppRefCreateContext;
    const char* contextName = nullptr;
    const char* secondText = nullptr;  // or null
    uint32_t flags = 0;                // 8 and 16 become the engine's 0x40000 and 0x200000
    void* callback1 = nullptr;         // both given: handed to the engine
    void* callback2 = nullptr;
  };
  // An id the system did not open, wrapped in the engine of that version and kind.
  struct Wrap {
    const char* version;
    int32_t kind;
    KRRefId id;
    bool ownsId;  // closed at the end
  };

  // Opens an application of the engine of that version and kind (kind 2: the
  // host's own engine, version ignored); the status is the open's result.
  AppRef(const char* version, int32_t kind, const char* engineFolder, const OpenArgs& open);
  explicit AppRef(const Wrap& wrap);
  ~AppRef() override;

  KRRefId Id() const override { return id_; }

  // Whether the application of other is this one: their identity texts
  // (property 122) hold the same bytes. The engine's result.
  int32_t SharesApplication(KRRefId other, bool* same);
  // The Korlan version the Tav file at path was saved with (method 2041).
  int32_t TavVersion(const char* path, hj::brx::NString* version);

 private:
  const KRRefEntries& Entries() const override;
  int32_t Open(const OpenArgs& open);
  int32_t OpenRoot();
  int32_t CreateContext(const OpenArgs& open);
  int32_t OpenContext(const char* name);

  KRRefId id_ = 0;
  bool ownsId_ = true;
};

}  // namespace tarvel
