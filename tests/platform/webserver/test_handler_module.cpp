// A handler module for the web server's tests: "LoadModule TestHandler <this>"
// registers the handler service "testHandler", whose handler serves /test/...
// in every output mode, pulls bodies and uses sessions. A second entry,
// "TestSecond", makes a module without handlers (for the stop order); "TestFailing"
// refuses to load. What happened is kept for the test (the ...ForTest exports) and
// appended to the file named by TEST_MODULE_EVENTS, when set.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "webserver/webserver.h"

namespace {

std::mutex eventsMutex;
std::string events;
std::atomic<int> sessionExpiries{0};

void Record(const std::string& event) {
  std::lock_guard<std::mutex> lock(eventsMutex);
  events += event + "\n";
  if (const char* file = std::getenv("TEST_MODULE_EVENTS")) {
    if (FILE* out = std::fopen(file, "a")) {
      std::fprintf(out, "%s\n", event.c_str());
      std::fclose(out);
    }
  }
}

void OnSessionExpired(void*) { sessionExpiries.fetch_add(1); }

std::string QueryValue(MaRequest* rq, const char* name) {
  MprVar* form = &rq->getVariables()[MA_VAR_FORM];
  MprVar* value = mprGetProperty(form, name, nullptr);
  return value != nullptr && value->type == MPR_TYPE_STRING ? value->string : "";
}

std::string Variable(MaRequest* rq, int object, const char* name) {
  MprVar* value = mprGetProperty(&rq->getVariables()[object], name, nullptr);
  return value != nullptr && value->type == MPR_TYPE_STRING ? value->string : "<none>";
}

void Write(MaRequest* rq, const std::string& text) {
  rq->insertDataStream(rq->getDynBuf());
  rq->writeBlk(rq->getDynBuf(), text.data(), static_cast<int>(text.size()));
}

// Pulls the whole body and answers its length and digest.
void Echo(MaRequest* rq) {
  rq->setPullPost();
  std::string body;
  char chunk[65536];
  int n;
  while ((n = rq->readPostData(chunk, sizeof chunk)) > 0) body.append(chunk, static_cast<size_t>(n));
  if (n < 0) return;  // the host answers a failed body
  char* digest = maMD5binary(reinterpret_cast<const uchar*>(body.data()), static_cast<int>(body.size()));
  Write(rq, "length=" + std::to_string(body.size()) + " md5=" + digest);
  mprFree(digest);
}

void Session(MaRequest* rq, const std::string& action) {
  if (action == "create") {
    const int timeout = std::atoi(QueryValue(rq, "t").c_str());
    MaSession* session = rq->createSession(timeout);
    session->setExpiryCallback(OnSessionExpired, session);
    mprSetPropertyValue(session->getVariables(), "n", mprCreateStringVar(QueryValue(rq, "v").c_str(), false));
    Write(rq, session->getId());
  } else if (action == "read") {
    MaSession* session = rq->getSession();
    MprVar* value = session == nullptr ? nullptr : mprGetProperty(session->getVariables(), "n", nullptr);
    Write(rq, value == nullptr ? "none" : value->string);
  } else if (action == "destroy") {
    rq->destroySession();
    Write(rq, "destroyed");
  }
}

class TestHandler : public MaHandler {
 public:
  explicit TestHandler(const char* extensions) : MaHandler("testHandler", extensions, 0) {}

  MaHandler* cloneHandler() override { return new TestHandler(getExtensions()); }

  int matchRequest(MaRequest*, char* uri, int) override { return std::strncmp(uri, "/test/", 6) == 0; }

  int setup(MaRequest* rq) override { return std::strcmp(rq->getUri(), "/test/decline") != 0; }

  int postData(MaRequest*, char*, int length) override {
    postDataCalls_++;
    postDataBytes_ = length;
    return 0;
  }

