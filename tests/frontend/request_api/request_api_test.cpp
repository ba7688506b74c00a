// The request API's exports on a request made without a server: stale ids,
// argument checks, the C buffer rule, the C family's variables, uploads and
// sessions over the quota, and bad texts of every kind.
#include "execution/engine_bridge/execution_status.h"
#include "frontend/request_api/request_api.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frontend/common/frontend_status.h"
#include "frontend/request_api/key_value_pair_list.h"
#include "frontend/request_api/live_request.h"
#include "frontend/request_api/uploaded_files_list.h"

namespace tarvel::testing {
namespace {

// Calls the exported request functions directly in the test process and compares the status each
// one returns with the expected one. Live() puts a request in place under kLiveId, while kStaleId
// names none, so a test picks the road through an export by the id it passes. The bigger tests are
// tables: each row holds a lambda that makes one call, and a loop runs the rows under a trace that
// names the failing one. Rows of one table share the same live request, so their order matters
// where a call changes its state.
class RequestApiTest : public LiveRequestFixture {
 protected:
  // A C read into a buffer of capacity bytes; the status, the text, the length.
  using CRead = int32_t (*)(uint32_t, const char*, char*, uint32_t*);
  // Offers the export exactly capacity bytes and returns the text up to the first zero byte. If
  // the export wrote nothing, the fill comes back: capacity 4 gives "####".
  std::string ReadC(CRead read, const char* name, uint32_t capacity, int32_t& status,
                    uint32_t& length) {
    // The one byte more than capacity is never offered to the export. The '#' fill holds no zero
    // byte, so an untouched buffer cannot pass for an empty text.
    std::string buffer(capacity + 1, '#');
    // The length goes in as the room available and comes back as whatever the export set.
    length = capacity;
    status = read(kLiveId, name, buffer.data(), &length);
    // Without a zero byte the text is cut at capacity, which drops the spare byte.
    return buffer.substr(0, buffer.find('\0') == std::string::npos ? capacity : buffer.find('\0'));
  }
};

// Each row passes valid arguments beside the stale id, so the id is the one thing left to refuse.
TEST_F(RequestApiTest, EveryExportAnswersAStaleRequestIdWith67301) {
  // The text must not be empty: some exports check their text before the id and would answer
  // kWarningMissingArgument instead.
  const TextHandle text("x");
  KRHandle out = nullptr;
  KRHandle pair[2] = {nullptr, nullptr};
  uint32_t number = 0, length = 8;
  char buffer[8] = {};
  KeyValuePairList list;
  UploadedFilesList* files = nullptr;
  const uint32_t id = kStaleId;
  struct Row {
    const char* name;
    // Wrapping the call delays it until the loop below, after Live() has run. The lambdas capture
    // the locals by reference, so these must outlive the loop.
    std::function<int32_t()> call;
  };
  const Row rows[] = {
      {"CreateSession", [&] { return CreateSession_HJ_KRWS_(id, 1000, &out); }},
      {"WriteOutput", [&] { return WriteOutput_HJ_KRWS_(id, text.get()); }},
      {"ReadAllRequestVariables", [&] { return ReadAllRequestVariables_HJ_KRWS_(id, pair); }},
      {"ReadRequestVariable", [&] { return ReadRequestVariable_HJ_KRWS_(id, text.get(), &out); }},
      {"SetHTTPHeader", [&] { return SetHTTPHeader_HJ_KRWS_(id, text.get()); }},
      {"SetHTTPResponseMimeType", [&] { return SetHTTPResponseMimeType_HJ_KRWS_(id, text.get()); }},
      {"SetHTTPRedirect", [&] { return SetHTTPRedirect_HJ_KRWS_(id, text.get(), 302); }},
      {"ReadAllSessionVariables", [&] { return ReadAllSessionVariables_HJ_KRWS_(id, pair); }},
      {"ReadSessionVariable", [&] { return ReadSessionVariable_HJ_KRWS_(id, text.get(), &out); }},
      {"WriteSessionVariable",
       [&] { return WriteSessionVariable_HJ_KRWS_(id, text.get(), text.get(), &out, &number); }},
      {"DeleteSessionVariable", [&] { return DeleteSessionVariable_HJ_KRWS_(id, text.get()); }},
      {"ReadPostData", [&] { return ReadPostData_HJ_KRWS_(id, &out); }},
      {"GetSessionIDCookie", [&] { return GetSessionIDCookie_HJ_KRWS_(id, &out); }},
      {"SetEspVar", [&] { return SetEspVar_HJ_KRWS_(id, text.get(), text.get()); }},
      {"RunEspScript", [&] { return RunEspScript_HJ_KRWS_(id, text.get()); }},
      {"ReadFormData", [&] { return ReadFormData_HJ_KRWS_(id, text.get(), &out); }},
      {"ReadAllFormData", [&] { return ReadAllFormData_HJ_KRWS_(id, pair); }},
      {"ReadUploadedFilesList", [&] { return ReadUploadedFilesList_HJ_KRWS_(id, out); }},
      {"FlushOutput", [&] { return FlushOutput_HJ_KRWS_(id); }},
      {"DestroySession", [&] { return DestroySession_HJ_KRWS_(id); }},
      {"CheckSession", [&] { return CheckSession_HJ_KRWS_(id, &number); }},
      {"SetHTTPResponseCode", [&] { return SetHTTPResponseCode_HJ_KRWS_(id, 201); }},
      {"WriteOutput_C", [&] { return WriteOutput_C_REST_HJ_KRWS_(id, "x", 1); }},
      {"CreateSession_C", [&] { return CreateSession_C_REST_HJ_KRWS_(id, 1000, &length, buffer); }},
      {"ReadRequestVariable_C",
       [&] { return ReadRequestVariable_C_REST_HJ_KRWS_(id, "x", buffer, &length); }},
      {"ReadAllRequestVariables_C",
       [&] { return ReadAllRequestVariables_C_REST_HJ_KRWS_(id, &list); }},
      {"SetHTTPHeader_C", [&] { return SetHTTPHeader_C_REST_HJ_KRWS_(id, "X-A: 1"); }},
      {"SetHTTPResponseMimeType_C",
       [&] { return SetHTTPResponseMimeType_C_REST_HJ_KRWS_(id, "text/csv"); }},
      {"SetHTTPRedirect_C", [&] { return SetHTTPRedirect_C_REST_HJ_KRWS_(id, "/x", 2, 302); }},
      {"ReadSessionVariable_C",
       [&] { return ReadSessionVariable_C_REST_HJ_KRWS_(id, "x", buffer, &length); }},
      {"ReadAllSessionVariables_C",
       [&] { return ReadAllSessionVariables_C_REST_HJ_KRWS_(id, &list); }},
      {"WriteSessionVariable_C",
       [&] { return WriteSessionVariable_C_REST_HJ_KRWS_(id, "x", "y", &number); }},
      {"DeleteSessionVariable_C", [&] { return DeleteSessionVariable_C_REST_HJ_KRWS_(id, "x"); }},
      {"ReadPostData_C", [&] { return ReadPostData_C_REST_HJ_KRWS_(id, buffer, &length); }},
      {"GetSessionIDCookie_C",
       [&] { return GetSessionIDCookie_C_REST_HJ_KRWS_(id, buffer, &length); }},
      {"SetEspVar_C", [&] { return SetEspVar_C_REST_HJ_KRWS_(id, "x", "y"); }},
      {"RunEspScript_C", [&] { return RunEspScript_C_REST_HJ_KRWS_(id, "page.esp"); }},
      {"ReadFormData_C", [&] { return ReadFormData_C_REST_HJ_KRWS_(id, "x", buffer, &length); }},
      {"ReadAllFormData_C", [&] { return ReadAllFormData_C_REST_HJ_KRWS_(id, &list); }},
      {"ReadUploadedFilesList_C",
       [&] { return ReadUploadedFilesList_C_REST_HJ_KRWS_(id, &files); }},
  };
  // A new row needs this number raised too; the assertion stops the test before any export is
  // called.
  ASSERT_EQ(std::size(rows), 40u);  // with the two URL exports, which take no request id: 42
  Live("GET", "/svc/run?x=1");      // another request is live; the stale id still names none
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(), kStatusInvalidRequestId);
  }
  // A refused call must leave its outputs alone: the handle and the file list stay null, and
  // nothing is appended to the list.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(files, nullptr);
  EXPECT_EQ(list.GetFirst(), nullptr);
  // Four bytes are just enough for one escaped character: a space becomes the three characters %20
  // plus the terminator.
  char escaped[4] = {};
  EXPECT_EQ(EscapeHTTPUrl_C_REST_HJ_KRWS_(" ", 1, escaped), 0);
  EXPECT_STREQ(escaped, "%20");
  EXPECT_EQ(UnescapeHTTPUrl_C_REST_HJ_KRWS_("%41", 4, escaped), 0);
  EXPECT_STREQ(escaped, "A");
}

