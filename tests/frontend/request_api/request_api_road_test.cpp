// The request API over real connections: Tavs on the stand-in engine that
// call it with their request id (form values, a session with its cookie and
// variables, a header, a response code, their own output), and a C_REST
// library that reads the uploaded files of a multipart request.
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "frontend/common/frontend_runtime.h"
#include "frontend/handlers/multipart_body.h"
#include "frontend/handlers/request_road_fixture.h"
#include "support/files.h"
#include "frontend/handlers/service_description.h"
#include "frontend/sessions/session_manager.h"

namespace tarvel::testing {
namespace {

// Each request step's status goes into "statuses", separated by spaces.
const char* kRemember =
    "Terminal 0 = in httpRequestID : U32\n"
    "Terminal 1 = out status : I32\nTerminal 2 = out statuses : String\nTerminal 3 = out code : String\n"
    "Terminal 4 = out user : String\nTerminal 5 = out cookie : String\nTerminal 6 = out old : String\n"
    "Terminal 7 = out existed : U32\nTerminal 8 = out seen : String\nTerminal 9 = out header : String\n"
    "Terminal 10 = out body : String\n"
    "Step request status ReadFormData httpRequestID \"user\" user\n"
    "Step copy code status\nStep concat statuses statuses code \" \"\n"
    "Step request status CreateSession httpRequestID 60000 cookie\n"
    "Step copy code status\nStep concat statuses statuses code \" \"\n"
    "Step request status WriteSessionVariable httpRequestID \"user\" user old existed\n"
    "Step copy code status\nStep concat statuses statuses code \" \"\n"
    "Step request status ReadSessionVariable httpRequestID \"user\" seen\n"
    "Step copy code status\nStep concat statuses statuses code \" \"\n"
    "Step concat header \"X-Session-User: \" seen\n"
    "Step request status SetHTTPHeader httpRequestID header\n"
    "Step copy code status\nStep concat statuses statuses code \" \"\n"
    "Step request status SetHTTPResponseCode httpRequestID 201\n"
    "Step copy code status\nStep concat statuses statuses code \" \"\n"
    "Step concat body statuses \"seen=\" seen \" cookie=\" cookie\n"
    "Step request status WriteOutput httpRequestID body\n";

// Looks for a session without making one. Both request steps write to status, so the code in the
// body is that of ReadSessionVariable; what CheckSession found shows in the flag. The numbers are
// copied into String terminals before concat joins them.
const char* kRecall =
    "Terminal 0 = in httpRequestID : U32\nTerminal 1 = out status : I32\nTerminal 2 = out seen : String\n"
    "Terminal 3 = out exists : U32\nTerminal 4 = out code : String\nTerminal 5 = out flag : String\n"
    "Terminal 6 = out body : String\n"
    "Step request status CheckSession httpRequestID exists\n"
    "Step request status ReadSessionVariable httpRequestID \"user\" seen\n"
    "Step copy code status\nStep copy flag exists\n"
    "Step concat body \"status \" code \" session \" flag \" user=\" seen\n"
    "Step request status WriteOutput httpRequestID body\n";

// A script page beside a Tav, with a variable the Tav sets; a page outside the
// service directory is refused like a missing one.
const char* kScripted =
    "Terminal 0 = in httpRequestID : U32\nTerminal 1 = out status : I32\nTerminal 2 = out code : String\n"
    "Terminal 3 = out statuses : String\n"
    "Step request status SetEspVar httpRequestID \"who\" \"<world>\"\n"
    "Step copy code status\nStep concat statuses statuses code \" \"\n"
    "Step request status RunEspScript httpRequestID \"pages/hello.esp\"\n"
    "Step copy code status\nStep concat statuses statuses code \" \"\n"
    "Step request status RunEspScript httpRequestID \"../Outside/secret.esp\"\n"
    "Step copy code status\nStep concat statuses statuses code \" \"\n"
    "Step request status RunEspScript httpRequestID \"pages/missing.esp\"\n"
    "Step copy code status\nStep concat statuses \"|\" statuses code\n"
    "Step request status WriteOutput httpRequestID statuses\n";

// Describes one service with two Tavs, each behind a GET route of its own: one makes a session,
// the other looks it up. The file names must match those the tests pass to LoadService.
std::string SessionsDescription() {
  std::string text = ServiceSection("Sess", "Remember:Recall", 2);
  for (const char* tav : {"Remember", "Recall"}) {
    // Wrapped in std::string so that the texts are compared and not the addresses of two literals.
    const std::string file =
        std::string(tav == std::string("Remember") ? "remember" : "recall") + ".tav";
    // In Stream mode the reply body is what the Tav sends through WriteOutput, so its other
    // terminals need no description.
    text += TavSection(tav, file, "httpRequestID", "OutputMode=Stream");
    text += Terminal(tav, "httpRequestID", 0, "input", "U32");
  }
  text += Route(1, "/remember", "Method", "GET", "Remember");
  text += Route(2, "/recall", "Method", "GET", "Recall");
  return text;
}

class RequestApiRoadTest : public RequestRoadFixture {
 protected:
  void SetUp() override {
    RequestRoadFixture::SetUp();
    GetFrontendRuntime().sessionManager = &sessions_;
  }

