// The calls into the server-point library that every publisher shares: create
// a point by its full name with a typed zero value, write one value, set a
// folder attribute. Each reports into a status chain and lets no exception
// out. The factory and points are the library's reference-counted objects.
#pragma once

#include <cstdint>

#include "hj/brx/ref_ptr.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "sarn/qdstatic/var_data.h"
#include "serverpoints/i_sarn_server_point.h"

namespace tarvel::status {

using PointRef = hj::brx::RefPtr<hj::morvctrlenv::ISarnServerPoint>;
using FactoryRef = hj::brx::RefPtr<hj::morvctrlenv::ISarnServerPointFactory>;

// The folder that holds every point the runtime publishes.
constexpr const wchar_t* kRootFolder = L"\\\\.\\HJ_WebServices\\";

// Nothing when status holds an error. An exception (a name the parser
// refuses included) sets -67023, a refused creation -67018; error lines name
// function. Returns the point, or null.
PointRef CreatePoint(hj::morvctrlenv::ISarnServerPointFactory* factory,
                     const hj::brx::WString& fullName, uint16_t kind, uint32_t flagA,
                     hj::morvctrlenv::ISarnServerPointReceiver* receiver, uint8_t flagB,
                     hj::brx::StatusChain& status, const char* function);

// The current time as the library's time stamp.
qdd::TimeValue NowStamp();

// Writes value with stamp unless status holds an error or point is null; a
// refused write sets -67018. A publisher's pass gives its points one stamp.
void WritePoint(const PointRef& point, const VarData& value, const qdd::TimeValue& stamp,
                hj::brx::StatusChain& status);
// The same with the current time. The point is taken by value: the caller's
// copy holds the reference the write releases.
void WritePoint(PointRef point, const VarData& value, hj::brx::StatusChain& status);

// Sets one attribute of a folder; an exception sets -67023.
void SetFolderAttribute(hj::morvctrlenv::ISarnServerPointFactory* factory,
                        const hj::brx::WString& folder, const wchar_t* name, const wchar_t* value,
                        hj::brx::StatusChain& status, const char* function);

}  // namespace tarvel::status
