// The per-request work of the host before and after a handler: normalising the
// path and formatting the answer's head.
#include <benchmark/benchmark.h>

#include <string>

#include "response_head.h"
#include "uri_normaliser.h"

namespace {

void BM_NormaliseUriPath(benchmark::State& state) {
  const std::string path = "/Calc/add/%31/../2//items/./caf%C3%A9/index.html";
  std::string out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(webserver::NormaliseUriPath(path, out));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_NormaliseUriPath);

void BM_FormatResponseHead(benchmark::State& state) {
  webserver::ResponseHeadFields fields;
  fields.mimeType = "text/plain";
  fields.contentLength = 1024;
  fields.etag = "\"1a2b-400-65f0a1b2\"";
  fields.lastModified = 1700000000;
  fields.acceptRanges = true;
  for (auto _ : state) benchmark::DoNotOptimize(webserver::FormatResponseHead(fields));
}
BENCHMARK(BM_FormatResponseHead);

}  // namespace
