// A handler module for the web server's tests: "LoadModule TestHandler <this>"
// registers the handler service "testHandler", whose handler serves /test/...
// in every output mode, pulls bodies and uses sessions. A second entry,
// "TestSecond", makes a module without handlers (for the stop order); "TestFailing"
// refuses to load. What happened is kept for the test (the ...ForTest exports) and
// appended to the file named by TEST_MODULE_EVENTS, when set. The handlers that
// hold their request (slow, wait, echo) say when they start, so that a test
// waits for its request to be running rather than sleeping: through
// TestWaitStartedForTest in the test's own process, and as a line on standard
// output ("test handler: slow started") when TEST_MODULE_ANNOUNCE is set.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "webserver/webserver.h"

namespace {

// Answers /test/... requests in many different ways and keeps records that the test reads through
// exported C functions. An init function constructs a module, the module may own a handler
// service, the service makes handlers, and a handler's run picks a function by the request's path.
// Three records are shared between threads: the event text under eventsMutex, the count of started
// handlers under startedMutex, and an atomic count of expired sessions. They belong to the library
// and not to a server, so TestResetForTest has to clear them before a test.
std::mutex eventsMutex;
std::string events;
std::atomic<int> sessionExpiries{0};

void Record(const std::string& event) {
  // Held while the file is written too, so that the file gets its lines in the same order as the
  // text in memory.
  std::lock_guard<std::mutex> lock(eventsMutex);
  events += event + "\n";
  if (const char* file = std::getenv("TEST_MODULE_EVENTS")) {
    if (FILE* out = std::fopen(file, "a")) {
      std::fprintf(out, "%s\n", event.c_str());
      std::fclose(out);
    }
  }
}

std::mutex startedMutex;
std::condition_variable startedChanged;
int started = 0;

// Raises the count under the lock before notifying, so a waiter that checks the count under the
// same lock cannot miss it.
void Started(const char* name) {
  {
    std::lock_guard<std::mutex> lock(startedMutex);
    ++started;
  }
  startedChanged.notify_all();
  if (std::getenv("TEST_MODULE_ANNOUNCE") != nullptr) {
    std::printf("test handler: %s started\n", name);
    // Standard output is usually buffered in full when it is a pipe; without the flush, a process
    // reading it would not see the line in time.
    std::fflush(stdout);
  }
}

void OnSessionExpired(void*) { sessionExpiries.fetch_add(1); }

std::string QueryValue(MaRequest* rq, const char* name) {
  MprVar* form = &rq->getVariables()[MA_VAR_FORM];
  MprVar* value = mprGetProperty(form, name, nullptr);
  // A missing or non-string value becomes empty text, which atoi turns into 0: /test/slow without
  // ms does not sleep.
  return value != nullptr && value->type == MPR_TYPE_STRING ? value->string : "";
}

std::string Variable(MaRequest* rq, int object, const char* name) {
  MprVar* value = mprGetProperty(&rq->getVariables()[object], name, nullptr);
  // The marker keeps a missing variable apart from one that is set but empty.
  return value != nullptr && value->type == MPR_TYPE_STRING ? value->string : "<none>";
}

void Write(MaRequest* rq, const std::string& text) {
  // Big comes through here 30 times for one request, so inserting the same stream again has to be
  // harmless.
  rq->insertDataStream(rq->getDynBuf());
  rq->writeBlk(rq->getDynBuf(), text.data(), static_cast<int>(text.size()));
}

// The whole body; false when it failed (the host then answers).
bool PullBody(MaRequest* rq, std::string& body) {
  // Must come before the first read: the handler fetches the body itself here.
  rq->setPullPost();
  char chunk[65536];
  int n;
  while ((n = rq->readPostData(chunk, sizeof chunk)) > 0)
    body.append(chunk, static_cast<size_t>(n));
  // A positive count is data, 0 is the end of the body and a negative one a failure, after which
  // body may hold only a part.
  return n == 0;
}

// Answers the body's length and digest.
void Echo(MaRequest* rq) {
  Started("echo");
  std::string body;
  if (!PullBody(rq, body)) return;
  char* digest =
      maMD5binary(reinterpret_cast<const uchar*>(body.data()), static_cast<int>(body.size()));
  Write(rq, "length=" + std::to_string(body.size()) + " md5=" + digest);
  // Write received a std::string built from the digest, so the digest can be freed here.
  mprFree(digest);
}

void Session(MaRequest* rq, const std::string& action) {
  if (action == "create") {
    const int timeout = std::atoi(QueryValue(rq, "t").c_str());
    MaSession* session = rq->createSession(timeout);
    // Set before the id is sent, so no client can use the session before its end is being counted.
    session->setExpiryCallback(OnSessionExpired, session);
    mprSetPropertyValue(session->getVariables(), "n",
                        mprCreateStringVar(QueryValue(rq, "v").c_str(), false));
    Write(rq, session->getId());
  } else if (action == "read") {
    // No session and a session without the value both answer "none".
    MaSession* session = rq->getSession();
    MprVar* value =
        session == nullptr ? nullptr : mprGetProperty(session->getVariables(), "n", nullptr);
    Write(rq, value == nullptr ? "none" : value->string);
  } else if (action == "destroy") {
    rq->destroySession();
    Write(rq, "destroyed");
  }
}

void Chunked(MaRequest* rq) {
  rq->insertDataStream(rq->getDynBuf());
  // Flushing before any text sends the headers while the length is still unknown, which forces
  // chunks. The flush after each part then sends the parts one by one.
  rq->flushOutput(true, false);
  for (const char* part : {"first ", "second ", "third"}) {
    rq->writeBlk(rq->getDynBuf(), part, static_cast<int>(std::strlen(part)));
    rq->flushOutput(true, false);
  }
  rq->finishRequest(false);
}

void Raw(MaRequest* rq) {
  static const char kRaw[] =
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-Raw: yes\r\n\r\nraw body";
  // Unlike Write, this inserts no data stream, as the text already holds its own head. The - 1
  // leaves out the string's closing zero.
  rq->writeBlk(rq->getDynBuf(), kRaw, sizeof kRaw - 1);
  rq->outputBuffer(rq->getDynBuf(), rq->getDynBuf()->buf.getLength());
}

void Headerless(MaRequest* rq) {
  // Set before anything is written, so that the status line in the text below is the only one
  // sent.
  rq->setFlags(MA_REQ_NO_HEADERS, ~0);
  Write(rq, "HTTP/1.1 203 Mine\r\n\r\nown head");
  rq->flushOutput(true, true);
}

void Big(MaRequest* rq) {
  const std::string block(100000, 'b');
  // 30 blocks of 100000 bytes make 3000000, the size the output test expects.
  for (int i = 0; i < 30; ++i) Write(rq, block);
}

void Vars(MaRequest* rq) {
  Write(rq, "path=" + Variable(rq, MA_VAR_REQUEST, "PATH_INFO") +
                " uri=" + Variable(rq, MA_VAR_REQUEST, "REQUEST_URI") +
                " a=" + Variable(rq, MA_VAR_FORM, "a") +
                " header=" + Variable(rq, MA_VAR_HEADERS, "X_TEST") +
                " cookie=" + Variable(rq, MA_VAR_COOKIES, "c") +
                " port=" + Variable(rq, MA_VAR_REQUEST, "REMOTE_PORT"));
}

void Headers(MaRequest* rq) {
  // Accepting this would let one call add two headers. The results of this call and the next go
  // into the body, where the test checks for -1.
  const int injected = rq->setHeader("X-Bad: a\r\nInjected: b", false);
  const int framing = rq->setHeader("Content-Length: 5", false);
  rq->setHeader("X-Good: 1", false);
  rq->setHeader("X-Good: 2", false);
  rq->setHeader("Cache-Control: private", false);
  // Asks for no caching after the handler has set its own Cache-Control; the handler's value has
  // to win.
  rq->setHeaderFlags(MA_HDR_DONT_CACHE, 0);
  rq->setResponseMimeType("text/plain");
  rq->setResponseCode(202);
  Write(rq, "injected=" + std::to_string(injected) + " framing=" + std::to_string(framing));
}

void Slow(MaRequest* rq) {
  Started("slow");
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(QueryValue(rq, "ms").c_str())));
  Write(rq, "slow done");
}

