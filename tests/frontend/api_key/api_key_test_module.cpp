// A handler module for the API-key tests over real connections: "LoadModule
// ApiKeyTest <this>" registers "apiKeyTestHandler", which reads each request's
// body, runs the API-key check on it and answers 200 "accepted" or the refusal
// (with its reason header). ApiKeyTestConfigureForTest sets the credentials.
#include <mutex>
#include <string>

#include "frontend/api_key/api_key_refusal.h"
#include "frontend/api_key/header_hash_validation.h"
#include "webserver/webserver.h"

namespace {

// Guards settings, which the test's thread writes while request threads may read them.
std::mutex settingsMutex;
tarvel::ApiKeySettings settings;

// Hands out a copy, so the check runs on one consistent pair of id and secret without holding the
// lock.
tarvel::ApiKeySettings CurrentSettings() {
  std::lock_guard<std::mutex> lock(settingsMutex);
  return settings;
}

// Appends chunk by chunk with the count read, so zero bytes in a body survive. A count of 0 is the
// end of the body and gives true; a negative count gives false, with the part read so far left in
// body.
bool PullBody(MaRequest* rq, std::string& body) {
  rq->setPullPost();
  char chunk[65536];
  int n;
  while ((n = rq->readPostData(chunk, sizeof chunk)) > 0)
    body.append(chunk, static_cast<size_t>(n));
  return n == 0;
}

class ApiKeyTestHandler : public MaHandler {
 public:
  ApiKeyTestHandler() : MaHandler("apiKeyTestHandler", nullptr, 0) {}
  MaHandler* cloneHandler() override { return new ApiKeyTestHandler; }
  int run(MaRequest* rq) override {
    std::string body;
    if (!PullBody(rq, body)) return 1;
    std::string reason;
    // The body must be complete here, since an HJWS2 signature covers it. The last argument is the
    // status so far; 0 means that no earlier error stops the check.
    if (!tarvel::AuthenticatRequest(rq, body, CurrentSettings(), reason, 0)) {
      tarvel::AnswerApiKeyRefusal(rq, reason, true);
      return 1;
    }
    static const char kAccepted[] = "accepted";
    rq->insertDataStream(rq->getDynBuf());
    // The array counts its closing zero, so 9 - 1 = 8 bytes are sent.
    rq->writeBlk(rq->getDynBuf(), kAccepted, sizeof kAccepted - 1);
    return 1;
  }
};

class ApiKeyTestService : public MaHandlerService {
 public:
  ApiKeyTestService() : MaHandlerService("apiKeyTestHandler") {}
  MaHandler* newHandler(MaServer*, MaHost*, char*) override { return new ApiKeyTestHandler; }
};

class ApiKeyTestModule : public MaModule {
 public:
  explicit ApiKeyTestModule(void* handle) : MaModule("ApiKeyTest", handle) {}
  ~ApiKeyTestModule() override { delete service_; }
  // Clears the pointer after deleting, so that the destructor's delete then meets null and does
  // nothing.
  void stop() override {
    delete service_;
    service_ = nullptr;
  }

 private:
  ApiKeyTestService* service_ = new ApiKeyTestService;
};

}  // namespace

extern "C" MA_API int mprApiKeyTestInit(void* handle) {
  new ApiKeyTestModule(handle);
  return 0;
}

// C linkage keeps the name plain, because the server test finds this function with dlsym by that
// exact text. Both values change under one lock.
extern "C" MA_API void ApiKeyTestConfigureForTest(const char* accessId, const char* secretKey) {
  std::lock_guard<std::mutex> lock(settingsMutex);
  settings.accessId = hj::brx::WString(accessId);
  settings.secretKey = hj::brx::WString(secretKey);
}
