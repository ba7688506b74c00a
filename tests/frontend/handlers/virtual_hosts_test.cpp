// Virtual hosts of the service registry: the services' web-server aliases on
// them, sessions destroyed by id, and the administration listings, read back
// with expat.
#include <memory>
#include <string>
#include <vector>

#include "execution/engine_bridge/execution_status.h"
#include "frontend/handlers/request_road_fixture.h"
#include "frontend/handlers/service_description.h"
#include "service_management/virtual_host_functions.h"
#include "service_model/rendering/markup_check.h"
#include "webserver/ma_alias.h"
#include "webserver/ma_for_test.h"
#include "webserver/ma_session.h"
#include "webserver/mpr_hash.h"

namespace tarvel::testing {
namespace {

// extraKeys is placed before the first Tav section, so its keys belong to [Service].
// NumRoutingTemplates has to match the single Route call at the end.
std::string Description(const std::string& name, const std::string& extraKeys) {
  return "[Service]\nServiceName=" + name +
         "\nServiceType=Zorv_REST\nTargetPlatform=Windows x64\nTavList=Add\nNumRoutingTemplates=1\n" +
         extraKeys + "\n" + TavSection("Add", "adder.tav", "a:b:sum", "TerminalOutputType=JSON") +
         AdderTerminals("Add") + Route(1, "/add/:a/:b", "Method", "GET", "Add");
}

std::unique_ptr<MaHost> Host(const std::string& name) {
  MaHostOptionsForTest options;
  options.name = name;
  return MakeHostForTest(options);
}

// Prefixes come in the order of the host's list, so tests that compare whole vectors also check
// that order. The cast relies on the list holding nothing but MaAlias links.
std::vector<std::string> Aliases(MaHost* host) {
  std::vector<std::string> prefixes;
  MprList* list = host->getAliases();
  for (MprLink* link = list->getFirst(); link != nullptr; link = list->getNext(link)) {
    prefixes.push_back(static_cast<MaAlias*>(link)->getPrefix());
  }
  return prefixes;
}

// The temporary NString lives until the std::string has copied its characters.
std::string Narrow(const hj::brx::WString& text) { return hj::brx::NString(text).c_str(); }

class VirtualHostsTest : public RequestRoadFixture {
 protected:
  void Load(const std::string& name, const std::string& extraKeys = "") {
    LoadService(name, Description(name, extraKeys), {{"adder.tav", kAdderTav}});
  }
  // The manager is given a plain pointer while hosts_ keeps ownership, so a host can still be
  // inspected after RemoveVirtualHost.
  MaHost* AddHost(const std::string& name) {
    hosts_.push_back(Host(name));
    Manager().AddVirtualHost(hosts_.back().get());
    return hosts_.back().get();
  }