// Waits until the host aborts the request (its client goes, or shutdown), for at most 30 s.
void Wait(MaRequest* rq) {
  std::mutex mutex;
  std::condition_variable changed;
  bool aborted = false;
  // Installed before Started is called, so a test that makes the client leave as soon as the
  // handler runs cannot come too early.
  rq->setAbortHandler([&] {
    std::lock_guard<std::mutex> lock(mutex);
    aborted = true;
    changed.notify_all();
  });
  Started("wait");
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The condition is checked under the lock before waiting, so an abort that has already
    // happened ends the wait at once.
    changed.wait_for(lock, std::chrono::seconds(30), [&] { return aborted; });
  }
  // The abort handler refers to this function's local variables and must be removed before they
  // go.
  rq->setAbortHandler(nullptr);
  Record(aborted ? "wait aborted" : "wait timed out");
  Write(rq, aborted ? "aborted" : "timed out");
}

void Esp(MaRequest* rq) {
  // The value holds markup to show that the page escapes it, and is set before the variables are
  // handed to the page.
  rq->setVar(MA_VAR_FORM, "who", "<tester>");
  EspRequest* ep = espCreateRequest(rq, rq->getUri(), rq->getVariables());
  rq->insertDataStream(rq->getDynBuf());
  char* error = nullptr;
  const int result =
      espProcessRequest(ep, "inline", "Hello @@who from <%= request.REQUEST_METHOD %>", &error);
  // Cleanup runs on success and failure alike; the failure is reported only afterwards, from the
  // saved result.
  espDestroyRequest(ep);
  mprFree(error);
  if (result < 0) rq->requestError(500, "esp failed");
}