// With a stale id and an empty text both checks would fail, so the status shows which of the two
// an export makes first.
TEST_F(RequestApiTest, MissingEngineTextsAnswer67201UnlessTheLookupComesFirst) {
  const TextHandle empty("");
  KRHandle out = nullptr;
  // Empty and null are the same to this export, and both are refused before the id is looked up.
  EXPECT_EQ(ReadRequestVariable_HJ_KRWS_(kStaleId, empty.get(), &out), kWarningMissingArgument);
  EXPECT_EQ(ReadRequestVariable_HJ_KRWS_(kStaleId, nullptr, &out), kWarningMissingArgument);
  EXPECT_EQ(WriteOutput_HJ_KRWS_(kStaleId, empty.get()), kWarningMissingArgument);
  // These three find the handler before they look at their texts.
  EXPECT_EQ(ReadFormData_HJ_KRWS_(kStaleId, empty.get(), &out), kStatusInvalidRequestId);
  EXPECT_EQ(SetEspVar_HJ_KRWS_(kStaleId, empty.get(), empty.get()), kStatusInvalidRequestId);
  EXPECT_EQ(RunEspScript_HJ_KRWS_(kStaleId, empty.get()), kStatusInvalidRequestId);
  Live("GET", "/svc/run?x=1");
  // Only with a live id does the lookup succeed and the empty name come to light.
  EXPECT_EQ(ReadFormData_HJ_KRWS_(kLiveId, empty.get(), &out), kWarningMissingArgument);
}