  std::vector<std::unique_ptr<MaHost>> hosts_;
};

// AddAlias takes "Calc" and "CALC" as the same prefix and keeps one. insertAlias goes around that
// check to plant a real duplicate, and RemoveAlias must then take out both and leave "Else". A
// null host is tolerated.
TEST_F(VirtualHostsTest, AliasIsAddedOnceIgnoringCaseAndRemovedWithItsDuplicates) {
  std::unique_ptr<MaHost> host = Host("h:80");
  AddAlias(host.get(), "Calc", "/srv/calc");
  AddAlias(host.get(), "CALC", "/srv/other");
  EXPECT_EQ(Aliases(host.get()).size(), 1u);
  host->insertAlias(new MaAlias("calc", "/srv/third", 0));
  AddAlias(host.get(), "Else", "/srv/else");
  RemoveAlias(host.get(), "Calc");
  EXPECT_EQ(Aliases(host.get()), std::vector<std::string>({"Else"}));
  AddAlias(nullptr, "x", "/y");
  EXPECT_EQ(GetHostName(nullptr), nullptr);
}

// Calc names no servers and so appears on both hosts, while Local appears only on "inner".
TEST_F(VirtualHostsTest, AliasesFollowTheServersEachServiceIsEnabledOn) {
  Load("Calc");
  Load("Local", "EnabledOnSpecificServers=inner");
  MaHost* outer = AddHost("outer");
  MaHost* inner = AddHost("inner");
  hj::brx::StatusChain status;
  Manager().SetWSAliases(status);
  // The second call must change nothing; the exact lists below would show doubled aliases.
  Manager().SetWSAliases(status);
  EXPECT_EQ(Aliases(outer), std::vector<std::string>({"Calc"}));
  EXPECT_EQ(Aliases(inner), std::vector<std::string>({"Calc", "Local"}));
  // Removing a host takes the services' aliases off it, and RemoveWSAliases then clears the host
  // that is still registered.
  Manager().RemoveVirtualHost(inner);
  EXPECT_TRUE(Aliases(inner).empty());
  Manager().RemoveWSAliases(status);
  EXPECT_TRUE(Aliases(outer).empty());
}

TEST_F(VirtualHostsTest, TheFirstRequestThroughTheRootHandlerPushesTheAliases) {
  Load("Calc");
  StartServer();
  MaHost* host = ServerHost();
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(Aliases(host).empty()) << "pushed on the first request, not before";
  EXPECT_EQ(Request("GET", "/Calc/add/1/2").status, 200);
  EXPECT_EQ(Aliases(host), std::vector<std::string>({"Calc"}));
}

// Unlike alias prefixes, host names are compared with case.
TEST_F(VirtualHostsTest, HostsAreFoundByExactName) {
  MaHost* host = AddHost("Outer:8080");
  EXPECT_EQ(Manager().FindVirtualHostByName("Outer:8080"), host);
  EXPECT_EQ(Manager().FindVirtualHostByName("outer:8080"), nullptr);
  // Starts with old text to show that an unknown host empties the result instead of leaving it
  // untouched.
  hj::brx::WString ipSpec(L"stale");
  Manager().GetVirtualHostIpSpec(hj::brx::WString(L"unknown"), ipSpec);
  EXPECT_TRUE(ipSpec.IsEmpty());
}

TEST_F(VirtualHostsTest, VirtualHostListingShowsLoopbackAsEveryAddress) {
  Load("Calc");
  struct Row {
    const char* ipSpec;
    const char* listed;
  };
  const Row rows[] = {{"127.0.0.1:8080", "*:8080"},
                      {"127.0.0.1", "*"},
                      {"*:80", "*:80"},
                      {"10.0.0.5:80", "10.0.0.5:80"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ipSpec);
    MaHost* host = AddHost(row.ipSpec);
    hj::brx::WString xml;
    hj::brx::StatusChain status;
    Manager().GetVirtualInfo(hj::brx::WString(L"Calc"), xml, status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(Narrow(xml), std::string("<VirtualHost><HostName>") + row.ipSpec +
                               "</HostName><HostIpSpec>" + row.listed +
                               "</HostIpSpec></VirtualHost>");
    EXPECT_TRUE(belmix::test::ReadXml(xml).wellFormed);
    // Without this the next row's listing would contain this host as well, and the exact
    // comparison would fail.
    Manager().RemoveVirtualHost(host);
  }
}

// Keeps two cases apart: a known service that no host serves gives an empty listing and no error,
// while an unknown name sets a code.
TEST_F(VirtualHostsTest, VirtualHostListingOfUnknownAndUnservedServices) {
  Load("Local", "EnabledOnSpecificServers=elsewhere");
  AddHost("h<&>:80");
  hj::brx::WString xml(L"old");
  hj::brx::StatusChain status;
  Manager().GetVirtualInfo(hj::brx::WString(L"Local"), xml, status);
  EXPECT_EQ(status.code, 0);
  EXPECT_TRUE(xml.IsEmpty());
  Manager().GetVirtualInfo(hj::brx::WString(L"Nobody"), xml, status);
  EXPECT_EQ(status.code, kStatusUnknownService);
  Load("Calc");
  // A new chain, because the earlier one already holds the unknown-service code.
  hj::brx::StatusChain clean;
  Manager().GetVirtualInfo(hj::brx::WString(L"Calc"), xml, clean);
  // The listing has no root element of its own, so one is put around it before parsing.
  const belmix::test::XmlReading reading = belmix::test::ReadXml(L"<r>" + xml + L"</r>");
  EXPECT_TRUE(reading.wellFormed) << reading.error;
  // The name appears twice, once as HostName and once as HostIpSpec. Reading "<&>" back intact
  // shows that both were escaped.
  EXPECT_EQ(reading.characterData, "h<&>:80h<&>:80");
}

// With no services the outer element is still written. The services are loaded as Calc, then
// Alpha, but are listed by name.
TEST_F(VirtualHostsTest, UserServicesListing) {
  hj::brx::WString xml;
  hj::brx::StatusChain status;
  Manager().GetAllUserServices(xml, status);
  EXPECT_EQ(Narrow(xml), "<UserServices></UserServices>");
  Load("Calc");
  Load("Alpha");
  xml = hj::brx::WString();
  Manager().GetAllUserServices(xml, status);
  EXPECT_EQ(Narrow(xml),
            "<UserServices><WSName>Alpha</WSName><WSName>Calc</WSName></UserServices>");
  const belmix::test::XmlReading reading = belmix::test::ReadXml(xml);
  EXPECT_TRUE(reading.wellFormed) << reading.error;
  EXPECT_EQ(reading.characterData, "AlphaCalc");
}

// Only the template text is looked for, so other fields of the listing may change without breaking
// this test.
TEST_F(VirtualHostsTest, RoutingTemplateListing) {
  Load("Calc");
  hj::brx::WString xml;
  hj::brx::StatusChain status;
  Manager().GetRoutingTemplateData(hj::brx::WString(L"Calc"), xml, status);
  EXPECT_EQ(status.code, 0);
  const belmix::test::XmlReading reading = belmix::test::ReadXml(L"<r>" + xml + L"</r>");
  EXPECT_TRUE(reading.wellFormed) << reading.error;
  EXPECT_NE(reading.characterData.find("/add/:a/:b"), std::string::npos) << Narrow(xml);
  Manager().GetRoutingTemplateData(hj::brx::WString(L"Nobody"), xml, status);
  EXPECT_EQ(status.code, kStatusUnknownService);
}

// Tries a wrong id, then the right id on a wrong host, and only then both right. The session must
// survive the first two calls, and the shared status is still 0 after all three.
TEST_F(VirtualHostsTest, SessionsAreDestroyedById) {
  MaHost* host = AddHost("h:80");
  MaRequestForTest request(host, "GET", "/x");
  ASSERT_NE(request.request()->createSession(60), nullptr);
  // Kept as a string of its own, since the id is needed for lookups after the session is gone.
  const std::string id = request.request()->getSessionId();
  hj::brx::StatusChain status;
  Manager().DestroySession("h:80", "not-a-session", status);
  EXPECT_NE(host->getSessions()->lookup(id.c_str()), nullptr);
  Manager().DestroySession("other:80", id.c_str(), status);
  EXPECT_NE(host->getSessions()->lookup(id.c_str()), nullptr);
  Manager().DestroySession("h:80", id.c_str(), status);
  EXPECT_EQ(host->getSessions()->lookup(id.c_str()), nullptr);
  EXPECT_EQ(status.code, 0);
}

}  // namespace
}  // namespace tarvel::testing
