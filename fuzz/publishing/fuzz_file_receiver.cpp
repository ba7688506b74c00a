// Feeds one connection of the package receiver a run of messages cut from the
// input: each is a type byte, a 16-bit little-endian length and that many
// payload bytes. Afterwards the connection is dropped, and the install folder
// may hold finished packages only: no temporary file survives its connection.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "hj/brx/ref_ptr.h"
#include "hj/brx/status_chain.h"
#include "publishing/file_receiver_connection.h"

namespace {

const std::string& InstallFolder() {
  static const std::string folder = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/fuzz_file_receiver." +
           std::to_string(getpid()) + "/";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  belmix::file_transfer::FileTransferSettings settings;
  settings.maximumPackageBytes = 1 << 16;
  auto connection = hj::brx::RefPtr<belmix::file_transfer::FileReceiverConnection>::Share(
      new belmix::file_transfer::FileReceiverConnection(
          nullptr, hj::brx::WString(InstallFolder().c_str()), settings));
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t type = data[at];
    size_t length = data[at + 1] | (size_t{data[at + 2]} << 8);
    at += 3;
    if (length > size - at) length = size - at;
    hj::brx::StatusChain status;
    connection->Receive(type, {data + at, static_cast<uint32_t>(length)}, status);
    at += length;
  }
  connection.Reset();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(InstallFolder(), ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.back() == '}') std::abort();  // a temporary file was left behind
    if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".krws") != 0) std::abort();
    std::filesystem::remove_all(entry.path(), ignored);
  }
  return 0;
}