struct Route {
  const char* uri;
  void (*run)(MaRequest* rq);
};

// Paths are compared whole. run deals with /test/postdata and the /test/session/ paths before it
// looks here.
const Route kRoutes[] = {
    {"/test/buffered", [](MaRequest* rq) { Write(rq, "buffered body"); }},
    {"/test/chunked", Chunked},
    {"/test/raw", Raw},
    {"/test/headerless", Headerless},
    {"/test/big", Big},
    {"/test/echo", Echo},
    {"/test/vars", Vars},
    {"/test/redirect", [](MaRequest* rq) { rq->redirect(302, "/elsewhere"); }},
    {"/test/error", [](MaRequest* rq) { rq->requestError(409, "conflict <%s>", "x"); }},
    {"/test/headers", Headers},
    {"/test/slow", Slow},
    {"/test/wait", Wait},
    {"/test/throw", [](MaRequest*) { throw std::runtime_error("handler failure"); }},
    {"/test/esp", Esp},
};

class TestHandler : public MaHandler {
 public:
  explicit TestHandler(const char* extensions) : MaHandler("testHandler", extensions, 0) {}

  // A clone takes over only the extensions; its count and peeked data start empty.
  MaHandler* cloneHandler() override { return new TestHandler(getExtensions()); }

  int matchRequest(MaRequest*, char* uri, int) override {
    return std::strncmp(uri, "/test/", 6) == 0;
  }

  // Returning 0 declines the request, which happens for this one path; the file handler then gets
  // it.
  int setup(MaRequest* rq) override { return std::strcmp(rq->getUri(), "/test/decline") != 0; }

  int postData(MaRequest*, char* data, int length) override {
    postDataCalls_++;
    // Copies the data, since the buffer is the caller's. Every call replaces what the one before
    // it left.
    peeked_.assign(data, static_cast<size_t>(length));
    return 0;
  }

  int run(MaRequest* rq) override {
    const std::string uri = rq->getUri();
    if (uri == "/test/postdata") return PostData(rq);
    // The prefix has 14 characters, so for "/test/session/read" the rest is "read".
    if (uri.compare(0, 14, "/test/session/") == 0) {
      Session(rq, uri.substr(14));
      return 1;
    }
    for (const Route& route : kRoutes) {
      if (uri == route.uri) {
        route.run(rq);
        return 1;
      }
    }
    // The handler claims everything below /test/, so it has to answer unknown paths itself.
    rq->requestError(404, "no such test");
    return 1;
  }

 private:
  // What postData was given must be the start of the body, still to be read whole.
  int PostData(MaRequest* rq) {
    std::string body;
    if (!PullBody(rq, body)) return 1;
    // rfind with position 0 looks only at the start: "abc" against "abcdef" gives prefix=1. If
    // postData was never called, the empty text also gives 1.
    Write(rq, "calls=" + std::to_string(postDataCalls_) +
                  " prefix=" + std::to_string(body.rfind(peeked_, 0) == 0) + " body=" + body);
    return 1;
  }

  int postDataCalls_ = 0;
  std::string peeked_;
};

class TestHandlerService : public MaHandlerService {
 public:
  TestHandlerService() : MaHandlerService("testHandler") {}
  MaHandler* newHandler(MaServer*, MaHost*, char* extensions) override {
    return new TestHandler(extensions);
  }
};

class TestModule : public MaModule {
 public:
  TestModule(const char* name, void* handle, bool withService)
      : MaModule(name, handle), service_(withService ? new TestHandlerService : nullptr) {
    Record(std::string("init ") + name);
  }
  // stop sets the pointer to null, so this delete does nothing after a stop and frees the service
  // if there was none.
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
  // The text must outlive the lock, so it is copied into a static string. The pointer is good only
  // until the next call, and the caller has to copy it before then.
  static std::string copy;
  std::lock_guard<std::mutex> lock(eventsMutex);
  copy = events;
  return copy.c_str();
}

extern "C" MA_API int TestSessionExpiriesForTest() { return sessionExpiries.load(); }

// 1 once count slow, wait or echo handlers have started since the reset, 0
// when fewer did within timeoutMs.
extern "C" MA_API int TestWaitStartedForTest(int count, int timeoutMs) {
  std::unique_lock<std::mutex> lock(startedMutex);
  return startedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return started >= count; })
             ? 1
             : 0;
}

extern "C" MA_API void TestResetForTest() {
  {
    // The inner block gives up this lock before the next is taken, so the two are never held
    // together.
    std::lock_guard<std::mutex> lock(startedMutex);
    started = 0;
  }
  std::lock_guard<std::mutex> lock(eventsMutex);
  events.clear();
  sessionExpiries = 0;
}
