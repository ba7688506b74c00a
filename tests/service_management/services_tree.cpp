/*
 * Lays out a services tree in a scratch folder and points process-wide settings at it: the host
 * program's path, the fixed engine folder and the registry file. The constructor sets them and
 * then starts the module; the destructor undoes this, so two trees must not be alive at once.
 * ServiceFiles generates a description and its Tav files in memory, and packages and plain
 * directories are both written from that one list, so they hold the same content. CallVersion then
 * asks a registry which version of a service answers.
 */
#include "service_management/services_tree.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "execution/engine_bridge/engine_search.h"
#include "engine/kr_engine_test_hooks.h"
#include "hj/brx/osdep/executable_path.h"
#include "hj/brx/osdep/shared_library.h"
#include "hj/brx/status_chain.h"
#include "service_management/service_manager.h"
#include "service_model/common/belmix_module.h"
#include "service_model/values/tav_info.h"
#include "service_model/values/terminal_param.h"
#include "support/wide_paths.h"

namespace tarvel::testing {

namespace {

constexpr const char* kTree = "pub/Web Services Orlo 64-bit";

// Signed, so that the description shows the checksum as a signed decimal: a CRC of 0xFFFFFFFF is
// written as -1.
int32_t Crc(const std::string& bytes) {
  return static_cast<int32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The section of a web method whose Tav file answers its one output "v".
std::string WebMethodSection(const std::string& tav, int32_t crc) {
  // Writes two sections, one for the Tav and one for its terminal, the latter named after both: T2
  // gives [T2] and [T2_v].
  return "[" + tav + "]\nName=" + tav + "\nPath=" + tav +
         ".tav\nMode=WS\nChecksum=" + std::to_string(crc) +
         "\nAutoLoad=False\nKeepInMemory=False\nTerminalList=v\nTerminalOutputType=JSON\n"
         "[" +
         tav + "_v]\nName=v\nConnPaneNum=0\nIoStatus=output\nKRTypeString=String\n";
}

// With tavs = 3 and busy set, the list becomes Version:T2:T3:Busy, each name with its own section.
// The further methods reuse Version's checksum because their files have the same bytes.
std::string Description(const ServiceLayout& layout, int32_t versionCrc, int32_t busyCrc) {
  std::string tavList = "Version";
  std::string sections = WebMethodSection("Version", versionCrc);
  // Version is the first of the count, so tavs = 1 adds nothing here.
  for (int tav = 2; tav <= layout.tavs; ++tav) {
    tavList += ":T" + std::to_string(tav);
    sections += WebMethodSection("T" + std::to_string(tav), versionCrc);
  }
  if (layout.busy) {
    tavList += ":Busy";
    // The auxiliary Tav is marked to load by itself and stay in memory, and its only terminal is
    // the input Stop.
    sections += "[Busy]\nName=Busy\nPath=Busy.tav\nMode=AUX\nChecksum=" + std::to_string(busyCrc) +
                "\nAutoLoad=True\nKeepInMemory=True\nTerminalList=Stop\n"
                "[Busy_Stop]\nName=Stop\nConnPaneNum=0\nIoStatus=input\nKRTypeString=Bool\n";
  }
  // The one routing template leads to Version, however many methods the layout asks for.
  return "[Service]\nServiceName=" + layout.name +
         "\nServiceType=Zorv_REST\nKorlanVersion=9.0\nTargetPlatform=Windows x64\nTavList=" +
         tavList + "\nNumRoutingTemplates=1\n" + sections +
         "[RoutingTemplate_1]\nTemplate=/version\nType=Method\nHttpMethod=GET\nTavName=Version\n";
}

}  // namespace

ServicesTree::ServicesTree(const std::string& options) {
  // Outlives the single tree, so the second one in a process writes registry-2.ini and does not
  // repeat the first one's file name.
  static int generation = 0;
  scratch_.MakeDirectory(std::string(kTree) + "/UserServices/install");
  scratch_.MakeDirectory(std::string(kTree) + "/UserServices/deployed");
  scratch_.MakeDirectory(std::string(kTree) + "/HJ_SystemServices");
  scratch_.MakeDirectory(std::string(kTree) + "/temp");
  scratch_.WriteFile(std::string(kTree) + "/webservices.ini", "[WebServices]\n" + options);
  scratch_.MakeDirectory("host");
  // An empty file is enough, as only its path is used here; WriteHostIni and WriteHostFile put
  // their files beside it.
  scratch_.WriteFile("host/hjhost", "");
  hj::brx::osdep::SetExeFullPathForTest(WidePath(scratch_, "host/hjhost"));
  // The folder is named but not created here.
  SetFixedEngineFolderForTest(hj::brx::NString(scratch_.Path("fixed").c_str()));
  const std::string registry = "registry-" + std::to_string(++generation) + ".ini";
  scratch_.WriteFile(registry,
                     "[HKEY_LOCAL_MACHINE\\Software\\Veltrane\\Common\\Installer]\n"
                     "HJPUBAPPDATADIR = sz:" +
                         scratch_.Path("pub") +
                         "\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\Korlan Run-Time\\9.0]\n"
                         "Path = sz:" KR_ENGINE_DIR "/9.0\n");
  hj::support::UseRegistryFile(scratch_.Path(registry));
  hj::brx::StatusChain status;
  // Runs last, when the folders, the host path and the registry are all in place.
  belmix::InitBelmix(status);
}

ServicesTree::~ServicesTree() {
  // The module is released while the settings it was started with still hold; only then are they
  // withdrawn. The scratch folder, being a member, goes after this body.
  belmix::ReleaseBelmix();
  hj::brx::osdep::SetExeFullPathForTest(hj::brx::WString());
  SetFixedEngineFolderForTest(hj::brx::NString());
  hj::support::UseNoRegistry();
}

std::string ServicesTree::Tree(const std::string& relative) const {
  return scratch_.Path(std::string(kTree) + "/" + relative);
}
std::string ServicesTree::Install(const std::string& relative) const {
  return Tree("UserServices/install/" + relative);
}
std::string ServicesTree::Deployed(const std::string& relative) const {
  return Tree("UserServices/deployed/" + relative);
}
std::string ServicesTree::System(const std::string& relative) const {
  return Tree("HJ_SystemServices/" + relative);
}
std::string ServicesTree::Temp(const std::string& relative) const {
  return Tree("temp/" + relative);
}

std::vector<belmix::test::ZipEntry> ServicesTree::ServiceFiles(const ServiceLayout& layout) {
  // The version is part of the script, so two layouts that differ only in version also differ in
  // the bytes and checksum of their Tav files.
  const std::string version =
      "KRTAV 1\nTerminal 0 = out v : String\nStep set v \"" + layout.version + "\"\nEnd\n";
  const std::string busy = "KRTAV 1\nTerminal 0 = in Stop : Bool\nStep wait_abort\nEnd\n";
  std::vector<belmix::test::ZipEntry> files;
  // The checksums are taken from the same strings that go into the entries below, so changing a
  // script cannot leave the description behind.
  files.push_back({"WebService.ini", Description(layout, Crc(version), Crc(busy))});
  files.push_back({"Version.tav", version});
  // Must cover the same range as the loop in Description, or the list would name Tavs without
  // files.
  for (int tav = 2; tav <= layout.tavs; ++tav)
    files.push_back({"T" + std::to_string(tav) + ".tav", version});
  if (layout.busy) files.push_back({"Busy.tav", busy});
  return files;
}

std::string ServicesTree::DropPackage(const std::string& fileName,
                                      const ServiceLayout& layout) const {
  return DropPackage(fileName, ServiceFiles(layout));
}

std::string ServicesTree::DropPackage(const std::string& fileName,
                                      const std::vector<belmix::test::ZipEntry>& entries) const {
  const std::string path = Install(fileName);
  belmix::test::WriteZip(path, entries);
  return path;
}

void ServicesTree::WriteServiceDirectory(const std::string& directory,
                                         const ServiceLayout& layout) const {
  // An existing directory is kept: files of the same name are overwritten, but those of an
  // earlier, larger layout remain.
  std::filesystem::create_directories(directory);
  for (const auto& file : ServiceFiles(layout)) {
    // Binary mode keeps the bytes exactly as the checksums were computed over them.
    std::ofstream(directory + "/" + file.name, std::ios::binary) << file.data;
  }
}

void ServicesTree::SetTime(const std::string& path, long seconds) {
  // The first entry is the access time, the second the modification time; both get whole seconds.
  const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
  utimes(path.c_str(), times);
}

std::vector<std::string> ServicesTree::Names(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code a missing directory gives an empty loop instead of an exception.
  // Subdirectories are listed by name but not entered.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, so sorting is what lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

void ServicesTree::WriteHostIni(const std::string& text) const {
  scratch_.WriteFile("host/hjhost.ini", text);
}

void ServicesTree::WriteHostFile(const std::string& name, const std::string& text) const {
  scratch_.WriteFile("host/" + name, text);
}

bool ServicesTree::WaitEngineRuns(int32_t runs) {
  // The same engine folder the registry file names, so the hook asks the engine that runs the
  // services.
  const hj::brx::osdep::SharedLibrary engine(hj::brx::WString(KR_ENGINE_DIR "/9.0/krrt.so"));
  auto wait = reinterpret_cast<KRWaitRunningForTestFn>(
      engine.GetProcAddress(KR_EXPORT_WAIT_RUNNING_FOR_TEST, false));
  // An engine without the hook counts as not reached.
  return wait != nullptr && wait(runs, 10000) == 1;
}

std::string CallVersion(ServiceManager& manager, const std::string& service) {
  hj::brx::StatusChain status;
  uint32_t handle = 0;
  hj::brx::WString name;
  ServiceType type = kServiceInvalid;
  RoutingTemplate::Type kind = RoutingTemplate::kWebMethod;
  const std::string url = "/" + service + "/version";
  std::unique_ptr<belmix::TavInfo> tav(manager.MatchRequestAndFindTav(
      url.c_str(), RoutingTemplate::kGet, handle, name, type, kind, status));
  // No Tav can mean two things: with an error in the status the match itself failed, without one
  // nothing claims the URL.
  if (tav == nullptr)
    return status.IsError() ? "error " + std::to_string(status.code) : "not found";
  manager.RunTav(handle, tav.get(), 1, status);
  hj::brx::WString value;
  // Read only after a good run. Reading can fail as well and reports into the same status, so the
  // check below covers both steps.
  if (status.IsOk()) tav->findTerminal(L"v")->getParameter()->GetStringValue(value, status);
  if (status.IsError()) return "error " + std::to_string(status.code);
  return hj::brx::NString(value).c_str();
}

}  // namespace tarvel::testing
