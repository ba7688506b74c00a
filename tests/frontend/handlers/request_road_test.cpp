// Whole requests over TCP: the web server hands them to the runtime, which
// matches them to a service and Tav, runs it on the stand-in engine and
// answers with the rendered outputs, the Tav's own output, or a document.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "frontend/common/frontend_runtime.h"
#include "frontend/common/frontend_status.h"
#include "frontend/handlers/multipart_body.h"
#include "frontend/handlers/request_handler_map.h"
#include "frontend/handlers/request_road_fixture.h"
#include "support/files.h"
#include "frontend/handlers/service_description.h"
#include "frontend/handlers/web_service_request_handler.h"
#include "service_management/web_service.h"
#include "webserver/ma_request.h"

namespace tarvel::testing {
namespace {

// This holds the body alone; LoadService adds the header and End line that make it a Tav file.
const char* kGreeter =
    "Terminal 0 = in name : String\nTerminal 1 = out greeting : String\nStep concat greeting \"Hello \" name\n";
// It has no steps and no outputs, so whatever the client receives from it is written by the action
// that a test registers with OnTavBegin.
const char* kOwnOutput = "Terminal 0 = in httpRequestID : String\n";
// No route or query supplies this input; the runtime fills in the request id and the Tav copies it
// to its output, which renders as, for example, "id=2".
const char* kIds =
    "Terminal 0 = in HTTPREQUESTID : String\nTerminal 1 = out id : String\nStep copy id HTTPREQUESTID\n";
const char* kFailing = "Terminal 0 = out x : I32\nStep fail 42 \"boom\"\n";

// Builds a service in which each Tav shows one way to answer. The name list and the route count
// passed to ServiceSection must be kept in step with the sections and Route calls below: four
// adder routes, eight single ones, the keyed one and /docs make 14.
std::string CalcDescription() {
  std::string text = ServiceSection(
      "Calc", "Add:AddXml:AddHtml:AddJson:Greet:Stream:Redirect:Coded:Fail:Upload:Ids:Raw", 14);
  // Columns are Tav name, first path segment and output type. All four share adder.tav, so their
  // answers differ by rendering alone.
  const char* adders[][3] = {{"Add", "add", "PlainText"},
                             {"AddXml", "xml", "XML"},
                             {"AddHtml", "html", "HTML"},
                             {"AddJson", "json", "JSON"}};
  for (const auto& adder : adders) {
    text +=
        TavSection(adder[0], "adder.tav", "a:b:sum", std::string("TerminalOutputType=") + adder[2]);
    text += AdderTerminals(adder[0]);
  }
  text += TavSection("Greet", "greeter.tav", "name:greeting", "TerminalOutputType=PlainText");
  text += Terminal("Greet", "name", 0, "input", "String") +
          Terminal("Greet", "greeting", 1, "output", "String");
  // Stream, Redirect and Raw run the same own.tav and differ in their output settings: unbuffered,
  // buffered with the server's headers, and buffered without them.
  text +=
      TavSection("Stream", "own.tav", "httpRequestID", "OutputMode=Stream\nBufferMode=Unbuffered");
  text += Terminal("Stream", "httpRequestID", 0, "input", "String");
  text += TavSection("Redirect", "own.tav", "httpRequestID", "OutputMode=Stream");
  text += Terminal("Redirect", "httpRequestID", 0, "input", "String");
  text += TavSection("Raw", "own.tav", "httpRequestID", "OutputMode=Stream\nHeaderMode=Headerless");
  text += Terminal("Raw", "httpRequestID", 0, "input", "String");
  text += TavSection("Upload", "own.tav", "httpRequestID", "OutputMode=Stream");
  text += Terminal("Upload", "httpRequestID", 0, "input", "String");
  text += TavSection("Coded", "adder.tav", "a:b:sum", "TerminalOutputType=PlainText") +
          AdderTerminals("Coded");
  text += TavSection("Ids", "ids.tav", "HTTPREQUESTID:id", "TerminalOutputType=PlainText");
  text += Terminal("Ids", "HTTPREQUESTID", 0, "input", "String") +
          Terminal("Ids", "id", 1, "output", "String");
  text += TavSection("Fail", "failing.tav", "x", "TerminalOutputType=PlainText");
  text += Terminal("Fail", "x", 0, "output", "I32");
  // Route numbers start at 1 and must run without gaps up to the declared count, so every Route
  // call increments this first.
  int index = 0;
  for (const auto& adder : adders)
    text += Route(++index, std::string("/") + adder[1] + "/:a/:b", "Method", "GET", adder[0]);
  text += Route(++index, "/greet", "Method", "POST", "Greet");
  text += Route(++index, "/stream", "Method", "GET", "Stream");
  text += Route(++index, "/redirect", "Method", "GET", "Redirect");
  text += Route(++index, "/coded", "Method", "GET", "Coded");
  text += Route(++index, "/fail", "Method", "GET", "Fail");
  text += Route(++index, "/upload", "Method", "POST", "Upload");
  text += Route(++index, "/ids", "Method", "GET", "Ids");
  text += Route(++index, "/raw", "Method", "GET", "Raw");
  // The final argument makes this route demand an API key. It points at the same Add Tav as the
  // open /add route, so a test can tell a check on the route from one on the Tav.
  text += Route(++index, "/keyed/:a/:b", "Method", "GET", "Add", true);
  text += Route(++index, "/docs", "Static", "GET", "");
  return text;
}

class RequestRoadTest : public RequestRoadFixture {
 protected:
  void SetUp() override {
    RequestRoadFixture::SetUp();
    LoadService("Calc", CalcDescription(),
                {{"adder.tav", kAdderTav},
                 {"greeter.tav", kGreeter},
                 {"own.tav", kOwnOutput},
                 {"failing.tav", kFailing},
                 {"ids.tav", kIds},
                 {"docs/page.html", "<p>static page</p>"}});
    // The 64k limit is what the oversized upload test exceeds. Services can also be loaded once
    // the server runs, as the Uploads service is.
    StartServer("LimitRequestBody 64k\n");
  }

