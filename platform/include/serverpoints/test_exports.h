// Test-only exports of the server-point stand-in. Tests look them up with dlsym
// in the library the runtime loaded and never link them; the runtime never
// calls them. Names are given as text: the local-machine form
// "\\.\HJ_WebServices\svc\State", compared ignoring case, a final '\' ignored.
#pragma once

#include <cstdint>

#include "serverpoints/i_sarn_server_point.h"

extern "C" {

// Live points of that name. When there is one, *value receives the oldest
// one's value with a reference for the caller, and *stamp its time stamp.
HJ_MORVCTRLENV_API uint32_t ServerPointReadForTest(const wchar_t* name, qdd::VarDataBits* value,
                                                   qdd::TimeValue* stamp);
// The flags the oldest point of that name was created with; false when none.
HJ_MORVCTRLENV_API bool ServerPointFlagsForTest(const wchar_t* name, uint32_t* flagA,
                                                uint8_t* flagB);
HJ_MORVCTRLENV_API uint32_t ServerPointLiveCountForTest();
HJ_MORVCTRLENV_API uint32_t ServerPointFactoryReferencesForTest();

// The accepted writes since the last reset (the most recent 8192), in order:
// the point's name.
// NameForTest copies at most capacity - 1 characters and a zero and returns
// the name's length.
HJ_MORVCTRLENV_API uint32_t ServerPointWriteCountForTest();
HJ_MORVCTRLENV_API uint32_t ServerPointWrittenNameForTest(uint32_t index, wchar_t* buffer,
                                                          uint32_t capacity);

// A folder attribute as last set; -1 when not set, else the value's length
// (copied like a name).
HJ_MORVCTRLENV_API int32_t ServerPointFolderAttributeForTest(const wchar_t* folder,
                                                             const wchar_t* attribute,
                                                             wchar_t* buffer, uint32_t capacity);

// Points whose name contains the text are refused at creation (null) or
// refuse every write (non-zero); null clears.
HJ_MORVCTRLENV_API void ServerPointFailCreateForTest(const wchar_t* contains);
HJ_MORVCTRLENV_API void ServerPointFailWriteForTest(const wchar_t* contains);
// Forgets the writes and attributes and clears the failures; points stay.
HJ_MORVCTRLENV_API void ServerPointResetForTest();

// Callbacks of the library's worker thread on every receiver of live points:
// Post queues rounds of one kind and returns at once; Drain waits until the
// queue is empty and returns the callbacks made since the last Drain.
enum ServerPointCallbackForTest : uint32_t {
  kServerPointRequestDataChange = 0,
  kServerPointStartPublishing = 1,
  kServerPointStopPublishing = 2,
};
HJ_MORVCTRLENV_API void ServerPointPostForTest(uint32_t callback, uint32_t rounds);
HJ_MORVCTRLENV_API uint32_t ServerPointDrainForTest();

}  // extern "C"
