// Request bodies through the host's test requests: form bodies, multipart
// fields and files, their temporary files and the refusals.
#include "execution/engine_bridge/execution_status.h"
#include "frontend/handlers/request_body_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "frontend/common/frontend_status.h"
#include "frontend/handlers/multipart_body.h"
#include "frontend/handlers/request_fixture.h"
#include "frontend/request_api/request_variables.h"
#include "frontend/request_api/uploaded_files_list.h"
#include "support/scratch_directory.h"

namespace {

using hj::support::ScratchDirectory;

// Sends a body through a reader and looks at three results: the status, the request's form
// variables and file objects, and the files in the scratch folder. The readers belong to the
// tests, since their lifetime decides how long the files exist.
class RequestBodyReaderTest : public RequestFixture {
 protected:
  hj::brx::WString Folder() const { return hj::brx::WString((scratch_ / "temp").c_str()); }
  // Makes a new request, replacing the previous one, and returns the status code of reading it.
  // The reader stays with the caller, so its stored files can still be examined afterwards.
  int32_t Post(tarvel::RequestBodyReader& reader, const std::string& type, const std::string& body,
               uint32_t requestId = 7) {
    MakeRequest("POST", "/svc/upload", {{"Content-Type", type}}, body);
    // Pull mode leaves the body for the reader to fetch; without it the reader would not be the
    // one taking the bytes from the request.
    request()->setPullPost();
    hj::brx::StatusChain status;
    reader.postData(request(), requestId, status);
    return status.code;
  }
  // A folder that does not exist counts as 0 files: with the error code given, the iterator starts
  // at the end instead of throwing.
  size_t FilesInFolder() const {
    std::error_code ignored;
    size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(scratch_ / "temp", ignored);
         it != std::filesystem::directory_iterator(); ++it) {
      ++count;
    }
    return count;
  }
  std::string MultipartType() const { return "multipart/form-data; boundary=" + kTestBoundary; }

  ScratchDirectory scratch_;
};

TEST_F(RequestBodyReaderTest, FormBodyIsPostDataAndFormVariables) {
  tarvel::RequestBodyReader reader(Folder());
  const std::string body = "name=J%C3%B6rg&count=3";
  EXPECT_EQ(Post(reader, "application/x-www-form-urlencoded", body), 0);
  // The raw data keeps the escapes as sent, while the form variable below is decoded: %C3%B6
  // becomes the two UTF-8 bytes C3 B6.
  EXPECT_EQ(reader.getRawPostData(), body);
  EXPECT_EQ(hj::brx::NString(reader.getPostData()).c_str(), body);
  EXPECT_EQ(Var(MA_VAR_FORM, "name"), "J\xC3\xB6rg");
  EXPECT_EQ(Var(MA_VAR_FORM, "count"), "3");
}

TEST_F(RequestBodyReaderTest, OtherBodiesKeepEveryByte) {
  tarvel::RequestBodyReader reader(Folder());
  // The length is given because the body contains a zero byte: 7 bytes of JSON, the zero, FF, FE
  // and 5 bytes of " tail" make 15.
  const std::string body("{\"a\":1}\0\xFF\xFE tail", 15);
  EXPECT_EQ(Post(reader, "application/octet-stream", body), 0);
  EXPECT_EQ(reader.getRawPostData(), body);
  EXPECT_EQ(Var(MA_VAR_FORM, "a"), "<none>");
}

TEST_F(RequestBodyReaderTest, NoBodyWarns) {
  tarvel::RequestBodyReader reader(Folder());
  EXPECT_EQ(Post(reader, "text/plain", ""), tarvel::kWarningNoPostData);
}

TEST_F(RequestBodyReaderTest, MultipartFieldsAndFilesHoldExactlyTheSentBytes) {
  // Held by pointer so that the test can destroy the reader and then look at the folder.
  auto reader = std::make_unique<tarvel::RequestBodyReader>(Folder());
  ASSERT_EQ(Post(*reader, MultipartType(), MultipartBody(TestParts())), 0);
  EXPECT_TRUE(reader->getPostData().IsEmpty());
  EXPECT_EQ(Var(MA_VAR_FORM, "title"), "Quarterly report");
  EXPECT_EQ(Var(MA_VAR_FORM, "note"), "line one\r\nline two");
  // The names that two files get under request id 7, in the order of their parts.
  const std::string expectedNames[] = {"tmp17.tmp", "tmp27.tmp"};
  const char* fields[] = {"report", "summary"};
  const std::vector<MultipartPart> parts = TestParts();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(fields[i]);
    // Parts 0 and 2 are plain fields, so the two files are parts 1 and 3.
    const MultipartPart& part = parts[i == 0 ? 1 : 3];
    MprVar* file = FileObject(fields[i]);
    ASSERT_NE(file, nullptr);
    const std::string path = Property(file, "FILENAME");
    EXPECT_EQ(path, scratch_ / ("temp/" + expectedNames[i]));
    EXPECT_EQ(Property(file, "CLIENT_FILENAME"), part.fileName);
    EXPECT_EQ(Property(file, "CONTENT_TYPE"), part.contentType);
    EXPECT_EQ(Property(file, "SIZE"), std::to_string(part.data.size()));
    EXPECT_EQ(scratch_.ReadFile(path), part.data);
  }
  struct stat folder {};
  ASSERT_EQ(stat((scratch_ / "temp").c_str(), &folder), 0);
  // Only the owner may enter the folder that holds the uploads.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  // The temporary files last as long as the reader, which removes them when it is destroyed.
  reader.reset();
  EXPECT_EQ(FilesInFolder(), 0u);
}