  // Runs fn with the live handler of the request, as a Tav's request-API call does.
  static void WithHandler(uint32_t id, const std::function<void(WebServiceRequestHandler&)>& fn) {
    hj::brx::StatusChain status;
    // Holding the use keeps the handler alive while fn runs, since a request cannot leave the
    // registry before its uses are released. It is released on return, so fn must not keep the
    // reference.
    RequestHandlerUse use = KRRequestAPI::getWebServiceRequestHandler(id, status);
    ASSERT_TRUE(use);
    fn(*use.get());
  }
};

// The rows also fix how inputs combine. In /add/2?b=10 the path gives a and the query gives b, so
// the sum is 12; in /add/2/3?b= the empty query value does not displace the 3 from the path, so
// the sum stays 5.
TEST_F(RequestRoadTest, OutputModesWithTheirMimeTypes) {
  struct Row {
    const char* target;
    int status;
    const char* contentType;
    const char* body;  // a part of the body
  };
  // Text answers say they are UTF-8, so a browser shows names beyond ASCII as written.
  const Row rows[] = {
      {"/Calc/add/2/3", 200, "text/plain; charset=utf-8", "5"},
      {"/Calc/add/2?b=10", 200, "text/plain; charset=utf-8", "12"},
      {"/Calc/add/2/3?b=", 200, "text/plain; charset=utf-8", "5"},
      {"/Calc/xml/1/1", 200, "text/xml; charset=utf-8", "2"},
      {"/Calc/html/1/2", 200, "text/html; charset=utf-8", "<h1>URL: /Calc/html/1/2</h1>"},
      {"/Calc/json/4/4", 200, "application/json", "8"},
      {"/Calc/docs/page.html", 200, "text/html; charset=utf-8", "static page"},
      {"/Calc/docs/missing.html", 404, "text/html; charset=utf-8",
       "Can&#39;t open: /Calc/docs/missing.html"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    const HttpReply reply = Request("GET", row.target);
    EXPECT_EQ(reply.status, row.status);
    EXPECT_EQ(reply.header("Content-Type"), row.contentType);
    EXPECT_NE(reply.body.find(row.body), std::string::npos) << reply.body;
  }
  // %C3%BC is the UTF-8 form of one letter; finding the same two bytes in the answer shows that
  // the text passes through the Tav without being re-encoded.
  const HttpReply greeting =
      Request("POST", "/Calc/greet", "Content-Type: application/x-www-form-urlencoded\r\n",
              "name=J%C3%BCrgen");
  EXPECT_EQ(greeting.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_NE(greeting.body.find("Hello J\xC3\xBCrgen"), std::string::npos) << greeting.body;
}

TEST_F(RequestRoadTest, ConcurrentRequestsGetDistinctIds) {
  // Each thread appends to its own vector, so no lock is needed; the lists are merged after both
  // joins.
  std::vector<std::string> ids[2];
  std::thread workers[2];
  for (int w = 0; w < 2; ++w) {
    workers[w] = std::thread([&, w] {
      for (int i = 0; i < 20; ++i) ids[w].push_back(Request("GET", "/Calc/ids").body);
    });
  }
  for (std::thread& worker : workers) worker.join();
  std::set<std::string> distinct;
  for (const auto& list : ids) distinct.insert(list.begin(), list.end());
  // Two threads with 20 requests each must give 40 different bodies. A shared id would shrink the
  // set, and a failed request would show up as an empty string.
  EXPECT_EQ(distinct.size(), 40u);
  EXPECT_EQ(distinct.count(""), 0u);
}

TEST_F(RequestRoadTest, HostileRequestsGetCleanAnswersAndTheServiceGoesOn) {
  struct Row {
    const char* method;
    const char* target;
    int status;
  };
  // Malformed or climbing paths get 400: encoded dots, an encoded NUL, an encoded slash, a bad hex
  // pair and plain dot segments. The DELETE row is well formed but matches no route, so it gets
  // 404.
  const Row rows[] = {
      {"GET", "/Calc/%2e%2e/%2e%2e/etc/passwd", 400}, {"GET", "/Calc/docs/%00.html", 400},
      {"GET", "/Calc/docs%2fpage.html", 400},         {"GET", "/Calc/add/1/%ZZ", 400},
      {"GET", "/Calc/docs/../../../etc/passwd", 400}, {"DELETE", "/Calc/add/1/2", 404},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    EXPECT_EQ(Request(row.method, row.target).status, row.status);
  }
  EXPECT_EQ(Request("GET", "/Calc/add/1/1").status, 200);
}

TEST_F(RequestRoadTest, UriInHtmlPageIsEscaped) {
  // Without a question mark the ampersand belongs to the path, so it reaches the page as part of
  // the URL and has to appear there as &amp;.
  const HttpReply reply = Request("GET", "/Calc/html/1/2&x");
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("<h1>URL: /Calc/html/1/2&amp;x</h1>"), std::string::npos) << reply.body;
}

TEST_F(RequestRoadTest, InputThatDoesNotConvertAnswers500) {
  // The path value 1 would convert, so the 500 shows that a non-empty query value takes precedence
  // over the path.
  EXPECT_EQ(Request("GET", "/Calc/add/1/1?a=x").status, 500);
}

TEST_F(RequestRoadTest, FormBodyFillsTheInputs) {
  const HttpReply reply =
      Request("POST", "/Calc/greet", "Content-Type: application/x-www-form-urlencoded\r\n",
              "name=World%21");
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("Hello World!"), std::string::npos) << reply.body;
}

TEST_F(RequestRoadTest, PostWithoutABodyStillRunsTheTav) {
  // Request sends "Content-Length: 0" here, so the name input stays empty and the greeting ends
  // after "Hello ".
  const HttpReply reply = Request("POST", "/Calc/greet");
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("Hello "), std::string::npos) << reply.body;
}

// Signed requests on such a route are in api_key_road_test.cpp.
TEST_F(RequestRoadTest, RouteDemandingAnApiKeyIsCheckedBeforeItsTavRuns) {
  const HttpReply refused = Request("GET", "/Calc/keyed/1/2");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.header("Reason-Phrase"),
            "Validation failed: X_HJ_AUTHENTICATION header is missing");
  // This runs the same Tav through its open route, which shows that the key belongs to the route.
  EXPECT_EQ(Request("GET", "/Calc/add/1/2").status, 200) << "other routes need no key";
}