// The length an export reports counts the terminator, so the value "abcd" needs 5 bytes.
TEST_F(RequestApiTest, CBufferRuleAtTheExactLengthAndOneMore) {
  Live("GET", "/svc/run?name=abcd");
  int32_t status = 0;
  uint32_t length = 0;
  // One byte short: the buffer keeps its fill, and the length comes back as the 5 bytes needed, so
  // a caller can allocate that much and ask again.
  EXPECT_EQ(ReadC(ReadFormData_C_REST_HJ_KRWS_, "name", 4, status, length), "####");
  EXPECT_EQ(status, kWarningMissingArgument);
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(ReadC(ReadFormData_C_REST_HJ_KRWS_, "name", 5, status, length), "abcd");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(length, 5u);
  // The same rule holds for request variables; here the room is larger than the text, which ends
  // at its terminator.
  EXPECT_EQ(ReadC(ReadRequestVariable_C_REST_HJ_KRWS_, "QUERY_STRING", 64, status, length),
            "name=abcd");
  // A name that is not found leaves all 64 bytes as they were.
  EXPECT_EQ(ReadC(ReadFormData_C_REST_HJ_KRWS_, "missing", 64, status, length),
            "################################################################");
  EXPECT_EQ(status, kStatusVariableNotFound);
}

TEST_F(RequestApiTest, PostDataInABufferOrNone) {
  // The literal is split after \x01 because the b of "bytes" is a hex digit and would otherwise be
  // read as part of the escape.
  Live("POST", "/svc/run", {{"Content-Type", "application/octet-stream"}},
       "raw\x01"
       "bytes");
  char buffer[16] = {};
  uint32_t length = sizeof buffer;
  EXPECT_EQ(ReadPostData_C_REST_HJ_KRWS_(kLiveId, buffer, &length), 0);
  EXPECT_STREQ(buffer,
               "raw\x01"
               "bytes");
  // Three letters, the control byte and five letters make 9 bytes, plus 1 for the terminator.
  EXPECT_EQ(length, 10u);
  // The test framework runs these two once per test. Calling them by hand clears the POST request
  // away, so that kLiveId names the GET request below.
  TearDown();
  SetUp();
  Live("GET", "/svc/run");
  // The first call left 10 here, so the full size has to be set again.
  length = sizeof buffer;
  EXPECT_EQ(ReadPostData_C_REST_HJ_KRWS_(kLiveId, buffer, &length), kWarningNoPostData);
  // With no body the length is that of an empty text: the terminator alone.
  EXPECT_EQ(length, 1u);
}

