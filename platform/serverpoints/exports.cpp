// The library's exports: the factory for the runtime, ...ForTest for tests.
#include <cstring>
#include <string>

#include "point_library.h"
#include "serverpoints/test_exports.h"

using hj::morvctrlenv::standin::FoldName;
using hj::morvctrlenv::standin::PointLibrary;

namespace {

// Copies at most capacity - 1 characters plus a terminating 0 but returns the full length, so a
// result of capacity or more means the text was cut: "abcdef" with a capacity of 4 leaves "abc"
// and returns 6. A null buffer or a capacity of 0 only asks for the length; testing for 0 also
// keeps capacity - 1 from wrapping around.
uint32_t CopyOut(const std::wstring& text, wchar_t* buffer, uint32_t capacity) {
  if (buffer != nullptr && capacity > 0) {
    const size_t count = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::wmemcpy(buffer, text.data(), count);
    buffer[count] = 0;
  }
  return static_cast<uint32_t>(text.size());
}

}  // namespace

extern "C" {

HJ_MORVCTRLENV_API int32_t
hj_morvctrlenv_GetServerPointFactory(hj::morvctrlenv::ISarnServerPointFactory** factory) {
  if (factory == nullptr) return -1;
  // The reference is taken before the pointer is handed out and belongs to the caller, who gives
  // it back with Release.
  PointLibrary::Instance().AddRef();
  *factory = &PointLibrary::Instance();
  return 0;
}

uint32_t ServerPointReadForTest(const wchar_t* name, qdd::VarDataBits* value,
                                qdd::TimeValue* stamp) {
  return PointLibrary::Instance().Read(FoldName(name), value, stamp);
}

bool ServerPointFlagsForTest(const wchar_t* name, uint32_t* flagA, uint8_t* flagB) {
  return PointLibrary::Instance().Flags(FoldName(name), flagA, flagB);
}

uint32_t ServerPointLiveCountForTest() { return PointLibrary::Instance().LiveCount(); }

uint32_t ServerPointFactoryReferencesForTest() { return PointLibrary::Instance().References(); }

uint32_t ServerPointWriteCountForTest() {
  return static_cast<uint32_t>(PointLibrary::Instance().Writes().size());
}

uint32_t ServerPointWrittenNameForTest(uint32_t index, wchar_t* buffer, uint32_t capacity) {
  // One local list serves both the bounds check and the read, so writes made meanwhile cannot come
  // between them. An index past the end gives an empty text and 0.
  const std::vector<std::wstring> writes = PointLibrary::Instance().Writes();
  return index < writes.size() ? CopyOut(writes[index], buffer, capacity)
                               : CopyOut(std::wstring(), buffer, capacity);
}

int32_t ServerPointFolderAttributeForTest(const wchar_t* folder, const wchar_t* attribute,
                                          wchar_t* buffer, uint32_t capacity) {
  std::wstring value;
  // The -1 keeps a failed lookup apart from an empty value, which returns 0; the buffer is left
  // untouched.
  if (!PointLibrary::Instance().FolderAttribute(FoldName(folder), FoldName(attribute), &value))
    return -1;
  return static_cast<int32_t>(CopyOut(value, buffer, capacity));
}

void ServerPointFailCreateForTest(const wchar_t* contains) {
  PointLibrary::Instance().SetFailures(contains, nullptr, true, false);
}

void ServerPointFailWriteForTest(const wchar_t* contains) {
  PointLibrary::Instance().SetFailures(nullptr, contains, false, true);
}

void ServerPointResetForTest() { PointLibrary::Instance().Reset(); }

void ServerPointPostForTest(uint32_t callback, uint32_t rounds) {
  PointLibrary::Instance().Post(callback, rounds);
}

uint32_t ServerPointDrainForTest() { return PointLibrary::Instance().Drain(); }

}  // extern "C"
