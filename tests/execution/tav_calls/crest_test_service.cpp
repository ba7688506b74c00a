// A C_REST service library for tests, built once per variant. CREST_PREFIX
// names the service (its entries are CREST_PREFIX followed by "Run",
// "Init", ...). CREST_NO_RESUME leaves out the resume entry,
// CREST_UNPREFIXED_RUN exports a bare "Run" instead of the prefixed one,
// CREST_SYSADMIN adds the administration entry. CREST_REQUEST_API answers
// through the runtime's request API instead (see AnswerThroughRequestApi).
// CREST_BLOCKING_INIT makes Init call "CRestInitHookForTest" of the program
// that loaded the library, when it has one: a start-up that takes as long as
// the test wants.
//
// Run reads the DBL inputs "a" and "b" and writes their sum to "sum". An
// input a below 0 makes it wait for the gate that CRestOpenGateForTest
// opens; b below 0 makes it throw. Every call is appended to a log that
// CRestCallLogForTest returns.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>

#include "service_model/values/i_tav_info.h"
#ifdef CREST_BLOCKING_INIT
#include <dlfcn.h>
#endif
#ifdef CREST_REQUEST_API
#include <fstream>
#include <iterator>

#include "frontend/request_api/uploaded_files_list.h"
#include "krws/krws_request_api.h"
#endif

namespace tarvel {
class SysAdminManager;
}

#define CREST_EXPORT extern "C" __attribute__((visibility("default")))
#define CREST_PASTE2(a, b) a##b
#define CREST_PASTE(a, b) CREST_PASTE2(a, b)
#define CREST_ENTRY(suffix) CREST_PASTE(CREST_PREFIX, suffix)

namespace {

std::mutex mutex;
std::condition_variable changed;
std::string callLog;
int inside = 0;
bool gateOpen = false;

void Log(const std::string& entry) {
  std::lock_guard<std::mutex> lock(mutex);
  callLog += entry + ";";
}

[[maybe_unused]] double Input(belmix::ITavInfo* tavInfo, const wchar_t* name) {
  double value = 0;
  tavInfo->GetInputTerminalValue(hj::brx::WString(name), &value);
  return value;
}

#ifdef CREST_REQUEST_API
// Writes its own answer: the form field "note", then one line per uploaded
// file (client name, content type, size, the file's bytes), then the status of
// an engine-family text export, which a C_REST service cannot use.
void AnswerThroughRequestApi(uint32_t requestId) {
  KRWSRequestApi api{};
  if (!KRWSLoadRequestApi(&api)) throw std::runtime_error("no request API in this process");
  char note[64] = {};
  uint32_t length = sizeof note;
  std::string text =
      "note " + std::to_string(api.ReadFormData_C_REST_HJ_KRWS_(requestId, "note", note, &length)) +
      " " + note + "\n";
  UploadedFilesList* files = nullptr;
  text += "files " + std::to_string(api.ReadUploadedFilesList_C_REST_HJ_KRWS_(requestId, &files)) +
          "\n";
  for (const UploadedFileEntry* entry = files != nullptr ? files->GetFirst() : nullptr;
       entry != nullptr; entry = files->GetNext(entry)) {
    std::ifstream file(hj::brx::NString(entry->GetLocalFilename()).c_str(), std::ios::binary);
    text += std::string(hj::brx::NString(entry->GetClientFilename()).c_str()) + " " +
            hj::brx::NString(entry->GetContentType()).c_str() + " " +
            std::to_string(entry->GetSize()) + " " +
            std::string(std::istreambuf_iterator<char>(file), {}) + "\n";
  }
  if (files != nullptr) files->Release();
  struct {
    int32_t count = 4;
    char bytes[4] = {'n', 'o', 't', 'e'};
  } block;
  void* master = &block;
  const KRHandle name = &master;
  KRHandle value = nullptr;
  text += "engine " + std::to_string(api.ReadFormData_HJ_KRWS_(requestId, &name, &value)) + "\n";
  api.WriteOutput_C_REST_HJ_KRWS_(requestId, text.data(), static_cast<uint32_t>(text.size()));
}
#endif

void RunRequest(belmix::ITavInfo* tavInfo, uint32_t requestId) {
#ifdef CREST_REQUEST_API
  (void)tavInfo;
  Log("Run(" + std::to_string(requestId) + ")");
  AnswerThroughRequestApi(requestId);
#else
  const double a = Input(tavInfo, L"a");
  const double b = Input(tavInfo, L"b");
  Log("Run(" + std::to_string(requestId) + ")");
  if (b < 0) throw std::runtime_error("refused");
  if (a < 0) {
    std::unique_lock<std::mutex> lock(mutex);
    ++inside;
    changed.notify_all();
    changed.wait(lock, [] { return gateOpen; });
    --inside;
  }
  const double sum = a + b;
  tavInfo->SetOutputTerminalValue(hj::brx::WString(L"sum"), &sum);
#endif
}

}  // namespace

#ifdef CREST_UNPREFIXED_RUN
CREST_EXPORT void Run(belmix::ITavInfo* tavInfo, uint32_t requestId) {
  RunRequest(tavInfo, requestId);
}
#else
CREST_EXPORT void CREST_ENTRY(Run)(belmix::ITavInfo* tavInfo, uint32_t requestId) {
  RunRequest(tavInfo, requestId);
}
#endif

CREST_EXPORT void CREST_ENTRY(Init)() {
  Log("Init");
#ifdef CREST_BLOCKING_INIT
  if (auto hook = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "CRestInitHookForTest"))) hook();
#endif
}
CREST_EXPORT void CREST_ENTRY(Pause)() { Log("Pause"); }
#ifndef CREST_NO_RESUME
CREST_EXPORT void CREST_ENTRY(Resume)() { Log("Resume"); }
#endif
CREST_EXPORT void CREST_ENTRY(Finalize)() { Log("Finalize"); }

#ifdef CREST_SYSADMIN
CREST_EXPORT void CREST_ENTRY(SetSysAdminManager)(tarvel::SysAdminManager* manager) {
  Log(manager != nullptr ? "SetSysAdminManager(set)" : "SetSysAdminManager(null)");
}
#endif

CREST_EXPORT const char* CRestCallLogForTest() {
  static std::string copy;
  std::lock_guard<std::mutex> lock(mutex);
  copy = callLog;
  return copy.c_str();
}

CREST_EXPORT void CRestOpenGateForTest() {
  std::lock_guard<std::mutex> lock(mutex);
  gateOpen = true;
  changed.notify_all();
}

// 1 once `count` runs wait at the gate, 0 when timeoutMs passed first.
CREST_EXPORT int CRestWaitInsideForTest(int count, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex);
  return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [count] { return inside >= count; })
             ? 1
             : 0;
}