  // The second argument is the most sessions held at once; 128 is far above what these tests make,
  // and the quota tests put in a smaller manager. The runtime keeps a plain pointer, so a manager
  // must outlive the requests that use it.
  SessionManager sessions_{500, 128, 300};
};

TEST_F(RequestApiRoadTest, TavReadsFormAndSessionAndSetsHeaderCookieAndCode) {
  LoadService("Sess", SessionsDescription(),
              {{"remember.tav", kRemember}, {"recall.tav", kRecall}});
  StartServer();
  const HttpReply first = Request("GET", "/Sess/remember?user=alice");
  EXPECT_EQ(first.status, 201);
  EXPECT_EQ(first.header("X-Session-User"), "alice");
  const std::string cookie = first.header("Set-Cookie");
  ASSERT_EQ(cookie.rfind("_appwebSessionId_=", 0), 0u) << first.head;
  // The cookie's name with its equals sign is 18 characters long, so the id runs from there up to
  // the first semicolon.
  const std::string id = cookie.substr(18, cookie.find(';') - 18);
  // Six zeros, one for each request step from ReadFormData to SetHTTPResponseCode. The status of
  // WriteOutput cannot be among them, since the body is joined before that step. The cookie
  // terminal holds the whole header line with its name, while the reply's header function gives
  // just the value.
  EXPECT_EQ(first.body,
            "0 0 0 0 0 0 seen=alice cookie=Set-Cookie: _appwebSessionId_=" + id + "; path=/; ");
  EXPECT_EQ(sessions_.currentSessionCount(), 1);
  EXPECT_EQ(sessions_.currentBytes(), 9);  // "user" and "alice"

  // A later request proves that the variable lives in the session and not in the first request. It
  // sends back the name and id without the path attribute, as a browser would.
  const HttpReply again =
      Request("GET", "/Sess/recall", "Cookie: _appwebSessionId_=" + id + "\r\n");
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, "status 0 session 1 user=alice");
  const HttpReply stranger = Request("GET", "/Sess/recall");
  // Without a cookie the read fails with -67302 and leaves the text empty, yet the Tav goes on to
  // WriteOutput. A failed request step shows in its status and does not end the run.
  EXPECT_EQ(stranger.body, "status -67302 session 0 user=");
}

// A full quota ends the web server's session with the least time left; its
// expiry callback releases the record before the eviction does, and the new
// session is made all the same.
TEST_F(RequestApiRoadTest, AFullQuotaEvictsTheOldestSessionOnItsHost) {
  SessionManager one(500, 1, 300);
  // Put in place before the server starts, so both requests count against the quota of one.
  GetFrontendRuntime().sessionManager = &one;
  LoadService("Sess", SessionsDescription(),
              {{"remember.tav", kRemember}, {"recall.tav", kRecall}});
  StartServer();
  const HttpReply first = Request("GET", "/Sess/remember?user=alice");
  const HttpReply second = Request("GET", "/Sess/remember?user=bob");
  ASSERT_EQ(first.status, 201);
  ASSERT_EQ(second.status, 201);
  // Twelve characters cover the six "0 " pairs: making a session on a full quota must report no
  // error in any step.
  EXPECT_EQ(second.body.substr(0, 12), "0 0 0 0 0 0 ");
  EXPECT_EQ(one.currentSessionCount(), 1);
  EXPECT_EQ(one.currentBytes(), 7);  // "user" and "bob"
  // Turns a reply's Set-Cookie into a request header, cutting the attributes from the first
  // semicolon on.
  const auto cookieOf = [](const HttpReply& reply) {
    const std::string cookie = reply.header("Set-Cookie");
    return "Cookie: " + cookie.substr(0, cookie.find(';')) + "\r\n";
  };
  // The evicted id is still sent but no longer finds a session. Recall does not make a new one in
  // its place, so Bob's session is still there for the next line.
  EXPECT_EQ(Request("GET", "/Sess/recall", cookieOf(first)).body, "status -67302 session 0 user=");
  EXPECT_EQ(Request("GET", "/Sess/recall", cookieOf(second)).body, "status 0 session 1 user=bob");
  // The local manager is destroyed when this function returns, before TearDown runs, so the
  // runtime must not keep pointing to it.
  GetFrontendRuntime().sessionManager = &sessions_;  // the sessions left end with the server
}

// One client that sends request after request without a cookie makes a new
// session each time; a user whose session came back within its timeout keeps
// it through the burst, because the sessions never used again go first.
TEST_F(RequestApiRoadTest, ASessionUsedAgainSurvivesABurstOfNewSessions) {
  constexpr int kMaximum = 4;
  SessionManager few(500, kMaximum, 300);
  GetFrontendRuntime().sessionManager = &few;
  LoadService("Sess", SessionsDescription(),
              {{"remember.tav", kRemember}, {"recall.tav", kRecall}});
  StartServer();
  const HttpReply made = Request("GET", "/Sess/remember?user=alice");
  const std::string cookie = made.header("Set-Cookie");
  ASSERT_EQ(cookie.rfind("_appwebSessionId_=", 0), 0u) << made.head;
  const std::string alice = "Cookie: " + cookie.substr(0, cookie.find(';')) + "\r\n";
  // This return visit before the burst is what the test depends on. Without it Alice's session
  // would be just the oldest of those used once, and the first to be evicted.
  ASSERT_EQ(Request("GET", "/Sess/recall", alice).body, "status 0 session 1 user=alice");
  // Twelve new sessions for four places. Alice's and the first three fill the quota, and each of
  // the other nine has to push one out, so a wrong choice has many chances to hit hers.
  for (int n = 0; n < 3 * kMaximum; ++n) {
    const HttpReply burst = Request("GET", "/Sess/remember?user=mallory");
    ASSERT_EQ(burst.status, 201) << n;
    ASSERT_EQ(burst.body.substr(0, 12), "0 0 0 0 0 0 ") << n;
  }
  EXPECT_EQ(Request("GET", "/Sess/recall", alice).body, "status 0 session 1 user=alice");
  // Alice's session and three of the burst: evictions keep the number at the quota and not below
  // it.
  EXPECT_EQ(few.currentSessionCount(), kMaximum);
  GetFrontendRuntime().sessionManager = &sessions_;  // the sessions left end with the server
}

// The example of the engine's README, as it stands there.
TEST_F(RequestApiRoadTest, TheEngineReadmeExampleAnswersAsItSays) {
  // The example is read from the document itself, so a change there that breaks it fails here.
  std::ifstream readme(ENGINE_README);
  std::string line, body;
  // The condition does the work. The loop stops with the heading already consumed, or at the end
  // of the file when there is none.
  while (std::getline(readme, line) && line.rfind("### Example: a form value", 0) != 0) {
  }
  // Collects the example up to the next heading. Lines indented by four spaces are its code and
  // lose the indent; the opening and closing lines of the Tav are left out because LoadService is
  // given the steps and terminals alone, as in kRemember.
  while (std::getline(readme, line) && line.rfind("#", 0) != 0) {
    if (line.rfind("    ", 0) == 0 && line != "    KRTAV 1" && line != "    End")
      body += line.substr(4) + "\n";
  }
  // A renamed heading leaves the body empty, and this says so before an empty Tav gives a puzzling
  // reply.
  ASSERT_NE(body.find("Step request"), std::string::npos) << "no example found";
  const std::string description =
      ServiceSection("Svc", "Remember", 1) +
      TavSection("Remember", "remember.tav", "httpRequestID", "OutputMode=Stream") +
      Terminal("Remember", "httpRequestID", 0, "input", "U32") +
      Route(1, "/remember", "Method", "GET", "Remember");
  LoadService("Svc", description, {{"remember.tav", body}});
  StartServer();
  const HttpReply reply = Request("GET", "/Svc/remember?user=alice");
  EXPECT_EQ(reply.status, 201);
  EXPECT_EQ(reply.header("X-Session-User"), "alice");
  EXPECT_EQ(reply.header("Set-Cookie").rfind("_appwebSessionId_=", 0), 0u);
  EXPECT_EQ(reply.body, "remembered alice");
}

TEST_F(RequestApiRoadTest, C_RESTLibraryReadsTheUploadedFilesOfAMultipartRequest) {
  // Written out in full because the service type, the library and the engine version sit in the
  // service section, which the other tests take from ServiceSection.
  const std::string description =
      "[Service]\nServiceName=Uploads\nServiceType=C_REST\nServiceDllpath=Uploads.so\nTargetPlatform=Windows x64\n"
      "KorlanVersion=9.0\nTavList=Take\nNumRoutingTemplates=1\n\n" +
      TavSection("Take", "take.tav", "httpRequestID", "OutputMode=Stream") +
      Terminal("Take", "httpRequestID", 0, "input", "U32") +
      Route(1, "/take", "Method", "POST", "Take");
  // The Tav's file can be empty, because the library named in ServiceDllpath makes the reply.
  LoadService("Uploads", description,
              {{"Uploads.so", hj::support::ReadFile(CREST_UPLOADS_LIBRARY)}, {"take.tav", ""}});
  StartServer();
  // The first part has no file name and is read as a form value; the other two are files. The
  // boundary must be the one in the request's Content-Type header, or the body cannot be split.
  const std::string body =
      MultipartBody({{"note", "", "", "two files"},
                     {"first", "a.txt", "text/plain", "alpha"},
                     {"second", "b.bin", "application/octet-stream", "bravo!"}},
                    "b0undary");
  const HttpReply reply = Request("POST", "/Uploads/take",
                                  "Content-Type: multipart/form-data; boundary=b0undary\r\n", body);
  EXPECT_EQ(reply.status, 200);
  // The number after each content type is the file's size, 5 for "alpha" and 6 for "bravo!",
  // followed by what the library read from the stored file. The form value does not show up among
  // the files.
  EXPECT_EQ(
      reply.body,
      "note 0 two files\nfiles 0\na.txt text/plain 5 alpha\nb.bin application/octet-stream 6 bravo!\n"
      "engine -67159\n");
}

TEST_F(RequestApiRoadTest, ScriptPagesRunOnlyFromInsideTheServiceDirectory) {
  const std::string description =
      ServiceSection("Pages", "Show", 1) +
      TavSection("Show", "show.tav", "httpRequestID", "OutputMode=Stream") +
      Terminal("Show", "httpRequestID", 0, "input", "U32") +
      Route(1, "/show", "Method", "GET", "Show");
  // The page names the variable as @@who, and the Tav sets it to "<world>" before it runs the
  // page.
  LoadService("Pages", description, {{"show.tav", kScripted}, {"pages/hello.esp", "Hello @@who!"}});
  // The outside page really exists, so its refusal cannot come from a missing file.
  const std::string outside = ServiceDir("Outside");
  std::filesystem::create_directories(outside);
  std::ofstream(outside + "/secret.esp") << "secret page";
  // Script pages need the server's own script module and a handler for their extension, which the
  // other tests start without.
  StartServer("LoadModule esp libespModule\nAddHandler espHandler .esp\n");
  const HttpReply reply = Request("GET", "/Pages/show");
  EXPECT_EQ(reply.status, 200);
  // The page's output comes first, with the variable escaped for HTML, and the bar parts it from
  // the statuses. Setting the variable and running the inside page give 0. The outside and the
  // missing page give the same -67016, so a Tav cannot tell from the status whether the outside
  // file exists.
  EXPECT_EQ(reply.body, "Hello &lt;world&gt;!|0 0 -67016 -67016");
}

// Arrays the request API fills in a Tav with automatic output: seven old names
// become the five fields of the request, and an empty value (a null element in
// the engine) keeps its place beside its name in every output mode.
TEST_F(RequestApiRoadTest, FormFieldsFillATavsArraysInPlace) {
  // Names starts with seven elements and values with none, so one request both shrinks an array
  // and makes one. An old name such as "o6" in a reply would mean that the count was not cut to
  // five.
  const char* tav =
      "Terminal 0 = in httpRequestID : U32\nTerminal 1 = out status : I32\n"
      "Terminal 2 = out names : String[] = [\"o1\", \"o2\", \"o3\", \"o4\", \"o5\", \"o6\", \"o7\"]\n"
      "Terminal 3 = out values : String[]\n"
      "Step request status ReadAllFormData httpRequestID names values\n";
  // Describes a string array in two sections, the array and its element "e", tied together by
  // ElementList. The pane numbers 2 and 3 must match the terminals in the Tav's text.
  const auto texts = [](const std::string& tavName, const std::string& name) {
    return "[" + tavName + "_" + name + "]\nName=" + name +
           "\nConnPaneNum=" + (name == "names" ? "2" : "3") +
           "\nIoStatus=output\nKRTypeString=Array\nNumDims=1\nElementList=e\n[" + tavName + "_" +
           name + "_e]\nName=e\nKRTypeString=String\n";
  };
  // The flattened XML elements of an array, as XML (after its size) and HTML show them.
  const auto elements = [](std::initializer_list<const char*> items) {
    std::string text;
    for (const char* item : items) text += std::string("<Name>e</Name><Value>") + item + "</Value>";
    return text;
  };
  const std::string names = elements({"a", "b", "c", "d", "e"});
  const std::string values = elements({"", "1", "", "2", ""});
  const std::string dimSize = "<DimSize>5</DimSize>";
  // One request's data in three formats. The JSON and XML texts are whole replies, while the HTML
  // text is just the end of the table.
  const struct {
    const char* tav;
    const char* outputType;
    std::string body;
  } rows[] = {
      {"Json", "JSON",
       "{\"status\":0,\"names\":[\"a\",\"b\",\"c\",\"d\",\"e\"],\"values\":[\"\",\"1\",\"\",\"2\",\"\"]}"},
      {"Xml", "XML",
       "<Response><Terminal><Name>status</Name><Value>0</Value></Terminal><Terminal><Name>names</Name><Value>" +
           dimSize + names + "</Value></Terminal><Terminal><Name>values</Name><Value>" + dimSize +
           values + "</Value></Terminal></Response>"},
      {"Html", "HTML",
       "<tr><td>status</td><td>0</td></tr><tr><td>names</td><td>" + names +
           "</td></tr><tr><td>values</td><td>" + values + "</td></tr></table>"},
  };
  std::string tavList, sections;
  int route = 0;
  for (const auto& row : rows) {
    const std::string name = row.tav;
    // Gives "Json:Xml:Html", the colon-separated form that the service section expects.
    tavList += (tavList.empty() ? "" : ":") + name;
    // The three Tavs share one file and differ in output type, so a difference between replies
    // comes from the output and not from the run.
    sections += TavSection(name, "list.tav", "httpRequestID:status:names:values",
                           std::string("TerminalOutputType=") + row.outputType) +
                Terminal(name, "httpRequestID", 0, "input", "U32") +
                Terminal(name, "status", 1, "output", "I32") + texts(name, "names") +
                texts(name, "values") + Route(++route, "/" + name, "Method", "GET", name);
  }
  // After the loop route is 3, which is also the number of routes to declare.
  LoadService("L", ServiceSection("L", tavList, route) + sections, {{"list.tav", tav}});
  StartServer();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.outputType);
    // Five fields, of which a, c and e are empty. If empty values were dropped, "1" would move up
    // beside "a".
    const HttpReply reply = Request("GET", std::string("/L/") + row.tav + "?a=&b=1&c=&d=2&e=");
    EXPECT_EQ(reply.status, 200);
    // The HTML page has more text around the table rows, so the expected part is searched for; the
    // other two replies must match in full.
    if (std::string(row.outputType) == "HTML") {
      EXPECT_NE(reply.body.find(row.body), std::string::npos) << reply.body;
    } else {
      EXPECT_EQ(reply.body, row.body);
    }
  }
}