// Walks the list in order, so the joined text checks the order of the pairs as well as their
// content. A variable with an empty value, like b, still gets its pair.
TEST_F(RequestApiTest, ListsOfRequestAndFormVariables) {
  Live("GET", "/svc/run?a=1&b=");
  KeyValuePairList list;
  ASSERT_EQ(ReadAllFormData_C_REST_HJ_KRWS_(kLiveId, &list), 0);
  std::wstring joined;
  // GetNext takes the current pair and gives null after the last one, which ends the loop.
  for (KeyValuePair* pair = list.GetFirst(); pair != nullptr; pair = list.GetNext(pair)) {
    joined += std::wstring(pair->GetKey().c_str()) + L"=" + pair->GetValue().c_str() + L";";
  }
  EXPECT_EQ(joined, L"a=1;b=;");
  EXPECT_EQ(ReadAllFormData_C_REST_HJ_KRWS_(kLiveId, nullptr), 0);  // no list: nothing appended
  EXPECT_EQ(ReadAllRequestVariables_C_REST_HJ_KRWS_(kLiveId, nullptr), kStatusNullList);
  // This request has no session either, so this status shows that the list is checked before the
  // session is looked for.
  EXPECT_EQ(ReadAllSessionVariables_C_REST_HJ_KRWS_(kLiveId, nullptr), kStatusNullList);
  KeyValuePairList all;
  ASSERT_EQ(ReadAllRequestVariables_C_REST_HJ_KRWS_(kLiveId, &all), 0);
  // Asserted rather than expected, because the next check goes through the pointer.
  ASSERT_NE(all.GetFirst(), nullptr);
  EXPECT_EQ(std::wstring(all.GetFirst()->GetKey().c_str()),
            L"REQUEST_METHOD");  // object 0 comes first
}

// Sends one plain field and one file in the same body. The part with a filename must turn up in
// the upload list, and the part without one among the form variables.
TEST_F(RequestApiTest, UploadedFilesListOfAMultipartRequest) {
  // The line break before each boundary belongs to the boundary and not to the content, so the
  // file holds the 5 bytes "12345".
  const std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"a.txt\"\r\nContent-Type: text/plain\r\n\r\n"
      "12345\r\n--XyZ--\r\n";
  Live("POST", "/svc/run", {{"Content-Type", "multipart/form-data; boundary=XyZ"}}, body);
  UploadedFilesList* files = nullptr;
  ASSERT_EQ(ReadUploadedFilesList_C_REST_HJ_KRWS_(kLiveId, &files), 0);
  ASSERT_NE(files, nullptr);
  // With a count of 1, the note part has not been taken for a file.
  ASSERT_EQ(files->GetCount(), 1u);
  const UploadedFileEntry* entry = files->GetFirst();
  EXPECT_EQ(std::wstring(entry->GetClientFilename().c_str()), L"a.txt");
  EXPECT_EQ(std::wstring(entry->GetContentType().c_str()), L"text/plain");
  EXPECT_EQ(entry->GetSize(), 5u);
  // Looks for "tmp10" anywhere in the name, so the folder in front of it does not matter.
  EXPECT_NE(std::wstring(entry->GetLocalFilename().c_str()).find(L"tmp1" + std::to_wstring(0)),
            std::wstring::npos);
  // The test gives the list back itself. The checks on entry come first, since entry was obtained
  // from this list.
  files->Release();
  char value[8] = {};
  uint32_t length = sizeof value;
  // The text "hello" needs 6 bytes with its terminator and fits into the 8.
  EXPECT_EQ(ReadFormData_C_REST_HJ_KRWS_(kLiveId, "note", value, &length), 0);
  EXPECT_STREQ(value, "hello");
}

