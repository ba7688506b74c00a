// Cost of finding a request's template in a service of 100 templates when only
// the last matches, and of rendering a Tav whose output is a large DBL array.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "service_model/values/kr_array_parameter.h"
#include "service_model/values/kr_scalar_parameter.h"
#include "service_model/routing/router.h"
#include "service_model/values/tav_info.h"

namespace {

using hj::brx::StatusChain;
using hj::brx::WString;
using tarvel::RoutingTemplate;

class NoRegistry final : public tarvel::TavHandleLookup {
 public:
  uint32_t GetWebServicePathByHandle(uint32_t, const WString&, StatusChain&) override { return 0; }
};

// "/calc/op0/:a/:b" to "/calc/op99/:a/:b": each but the last fails at its
// second segment, after comparing the first.
void AddTemplates(tarvel::URLRouter& router, tarvel::TavHandleLookup& registry, int count) {
  for (int i = 0; i < count; ++i) {
    const WString text(("/calc/op" + std::to_string(i) + "/:a/:b").c_str());
    StatusChain status;
    router.AddTemplate(std::make_unique<RoutingTemplate>(
        text, RoutingTemplate::kWebMethod, RoutingTemplate::kGet, WString(L"Tav"),
        WString(L":a=\"1\""), false, 2990, registry, status));
  }
}

void BM_MatchLastOf100Templates(benchmark::State& state) {
  NoRegistry registry;
  tarvel::URLRouter router;
  AddTemplates(router, registry, 100);
  belmix::RequestTimeURLParser url;
  StatusChain status;
  url.parse(WString(L"/calc/op99/12/34"), status);
  for (auto _ : state) {
    benchmark::DoNotOptimize(router.MatchURL(url, RoutingTemplate::kGet, status));
  }
}
BENCHMARK(BM_MatchLastOf100Templates);

// The same with the request path parsed in every round, as each request does.
void BM_ParseAndMatchLastOf100Templates(benchmark::State& state) {
  NoRegistry registry;
  tarvel::URLRouter router;
  AddTemplates(router, registry, 100);
  const WString path(L"/calc/op99/12/34");
  for (auto _ : state) {
    belmix::RequestTimeURLParser url;
    StatusChain status;
    url.parse(path, status);
    benchmark::DoNotOptimize(router.MatchURL(url, RoutingTemplate::kGet, status));
  }
}
BENCHMARK(BM_ParseAndMatchLastOf100Templates);

// A Tav whose one output is a set DBL array of count values, grown as the
// engine grows it.
std::unique_ptr<belmix::TavInfo> DblArrayTav(belmix::TerminalOutputType mode, uint32_t count) {
  auto tav = std::make_unique<belmix::TavInfo>(WString(L"Samples"), WString(),
                                               belmix::MethodKind::WebMethod, WString(), WString(),
                                               0u, false, false, true, mode, true, true);
  auto array = std::make_unique<belmix::KRArrayParameter>(1);
  array->setName(WString(L"samples"));
  array->addElementToEndOfList(
      std::make_unique<belmix::KRScalarParameter>(belmix::KRDataType::DBL));
  for (uint32_t i = 1; i < count; ++i) {
    array->addElementToEndOfList(
        std::unique_ptr<belmix::IKRParameter>(array->getElements().Front()->cloneYourself()));
  }
  for (uint32_t i = 0; i < count; ++i) {
    static_cast<belmix::KRScalarParameter*>(array->getElements().At(i))
        ->SetValue(i * 1.25 - 3000.0);
  }
  array->ValueSet(true);
  auto terminal = std::make_unique<belmix::TerminalParam>(WString(L"samples"), 0, 1);
  terminal->setParameter(std::move(array));
  tav->addTerminalToEndOfList(std::move(terminal));
  return tav;
}

void BM_Render10000Dbl(benchmark::State& state) {
  const auto mode = static_cast<belmix::TerminalOutputType>(state.range(0));
  const std::unique_ptr<belmix::TavInfo> tav = DblArrayTav(mode, 10000);
  for (auto _ : state) {
    WString out;
    StatusChain status;
    tav->GetTerminalModeOutput(out, status);
    benchmark::DoNotOptimize(out.c_str());
  }
}
// 4 JSON (the case that counts), 2 XML and 1 plain text for comparison.
BENCHMARK(BM_Render10000Dbl)->Arg(4)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