TEST_F(RequestRoadTest, UnbufferedTavWritesItsOwnAnswer) {
  OnTavBegin("Stream", [](uint32_t id) {
    WithHandler(id, [](WebServiceRequestHandler& handler) {
      hj::brx::StatusChain status;
      // The head gives no length, so closing the connection is what marks the end of the body.
      const std::string own =
          "HTTP/1.1 200 OK\r\nContent-Type: text/csv\r\nConnection: close\r\n\r\n";
      handler.writeOutput(own.data(), static_cast<uint32_t>(own.size()), status);
      handler.writeOutput("a,b\n", 4, status);
      // In unbuffered mode the bytes have already gone out, so nothing may remain in the request's
      // buffer after the writes.
      EXPECT_EQ(handler.getRequest()->getDynBuf()->buf.getLength(), 0);
      EXPECT_EQ(status.code, 0);
    });
  });
  const HttpReply reply = Request("GET", "/Calc/stream");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type"), "text/csv");
  EXPECT_EQ(reply.body, "a,b\n");
}

TEST_F(RequestRoadTest, HeaderlessBufferedTavAnswersWithItsOwnHeadersOnly) {
  // Kept beyond the action so the test can look the id up once the request is over.
  uint32_t requestId = 0;
  OnTavBegin("Raw", [&](uint32_t id) {
    requestId = id;
    WithHandler(id, [](WebServiceRequestHandler& handler) {
      hj::brx::StatusChain status;
      const std::string own = "HTTP/1.1 203 Mine\r\nContent-Length: 3\r\nX-Own: 1\r\n\r\nraw";
      handler.writeOutput(own.data(), static_cast<uint32_t>(own.size()), status);
      // With no header mode there is no server head to add to, so the call must report an error
      // and the header must not reach the client.
      handler.setHTTPHeader("X-Late: 1", status);
      EXPECT_EQ(status.code, kStatusNoHeaderMode);
    });
  });
  const HttpReply reply = Request("GET", "/Calc/raw");
  EXPECT_EQ(reply.status, 203);
  EXPECT_EQ(reply.body, "raw");
  // The server puts a Date in heads it writes itself, so its absence shows that the Tav's head was
  // sent alone.
  EXPECT_EQ(reply.head.find("Date:"), std::string::npos) << reply.head;
  EXPECT_EQ(reply.head.find("X-Late"), std::string::npos) << reply.head;
  hj::brx::StatusChain status;
  // By the time the client has the reply, the request has left the registry and its id is unknown
  // again.
  EXPECT_FALSE(KRRequestAPI::getWebServiceRequestHandler(requestId, status));
  EXPECT_EQ(status.code, kStatusInvalidRequestId);
}