// The uploaded files of a multipart request in a Tav's array of records, made
// by the request step when the Tav's array is still empty.
TEST_F(RequestApiRoadTest, UploadedFilesFillATavsRecords) {
  // The four cluster elements are the local path, the client's name, the content type and the
  // size, and files has no starting value.
  const char* tav =
      "Terminal 0 = in httpRequestID : U32\nTerminal 1 = out status : I32\n"
      "Terminal 2 = out files : Cluster(String, String, String, U32)[]\n"
      "Step request status ReadUploadedFilesList httpRequestID files\n";
  // The nesting is spelled out level by level: the array names its element "file", and that
  // cluster names its four members. Their order and types must follow the Cluster in the Tav's
  // text, since the output walks the engine's record by this description.
  const std::string description =
      ServiceSection("F", "Files", 1) +
      TavSection("Files", "files.tav", "httpRequestID:status:files", "TerminalOutputType=JSON") +
      Terminal("Files", "httpRequestID", 0, "input", "U32") +
      Terminal("Files", "status", 1, "output", "I32") +
      "[Files_files]\nName=files\nConnPaneNum=2\nIoStatus=output\nKRTypeString=Array\nNumDims=1\n"
      "ElementList=file\n[Files_files_file]\nName=file\nKRTypeString=Cluster\nElementList=local:client:type:size\n"
      "[Files_files_file_local]\nName=local\nKRTypeString=String\n"
      "[Files_files_file_client]\nName=client\nKRTypeString=String\n"
      "[Files_files_file_type]\nName=type\nKRTypeString=String\n"
      "[Files_files_file_size]\nName=size\nKRTypeString=U32\n" +
      Route(1, "/files", "Method", "POST", "Files");
  LoadService("F", description, {{"files.tav", tav}});
  StartServer();
  // Both parts carry a file name, so two records are expected.
  const std::string body =
      MultipartBody({{"first", "a.txt", "text/plain", "alpha"},
                     {"second", "b.bin", "application/octet-stream", "bravo!"}},
                    "b0undary");
  const HttpReply reply =
      Request("POST", "/F/files", "Content-Type: multipart/form-data; boundary=b0undary\r\n", body);
  EXPECT_EQ(reply.status, 200);
  // The local paths lie in the fixture's temporary folder, which is asked for here because it is
  // not a fixed path.
  const std::string temp = TempFolder();
  // The sizes 5 and 6 are the byte lengths of "alpha" and "bravo!". Comparing the whole text also
  // shows that no third record or stray member was written.
  EXPECT_EQ(
      reply.body,
      "{\"status\":0,\"files\":[{\"local\":\"" + temp +
          "/tmp11.tmp\",\"client\":\"a.txt\",\"type\":\"text/plain\",\"size\":5},{\"local\":\"" +
          temp +
          "/tmp21.tmp\",\"client\":\"b.bin\",\"type\":\"application/octet-stream\",\"size\":6}]}");
}

}  // namespace
}  // namespace tarvel::testing
