// Cost of one parse by each routing grammar, from wide text to its elements
// or pairs (grammar construction, narrow conversion and results included).
#include <benchmark/benchmark.h>

#include "service_model/routing/default_string_parser.h"
#include "service_model/routing/request_time_url_parser.h"
#include "service_model/routing/routing_template_parser.h"

namespace {

// Three variables and a wild card.
void BM_RoutingTemplate(benchmark::State& state) {
  const hj::brx::WString text(L"/shop/:store/orders/:order/:line/*rest");
  for (auto _ : state) {
    belmix::RoutingTemplateParser parser;
    hj::brx::StatusChain status;
    parser.parse(text, status);
    benchmark::DoNotOptimize(parser.elements().data());
  }
}
BENCHMARK(BM_RoutingTemplate);

// Five segments.
void BM_RequestPath(benchmark::State& state) {
  const hj::brx::WString path(L"/shop/berlin/orders/4711/7");
  for (auto _ : state) {
    belmix::RequestTimeURLParser parser;
    hj::brx::StatusChain status;
    parser.parse(path, status);
    benchmark::DoNotOptimize(parser.elements().data());
  }
}
BENCHMARK(BM_RequestPath);

// Three pairs, one with an escaped quote.
void BM_DefaultString(benchmark::State& state) {
  const hj::brx::WString text(LR"(:store="berlin", :line="1", :note="say \"hi\"")");
  for (auto _ : state) {
    belmix::DefaultStringParser parser;
    belmix::DefaultStringParser::Pairs pairs;
    hj::brx::StatusChain status;
    parser.parse(pairs, text, status);
    benchmark::DoNotOptimize(pairs.data());
  }
}
BENCHMARK(BM_DefaultString);

}  // namespace