  int run(MaRequest* rq) override {
    const std::string uri = rq->getUri();
    if (uri == "/test/buffered") {
      Write(rq, "buffered body");
    } else if (uri == "/test/chunked") {
      rq->insertDataStream(rq->getDynBuf());
      rq->flushOutput(true, false);
      for (const char* part : {"first ", "second ", "third"}) {
        rq->writeBlk(rq->getDynBuf(), part, static_cast<int>(std::strlen(part)));
        rq->flushOutput(true, false);
      }
      rq->finishRequest(false);
    } else if (uri == "/test/raw") {
      static const char kRaw[] = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-Raw: yes\r\n\r\nraw body";
      rq->writeBlk(rq->getDynBuf(), kRaw, sizeof kRaw - 1);
      rq->outputBuffer(rq->getDynBuf(), rq->getDynBuf()->buf.getLength());
    } else if (uri == "/test/headerless") {
      rq->setFlags(MA_REQ_NO_HEADERS, ~0);
      Write(rq, "HTTP/1.1 203 Mine\r\n\r\nown head");
      rq->flushOutput(true, true);
    } else if (uri == "/test/big") {
      const std::string block(100000, 'b');
      for (int i = 0; i < 30; ++i) Write(rq, block);
    } else if (uri == "/test/echo") {
      Echo(rq);
    } else if (uri == "/test/vars") {
      Write(rq, "path=" + Variable(rq, MA_VAR_REQUEST, "PATH_INFO") +
                    " uri=" + Variable(rq, MA_VAR_REQUEST, "REQUEST_URI") + " a=" + Variable(rq, MA_VAR_FORM, "a") +
                    " header=" + Variable(rq, MA_VAR_HEADERS, "X_TEST") + " cookie=" +
                    Variable(rq, MA_VAR_COOKIES, "c") + " port=" + Variable(rq, MA_VAR_REQUEST, "REMOTE_PORT"));
    } else if (uri.compare(0, 14, "/test/session/") == 0) {
      Session(rq, uri.substr(14));
    } else if (uri == "/test/redirect") {
      rq->redirect(302, "/elsewhere");
    } else if (uri == "/test/error") {
      rq->requestError(409, "conflict <%s>", "x");
    } else if (uri == "/test/headers") {
      const int injected = rq->setHeader("X-Bad: a\r\nInjected: b", false);
      const int framing = rq->setHeader("Content-Length: 5", false);
      rq->setHeader("X-Good: 1", false);
      rq->setHeader("X-Good: 2", false);
      rq->setHeader("Cache-Control: private", false);
      rq->setHeaderFlags(MA_HDR_DONT_CACHE, 0);
      rq->setResponseMimeType("text/plain");
      rq->setResponseCode(202);
      Write(rq, "injected=" + std::to_string(injected) + " framing=" + std::to_string(framing));
    } else if (uri == "/test/slow") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(QueryValue(rq, "ms").c_str())));
      Write(rq, "slow done");
    } else if (uri == "/test/throw") {
      throw std::runtime_error("handler failure");
    } else if (uri == "/test/esp") {
      rq->setVar(MA_VAR_FORM, "who", "<tester>");
      EspRequest* ep = espCreateRequest(rq, rq->getUri(), rq->getVariables());
      rq->insertDataStream(rq->getDynBuf());
      char* error = nullptr;
      const int result = espProcessRequest(ep, "inline", "Hello @@who from <%= request.REQUEST_METHOD %>", &error);
      espDestroyRequest(ep);
      mprFree(error);
      if (result < 0) rq->requestError(500, "esp failed");
    } else if (uri == "/test/postdata") {
      rq->setPullPost();
      char skip[4096];
      while (rq->readPostData(skip, sizeof skip) > 0) {
      }
      Write(rq, "calls=" + std::to_string(postDataCalls_) + " peeked=" + std::to_string(postDataBytes_ >= 0));
    } else {
      rq->requestError(404, "no such test");
    }
    return 1;
  }

 private:
  int postDataCalls_ = 0;
  int postDataBytes_ = -1;
};

class TestHandlerService : public MaHandlerService {
 public:
  TestHandlerService() : MaHandlerService("testHandler") {}
  MaHandler* newHandler(MaServer*, MaHost*, char* extensions) override { return new TestHandler(extensions); }
};

class TestModule : public MaModule {
 public:
  TestModule(const char* name, void* handle, bool withService)
      : MaModule(name, handle), service_(withService ? new TestHandlerService : nullptr) {
    Record(std::string("init ") + name);
  }
  ~TestModule() override { delete service_; }
  int start() override {
    Record(std::string("start ") + getName());
    return 0;
  }
  void stop() override {
    Record(std::string("stop ") + getName());
    delete service_;
    service_ = nullptr;
  }

 private:
  TestHandlerService* service_;
};

}  // namespace

extern "C" MA_API int mprTestHandlerInit(void* handle) {
  new TestModule("TestHandler", handle, true);
  return 0;
}

extern "C" MA_API int mprTestSecondInit(void* handle) {
  new TestModule("TestSecond", handle, false);
  return 0;
}

extern "C" MA_API int mprTestFailingInit(void*) { return -1; }

extern "C" MA_API const char* TestModuleEventsForTest() {
  static std::string copy;
  std::lock_guard<std::mutex> lock(eventsMutex);
  copy = events;
  return copy.c_str();
}

extern "C" MA_API int TestSessionExpiriesForTest() { return sessionExpiries.load(); }

extern "C" MA_API void TestResetForTest() {
  std::lock_guard<std::mutex> lock(eventsMutex);
  events.clear();
  sessionExpiries = 0;
}
