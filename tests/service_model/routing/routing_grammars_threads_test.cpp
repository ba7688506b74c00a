// Many request threads parse at once, from the very first parse of the
// process on, so that the grammars' shared rules are built under contention.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "grammar_test_text.h"
#include "service_model/routing/default_string_parser.h"
#include "service_model/routing/request_time_url_parser.h"
#include "service_model/routing/routing_template_parser.h"

namespace belmix {
namespace {

using test::ElementsText;
using test::PairsText;

// Parses texts that differ per thread and per round; answers the mismatches.
int ParseRounds(int thread, int rounds) {
  int mismatches = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::string id = std::to_string(thread) + "_" + std::to_string(round);
    const std::wstring wideId(id.begin(), id.end());

    RoutingTemplateParser templ;
    hj::brx::StatusChain status;
    templ.parse(hj::brx::WString((L"/t" + wideId + L"/:v" + wideId + L"/*w" + wideId).c_str()),
                status);
    if (ElementsText(templ.elements()) != "t" + id + "|:v" + id + "|*w" + id) ++mismatches;

    DefaultStringParser defaults;
    DefaultStringParser::Pairs pairs;
    defaults.parse(pairs, hj::brx::WString((L":k" + wideId + L"=\"" + wideId + L"\"").c_str()),
                   status);
    if (PairsText(pairs) != "k" + id + "=" + id) ++mismatches;

    RequestTimeURLParser path;
    path.parse(hj::brx::WString((L"/p/" + wideId + L"//q").c_str()), status);
    if (ElementsText(path.elements()) != "p|" + id + "|q") ++mismatches;

    if (status.code != 0) ++mismatches;
  }
  return mismatches;
}

TEST(RoutingGrammars, ParseOnManyThreadsAtOnce) {
  const int threadCount = 8;
  std::atomic<int> ready{0};
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < threadCount) std::this_thread::yield();
      mismatches.fetch_add(ParseRounds(t, 2000));
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace belmix