TEST_F(RequestApiTest, NoUploadsGiveANullList) {
  Live("GET", "/svc/run");
  // Starts as a pointer that is not null, so the check for null below proves that the export wrote
  // to it. It is never followed.
  UploadedFilesList* files = reinterpret_cast<UploadedFilesList*>(this);
  EXPECT_EQ(ReadUploadedFilesList_C_REST_HJ_KRWS_(kLiveId, &files), 0);
  EXPECT_EQ(files, nullptr);
  // Having no uploads is a success, but having nowhere to put the answer is a missing argument.
  EXPECT_EQ(ReadUploadedFilesList_C_REST_HJ_KRWS_(kLiveId, nullptr), kWarningMissingArgument);
}

TEST_F(RequestApiTest, ATavWithAutomaticOutputWritesNoOutputOfItsOwn) {
  OutputSettings automatic;
  automatic.autoOutput = true;
  // The empty headers and body are there only to reach the settings parameter.
  Live("GET", "/svc/run", {}, "", automatic);
  EXPECT_EQ(WriteOutput_C_REST_HJ_KRWS_(kLiveId, "x", 1), kStatusAutomaticOutput);
  EXPECT_EQ(FlushOutput_HJ_KRWS_(kLiveId), kStatusAutomaticOutput);
  EXPECT_EQ(RunEspScript_C_REST_HJ_KRWS_(kLiveId, "page.esp"), kStatusAutomaticOutput);
  EXPECT_EQ(SetHTTPResponseCode_HJ_KRWS_(kLiveId, 201), 0);  // header mode: the code may change
  // Read from the request itself, to show that the new code was stored and not merely accepted.
  EXPECT_EQ(request()->getResponseCode(), 201);
}

TEST_F(RequestApiTest, EngineTextsForAC_RESTServiceAnswer67159) {
  Live("GET", "/svc/run?x=1");  // no service manager: no engine application either
  const TextHandle name("x");
  KRHandle out = nullptr;
  // The name x is in the query string. The status is therefore not kStatusVariableNotFound: the
  // value is there, but it cannot be handed back as an engine text.
  EXPECT_EQ(ReadFormData_HJ_KRWS_(kLiveId, name.get(), &out), kStatusNoAppRef);
  EXPECT_EQ(ReadRequestVariable_HJ_KRWS_(kLiveId, name.get(), &out), kStatusNoAppRef);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(SetHTTPResponseCode_HJ_KRWS_(kLiveId, 201), 0);  // no text back: no engine needed
}

