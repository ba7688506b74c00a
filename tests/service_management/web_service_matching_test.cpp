// Which request paths a loaded service claims, with which Tav and values,
// and which demand an API key: each as one table.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "service_management/service_world.h"
#include "service_model/common/service_model_status.h"

namespace tarvel::testing {
namespace {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using Method = RoutingTemplate::HTTPMethod;

constexpr auto kGet = RoutingTemplate::kGet;
constexpr auto kPost = RoutingTemplate::kPost;
constexpr auto kStatic = RoutingTemplate::kStaticResource;
constexpr auto kMethod = RoutingTemplate::kWebMethod;
// The kind column of ClaimRules holds either this value or a RoutingTemplate type, so the table
// works only while kStaticResource and kWebMethod are themselves nonzero.
constexpr uint32_t kNoMatch = 0;

// The loaded and (unless told) started fixture service "Calc", with edits.
class CalcService {
 public:
  // The edits must be in place before Load, because the description is read there. They are
  // applied in list order, so a later edit may build on the text an earlier one put in.
  explicit CalcService(const std::vector<std::pair<std::string, std::string>>& edits = {},
                       bool start = true) {
    world_.CopyFixture("calc");
    for (const auto& edit : edits) world_.EditDescription("calc", edit.first, edit.second);
    EXPECT_NE(world_.Load("calc", start), 0u);
    // The service is looked up by the name the fixture gives it, so edits passed to this class
    // must leave ServiceName alone.
    StatusChain status;
    service_ = world_.Manager().GetWebServiceByName(WString(L"Calc"), status);
  }
  WebService& Service() { return *service_; }
  ServiceWorld& World() { return world_; }