TEST_F(RequestRoadTest, RequestEndsOnlyAfterTheLastRequestApiCallLetsGo) {
  std::thread late;
  OnTavBegin("Redirect", [&](uint32_t id) {
    hj::brx::StatusChain status;
    RequestHandlerUse use = KRRequestAPI::getWebServiceRequestHandler(id, status);
    ASSERT_TRUE(use);
    // Moving the use into the thread lets it outlive the action and the Tav call. The thread polls
    // until the id is no longer live, which means that the erase has begun and is waiting for this
    // use, and writes just then. The request can finish once the thread ends and drops the use.
    late = std::thread([id, use = std::move(use)]() mutable {
      // Once the request has left the registry, it waits for this use.
      for (;;) {
        const std::vector<uint32_t> live = RequestHandlerMap::Instance().LiveIdsForTest();
        if (std::find(live.begin(), live.end(), id) == live.end()) break;
        std::this_thread::yield();
      }
      hj::brx::StatusChain written;
      use->writeOutput("late", 4, written);
      EXPECT_EQ(written.code, 0);
    });
  });
  const HttpReply reply = Request("GET", "/Calc/redirect");
  late.join();
  EXPECT_EQ(reply.status, 200);
  // The late bytes are in the body, so the answer was completed after the last use was released
  // and not when the Tav returned.
  EXPECT_EQ(reply.body, "late");
}

TEST_F(RequestRoadTest, RedirectAndResponseCodeSetByTheTav) {
  OnTavBegin("Redirect", [](uint32_t id) {
    WithHandler(id, [](WebServiceRequestHandler& handler) {
      hj::brx::StatusChain status;
      const std::string url = "/Calc/add/1/2?note=a b";
      handler.setHTTPRedirect(302, url.data(), static_cast<uint32_t>(url.size()), status);
      EXPECT_EQ(status.code, 0);
    });
  });
  OnTavBegin("Coded", [](uint32_t id) {
    WithHandler(id, [](WebServiceRequestHandler& handler) {
      hj::brx::StatusChain status;
      handler.setHTTPResponseCode(202, status);
      EXPECT_EQ(status.code, 0);
    });
  });
  const HttpReply redirect = Request("GET", "/Calc/redirect");
  EXPECT_EQ(redirect.status, 302);
  // The space in the query is encoded, while the separators ? and = are left as they are.
  EXPECT_EQ(redirect.header("Location"), "/Calc/add/1/2?note=a%20b");
  const HttpReply coded = Request("GET", "/Calc/coded");
  EXPECT_EQ(coded.status, 202);
  EXPECT_EQ(coded.body.find('3'), std::string::npos) << "no rendered output: " << coded.body;
}