// What <input type="file" multiple> sends: several files under one name.
TEST_F(RequestBodyReaderTest, EveryFileOfOneFieldReachesTheFilesObjectAndTheList) {
  auto reader = std::make_unique<tarvel::RequestBodyReader>(Folder());
  const std::vector<MultipartPart> parts = {{"f", "a.txt", "text/plain", "first"},
                                            {"f", "b.txt", "", "second"},
                                            {"f", "c.bin", "", "third"}};
  ASSERT_EQ(Post(*reader, MultipartType(), MultipartBody(parts)), 0);
  // The first file keeps the bare field name and further ones are numbered from 2, so no file
  // replaces another.
  const char* names[] = {"f", "f[2]", "f[3]"};
  for (size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(names[i]);
    MprVar* file = FileObject(names[i]);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Property(file, "CLIENT_FILENAME"), parts[i].fileName);
    EXPECT_EQ(Property(file, "SIZE"), std::to_string(parts[i].data.size()));
    EXPECT_EQ(scratch_.ReadFile(Property(file, "FILENAME")), parts[i].data);
  }
  EXPECT_EQ(Property(FileObject("f"), "CONTENT_TYPE"), "text/plain");
  hj::brx::StatusChain status;
  UploadedFilesList* list = tarvel::ReadUploadedFilesList(request(), status);
  ASSERT_NE(list, nullptr);
  std::vector<std::string> clientNames;
  for (const UploadedFileEntry* entry = list->GetFirst(); entry != nullptr;
       entry = list->GetNext(entry)) {
    // The names are copied into strings because the entries are not used after the list is
    // released.
    clientNames.emplace_back(hj::brx::NString(entry->GetClientFilename()).c_str());
  }
  list->Release();
  EXPECT_EQ(clientNames, (std::vector<std::string>{"a.txt", "b.txt", "c.bin"}));
  EXPECT_EQ(FilesInFolder(), 3u);
  reader.reset();
  EXPECT_EQ(FilesInFolder(), 0u);
}

// A field that is literally named like a further file's name keeps its own.
TEST_F(RequestBodyReaderTest, FurtherFilesSkipNamesAlreadyTaken) {
  tarvel::RequestBodyReader reader(Folder());
  // With "f[2]" taken by a field of that name, the second file of "f" moves on to "f[3]".
  const std::vector<MultipartPart> parts = {
      {"f[2]", "x.txt", "", "own"}, {"f", "a.txt", "", "first"}, {"f", "b.txt", "", "second"}};
  ASSERT_EQ(Post(reader, MultipartType(), MultipartBody(parts)), 0);
  EXPECT_EQ(Property(FileObject("f[2]"), "CLIENT_FILENAME"), "x.txt");
  EXPECT_EQ(Property(FileObject("f"), "CLIENT_FILENAME"), "a.txt");
  EXPECT_EQ(Property(FileObject("f[3]"), "CLIENT_FILENAME"), "b.txt");
}

// A GET or HEAD names its inputs in the URL; a body of any type stays post data.
TEST_F(RequestBodyReaderTest, GetAndHeadBodiesNeverBecomeFormValues) {
  struct Row {
    const char* method;
    std::string type;
    std::string body;
  };
  // Each body carries an "a" of 1000 against the URL's 2, so a body parsed by mistake would show
  // in the value. The multipart row also carries a file, which must create neither a file object
  // nor a temporary file.
  const Row rows[] = {
      {"GET", "application/x-www-form-urlencoded", "a=1000&b=7"},
      {"HEAD", "application/x-www-form-urlencoded", "a=1000&b=7"},
      {"GET", MultipartType(), MultipartBody({{"a", "", "", "1000"}, {"f", "a.txt", "", "data"}})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.method) + " " + row.type);
    tarvel::RequestBodyReader reader(Folder());
    MakeRequest(row.method, "/svc/add?a=2", {{"Content-Type", row.type}}, row.body);
    request()->setPullPost();
    hj::brx::StatusChain status;
    reader.postData(request(), 7, status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(Var(MA_VAR_FORM, "a"), "2");
    EXPECT_EQ(Var(MA_VAR_FORM, "b"), "<none>");
    EXPECT_EQ(FileObject("f"), nullptr);
    EXPECT_EQ(reader.getRawPostData(), row.body);
    EXPECT_EQ(FilesInFolder(), 0u);
  }
}