// Every text a library can pass, null, empty, huge or not UTF-8, to every C
// export that takes one: each answers its status, none writes past a buffer.
TEST_F(RequestApiTest, BadTextsToTheCExportsGiveTheirStatus) {
  // The request has no session, so a text that passes the argument check in the session rows ends
  // at kStatusNoSession.
  Live("GET", "/svc/run?x=1");
  // One mebibyte, 1,048,576 characters.
  const std::string huge(1 << 20, 'h');
  // A bare run of letters is no header line, so the huge case gets a name and a colon for the
  // header export.
  const std::string hugeHeader = "X-Huge: " + huge;
  struct Input {
    const char* what;
    const char* text;
  };
  // The order here is the order of the expected columns below. In the last text, ff and fe never
  // occur in UTF-8, and c3 starts a sequence that is not completed.
  const Input inputs[] = {
      {"null", nullptr}, {"empty", ""}, {"huge", huge.c_str()}, {"invalid UTF-8", "\xff\xfe(\xc3"}};
  using Call = std::function<int32_t(const char*)>;
  // strlen must not be given a null pointer, so null counts as length 0.
  const auto length = [](const char* text) {
    return text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0u;
  };
  // Outlives the rows because the last result in it is checked after the loop.
  std::vector<char> out;
  struct Row {
    const char* name;
    Call call;
    int32_t expected[4];  // null, empty, huge, invalid UTF-8
  };
  const Row rows[] = {
      {"ReadRequestVariable",
       [&](const char* t) {
         char b[8];
         uint32_t n = sizeof b;
         return ReadRequestVariable_C_REST_HJ_KRWS_(kLiveId, t, b, &n);
       },
       {kWarningMissingArgument, kStatusVariableNotFound, kStatusVariableNotFound,
        kStatusVariableNotFound}},
      {"ReadFormData",
       [&](const char* t) {
         char b[8];
         uint32_t n = sizeof b;
         return ReadFormData_C_REST_HJ_KRWS_(kLiveId, t, b, &n);
       },
       {kWarningMissingArgument, kStatusVariableNotFound, kStatusVariableNotFound,
        kStatusVariableNotFound}},
      {"SetHTTPHeader",
       [&](const char* t) {
         // Compares pointers, not text: only the huge input itself is swapped for the header line,
         // and null passes through unchanged.
         return SetHTTPHeader_C_REST_HJ_KRWS_(kLiveId, t == huge.c_str() ? hugeHeader.c_str() : t);
       },
       {kWarningMissingArgument, kWarningMissingArgument, 0, kWarningMissingArgument}},
      {"SetHTTPResponseMimeType",
       [&](const char* t) { return SetHTTPResponseMimeType_C_REST_HJ_KRWS_(kLiveId, t); },
       {kWarningMissingArgument, 0, 0, 0}},
      {"SetHTTPRedirect",
       [&](const char* t) { return SetHTTPRedirect_C_REST_HJ_KRWS_(kLiveId, t, length(t), 302); },
       {kWarningMissingArgument, kWarningMissingArgument, 0, 0}},
      {"WriteOutput",
       [&](const char* t) { return WriteOutput_C_REST_HJ_KRWS_(kLiveId, t, length(t)); },
       {kWarningMissingArgument, kWarningMissingArgument, 0, 0}},
      {"SetEspVar",
       [&](const char* t) { return SetEspVar_C_REST_HJ_KRWS_(kLiveId, t, t); },
       {kWarningMissingArgument, kStatusScriptFailed, kStatusScriptFailed, kStatusScriptFailed}},
      {"RunEspScript",
       [&](const char* t) { return RunEspScript_C_REST_HJ_KRWS_(kLiveId, t); },
       {kWarningMissingArgument, kStatusScriptFailed, kStatusScriptFailed, kStatusScriptFailed}},
      {"WriteSessionVariable",
       [&](const char* t) {
         uint32_t w = 0;
         return WriteSessionVariable_C_REST_HJ_KRWS_(kLiveId, t, t, &w);
       },
       {kWarningMissingArgument, kStatusNoSession, kStatusNoSession, kStatusNoSession}},
      {"DeleteSessionVariable",
       [&](const char* t) { return DeleteSessionVariable_C_REST_HJ_KRWS_(kLiveId, t); },
       {kWarningMissingArgument, kStatusNoSession, kStatusNoSession, kStatusNoSession}},
      {"UnescapeHTTPUrl",
       [&](const char* t) {
         // The buffer stays at 16 bytes even for the huge text, and the export is told 16 as well.
         out.assign(16, '#');
         return UnescapeHTTPUrl_C_REST_HJ_KRWS_(t, 16, out.data());
       },
       {kWarningMissingArgument, 0, 0, 0}},
      {"EscapeHTTPUrl",
       [&](const char* t) {
         // In the worst case each byte becomes three characters, and the terminator needs one
         // more. The 4 invalid bytes get 13, the huge text 3,145,729, and null or empty a single
         // byte.
         out.assign(3 * length(t) + 1, '#');
         return EscapeHTTPUrl_C_REST_HJ_KRWS_(t, length(t), out.data());
       },
       {kWarningMissingArgument, kWarningMissingArgument, 0, 0}},
  };
  // Runs all inputs through one row before the next row starts.
  for (const Row& row : rows) {
    for (size_t i = 0; i < std::size(inputs); ++i) {
      SCOPED_TRACE(std::string(row.name) + " with " + inputs[i].what);
      EXPECT_EQ(row.call(inputs[i].text), row.expected[i]);
    }
  }
  // Holds only while EscapeHTTPUrl is the last row and the invalid text the last input. Three
  // bytes become escapes and the bracket stays as it is: 3 + 3 + 1 + 3 = 10 characters.
  EXPECT_STREQ(out.data(), "%ff%fe(%c3");  // the last row's output, in its 3 n + 1 bytes
}