// Only 200 to 599 end an answer: an interim 1xx would make a client on a
// pipelined connection take the next request's answer for this one.
TEST_F(RequestRoadTest, ResponseCodesOfATavOnAPipelinedConnection) {
  // The rows sit on both sides of each limit: 199 and 600 turn into 500, while 200 and 599 pass.
  // The largest unsigned value is included because it would be -1 if read as a signed number.
  const struct {
    uint32_t code;
    int status;
  } rows[] = {{100, 500}, {101, 500}, {150, 500}, {199, 500}, {200, 200},
              {202, 202}, {418, 418}, {599, 599}, {600, 500}, {0xFFFFFFFFu, 500}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    // The code is copied because the stored action stays in the fixture's map after this pass,
    // until the next row replaces it.
    OnTavBegin("Coded", [code = row.code](uint32_t id) {
      WithHandler(id, [code](WebServiceRequestHandler& handler) {
        hj::brx::StatusChain status;
        handler.setHTTPResponseCode(code, status);
        EXPECT_EQ(status.code, 0);
      });
    });
    HttpTestClient client(Port());
    // Both requests leave in one send, so the second is already waiting when the first is
    // answered. If the first answer were not final, the second receive would get the wrong reply.
    ASSERT_TRUE(
        client.send(RequestText("GET", "/Calc/coded") + RequestText("GET", "/Calc/add/1/2")));
    const std::optional<HttpReply> coded = client.receive();
    ASSERT_TRUE(coded);
    EXPECT_EQ(coded->status, row.status);
    const std::optional<HttpReply> next = client.receive();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
    EXPECT_EQ(next->body, "sum=3.000000\n");
  }
}

// Without header mode a Tav writes its own head; one that writes nothing still
// gets the server's plain answer, and the connection goes on.
TEST_F(RequestRoadTest, TavWithoutHeaderModeThatWritesNothingGetsAPlainAnswer) {
  // One client serves the whole test, so every later request also proves that the earlier answer
  // left the connection usable.
  HttpTestClient client(Port());
  for (const char* target : {"/Calc/raw", "/Calc/stream", "/Calc/raw"}) {
    SCOPED_TRACE(target);
    const std::optional<HttpReply> reply = client.request("GET", target);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, "");
    // A Date header marks the head as the server's own.
    EXPECT_TRUE(reply->hasHeader("Date")) << reply->head;
  }
  // A headerless Tav that flushes before it writes has sent nothing yet either.
  OnTavBegin("Raw", [](uint32_t id) {
    WithHandler(id, [](WebServiceRequestHandler& handler) {
      hj::brx::StatusChain status;
      // Flushing with nothing written must not make the server send its own head, or the Tav's
      // head would arrive as body text.
      handler.flushOutput(status);
      const std::string own = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nmine";
      handler.writeOutput(own.data(), static_cast<uint32_t>(own.size()), status);
      EXPECT_EQ(status.code, 0);
    });
  });
  const std::optional<HttpReply> own = client.request("GET", "/Calc/raw");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->body, "mine");
  EXPECT_FALSE(own->hasHeader("Date")) << own->head;
}

