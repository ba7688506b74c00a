// The binary interface of the server-point library "hjmorvpce": a factory of
// named status points whose values clients of the library watch, and the
// receiver through which the library calls the points' owner back on threads
// of its own. Names and folder attributes cross as plain views that the caller
// keeps alive for the call; values cross as the 16-byte variant layout.
#pragma once

#include <cstdint>

#include "dynamicdata/qdd_guts.h"

#define HJ_MORVCTRLENV_API __attribute__((visibility("default")))

namespace hj::morvctrlenv {

// One component of a parsed name: its text, the separator before it ('.',
// '\' or 0 for the first) and whether it is "..".
struct PointNameElement {
  const wchar_t* name;
  uint32_t nameLength;
  wchar_t separator;
  bool isParent;
  bool isFirst;
};

// A parsed name: its components and its kind (1 named machine, 2 the local
// machine, 3 rooted, 4 relative).
struct PointName {
  const PointNameElement* elements;
  uint32_t count;
  int32_t kind;
};

struct FolderAttribute {
  const wchar_t* name;
  uint32_t nameLength;
  const wchar_t* value;
  uint32_t valueLength;
};

struct FolderAttributeList {
  const FolderAttribute* items;
  uint32_t count;
};

// Implemented by the owner of points. The library calls these on its own
// threads and never while it holds its own lock; once the last point naming a
// receiver is released, no call to it is running or will start.
class ISarnServerPointReceiver {
 public:
  virtual void RequestDataChange() = 0;
  virtual void StartPublishingValues() = 0;
  virtual void StopPublishingValues() = 0;
  virtual ~ISarnServerPointReceiver() = default;
};

class ISarnServerPoint {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // 0 on success. The two out-values are the library's own; callers pass
  // zeros and read nothing back.
  virtual int32_t WriteValue(const qdd::VarDataBits& value, const qdd::TimeValue& stamp,
                             uint64_t* reserved64, uint32_t* reserved32) = 0;

 protected:
  ~ISarnServerPoint() = default;
};

class ISarnServerPointFactory {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // A new point with one reference for the caller, or null. The initial value
  // fixes the kind of value the point accepts.
  virtual ISarnServerPoint* CreateISarnServerPoint(const PointName& name,
                                                   const qdd::VarDataBits& initial, uint32_t flagA,
                                                   uint64_t value64,
                                                   ISarnServerPointReceiver* receiver,
                                                   uint8_t flagB) = 0;
  virtual int32_t SetFolderAttributes(const PointName& folder,
                                      const FolderAttributeList& attributes) = 0;

 protected:
  ~ISarnServerPointFactory() = default;
};

constexpr const char* kGetServerPointFactoryExport = "hj_morvctrlenv_GetServerPointFactory";
// Stores the process-wide factory, with one reference for the caller.
using GetServerPointFactoryFunction = int32_t (*)(ISarnServerPointFactory** factory);

}  // namespace hj::morvctrlenv