 private:
  ServiceWorld world_;
  // Not owned. The manager in world_ holds the service until a test takes it out, and from then on
  // the pointer is good only while the shared_ptr from TakeWebService lives.
  WebService* service_ = nullptr;
};

// The text values of the clone's terminals that were set, by name.
std::map<std::string, std::string> SetValues(belmix::TavInfo& tav) {
  std::map<std::string, std::string> values;
  for (uint32_t i = 0; i < tav.getTerminalCount(); ++i) {
    belmix::TerminalParam* terminal = tav.getTerminalAt(i);
    // Unset terminals are left out so that a row can tell "no value" from a zero: "/sum/7" yields
    // a alone, while "/ADD/2" yields b as 0.000000 although the path has no second value.
    if (!terminal->getParameter()->IsValueSet()) continue;
    WString text;
    StatusChain status;
    terminal->getParameter()->GetStringValue(text, status);
    // Both NString temporaries live until the end of this statement, long enough for std::string
    // to copy their characters.
    values[NString(terminal->name()).c_str()] = NString(text).c_str();
  }
  return values;
}

TEST(WebServiceMatching, ClaimRules) {
  const struct {
    const char* path;
    Method method;
    uint32_t kind;  // kNoMatch: not claimed
    const char* tav;
    // Compared as a whole map, so a terminal that is set without being listed fails the row too.
    // The Tav file name rows expect no terminal to be set.
    std::map<std::string, std::string> values;
  } rows[] = {
      {"/add/2/3", kGet, kMethod, "Add", {{"a", "2.000000"}, {"b", "3.000000"}}},
      {"/ADD/2", kGet, kMethod, "Add", {{"a", "2.000000"}, {"b", "0.000000"}}},
      {"/add/2/3", kPost, kNoMatch, nullptr, {}},
      {"/status", kGet, kMethod, "Status", {{"verbose", "0"}}},
      {"/sum/7", kPost, kMethod, "Add", {{"a", "7.000000"}}},
      {"/docs/x/y", kGet, kStatic, nullptr, {}},
      {"/docs/../../x", kGet, kNoMatch, nullptr, {}},
      {"/docs/./x", kGet, kNoMatch, nullptr, {}},
      {"/..", kGet, kNoMatch, nullptr, {}},
      {"/docs\\x", kGet, kNoMatch, nullptr, {}},
      {"/Add.tav", kGet, kMethod, "Add", {}},
      {"/add.tav", kPost, kMethod, "Add", {}},
      {"/Add.tav.bak", kGet, kMethod, "Add", {}},
      {"/Add.TAV", kGet, kStatic, nullptr, {}},
      {"/Ticker.tav", kGet, kStatic, nullptr, {}},  // auxiliary Tavs are no web methods
      {"/other/Add.tav", kGet, kNoMatch, nullptr, {}},
      {"/index.html", kGet, kStatic, nullptr, {}},
      {"/webservice.KRWSBRX", kPost, kStatic, nullptr, {}},
      {"", kGet, kNoMatch, nullptr, {}},
      {"/", kGet, kNoMatch, nullptr, {}},
      {"no-slash", kGet, kNoMatch, nullptr, {}},
  };
  // One service answers all rows, so values bound for one request must stay in its clone and not
  // show up in the next row.
  CalcService calc;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    StatusChain status;
    belmix::TavInfo* raw = nullptr;
    RoutingTemplate::Type type = RoutingTemplate::kStaticResource;
    const bool claimed = calc.Service().matchRequest(row.path, row.method, raw, type, status);
    // The clone belongs to the caller. It is taken over before the first assertion, since
    // ASSERT_EQ and continue both leave this block early.
    std::unique_ptr<belmix::TavInfo> clone(raw);
    ASSERT_EQ(claimed, row.kind != kNoMatch);
    // The overload with a host must agree with the first one. "any-host" passes because the
    // unedited fixture is not limited to certain servers, and the shared status shows at the end
    // that a claimed row raised no error in either call.
    EXPECT_EQ(calc.Service().matchRequest(row.path, "any-host", row.method, status), claimed);
    if (!claimed) continue;
    EXPECT_EQ(type, row.kind);
    if (row.tav == nullptr) {
      EXPECT_EQ(clone, nullptr);
      continue;
    }
    ASSERT_NE(clone, nullptr);
    // The name comes back in the spelling of the description, whatever the case in the path:
    // "/ADD/2" gives "Add".
    EXPECT_EQ(NString(clone->getName()), NString(row.tav));
    EXPECT_EQ(SetValues(*clone), row.values);
    EXPECT_EQ(status.code, 0);
  }
}

TEST(WebServiceMatching, OnlyAStartedServiceOnItsHostsClaims) {
  const struct {
    const char* name;
    bool start;
    bool pause;
    const char* host;
    bool claimed;
  } rows[] = {
      {"loaded", false, false, "web1", false},
      {"started", true, false, "web1", true},
      {"paused", true, true, "web1", false},
      {"started, other host", true, false, "web3", false},
      {"started, host in another case", true, false, "WEB2", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The server list is added in all rows and the path is one that "/add/:a/:b" matches, so state
    // and host alone decide the outcome.
    CalcService calc({{"DefaultTav=Add", "DefaultTav=Add\nEnabledOnSpecificServers=web1::web2"}},
                     row.start);
    StatusChain status;
    if (row.pause) calc.Service().PauseRequest(status);
    EXPECT_EQ(calc.Service().matchRequest("/add/1/2", row.host, kGet, status), row.claimed);
  }
}

// Being claimed and having usable values are separate answers: "x" is no number for a, yet the
// call returns true with a clone, and the failure is found in the status alone. A caller has to
// look at both.
TEST(WebServiceMatching, AValueThatDoesNotConvertStillMatches) {
  CalcService calc;
  StatusChain status;
  belmix::TavInfo* raw = nullptr;
  RoutingTemplate::Type type;
  EXPECT_TRUE(calc.Service().matchRequest("/add/x/3", kGet, raw, type, status));
  std::unique_ptr<belmix::TavInfo> clone(raw);
  EXPECT_NE(clone, nullptr);
  EXPECT_EQ(status.code, belmix::kStatusConversionFailure);
}

// A Tav asked for by file name needs a key as soon as one route to it does. Add is open on GET
// "/add" but keyed on POST "/sum", so "/Add.tav" is keyed until that RequireAPIKey line is
// removed.
TEST(WebServiceMatching, ApiKeyRules) {
  using Edits = std::vector<std::pair<std::string, std::string>>;
  // This text replaces the header "[RoutingTemplate_1]" and ends with it, which slips the new
  // section in front and leaves the old one whole. NumRoutingTemplates has to rise to 5 as well,
  // or section 5 is not read.
  const std::string keyedRoot =
      "[RoutingTemplate_5]\nTemplate=/\nType=Method\nHttpMethod=GET\nTavName=Status\n"
      "RequireAPIKey=TRUE\n[RoutingTemplate_1]";
  const struct {
    const char* name;
    Edits edits;
    const char* path;
    Method method;
    bool key;
  } rows[] = {
      {"open route", {}, "/add/1/2", kGet, false},
      {"keyed route", {}, "/status", kGet, true},
      {"keyed wild-card route", {}, "/sum/1", kPost, true},
      {"static document", {}, "/docs/a", kGet, false},
      {"Tav file name of a keyed Tav", {}, "/Status.tav", kGet, true},
      {"Tav file name of a Tav keyed on one route", {}, "/Add.tav", kGet, true},
      {"Tav file name of an open Tav",
       {{"TavName=Add\nRequireAPIKey=TRUE", "TavName=Add"}},
       "/Add.tav",
       kGet,
       false},
      {"description document", {}, "/WebService.krwsbrx", kGet, false},
      {"empty path, nothing keyed", {}, "", kGet, false},
      {"empty path, default Tav keyed", {{"DefaultTav=Add", "DefaultTav=Status"}}, "", kGet, true},
      {"empty path, root keyed",
       {{"NumRoutingTemplates=4", "NumRoutingTemplates=5"}, {"[RoutingTemplate_1]", keyedRoot}},
       "",
       kGet,
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CalcService calc(row.edits);
    StatusChain status;
    EXPECT_EQ(calc.Service().DoesURLNeedApiKey(row.path, row.method, status), row.key);
    EXPECT_EQ(status.code, 0);
  }
}

TEST(WebServiceMatching, ATemplateAsksTheRegistryForItsTavUntilItHasIt) {
  CalcService calc;
  StatusChain status;
  auto match = [&](const char* path) {
    belmix::TavInfo* raw = nullptr;
    RoutingTemplate::Type type;
    // The request must be claimed even where the template cannot get its Tav, so a null result
    // from this lambda means "claimed without a clone", not "no match".
    EXPECT_TRUE(calc.Service().matchRequest(path, kGet, raw, type, status));
    return std::unique_ptr<belmix::TavInfo>(raw);
  };
  EXPECT_NE(match("/add/1/2"), nullptr);
  calc.Service().StopRequest(status);
  ASSERT_TRUE(calc.Service().WaitOnNoActiveThreads(10000));
  // Out of the registry, only the template that resolved its Tav still has it.
  std::shared_ptr<WebService> taken =
      calc.World().Manager().TakeWebService(WString(L"Calc"), status);
  ASSERT_EQ(taken.get(), &calc.Service());
  // The state is set by hand because a stopped service claims nothing, and then neither lookup
  // below would get as far as its template.
  taken->setServiceState(kStateStarted);
  EXPECT_NE(match("/add/1/2"), nullptr);
  // "/status" was not requested while the service was registered, so its template has no Tav yet
  // and now finds none to ask for.
  EXPECT_EQ(match("/status"), nullptr);
}

}  // namespace
}  // namespace tarvel::testing