// After the counter wraps, an id that a running request still holds goes to
// no second request, whose request-API calls would otherwise reach the first.
TEST_F(RequestRoadTest, AnIdStillLiveWhenTheCounterWrapsIsSkipped) {
  std::promise<uint32_t> firstId;
  std::promise<void> release;
  // The action waits on this until the test releases it, which keeps the first request live while
  // the second one runs.
  std::shared_future<void> released = release.get_future().share();
  OnTavBegin("Redirect", [&](uint32_t id) {
    firstId.set_value(id);
    released.wait();
    WithHandler(id, [](WebServiceRequestHandler& handler) {
      hj::brx::StatusChain status;
      handler.writeOutput("first", 5, status);
    });
  });
  // The next id after this value wraps to 0, which is skipped, so the first request gets 1.
  RequestHandlerMap::Instance().ResetIds(0xFFFFFFFFu);
  HttpReply first;
  std::thread firstRequest([&] { first = Request("GET", "/Calc/redirect"); });
  const uint32_t held = firstId.get_future().get();
  EXPECT_EQ(held, 1u) << "0 names no request";
  // The counter is put back to the same point, so 0 and then 1 come up again. As 1 is still held,
  // the second request must get 2.
  RequestHandlerMap::Instance().ResetIds(0xFFFFFFFFu);
  const HttpReply second = Request("GET", "/Calc/ids");
  // Released before the join, which would otherwise wait forever, and before the checks, so that a
  // failed one cannot leave the first request blocked.
  release.set_value();
  firstRequest.join();
  EXPECT_EQ(second.body, "id=2\n");
  EXPECT_EQ(first.body, "first");
}

TEST_F(RequestRoadTest, FailingTavAnswers500AndTheServiceGoesOn) {
  EXPECT_EQ(Request("GET", "/Calc/fail").status, 500);
  EXPECT_EQ(Request("GET", "/Calc/add/1/1").body.find('2') != std::string::npos, true);
}

TEST_F(RequestRoadTest, StaticDocuments) {
  const HttpReply page = Request("GET", "/Calc/docs/page.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<p>static page</p>");
  EXPECT_EQ(Request("GET", "/Calc/docs/missing.html").status, 404);
  // Sending back the ETag just received says that the client's copy is current, so the answer is a
  // 304 with no body.
  const HttpReply again =
      Request("GET", "/Calc/docs/page.html", "If-None-Match: " + page.header("ETag") + "\r\n");
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
  // Both ends of a byte range count: in "<p>static page</p>" the tag takes offsets 0 to 2, and
  // offsets 3 to 8 are the six letters of "static".
  const HttpReply range = Request("GET", "/Calc/docs/page.html", "Range: bytes=3-8\r\n");
  EXPECT_EQ(range.status, 206);
  EXPECT_EQ(range.body, "static");
}

// A service serves only the documents it publishes: never its description,
// the files it names as Tavs, its library or the runtime's markers, by
// whatever path; they answer as missing documents do.
TEST_F(RequestRoadTest, ServiceFilesThatAreNoDocumentsAnswerLikeMissingOnes) {
  const std::string calc = ServiceDir("Calc");
  std::ofstream(calc + "/service_installed.txt") << "";
  // The symbolic link resolves to the description, but the hard link on the next line is an equal
  // second name for the Tav file, so resolving paths cannot reveal it. Both are made after the
  // service was loaded, so the decision has to hold for files that appear later.
  std::filesystem::create_symlink(calc + "/WebService.ini", calc + "/docs/settings.txt");
  std::filesystem::create_hard_link(calc + "/adder.tav", calc + "/docs/adder.txt");
  // A second service is needed because Calc has no library; this one names Uploads.so in its
  // description.
  LoadService(
      "Uploads",
      "[Service]\nServiceName=Uploads\nServiceType=C_REST\nServiceDllpath=Uploads.so\n"
      "TargetPlatform=Windows x64\nKorlanVersion=9.0\nTavList=Take\nNumRoutingTemplates=1\n\n" +
          TavSection("Take", "take.tav", "httpRequestID", "OutputMode=Stream") +
          Terminal("Take", "httpRequestID", 0, "input", "U32") +
          Route(1, "/take", "Method", "POST", "Take"),
      {{"Uploads.so", hj::support::ReadFile(CREST_UPLOADS_LIBRARY)}, {"take.tav", ""}});
  for (const char* target :
       {"/Calc/WebService.ini", "/Calc/adder.tav", "/Calc/greeter.tav", "/Calc/docs/settings.txt",
        "/Calc/docs/adder.txt", "/Calc/service_installed.txt", "/Uploads/Uploads.so",
        "/Uploads/WebService.ini"}) {
    SCOPED_TRACE(target);
    const HttpReply reply = Request("GET", target);
    EXPECT_EQ(reply.status, 404);
    EXPECT_NE(reply.body.find(std::string("Can&#39;t open: ") + target), std::string::npos)
        << reply.body;
    // The word occurs in the Tav files and in the descriptions, so finding it would mean that file
    // content had leaked into the page.
    EXPECT_EQ(reply.body.find("Terminal"), std::string::npos) << reply.body;
  }
  // A plain file added to the same folder is served without a reload, so the refusals above are
  // not caused by the files being new.
  std::ofstream(calc + "/docs/notes.txt") << "published";
  EXPECT_EQ(Request("GET", "/Calc/docs/notes.txt").body, "published");
  EXPECT_EQ(Request("GET", "/Calc/docs/page.html").status, 200);
}

