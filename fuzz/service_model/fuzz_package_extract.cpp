// Unpacks arbitrary bytes as a package. Whatever the input, nothing may
// appear outside the destination and no link may be created; a failure must
// leave no destination behind.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "hj/brx/status_chain.h"
#include "service_model/packages/unzipper.h"

namespace {

namespace fs = std::filesystem;

// The process id in the name keeps fuzzers running side by side apart: the walk after extraction
// aborts on any entry it does not expect, so a shared folder would fail both.
const fs::path& ScratchRoot() {
  static const fs::path root = [] {
    const char* dir = std::getenv("TMPDIR");
    fs::path path = fs::path(dir != nullptr ? dir : "/tmp") /
                    ("fuzz_package_extract." + std::to_string(getpid()));
    fs::create_directories(path);
    return path;
  }();
  return root;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path package = ScratchRoot() / "input.krws";
  const fs::path destination = ScratchRoot() / "deployed" / "Svc";
  FILE* file = std::fopen(package.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  belmix::ExtractionLimits limits;
  limits.maxTotalBytes = 16u << 20;
  limits.maxEntries = 1000;
  hj::brx::StatusChain status;
  belmix::Unzipper unzipper(hj::brx::WString(package.c_str()),
                            hj::brx::WString(destination.c_str()), status, limits);
  unzipper.extract(status);

  // The walk lists a link to a folder as an entry without entering it, so the link itself gets
  // checked.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(ScratchRoot())) {
    Check(!entry.is_symlink());
    const fs::path& path = entry.path();
    // The added slash keeps siblings out: "deployed/Svc2/a" starts with "deployed/Svc" but not
    // with "deployed/Svc/", so it counts as outside.
    const bool inside = path.native().rfind(destination.native() + "/", 0) == 0;
    Check(inside || path == package || path == destination || path == destination.parent_path());
  }
  Check(status.code == 0 || !fs::exists(destination));
  std::error_code ignored;
  // The next input must start without a destination, or a package that fails at once would trip
  // the check above on leftovers.
  fs::remove_all(destination, ignored);
  return 0;
}
