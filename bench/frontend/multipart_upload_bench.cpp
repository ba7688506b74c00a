// A 100 MB multipart body of four large file parts parsed into temporary
// files through the request body reader, beside writing the same bytes with a
// plain loop of 4096-byte writes; the ratio of the two rates is the point.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "frontend/handlers/request_body_reader.h"
#include "webserver/ma_for_test.h"
#include "webserver/mpr_file.h"

namespace {

// Both benchmarks take the same cached body and report bytes per second, so their rates can be
// compared directly. Building the body, making requests and deleting files stay outside the timed
// parts. Each part's payload is 25 * 1,048,576 = 26,214,400 bytes, and the part headers and
// boundaries come on top.
constexpr size_t kPartBytes = 25u << 20;
const std::string kBoundary = "----BenchBoundary1234567890";

// Built on the first call and then kept; both benchmarks call it before their loops, so the
// building is not timed.
const std::string& Body() {
  static const std::string body = [] {
    std::string payload(kPartBytes, '\0');
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 131) >> 3);
    std::string text;
    for (int part = 0; part < 4; ++part) {
      text += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"f" +
              std::to_string(part) +
              "\"; filename=\"f.bin\"\r\nContent-Type: application/octet-stream\r\n\r\n" + payload +
              "\r\n";
    }
    return text + "--" + kBoundary + "--\r\n";
  }();
  return body;
}

// One directory serves the whole process, and mkdtemp needs a writable array because it replaces
// the X characters in place.
std::string Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/bench-upload-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return folder;
}

void BM_MultipartIntoTempFiles(benchmark::State& state) {
  MaHostOptionsForTest options;
  // Raises the body limit to 1 GiB, well above the roughly 100 MB sent.
  options.limits.maxBody = 1 << 30;
  std::unique_ptr<MaHost> host = MakeHostForTest(options);
  const std::string& body = Body();
  for (auto _ : state) {
    state.PauseTiming();
    auto request = std::make_unique<MaRequestForTest>(
        host.get(), "POST", "/svc/up",
        std::vector<std::pair<std::string, std::string>>{
            {"Content-Type", "multipart/form-data; boundary=" + kBoundary}},
        body);
    request->request()->setPullPost();
    state.ResumeTiming();
    {
      // The inner block makes the reader's destructor run after PauseTiming but before the request
      // it read from is reset.
      tarvel::RequestBodyReader reader(hj::brx::WString(Folder().c_str()));
      hj::brx::StatusChain status;
      reader.postData(request->request(), 1, status);
      if (!status.IsOk()) state.SkipWithError("body refused");
      state.PauseTiming();  // deleting the files is not parsing
    }
    request.reset();
    state.ResumeTiming();
  }
  // Counts the whole body, boundaries and headers included, as the plain loop does.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_MultipartIntoTempFiles)->Unit(benchmark::kMillisecond);

void BM_PlainWriteLoop(benchmark::State& state) {
  const std::string& body = Body();
  const std::string path = Folder() + "/plain.bin";
  for (auto _ : state) {
    MprFile file;
    file.open(path.c_str(), MPR_O_WRONLY | MPR_O_CREAT | MPR_O_TRUNC, 0600);
    for (size_t at = 0; at < body.size(); at += 4096) {
      // The last write is cut to the bytes left, so nothing past the end of the body is read.
      file.write(body.data() + at, static_cast<int>(std::min<size_t>(4096, body.size() - at)));
    }
    file.close();
    state.PauseTiming();
    // Removed untimed, so each iteration creates the file anew.
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_PlainWriteLoop)->Unit(benchmark::kMillisecond);

}  // namespace