TEST_F(RequestRoadTest, ErrorPagesNameNoPathOnTheServer) {
  const struct {
    const char* method;
    const char* target;
    int status;
  } rows[] = {
      {"GET", "/Calc/docs/missing.html", 404},
      {"GET", "/Calc/missing.html", 404},
      {"GET", "/Calc/docs/", 404},
      {"POST", "/Calc/docs/page.html", 501},
      {"GET", "/Calc/fail", 500},
      {"GET", "/Calc/keyed/1/2", 403},
      {"GET", "/Calc/a/b/c/d", 404},
      {"GET", "/Nobody/page.html", 404},
  };
  const std::string root = ServiceDir("");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    const HttpReply reply = Request(row.method, row.target);
    EXPECT_EQ(reply.status, row.status);
    // The trailing slash is cut off so that a page naming the bare services root is caught too.
    EXPECT_EQ(reply.body.find(root.substr(0, root.size() - 1)), std::string::npos) << reply.body;
  }
}

TEST_F(RequestRoadTest, StaticPathThroughALinkOutOfTheServiceAnswers404) {
  // The file lies beside the services root, and the link inside docs makes it reachable by a path
  // that looks like it stays within the service.
  const std::string outside = ServiceDir("..") + "/secret.txt";
  std::ofstream(outside) << "secret";
  std::filesystem::create_directory_symlink(ServiceDir(".."), ServiceDir("Calc") + "/docs/up");
  const HttpReply reply = Request("GET", "/Calc/docs/up/secret.txt");
  EXPECT_EQ(reply.status, 404);
  // The page may repeat the URL, so the first "secret" has to be the one that begins "secret.txt".
  // If neither occurs, both searches return npos and still agree.
  EXPECT_EQ(reply.body.find("secret"), reply.body.find("secret.txt"));
}

TEST_F(RequestRoadTest, MultipartUploadOfTwoFieldsAndTwoFiles) {
  std::vector<std::string> paths;
  std::vector<std::string> contents;
  std::string title;
  OnTavBegin("Upload", [&](uint32_t id) {
    WithHandler(id, [&](WebServiceRequestHandler& handler) {
      MprVar* vars = handler.getRequest()->getVariables();
      MprVar* title_var = mprGetProperty(&vars[MA_VAR_FORM], "title", nullptr);
      if (title_var != nullptr) title = title_var->string;
      for (const char* field : {"report", "summary"}) {
        MprVar* file = mprGetProperty(&vars[MA_VAR_FILES], field, nullptr);
        ASSERT_NE(file, nullptr) << field;
        paths.push_back(mprGetProperty(file, "FILENAME", nullptr)->string);
        // The files are read inside the action because they are removed when the request ends,
        // which the exists check below confirms.
        contents.push_back(hj::support::ReadFile(paths.back()));
      }
      hj::brx::StatusChain status;
      handler.writeOutput("ok", 2, status);
    });
  });
  const std::vector<MultipartPart> parts = TestParts();
  const HttpReply reply =
      Request("POST", "/Calc/upload",
              "Content-Type: multipart/form-data; boundary=" + kTestBoundary + "\r\n",
              MultipartBody(parts));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "ok");
  EXPECT_EQ(title, "Quarterly report");
  ASSERT_EQ(contents.size(), 2u);
  // In the test parts the uploaded files stand at positions 1 and 3, in the order in which the
  // action reads report and summary.
  EXPECT_EQ(contents[0], parts[1].data);
  EXPECT_EQ(contents[1], parts[3].data);
  for (const std::string& path : paths) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  EXPECT_EQ(RequestHandlerMap::Instance().size(), 0u);
}

