// The two ways the runtime gets an engine application: in the host
// program's own engine, or in the engine of a Korlan version, which is found
// and loaded when needed. Both answer 1 on every failure (a success code to
// COM, so callers read the error out-parameter: 1 a null out pointer or no
// engine, 2 memory exhaustion, else the open's engine status) and S_OK with
// error 0 and a counted application reference otherwise. Any thread.
#pragma once

#include <cstdint>

#include "execution/engine_bridge/kr_ref_interfaces.h"

namespace tarvel {

constexpr HRESULT kAppRefFactoryFailed = 1;

// mode (AppRefMode of app_ref.h): the runtime passes kAppRefCreateContext
// with its context name, secondText (or null) and flags 8, which gives every
// service a context of its own.
HRESULT CreateAppRefInProcess(I_AppRef** out, uint32_t* error, int32_t mode,
                              const char* contextName, const char* secondText, uint32_t flags);

// secondFlavour picks "krqxrt.dll" over "krrt.dll". engineFolder (or null:
// the engine search) holds the engine library; the two callback values are
// handed to the engine only when both are given.
HRESULT CreateAppRefForVersion(const char* version, I_AppRef** out, uint32_t* error,
                               bool secondFlavour, int32_t mode, const char* contextName,
                               const char* secondText, uint32_t flags, const char* engineFolder,
                               void* callback1, void* callback2);

}  // namespace tarvel