// The same texts as engine strings: a null pointer, an empty or negative
// count, a huge text and bytes that are not UTF-8.
TEST_F(RequestApiTest, BadTextsToTheEngineExportsGiveTheirStatus) {
  Live("GET", "/svc/run?x=1");
  // The huge text carries its header name from the start, so one handle serves the header row and
  // all the others.
  const TextHandle empty(""), huge("X-Huge: " + std::string(1 << 20, 'h')),
      invalid("\xff\xfe(\xc3");
  TextHandle negative("abc");
  // The count sits in the first four bytes behind the handle, ahead of the characters. Four ff
  // bytes read as -1 in a signed 32-bit number, while "abc" itself stays in place.
  std::memcpy(**const_cast<KRHandle*>(negative.get()), "\xff\xff\xff\xff", 4);  // a count of -1
  // Column order for the expected statuses and for names below; all three must change together.
  const KRHandle* inputs[] = {nullptr, empty.get(), negative.get(), huge.get(), invalid.get()};
  KRHandle out = nullptr;
  uint32_t number = 0;
  using Call = std::function<int32_t(const KRHandle*)>;
  constexpr int32_t kMissing = kWarningMissingArgument;
  struct Row {
    const char* name;
    Call call;
    int32_t expected[5];  // null, empty, negative count, huge, invalid UTF-8
  };
  // An empty engine text counts as missing in every row. The C exports differ: there an empty MIME
  // type is accepted, and an empty variable name is looked up and not found.
  const Row rows[] = {
      {"SetHTTPHeader",
       [&](const KRHandle* t) { return SetHTTPHeader_HJ_KRWS_(kLiveId, t); },
       {kMissing, kMissing, kMissing, 0, kMissing}},
      {"SetHTTPResponseMimeType",
       [&](const KRHandle* t) { return SetHTTPResponseMimeType_HJ_KRWS_(kLiveId, t); },
       {kMissing, kMissing, kMissing, 0, 0}},
      {"SetHTTPRedirect",
       [&](const KRHandle* t) { return SetHTTPRedirect_HJ_KRWS_(kLiveId, t, 302); },
       {kMissing, kMissing, kMissing, 0, 0}},
      {"ReadRequestVariable",
       [&](const KRHandle* t) { return ReadRequestVariable_HJ_KRWS_(kLiveId, t, &out); },
       {kMissing, kMissing, kMissing, kStatusVariableNotFound, kStatusVariableNotFound}},
      {"ReadFormData",
       [&](const KRHandle* t) { return ReadFormData_HJ_KRWS_(kLiveId, t, &out); },
       {kMissing, kMissing, kMissing, kStatusVariableNotFound, kStatusVariableNotFound}},
      {"ReadSessionVariable",
       [&](const KRHandle* t) { return ReadSessionVariable_HJ_KRWS_(kLiveId, t, &out); },
       {kMissing, kMissing, kMissing, kStatusNoSession, kStatusNoSession}},
      {"WriteSessionVariable",
       [&](const KRHandle* t) {
         // The same text serves as name and as value, so a bad input reaches both parameters at
         // once.
         return WriteSessionVariable_HJ_KRWS_(kLiveId, t, t, &out, &number);
       },
       {kMissing, kMissing, kMissing, kStatusNoSession, kStatusNoSession}},
      {"DeleteSessionVariable",
       [&](const KRHandle* t) { return DeleteSessionVariable_HJ_KRWS_(kLiveId, t); },
       {kMissing, kMissing, kMissing, kStatusNoSession, kStatusNoSession}},
      {"SetEspVar",
       [&](const KRHandle* t) { return SetEspVar_HJ_KRWS_(kLiveId, t, t); },
       {kMissing, kMissing, kMissing, kStatusScriptFailed, kStatusScriptFailed}},
      {"RunEspScript",
       [&](const KRHandle* t) { return RunEspScript_HJ_KRWS_(kLiveId, t); },
       {kMissing, kMissing, kMissing, kStatusScriptFailed, kStatusScriptFailed}},
      // Last: a huge write starts the answer, after which headers are refused with 67200.
      {"WriteOutput",
       [&](const KRHandle* t) { return WriteOutput_HJ_KRWS_(kLiveId, t); },
       {kMissing, kMissing, kMissing, 0, 0}},
  };
  const char* names[] = {"null", "empty", "negative count", "huge", "invalid UTF-8"};
  for (const Row& row : rows) {
    for (size_t i = 0; i < std::size(inputs); ++i) {
      SCOPED_TRACE(std::string(row.name) + " with " + names[i]);
      EXPECT_EQ(row.call(inputs[i]), row.expected[i]);
    }
  }
  EXPECT_EQ(out, nullptr);  // nothing found, nothing written
}

}  // namespace
}  // namespace tarvel::testing