// The body read ahead (to check its signature) is parsed afterwards as if it
// were read then.
TEST_F(RequestBodyReaderTest, BodyReadAheadIsParsedLikeOneReadThen) {
  struct Row {
    const char* name;
    std::string type;
    std::string body;
  };
  const Row rows[] = {
      {"multipart", MultipartType(), MultipartBody(TestParts())},
      {"form", "application/x-www-form-urlencoded", "title=Quarterly+report"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto reader = std::make_unique<tarvel::RequestBodyReader>(Folder());
    MakeRequest("POST", "/svc/upload", {{"Content-Type", row.type}}, row.body);
    request()->setPullPost();
    hj::brx::StatusChain status;
    // Only takes the bytes in; form variables and files come from postData, which must follow on
    // the same reader.
    reader->ReadAhead(request(), status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(reader->readAhead(), row.body);
    EXPECT_EQ(FilesInFolder(), 0u) << "nothing is stored before the body is checked";
    reader->postData(request(), 7, status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(Var(MA_VAR_FORM, "title"), "Quarterly report");
    // postData uses up the bytes read ahead, so they are not held a second time.
    EXPECT_TRUE(reader->readAhead().empty());
    if (row.type == MultipartType()) {
      EXPECT_EQ(scratch_.ReadFile(Property(FileObject("report"), "FILENAME")), TestParts()[1].data);
      // A multipart body is split into its parts and not kept as raw data, whereas a form body is.
      EXPECT_TRUE(reader->getRawPostData().empty());
    } else {
      EXPECT_EQ(reader->getRawPostData(), row.body);
    }
    reader.reset();
    EXPECT_EQ(FilesInFolder(), 0u);
  }
}

TEST_F(RequestBodyReaderTest, PlantedLinkIsNeitherFollowedNorRemoved) {
  std::filesystem::create_directories(scratch_ / "temp");
  const std::string victim = scratch_ / "victim";
  scratch_.WriteFile(victim, "untouched");
  // The link sits on the name the first file would get. The reader has to pass over it and take
  // the next name, tmp27.tmp.
  ASSERT_EQ(symlink(victim.c_str(), (scratch_ / "temp/tmp17.tmp").c_str()), 0);
  auto reader = std::make_unique<tarvel::RequestBodyReader>(Folder());
  ASSERT_EQ(Post(*reader, MultipartType(), MultipartBody({{"f", "a.txt", "", "data"}})), 0);
  EXPECT_EQ(Property(FileObject("f"), "FILENAME"), scratch_ / "temp/tmp27.tmp");
  // Removal covers only what the reader stored itself, so both the link and the file it points to
  // remain.
  reader.reset();
  EXPECT_EQ(scratch_.ReadFile(victim), "untouched");
  EXPECT_TRUE(std::filesystem::is_symlink(scratch_ / "temp/tmp17.tmp"));
}

TEST_F(RequestBodyReaderTest, MalformedMultipartIsRefusedAndLeavesNoFile) {
  struct Row {
    const char* name;
    std::string type;
    std::string body;
  };
  const std::string whole = MultipartBody(TestParts());
  // The first two rows both end up with an empty boundary. The third loses 8 of the closing line's
  // 30 bytes, so it breaks off inside the boundary after the file parts have begun; here the
  // incomplete body is an error, although the parser alone reports none.
  const Row rows[] = {
      {"no boundary parameter", "multipart/form-data", whole},
      {"empty boundary", "multipart/form-data; boundary=\"\"", whole},
      {"cut before the closing boundary", MultipartType(), whole.substr(0, whole.size() - 8)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    {
      // The inner scope destroys the reader before the files are counted.
      tarvel::RequestBodyReader reader(Folder());
      EXPECT_EQ(Post(reader, row.type, row.body), tarvel::kStatusMalformedMultipart);
    }
    EXPECT_EQ(FilesInFolder(), 0u);
  }
}

TEST_F(RequestBodyReaderTest, QuotedBoundaryWithMoreParametersIsRead) {
  tarvel::RequestBodyReader reader(Folder());
  // The quotes must be removed and the charset left out, or the boundary would not match the one
  // in the body.
  const std::string type = "multipart/form-data; boundary=\"" + kTestBoundary + "\"; charset=utf-8";
  EXPECT_EQ(Post(reader, type, MultipartBody({{"a", "", "", "1"}})), 0);
  EXPECT_EQ(Var(MA_VAR_FORM, "a"), "1");
}

TEST_F(RequestBodyReaderTest, PullModeEndsWithTheBody) {
  tarvel::RequestBodyReader reader(Folder());
  Post(reader, "text/plain", "abc");
  // Reading the body clears the flag that Post set, so the request no longer counts as having a
  // body to pull.
  EXPECT_EQ(request()->getFlags() & MA_REQ_PULL_POST, 0);
}

}  // namespace
