// Multipart bodies of any shape, with any boundary and any read splits: the
// parser must not crash, every upload file must lie in the upload folder, and
// none may be left when its owner is gone. Input: one byte of boundary length,
// the boundary, one byte that seeds the read sizes, then the body.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "frontend/handlers/multipart_parser.h"
#include "frontend/handlers/upload_temp_files.h"
#include "webserver/mpr_file.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/fuzz_multipart_XXXXXX";
    return std::string(mkdtemp(pattern) != nullptr ? pattern : "/tmp");
  }();
  return folder;
}

size_t EntriesIn(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  size_t count = 0;
  while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

// Stores file parts as the request handler does.
class FileSink : public tarvel::MultipartSink {
 public:
  FileSink()
      : files_(std::make_unique<tarvel::UploadTempFiles>(7, hj::brx::WString(Folder().c_str()))) {}
  void OnField(const std::string&, const std::string&, hj::brx::StatusChain&) override {}
  void OnFileBegin(const std::string&, const std::string&, hj::brx::StatusChain& status) override {
    file_.close();
    std::string path;
    files_->Create(file_, path, status);
    if (!status.IsError() && path.compare(0, Folder().size() + 1, Folder() + "/") != 0) abort();
  }
  void OnFileContentType(const std::string&, hj::brx::StatusChain&) override {}
  void OnFileData(const char* data, size_t length, hj::brx::StatusChain&) override {
    if (file_.isOpen()) file_.write(data, static_cast<int>(length));
  }
  void OnFileEnd(hj::brx::StatusChain&) override { file_.close(); }

 private:
  std::unique_ptr<tarvel::UploadTempFiles> files_;
  MprFile file_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t boundaryLength = 1 + data[0] % 70;
  if (size < 2 + boundaryLength) return 0;
  const std::string boundary(reinterpret_cast<const char*>(data + 1), boundaryLength);
  uint32_t seed = data[1 + boundaryLength];
  const char* body = reinterpret_cast<const char*>(data + 2 + boundaryLength);
  const size_t bodyLength = size - 2 - boundaryLength;
  {
    FileSink sink;
    tarvel::MultipartParser parser(boundary, 1 << 16, sink);
    hj::brx::StatusChain status;
    for (size_t at = 0; at < bodyLength && !status.IsError();) {
      seed = seed * 1103515245u + 12345u;
      const size_t piece = std::min<size_t>(bodyLength - at, 1 + (seed >> 16) % 300);
      parser.Feed(body + at, piece, status);
      at += piece;
    }
  }
  if (EntriesIn(Folder()) != 0) abort();  // every upload file went with its owner
  return 0;
}
