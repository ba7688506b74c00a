// Named mutexes and the service control manager of this platform. A named
// mutex is an abstract-namespace Unix socket: it exists while its holder lives,
// leaves nothing behind a crash and is seen from every process. Services are
// programs registered in the registry file under
// [HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\<name>] as
// ImagePath=sz:<program> [arguments]. Safe from any thread.
#pragma once

#define HJ_OSSERVICES_API __attribute__((visibility("default")))

extern "C" {

// Takes the mutex: a handle (>= 0), or -1 when another holder has it or it
// cannot be made.
HJ_OSSERVICES_API int HjCreateNamedMutex(const char* name);
HJ_OSSERVICES_API void HjCloseNamedMutex(int handle);
// Whether someone holds the mutex (the name is in use).
HJ_OSSERVICES_API bool HjNamedMutexExists(const char* name);

// Starts the program registered for the service, detached in its own session,
// with the given arguments after those of its registration. False when it is
// not registered or cannot be started.
HJ_OSSERVICES_API bool HjStartService(const char* serviceName, int argumentCount,
                                      const char* const* arguments);

// Tests: while set, HjStartService calls the hook instead and answers true.
using HjStartServiceHook = void (*)(const char* serviceName, void* context);
HJ_OSSERVICES_API void HjSetStartServiceHookForTest(HjStartServiceHook hook, void* context);
}
