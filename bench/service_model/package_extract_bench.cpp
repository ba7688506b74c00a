// Unpacking a package of 500 files (about 50 MB packed) with the Unzipper,
// side by side with Debian's unzip command on the same package in one run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "hj/brx/status_chain.h"
#include "service_model/packages/unzipper.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 500;
constexpr size_t kFileBytes = 180 * 1024;  // packs to roughly 100 KB each

// A scratch folder holding the package, built once for all benchmarks.
class PackageFixture {
 public:
  // The seed is fixed, so each run packs the same file contents.
  PackageFixture() {
    std::string pattern = (fs::temp_directory_path() / "bench_package_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    const fs::path tree = root_ / "tree";
    uint32_t state = 1;
    // The remainder spreads the files over 20 folders of 25 each.
    for (int i = 0; i < kFiles; ++i) {
      const fs::path file =
          tree / ("dir" + std::to_string(i % 20)) / ("file" + std::to_string(i) + ".dat");
      fs::create_directories(file.parent_path());
      std::string data(kFileBytes, '\0');
      // Sixteen equally likely letters carry 4 bits per byte, so 184,320 bytes cannot pack much
      // below 92,160. The letter comes from the upper bits of the state because the low bits of
      // such a generator repeat after short periods.
      for (char& c : data) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>('a' + (state >> 16) % 16);
      }
      std::ofstream(file, std::ios::binary) << data;
    }
    // Changing into the tree first makes the packed names relative to it. The package lies beside
    // the tree, so zip does not meet its own output and removing the tree leaves the package in
    // place.
    const std::string zip = "cd '" + tree.string() + "' && zip -q -r '" + Package() + "' .";
    if (std::system(zip.c_str()) != 0) std::abort();
    fs::remove_all(tree);
  }
  ~PackageFixture() { fs::remove_all(root_); }

  std::string Package() const { return (root_ / "package.krws").string(); }
  fs::path Destination() const { return root_ / "deployed" / "Svc"; }

 private:
  fs::path root_;
};

// Built on the first call, which both benchmarks make before their timed loops, and removed at
// normal program exit.
const PackageFixture& Fixture() {
  static const PackageFixture fixture;
  return fixture;
}

// Each round thus unpacks into a missing folder, and the deletion stays out of the measured time.
void RemoveDestination(benchmark::State& state) {
  state.PauseTiming();
  fs::remove_all(Fixture().Destination());
  state.ResumeTiming();
}

void BM_Unzipper(benchmark::State& state) {
  const hj::brx::WString package(Fixture().Package().c_str());
  const hj::brx::WString destination(Fixture().Destination().c_str());
  for (auto _ : state) {
    hj::brx::StatusChain status;
    // Made anew in each round, so constructing the Unzipper counts as part of the extraction.
    belmix::Unzipper unzipper(package, destination, status);
    unzipper.extract(status);
    if (status.code != 0) state.SkipWithError("extraction failed");
    RemoveDestination(state);
  }
  state.counters["package_MB"] = static_cast<double>(fs::file_size(Fixture().Package())) / 1e6;
}

void BM_UnzipCommand(benchmark::State& state) {
  // With -o unzip overwrites without asking, so it cannot stop at a prompt; -qq keeps it from
  // printing each file.
  const std::string command =
      "unzip -qq -o '" + Fixture().Package() + "' -d '" + Fixture().Destination().string() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
    RemoveDestination(state);
  }
}

// Real time is needed for a fair comparison: unzip works in a child process, whose CPU time would
// not be counted as this process's own.
BENCHMARK(BM_Unzipper)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_UnzipCommand)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}  // namespace