TEST_F(RequestRoadTest, BrokenAndOversizedBodies) {
  const std::string multipart =
      "Content-Type: multipart/form-data; boundary=" + kTestBoundary + "\r\n";
  const std::string body = MultipartBody(TestParts());
  // The content type names no boundary, so the body cannot be split into parts.
  EXPECT_EQ(Request("POST", "/Calc/upload", "Content-Type: multipart/form-data\r\n", body).status,
            500);
  // Content-Length is computed from the shortened body, so the request is complete as HTTP and the
  // damage lies in the multipart data alone.
  EXPECT_EQ(Request("POST", "/Calc/upload", multipart, body.substr(0, body.size() - 4)).status,
            500);
  // 65 * 1024 is 66560 bytes, just over the 65536 that the fixture's LimitRequestBody allows.
  EXPECT_EQ(Request("POST", "/Calc/upload", multipart, std::string(65 * 1024, 'x')).status, 413);
  EXPECT_EQ(Request("GET", "/Calc/add/1/1").status, 200);
  std::error_code ignored;
  // A failed upload must leave no temporary files. The folder may not exist at all; is_empty then
  // reports an error through the code and returns false, and the second condition decides.
  EXPECT_TRUE(std::filesystem::is_empty(TempFolder(), ignored) ||
              !std::filesystem::exists(TempFolder()));
}

TEST_F(RequestRoadTest, MangledMultipartBodiesGetCleanAnswers) {
  OnTavBegin("Upload", [](uint32_t id) {
    WithHandler(id, [](WebServiceRequestHandler& handler) {
      hj::brx::StatusChain status;
      handler.writeOutput("ok", 2, status);
    });
  });
  const std::string type = "Content-Type: multipart/form-data; boundary=" + kTestBoundary + "\r\n";
  const std::string body = MultipartBody(TestParts());
  // A fixed seed makes every run produce the same bodies, so the round number in the trace is
  // enough to repeat a failure.
  uint32_t seed = 12345;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    std::string mangled = body;
    // Rounds overwrite one to five bytes; round 7, for example, changes 1 + 7 % 5 = 3. Position
    // and new value come from different bits of the seed.
    for (int flips = 0; flips < 1 + round % 5; ++flips) {
      seed = seed * 1103515245u + 12345u;
      mangled[(seed >> 8) % mangled.size()] = static_cast<char>(seed >> 24);
    }
    // Every third round also cuts the body at a pseudo-random length, which may be zero.
    if (round % 3 == 0) mangled.resize((seed >> 4) % mangled.size());
    const int status = Request("POST", "/Calc/upload", type, mangled).status;
    // Either status is right, since a changed byte inside a part's data leaves the form readable
    // while one in a delimiter may not.
    EXPECT_TRUE(status == 200 || status == 500) << status;
  }
  EXPECT_EQ(Request("GET", "/Calc/add/1/1").status, 200);
  std::error_code ignored;
  EXPECT_TRUE(!std::filesystem::exists(TempFolder()) ||
              std::filesystem::is_empty(TempFolder(), ignored));
}

TEST_F(RequestRoadTest, PausedServiceIsNotServed) {
  hj::brx::StatusChain status;
  WebService* service = Manager().GetWebServiceByName(hj::brx::WString(L"Calc"), status);
  ASSERT_NE(service, nullptr);
  // Pausing leaves the service registered but stops it from claiming requests, so method routes
  // and documents alike answer 404 until Resume.
  service->PauseRequest(status);
  EXPECT_EQ(Request("GET", "/Calc/add/1/1").status, 404);
  // Nor are its files, which its web-server alias would otherwise expose.
  EXPECT_EQ(Request("GET", "/Calc/docs/page.html").status, 404);
  EXPECT_EQ(Request("GET", "/Calc/adder.tav").status, 404);
  service->Resume(status);
  EXPECT_EQ(Request("GET", "/Calc/add/1/1").status, 200);
}

TEST_F(RequestRoadTest, RequestsNoServiceClaimsAreLeftToTheServer) {
  EXPECT_EQ(Request("GET", "/Nobody/add/1/1").status, 404);
  // A method the runtime does not know is not claimed even on a service's path, so the server
  // gives its own 501 and not the 404 of an unmatched route.
  EXPECT_EQ(Request("PATCH", "/Calc/add/1/1").status, 501);
}

}  // namespace
}  // namespace tarvel::testing
