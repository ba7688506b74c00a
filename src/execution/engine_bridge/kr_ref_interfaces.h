// The reference-counted interfaces through which the runtime holds engine
// applications, Tavs, projects and project items. Each object keeps its
// engine loaded while it lives; the last Release deletes it (counts are
// atomic). Every operation answers an HRESULT and, through `error` (may be
// null), the engine's error number or the layer's own (com_result.h). An
// object is used by one thread at a time, except AddRef and Release.
#pragma once

#include <cstdint>

#include "engine/kr_engine_types.h"
#include "execution/engine_bridge/com_result.h"
#include "hj/brx/string_base.h"

struct KRCIntTable;

namespace hj::brx::osdep {
class SharedLibrary;
}

namespace tarvel {

class I_TavRef;
class I_ProjRef;
class I_ProjItemRef;

class I_KRRef {
 public:
  // Answers for kIID_IUnknown and the object's own id (after an AddRef).
  virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // The reference id is not 0.
  virtual bool IsValid() = 0;
  virtual bool GetOpenedFlag() = 0;
  // Property and method calls on the reference: E_UNEXPECTED for a non-zero
  // engine result (error 1 when the reference is not valid). A text property
  // hands out a string handle that the caller disposes.
  virtual HRESULT GetPropertyHandle(int32_t property, void* out, uint32_t* error) = 0;
  virtual HRESULT GetPropertyData(int32_t property, void* buffer, uint32_t* error) = 0;
  virtual HRESULT InvokeMethod(int32_t method, int32_t argc, void** argv, uint32_t* error) = 0;
  virtual HRESULT GetNumProperty(int32_t property, int64_t* value, uint32_t* error) = 0;
  virtual HRESULT GetNumProperty2(int32_t property, int64_t argument, int64_t* value,
                                  uint32_t* error) = 0;
  // The engine's table (null without an engine), for callers that reach
  // entries directly, such as the request API writing into Tav handles.
  virtual const KRCIntTable* GetCIntFunctionTable() = 0;
  virtual int32_t GetStatus() = 0;
  // 0 "krrt.dll", 1 "krqxrt.dll", 2 the host process.
  virtual int32_t GetEngineKind() = 0;
  // As the engine list keys the engine; empty for the host's own engine.
  virtual hj::brx::NString GetEngineVersion() = 0;
  // The last message the engine wrote for this reference (KR_ERROR_TEXT_SIZE).
  virtual const char* GetErrorText() = 0;
  // Null without an engine; valid while this reference lives.
  virtual const hj::brx::osdep::SharedLibrary* GetEngineModule() = 0;

 protected:
  ~I_KRRef() = default;  // objects are deleted by their last Release
};

class I_AppRef : public I_KRRef {
 public:
  static const IID& Iid() { return kIID_I_AppRef; }

  virtual HRESULT GetAppRefId(KRRefId* out) = 0;
  // Opens the Tav at path (narrow text); password (or null) goes to the engine
  // as a string handle. With fetchBlock the parameter block is fetched at
  // once; a Tav without it can be queried but not run.
  virtual HRESULT OpenTavRef(const char* path, const char* password, uint32_t options,
                             bool fetchBlock, I_TavRef** out, uint32_t* error) = 0;
  // The same through the engine's second open entry (table version 20 on).
  virtual HRESULT OpenTavRef2(const char* path, const char* password, uint32_t options,
                              bool fetchBlock, I_TavRef** out, uint32_t* error) = 0;
  // A reference for a Tav id the engine handed out elsewhere; it closes that
  // id when it goes. byType opens a new reference by the Tav's type text
  // (with name as the name handle) instead of wrapping the id.
  virtual HRESULT WrapTavRefId(KRRefId tavId, bool byType, bool fetchBlock, I_TavRef** out,
                               uint32_t* error, const char* name, uint32_t options) = 0;
  // "major.minor" of the Korlan version a Tav file was saved with; size >= 4.
  virtual HRESULT GetTavVersion(const char* path, char* buffer, uint32_t size, uint32_t* error) = 0;
  virtual HRESULT OpenProject(const char* path, I_ProjRef** out, uint32_t* error) = 0;
  virtual ~I_AppRef() = default;
};

class I_TavRef : public I_KRRef {
 public:
  static const IID& Iid() { return kIID_I_TavRef; }

  // Prepares (unless skipped) and runs the Tav to completion on this thread.
  virtual HRESULT Run(uint32_t* error, int32_t arg1, int32_t arg2, bool skipPreparation) = 0;
  virtual HRESULT GetParamBlock(uint32_t* error) = 0;
  virtual HRESULT ReleaseParamBlock(uint32_t* error) = 0;
  virtual bool IsParamBlockReady() = 0;
  // Stores value into a numeric terminal, converted to the terminal's kind.
  virtual HRESULT SetNumericParam(int32_t index, double value, uint32_t* error) = 0;
  // The data address and type descriptor of terminal index (either may be
  // null); both null, and S_OK, for a position the Tav does not have.
  virtual HRESULT GetParam(int32_t index, void** data, KRTypeDesc* desc, uint32_t* error) = 0;
  virtual HRESULT GetTavRefId(KRRefId* out) = 0;
  virtual ~I_TavRef() = default;
};

class I_ProjRef : public I_KRRef {
 public:
  static const IID& Iid() { return kIID_I_ProjRef; }

  virtual HRESULT GetProjectRefId(KRRefId* out) = 0;
  virtual HRESULT GetAppRefId(KRRefId* out) = 0;
  // An application reference in the host's own engine for the project's
  // application, made once; lent, owned by the project reference.
  virtual HRESULT GetAppRef(I_AppRef** out) = 0;
  // A reference for an item id of this project (e.g. from a project method).
  virtual HRESULT OpenProjectItem(KRRefId itemId, I_ProjItemRef** out, uint32_t* error) = 0;
  virtual ~I_ProjRef() = default;
};

class I_ProjItemRef : public I_KRRef {
 public:
  static const IID& Iid() { return kIID_I_ProjItemRef; }

  // The item's id.
  virtual HRESULT GetAppRefId(KRRefId* out) = 0;
  virtual ~I_ProjItemRef() = default;
};

}  // namespace tarvel
