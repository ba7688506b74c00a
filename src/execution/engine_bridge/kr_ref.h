// The inner side of an engine reference: one reference id in one engine,
// with the engine use that keeps that engine loaded, a status and the error
// text the engine writes into. Subclasses hold the id of an application, a
// Tav, a project or a project item. Owned by its outer object; one thread
// at a time.
#pragma once

#include <cstdint>

#include "engine/kr_engine_types.h"
#include "execution/engine_bridge/kr_cint_functions.h"
#include "hj/brx/osdep/shared_library.h"
#include "hj/brx/string_base.h"

namespace tarvel {

// Statuses the reference layer sets itself; engine results pass unchanged.
constexpr int32_t kKRStatusRefused = 1;          // no engine, no id, no block, a bad argument
constexpr int32_t kKRStatusIncompleteBlock = 2;  // an open or fetch without its block

// The table entries that serve one kind of reference.
struct KRRefEntries {
  int32_t (KRCIntFunctions90::*getPropertyHandle)(KRRefId, int32_t, void*, char*) const;
  int32_t (KRCIntFunctions90::*getPropertyData)(KRRefId, int32_t, void*, char*) const;
  int32_t (KRCIntFunctions90::*invokeMethod)(KRRefId, int32_t, int32_t, void**, char*) const;
  int64_t (KRCIntFunctions90::*getNumProperty)(KRRefId, int32_t) const;
  int64_t (KRCIntFunctions90::*getNumProperty2)(KRRefId, int32_t, int64_t) const;
};

class KRRef {
 public:
  // A reference in the engine of the parent, acquired by its version, kind
  // and opened flag.
  struct SameEngineAs {
    const KRRef& parent;
  };
  // A reference in the engine of a parent that outlives it: the parent's use
  // keeps the engine loaded, so the engine list is not consulted.
  struct BorrowEngineOf {
    const KRRef& parent;
  };

  // Acquires the engine (loading it when needed); status 1 when none can be had.
  KRRef(const char* version, int32_t kind, bool opened, const char* engineFolder);
  explicit KRRef(SameEngineAs same);
  explicit KRRef(BorrowEngineOf borrow);
  virtual ~KRRef();  // gives back the engine it acquired
  KRRef(const KRRef&) = delete;
  KRRef& operator=(const KRRef&) = delete;

  virtual bool IsValid() const { return Id() != 0; }
  virtual KRRefId Id() const = 0;

  // The reference's property and method entries; their results unchanged.
  virtual int32_t GetPropertyHandle(int32_t property, void* out);
  virtual int32_t GetPropertyData(int32_t property, void* buffer);
  virtual int32_t InvokeMethod(int32_t method, int32_t argc, void** argv);
  virtual int32_t GetNumProperty(int32_t property, int64_t* value);
  virtual int32_t GetNumProperty2(int32_t property, int64_t argument, int64_t* value);

  bool HasEngine() const { return engine_ != nullptr; }
  const KRCIntTable* Table() const { return table_; }
  // A wrapper of the newest generation over the engine's table.
  KRCIntFunctions90 Functions() const { return KRCIntFunctions90(Table()); }
  int32_t Status() const { return status_; }
  int32_t EngineKind() const { return kind_; }
  bool Opened() const { return opened_; }
  hj::brx::NString EngineVersion() const;
  const hj::brx::osdep::SharedLibrary* EngineModule() const { return module_; }
  char* ErrorText() { return errorText_; }

 protected:
  virtual const KRRefEntries& Entries() const = 0;

  int32_t status_ = 0;

 private:
  void Acquire(const char* version, const char* engineFolder);

  KRCIntFunctions* engine_ = nullptr;
  const KRCIntTable* table_ = nullptr;  // the engine's, kept here: calls read it often
  char errorText_[KR_ERROR_TEXT_SIZE] = {};
  int32_t kind_;
  bool opened_;
  bool ownsUse_ = true;  // false: the engine is borrowed from the parent
  const hj::brx::osdep::SharedLibrary* module_ = nullptr;
};

}  // namespace tarvel
