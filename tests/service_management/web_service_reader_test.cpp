// Reading "WebService.ini": the fixture services, and one table of the
// description's edge cases, each a small edit of a fixture.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "execution/engine_bridge/execution_status.h"
#include "execution/tav_calls/tav_application_server.h"
#include "service_management/service_world.h"
#include "service_model/values/kr_cluster_parameter.h"

namespace tarvel::testing {
namespace {

using belmix::MethodKind;
using belmix::TerminalOutputType;
using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;

// The status is dropped here, so a listing that fails shows up as template texts the test did not
// expect. The return value is copied before the NString temporary dies.
std::string Listing(const WebService& service) {
  WString xml;
  StatusChain status;
  service.GetRoutingTemplateData(xml, status);
  return NString(xml).c_str();
}

// The template texts of the listing, in order.
std::vector<std::string> Templates(const WebService& service) {
  std::vector<std::string> found;
  const std::string xml = Listing(service);
  const std::string open = "<TemplateString>", close = "</TemplateString>";
  // For "<TemplateString>/docs</TemplateString>" at 0 the opening tag is 16 characters long, so
  // begin is 16, the closing tag is found at 21 and substr(16, 5) gives "/docs". Stepping by one
  // is enough to go on, because the opening tag cannot start again inside itself.
  for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
    const size_t begin = at + open.size();
    found.push_back(xml.substr(begin, xml.find(close, begin) - begin));
  }
  return found;
}

// Keeps the order of the map. The expectations list handles in ascending order and so depend on
// the map being sorted by key.
std::vector<uint32_t> Handles(const WebService::TavMap& tavs) {
  std::vector<uint32_t> handles;
  for (const auto& entry : tavs) handles.push_back(entry.first);
  return handles;
}

// Handles follow the order of TavList and are shared by both maps: Add is 1337, Status 1338, and
// the auxiliary Ticker takes 1339 instead of starting a count of its own. Several rows of
// EdgeCases rely on these numbers.
TEST(WebServiceReader, ReadsTheRestFixture) {
  ServiceWorld world;
  world.CopyFixture("calc");
  StatusChain status;
  std::unique_ptr<WebService> service = world.Construct("calc", status);
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(NString(service->getServiceName()), NString("Calc"));
  EXPECT_EQ(service->getServiceType(), kServiceZorvRest);
  EXPECT_STREQ(service->getKrVersionString(), "9.0");
  EXPECT_EQ(service->getTargetPlatform(), 1u);
  EXPECT_FALSE(service->getDebug());
  EXPECT_TRUE(service->getPublishStatistics());
  // The description spells the alias "calculator", so this also shows that aliases are matched
  // without regard to case.
  EXPECT_TRUE(service->MatchServiceAlias(WString(L"CALCULATOR"), status));
  EXPECT_EQ(NString(service->getDefaultTavName()), NString("Add"));
  EXPECT_EQ(NString(service->getDefaultStaticDocumentName()), NString("index.html"));
  EXPECT_EQ(Handles(service->getWSTavMap()), (std::vector<uint32_t>{1337, 1338}));
  EXPECT_EQ(Handles(service->getAUXTavMap()), (std::vector<uint32_t>{1339}));

  const belmix::TavInfo& add = *service->getWSTavMap().at(1337);
  EXPECT_TRUE(add.getAutoOutput());
  EXPECT_EQ(add.getOutputType(), TerminalOutputType::JSON);
  // This number must agree with the Tav file of the fixture. EdgeCases changes it to 1 and the
  // load then ends with kStatusChecksum, so a new Add.tav needs a new value here, in the
  // description and in that row.
  EXPECT_EQ(add.getChecksum(), 684840862u);
  EXPECT_TRUE(add.isRegistered());
  EXPECT_EQ(add.getTerminalCount(), 3u);
  EXPECT_EQ(NString(add.getPath()), NString((world.DirectoryOf("calc") + "/Add.tav").c_str()));
  const belmix::TavInfo& status1338 = *service->getWSTavMap().at(1338);
  EXPECT_FALSE(status1338.getAutoOutput());
  EXPECT_TRUE(status1338.getBuffered());
  EXPECT_TRUE(status1338.getHeaderMode());
  EXPECT_EQ(status1338.getOutputType(), TerminalOutputType::NotSet);
  EXPECT_EQ(service->getAUXTavMap().at(1339)->getMode(), MethodKind::Auxiliary);
  EXPECT_EQ(Templates(*service),
            (std::vector<std::string>{"/add/:a/:b", "/status", "/docs", "/sum/*a"}));
  // Construction alone registers the application with the engine, under the service handle; the
  // service has been neither loaded through the manager nor started here.
  ASSERT_NE(
      world.Manager().getApplicationServer()->FindApplicationForTest(service->getServiceHandle()),
      nullptr);
}

// The type is rewritten in lower case first, so the test also covers that C_REST is read without
// regard to case.
TEST(WebServiceReader, ReadsTheLibraryFixture) {
  ServiceWorld world;
  world.CopyFixture("orders", "orders", "Orders");
  world.EditDescription("orders", "ServiceType=C_REST", "ServiceType=c_rest");
  StatusChain status;
  std::unique_ptr<WebService> service = world.Construct("orders", status);
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(service->getServiceType(), kServiceCRest);
  EXPECT_TRUE(service->hasDllContainer());
  // The description gives the bare file name "Orders.so"; the service reports it joined to its own
  // directory.
  EXPECT_EQ(NString(service->getServiceDllPath()),
            NString((world.DirectoryOf("orders") + "/Orders.so").c_str()));
  EXPECT_EQ(service->getKrVersionString(), nullptr);
  EXPECT_EQ(Handles(service->getWSTavMap()), (std::vector<uint32_t>{1337}));
  // Never registered with the engine.
  EXPECT_EQ(
      world.Manager().getApplicationServer()->FindApplicationForTest(service->getServiceHandle()),
      nullptr);
}

constexpr int32_t kNotLoaded = 1;  // any error: several faults may coincide

using Edits = std::vector<std::pair<std::string, std::string>>;

// The fixture column picks the description that is edited and read. Rows that expect an error
// leave check null, since it is called after a successful read only.
struct Row {
  const char* name;
  const char* fixture;
  Edits edits;
  int32_t code;
  std::function<void(WebService&)> check;
};

// Replaces the header "[Add_sum]" and ends with it, so the sum section stays intact behind the new
// ones. Section names grow by one part per level: Add_result is the terminal, Add_result_value and
// Add_result_note are its elements. The terminal is reached only if TerminalList names "result"
// too, which is why rows pair the two edits.
const char* const kResultCluster =
    "[Add_result]\nName=result\nConnPaneNum=3\nIoStatus=output\nKRTypeString=Cluster\n"
    "ElementList=value:note\n[Add_result_value]\nName=value\nKRTypeString=DBL\n"
    "[Add_result_note]\nName=note\nKRTypeString=String\n[Add_sum]";

// How strict the reader is depends on the key. PublishStatistics=no leaves publishing on and an
// empty version reads as "9.0", but KeepInMemory=yes or a missing KeepInMemory refuses the
// service. A new row should pin down which of the two behaviours a key has.
std::vector<Row> EdgeCases() {
  const std::string tavList = "TavList=Add:Status:Ticker";
  return {
      {"no TavList", "calc", {{tavList + "\n", ""}}, kStatusBadDescription, nullptr},
      {"TavList of colons only",
       "calc",
       {{tavList, "TavList=::"}},
       0,
       [](WebService& s) {
         // A list without names is valid and gives no Tavs, unlike a missing TavList, which is an
         // error. The method templates then have no Tav to lead to and are dropped, while the
         // static "/docs" stays.
         EXPECT_TRUE(s.getWSTavMap().empty());
         EXPECT_TRUE(s.getAUXTavMap().empty());
         EXPECT_EQ(Templates(s), (std::vector<std::string>{"/docs"}));
       }},
      {"duplicate Tav names: the lowest handle wins",
       "calc",
       {{"[Status]\nName=Status", "[Status]\nName=add"}},
       0,
       [](WebService& s) {
         // After the edit the Tavs 1337 and 1338 share a name apart from case, and the lookup must
         // settle on 1337.
         EXPECT_EQ(s.GetWSTavHandleByName(WString(L"ADD")), 1337u);
         EXPECT_EQ(s.GetTavHandleByName(WString(L"ticker")), 1339u);
         // Zero means not found: Add is a web method, so the lookup among auxiliary Tavs must miss
         // it even though the name exists.
         EXPECT_EQ(s.GetAuxTavHandleByName(WString(L"Add")), 0u);
       }},
      {"type in lower case", "calc", {{"=Zorv_REST", "=zorv_rest"}}, 0, nullptr},
      {"type INVALID", "calc", {{"=Zorv_REST", "=INVALID"}}, kStatusInvalidServiceType, nullptr},
      {"type missing",
       "calc",
       {{"ServiceType=Zorv_REST\n", ""}},
       kStatusInvalidServiceType,
       nullptr},
      {"PharLap", "calc", {{"=Windows x64", "=PharLap"}}, kStatusPlatformMismatch, nullptr},
      {"unknown platform", "calc", {{"=Windows x64", "=Amiga"}}, kStatusPlatformMismatch, nullptr},
      {"no platform",
       "calc",
       {{"TargetPlatform=Windows x64\n", ""}},
       kStatusBadDescription,
       nullptr},
      {"empty version",
       "calc",
       {{"KorlanVersion=9.0", "KorlanVersion="}},
       0,
       [](WebService& s) { EXPECT_STREQ(s.getKrVersionString(), "9.0"); }},
      {"debug on",
       "calc",
       {{"DefaultTav=Add", "DefaultTav=Add\nDebug=true"}},
       0,
       [](WebService& s) { EXPECT_TRUE(s.getDebug()); }},
      {"publish false",
       "calc",
       {{"PublishStatistics=TRUE", "PublishStatistics=false"}},
       0,
       [](WebService& s) { EXPECT_FALSE(s.getPublishStatistics()); }},
      {"publish no",
       "calc",
       {{"PublishStatistics=TRUE", "PublishStatistics=no"}},
       0,
       [](WebService& s) { EXPECT_TRUE(s.getPublishStatistics()); }},
      {"mode aux",
       "calc",
       {{"Status.tav\nMode=WS", "Status.tav\nMode=aux"}},
       0,
       [](WebService& s) {
         // Status moves to the other map but keeps handle 1338, because the numbering does not
         // depend on the mode.
         EXPECT_EQ(Handles(s.getAUXTavMap()), (std::vector<uint32_t>{1338, 1339}));
         // The method template to Status names no web method now.
         EXPECT_EQ(Templates(s), (std::vector<std::string>{"/add/:a/:b", "/docs", "/sum/*a"}));
       }},
      {"mode Auxiliary",
       "calc",
       {{"Mode=AUX", "Mode=Auxiliary"}},
       0,
       [](WebService& s) {
         // "Auxiliary" is not taken for AUX and is no error either: Ticker is read as a web method
         // and joins that map.
         EXPECT_EQ(Handles(s.getWSTavMap()), (std::vector<uint32_t>{1337, 1338, 1339}));
       }},
      {"no KeepInMemory",
       "calc",
       {{"KeepInMemory=True\nTerminalList=Stop", "TerminalList=Stop"}},
       kStatusBadDescription,
       nullptr},
      {"KeepInMemory yes",
       "calc",
       {{"KeepInMemory=False", "KeepInMemory=yes"}},
       kStatusBadDescription,
       nullptr},
      {"no Mode",
       "calc",
       {{"Status.tav\nMode=WS\n", "Status.tav\n"}},
       kStatusBadDescription,
       nullptr},
      {"empty terminal name skipped",
       "calc",
       {{"TerminalList=a:b:sum", "TerminalList=a::b:sum"}},
       0,
       [](WebService& s) { EXPECT_EQ(s.getWSTavMap().at(1337)->getTerminalCount(), 3u); }},
      {"IoStatus Output",
       "calc",
       {{"ConnPaneNum=2\nIoStatus=output", "ConnPaneNum=2\nIoStatus=Output"}},
       0,
       nullptr},
      {"IoStatus out",
       "calc",
       {{"ConnPaneNum=2\nIoStatus=output", "ConnPaneNum=2\nIoStatus=out"}},
       kStatusBadDescription,
       nullptr},
      {"pane 255",
       "calc",
       {{"ConnPaneNum=2\n", "ConnPaneNum=255\n"}},
       0,
       [](WebService& s) {
         // 255 is the largest value of an unsigned byte and must come through unchanged. The next
         // row gives 300, which would be 44 if cut to a byte, and has to be refused instead.
         EXPECT_EQ(s.getWSTavMap().at(1337)->getTerminalAt(2)->getConnPaneNum(), 255);
       }},
      {"pane 300",
       "calc",
       {{"ConnPaneNum=2\n", "ConnPaneNum=300\n"}},
       kStatusBadDescription,
       nullptr},
      {"unknown value type",
       "calc",
       {{"KRTypeString=DBL", "KRTypeString=Variant"}},
       kStatusBadDescription,
       nullptr},
      {"cluster",
       "calc",
       {{"TerminalList=a:b:sum", "TerminalList=a:b:result:sum"}, {"[Add_sum]", kResultCluster}},
       0,
       [](WebService& s) {
         // With the list "a:b:result:sum" the cluster sits at index 2, where sum was before. The
         // cast gives null if the reader built another kind of parameter.
         auto* cluster = dynamic_cast<belmix::KRClusterParameter*>(
             s.getWSTavMap().at(1337)->getTerminalAt(2)->getParameter());
         // A failing ASSERT_NE returns from this lambda alone, so EdgeCases still releases the
         // service and checks the engine for the row.
         ASSERT_NE(cluster, nullptr);
         EXPECT_EQ(NString(cluster->getName()), NString("result"));
         EXPECT_EQ(cluster->getCount(), 2u);
       }},
      {"cluster with an empty element name",
       "calc",
       {{"TerminalList=a:b:sum", "TerminalList=a:b:result:sum"},
        {"[Add_sum]", kResultCluster},
        {"ElementList=value:note", "ElementList=value::note"}},
       kStatusBadDescription,
       nullptr},
      {"array without NumDims",
       "calc",
       {{"KRTypeString=I32", "KRTypeString=Array\nElementList=T"}},
       kStatusBadDescription,
       nullptr},
      {"array of too many dimensions",
       "calc",
       {{"KRTypeString=I32", "KRTypeString=Array\nElementList=T\nNumDims=4000000000"}},
       kStatusBadDescription,
       nullptr},
      {"waveform without sample type",
       "calc",
       {{"KRTypeString=I32", "KRTypeString=AnalogWaveform"}},
       kStatusBadDescription,
       nullptr},
      {"template without method skipped",
       "calc",
       {{"HttpMethod=GET\nTavName=Status", "TavName=Status"}},
       0,
       [](WebService& s) {
         // A bad template costs just itself: the other three are kept in order and the service is
         // read without error. A bad Tav or terminal, in contrast, refuses the whole service.
         EXPECT_EQ(Templates(s), (std::vector<std::string>{"/add/:a/:b", "/docs", "/sum/*a"}));
       }},
      {"unparsable template skipped",
       "calc",
       {{"Template=/docs", "Template=/a//b"}},
       0,
       [](WebService& s) { EXPECT_EQ(Templates(s).size(), 3u); }},
      {"method template to an auxiliary Tav skipped",
       "calc",
       {{"TavName=Add\nDefaultString", "TavName=Ticker\nDefaultString"}},
       0,
       [](WebService& s) { EXPECT_EQ(Templates(s).size(), 3u); }},
      {"huge template count",
       "calc",
       {{"NumRoutingTemplates=4", "NumRoutingTemplates=4294967295"}},
       0,
       [](WebService& s) { EXPECT_EQ(Templates(s).size(), 4u); }},
      {"template count below the sections",
       "calc",
       {{"NumRoutingTemplates=4", "NumRoutingTemplates=2"}},
       0,
       [](WebService& s) {
         // The count is an upper bound: 2 reads the first two sections and ignores the rest. In
         // the row before, 4294967295 must still end with the four sections that exist.
         EXPECT_EQ(Templates(s), (std::vector<std::string>{"/add/:a/:b", "/status"}));
       }},
      {"empty name",
       "calc",
       {{"ServiceName=Calc", "ServiceName="}},
       kStatusBadDescription,
       nullptr},
      {"name with a slash",
       "calc",
       {{"ServiceName=Calc", "ServiceName=Ca/lc"}},
       kStatusBadDescription,
       nullptr},
      {"registration fails on the first Tav",
       "calc",
       {{"Checksum=684840862", "Checksum=1"}},
       kStatusChecksum,
       nullptr},
      {"registration fails on the auxiliary Tav",
       "calc",
       {{"Checksum=-1996300112", "Checksum=1"}},
       kStatusChecksum,
       nullptr},
      {"several faults",
       "calc",
       {{"=Zorv_REST", "=INVALID"}, {"KRTypeString=DBL", "KRTypeString=X"}},
       kNotLoaded,
       nullptr},
      {"library Tav without name",
       "orders",
       {{"[Place]\nName=Place", "[Place]"}},
       kStatusBadDescription,
       nullptr},
      {"no library path",
       "orders",
       {{"ServiceDllpath=Orders.so\n", ""}},
       kStatusBadDescription,
       nullptr},
      {"library outside the directory",
       "orders",
       {{"ServiceDllpath=Orders.so", "ServiceDllpath=../calc/Orders.so"}},
       kStatusLibraryNotLoaded,
       nullptr},
      {"library by absolute path",
       "orders",
       {{"ServiceDllpath=Orders.so", "ServiceDllpath=" CREST_LIBRARY_DIR "/Orders.so"}},
       kStatusLibraryNotLoaded,
       nullptr},
  };
}

TEST(WebServiceReader, EdgeCases) {
  for (const Row& row : EdgeCases()) {
    SCOPED_TRACE(row.name);
    ServiceWorld world;
    // Because this copy exists, "../calc/Orders.so" names a real file, and the refusal in that row
    // comes from where the path leads and not from a missing library.
    world.CopyFixture("calc", "calc", "Orders");  // a library where a path may point
    world.CopyFixture("orders", "orders", "Orders");
    // Order matters for the row with the empty element name: "ElementList=value:note" is in the
    // description only after the edit before it has put in the cluster.
    for (const auto& edit : row.edits) world.EditDescription(row.fixture, edit.first, edit.second);
    StatusChain status;
    std::unique_ptr<WebService> service = world.Construct(row.fixture, status);
    // kNotLoaded is a marker of this table and not a status code, so it must be tested for before
    // codes are compared.
    if (row.code == kNotLoaded) {
      EXPECT_TRUE(status.IsError());
    } else {
      EXPECT_EQ(status.code, row.code);
    }
    if (status.IsOk() && row.check) row.check(*service);
    // Construct returns an object even when reading failed, so the handle can be asked for in all
    // rows. It has to be saved before reset, which destroys the service and must undo its
    // registration.
    const uint32_t handle = service->getServiceHandle();
    service.reset();
    // Nothing stays registered with the engine, whatever failed.
    EXPECT_EQ(world.Manager().getApplicationServer()->FindApplicationForTest(handle), nullptr);
  }
}

// In the two alias rows the second service is renamed to "Other" first. With the fixture's name it
// would clash on that already, and the same kStatusNameInUse would say nothing about the alias.
TEST(WebServiceReader, NamesAndAliasesOfLoadedServicesAreRefused) {
  const struct {
    const char* name;
    Edits edits;
  } rows[] = {
      {"name equal to a name", {{"ServiceName=Calc", "ServiceName=CALC"}}},
      {"name equal to an alias", {{"ServiceName=Calc", "ServiceName=Calculator"}}},
      {"alias equal to a name",
       {{"ServiceName=Calc", "ServiceName=Other"},
        {"ServiceAliases=calculator", "ServiceAliases=x::calc"}}},
      {"alias equal to an alias",
       {{"ServiceName=Calc", "ServiceName=Other"},
        {"ServiceAliases=calculator", "ServiceAliases=mine:CALCULATOR"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ServiceWorld world;
    world.CopyFixture("calc");
    // Names are compared with those of loaded services, so the first one goes through the manager;
    // without it the second would have nothing to clash with.
    ASSERT_NE(world.Load("calc"), 0u);
    world.CopyFixture("calc", "second");
    for (const auto& edit : row.edits) world.EditDescription("second", edit.first, edit.second);
    StatusChain status;
    // The returned service is dropped at once, as the status is all that matters here.
    world.Construct("second", status);
    EXPECT_EQ(status.code, kStatusNameInUse);
  }
}

}  // namespace
}  // namespace tarvel::testing
