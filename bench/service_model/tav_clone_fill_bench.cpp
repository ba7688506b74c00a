// Cost of preparing one request's Tav description: clone the loaded
// description of a Tav with 10 scalar inputs (and one output), find each
// input by name and fill it from request text, then delete the clone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>

#include "service_model/values/kr_scalar_parameter.h"
#include "service_model/values/tav_info.h"

namespace {

using belmix::KRDataType;
using hj::brx::WString;

struct Input {
  const wchar_t* name;
  KRDataType type;
  const wchar_t* text;
};

constexpr Input kInputs[] = {
    {L"count", KRDataType::I32, L"42"},    {L"limit", KRDataType::U32, L"1000"},
    {L"offset", KRDataType::I64, L"-17"},  {L"flag", KRDataType::Bool, L"1"},
    {L"level", KRDataType::U8, L"7"},      {L"delta", KRDataType::I16, L"-300"},
    {L"port", KRDataType::U16, L"8080"},   {L"id", KRDataType::U64, L"123456789012"},
    {L"ratio", KRDataType::DBL, L"0.125"}, {L"scale", KRDataType::SGL, L"2.5"},
};

std::unique_ptr<belmix::TavInfo> LoadedDescription() {
  auto tav = std::make_unique<belmix::TavInfo>(
      WString(L"Compute"), WString(L"/services/calc/compute.tav"), belmix::MethodKind::WebMethod,
      WString(L"calc"), WString(), 0u, false, false, true, belmix::TerminalOutputType::JSON, true,
      true);
  uint8_t pane = 0;
  for (const Input& input : kInputs) {
    auto terminal = std::make_unique<belmix::TerminalParam>(WString(input.name), pane++, 0);
    auto value = std::make_unique<belmix::KRScalarParameter>(input.type);
    value->setName(WString(input.name));
    terminal->setParameter(std::move(value));
    tav->addTerminalToEndOfList(std::move(terminal));
  }
  auto result = std::make_unique<belmix::TerminalParam>(WString(L"result"), pane, 1);
  result->setParameter(std::make_unique<belmix::KRScalarParameter>(KRDataType::DBL));
  tav->addTerminalToEndOfList(std::move(result));
  return tav;
}

void BM_TavCloneFill(benchmark::State& state) {
  const std::unique_ptr<belmix::TavInfo> loaded = LoadedDescription();
  // Request texts arrive as strings of their own, as the router hands them over.
  std::pair<WString, WString> texts[std::size(kInputs)];
  for (size_t i = 0; i < std::size(kInputs); ++i) {
    texts[i] = {WString(kInputs[i].name), WString(kInputs[i].text)};
  }
  for (auto _ : state) {
    belmix::TavInfo* clone = nullptr;
    loaded->Clone(clone);
    hj::brx::StatusChain status;
    for (const auto& [name, text] : texts) {
      belmix::TerminalParam::FillParamValue(clone->findTerminal(name)->getParameter(), text,
                                            status);
    }
    if (!status.IsOk()) state.SkipWithError("a fill failed");
    benchmark::DoNotOptimize(clone);
    delete clone;
  }
}
BENCHMARK(BM_TavCloneFill);

}  // namespace
