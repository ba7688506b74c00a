// The error ladders of installation and deletion, rung by rung, with the file
// operations made to fail through the foundation's fault knob: which status
// each failure gives, what is left on disk, and that a directory whose removal
// failed carries "service_deleted.txt", so that the next start-up removes it
// (or marks it again) instead of bringing the deleted service back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hj/brx/osdep/file_fault.h"
#include "hj/brx/status_chain.h"
#include "service_management/service_manager.h"
#include "service_management/services_tree.h"

namespace tarvel::testing {
namespace {

using hj::brx::StatusChain;
using hj::brx::WString;
using hj::brx::osdep::FileFault;
using hj::brx::osdep::FileOperation;

constexpr const char* kGuidA = "-11111111-2222-3333-4444-555555555555";
constexpr const char* kGuidB = "-AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";
constexpr int32_t kCreateDirFailed = -67021;
constexpr int32_t kUnexpected = -67023;
constexpr int32_t kPackageFailure = -1;

// One injected failure; an empty leaf stands for the instance directory of
// the row's service, whose name the test learns only on disk.
struct Fault {
  FileOperation operation;
  FileFault fault;
  const char* leaf;
};

// The names in a directory joined by blanks, "(gone)" when it is not there.
std::string Contents(const std::string& directory) {
  if (!std::filesystem::exists(directory)) return "(gone)";
  std::string joined;
  for (const std::string& name : ServicesTree::Names(directory)) {
    joined += (joined.empty() ? "" : " ") + name;
  }
  return joined;
}

// The instance directories of service below the deployed root.
std::vector<std::string> Instances(const ServicesTree& tree, const std::string& service) {
  std::vector<std::string> found;
  for (const std::string& name : ServicesTree::Names(tree.Deployed())) {
    WString wide = ServicesTree::Wide(name);
    ServiceManager::StripGUIDFromServiceName(wide);
    if (wide == ServicesTree::Wide(service) && wide.Length() != name.size()) found.push_back(name);
  }
  return found;
}

class FileFaultLadderTest : public ::testing::Test {
 protected:
  void TearDown() override { hj::brx::osdep::ClearFileFaultsForTest(); }
  void Arm(const std::vector<Fault>& faults, const std::string& directory) {
    for (const Fault& fault : faults) {
      const std::string leaf = fault.leaf != nullptr ? fault.leaf : directory;
      hj::brx::osdep::FailFileOperationForTest(fault.operation, fault.fault,
                                               ServicesTree::Wide(leaf));
    }
  }
  // A new registry started on the tree, as at the next start of the host.
  ServiceManager& Restart() {
    manager_.reset();
    manager_ = std::make_unique<ServiceManager>();
    StatusChain status;
    manager_->Initialize(status);
    EXPECT_EQ(status.code, 0);
    return *manager_;
  }

  ServicesTree tree_;
  std::unique_ptr<ServiceManager> manager_;
};

TEST_F(FileFaultLadderTest, InstallationStopsOrCleansUpAtEachRung) {
  struct Row {
    const char* name;
    std::vector<Fault> faults;
    int32_t code;
    bool packageStays;
    const char* instance;  // the contents of the instance directory
  };
  const Row rows[] = {
      {"installed", {}, 0, false, "Version.tav WebService.ini service_installed.txt"},
      {"create: invalid argument",
       {{FileOperation::kCreateDirectory, FileFault::kInvalidArgument, nullptr}},
       kCreateDirFailed,
       true,
       "(gone)"},
      {"create: access denied",
       {{FileOperation::kCreateDirectory, FileFault::kAccessDenied, nullptr}},
       kCreateDirFailed,
       true,
       "(gone)"},
      {"create: already exists",
       {{FileOperation::kCreateDirectory, FileFault::kObjectAlreadyExists, nullptr}},
       kCreateDirFailed,
       true,
       "(gone)"},
      {"create: system error",
       {{FileOperation::kCreateDirectory, FileFault::kOSError, nullptr}},
       kUnexpected,
       true,
       "(gone)"},
      {"create: out of memory",
       {{FileOperation::kCreateDirectory, FileFault::kOutOfMemory, nullptr}},
       kUnexpected,
       true,
       "(gone)"},
      {"install marker not written",
       {{FileOperation::kOpenFile, FileFault::kAccessDenied, "service_installed.txt"}},
       kUnexpected,
       false,
       "(gone)"},
      {"unpacking fails",
       {{FileOperation::kOpenFile, FileFault::kAccessDenied, "Version.tav"}},
       kPackageFailure,
       false,
       "(gone)"},
      {"unpacking fails, removal too",
       {{FileOperation::kOpenFile, FileFault::kAccessDenied, "Version.tav"},
        {FileOperation::kRemoveDirectory, FileFault::kAccessDenied, nullptr}},
       kPackageFailure,
       false,
       "service_deleted.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(tree_.Deployed());
    std::filesystem::create_directories(tree_.Deployed());
    const std::string package =
        tree_.DropPackage(std::string("foo") + kGuidA + ".krws", ServiceLayout{"foo", "1"});
    const std::string directory = std::string("foo") + kGuidA;
    Arm(row.faults, directory);
    ServiceManager manager;
    WString installed;
    StatusChain status;
    manager.InstallServiceFromKRWS(ServicesTree::Wide(package), installed, status);
    hj::brx::osdep::ClearFileFaultsForTest();
    EXPECT_EQ(status.code, row.code);
    EXPECT_EQ(std::filesystem::exists(package), row.packageStays);
    EXPECT_EQ(Contents(tree_.Deployed(directory)), row.instance);
    EXPECT_EQ(Instances(tree_, "foo").size(), row.instance == std::string("(gone)") ? 0u : 1u);
    std::filesystem::remove(package);
  }
  // The instance left marked is removed at the next start and not loaded.
  EXPECT_EQ(CallVersion(Restart(), "foo"), "not found");
  EXPECT_TRUE(Instances(tree_, "foo").empty());
}

// Deleting a running service: whatever rung its removal fails at, the
// directory is marked, and the next start removes it without loading it.
TEST_F(FileFaultLadderTest, ADeletedServiceStaysDeletedWhereverItsRemovalFails) {
  struct Row {
    const char* name;
    std::vector<Fault> faults;
    const char* left;  // the service's directory after the deletion
  };
  const Row rows[] = {
      {"removed", {}, "(gone)"},
      {"directory: access denied",
       {{FileOperation::kRemoveDirectory, FileFault::kAccessDenied, nullptr}},
       "service_deleted.txt"},
      {"directory: system error",
       {{FileOperation::kRemoveDirectory, FileFault::kOSError, nullptr}},
       "service_deleted.txt"},
      {"directory: nonexistent",
       {{FileOperation::kRemoveDirectory, FileFault::kNonexistent, nullptr}},
       "service_deleted.txt"},
      {"directory: out of memory",
       {{FileOperation::kRemoveDirectory, FileFault::kOutOfMemory, nullptr}},
       "service_deleted.txt"},
      {"a file in use",
       {{FileOperation::kDeleteFile, FileFault::kOSError, "WebService.ini"}},
       "WebService.ini service_deleted.txt"},
      {"a file, out of memory",
       {{FileOperation::kDeleteFile, FileFault::kOutOfMemory, "Version.tav"}},
       "Version.tav WebService.ini service_deleted.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(tree_.Deployed());
    std::filesystem::create_directories(tree_.Deployed());
    tree_.DropPackage("foo.krws", ServiceLayout{"foo", "1"});
    tree_.DropPackage("bar.krws", ServiceLayout{"bar", "b"});
    ServiceManager& manager = Restart();
    const std::vector<std::string> instances = Instances(tree_, "foo");
    ASSERT_EQ(instances.size(), 1u);
    Arm(row.faults, instances[0]);
    StatusChain status;
    manager.DeleteWebService(L"foo", status);
    hj::brx::osdep::ClearFileFaultsForTest();
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(CallVersion(manager, "foo"), "not found");
    EXPECT_EQ(Contents(tree_.Deployed(instances[0])), row.left);

    EXPECT_EQ(CallVersion(Restart(), "foo"), "not found");
    EXPECT_EQ(CallVersion(*manager_, "bar"), "b");
    EXPECT_EQ(Contents(tree_.Deployed(instances[0])), "(gone)");
  }
}

// At start-up, a directory marked deleted, or one superseded by a newer
// instance, is removed; when that fails it is marked (again) and not loaded,
// and the start after that removes it.
TEST_F(FileFaultLadderTest, AStartUpMarksWhatItCannotRemove) {
  struct Row {
    const char* name;
    bool markedDeleted;  // else superseded by a newer instance
    std::vector<Fault> faults;
    const char* left;  // the directory after the first start
  };
  const Row rows[] = {
      {"marked, removed", true, {}, "(gone)"},
      {"marked, directory stays",
       true,
       {{FileOperation::kRemoveDirectory, FileFault::kAccessDenied, nullptr}},
       "service_deleted.txt"},
      {"marked, a file in use",
       true,
       {{FileOperation::kDeleteFile, FileFault::kOSError, "WebService.ini"}},
       "WebService.ini service_deleted.txt"},
      {"marked, out of memory on a file",
       true,
       {{FileOperation::kDeleteFile, FileFault::kOutOfMemory, "Version.tav"}},
       "Version.tav WebService.ini service_deleted.txt"},
      {"marked, marker cannot be deleted",
       true,
       {{FileOperation::kDeleteFile, FileFault::kOSError, "service_deleted.txt"}},
       "Version.tav WebService.ini service_deleted.txt service_installed.txt"},
      {"superseded, removed", false, {}, "(gone)"},
      {"superseded, directory stays",
       false,
       {{FileOperation::kRemoveDirectory, FileFault::kAccessDenied, nullptr}},
       "service_deleted.txt"},
      {"superseded, a file in use",
       false,
       {{FileOperation::kDeleteFile, FileFault::kOSError, "WebService.ini"}},
       "WebService.ini service_deleted.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    manager_.reset();
    std::filesystem::remove_all(tree_.Deployed());
    const std::string old = std::string("foo") + kGuidA;
    tree_.WriteServiceDirectory(tree_.Deployed(old), ServiceLayout{"foo", "old"});
    std::ofstream(tree_.Deployed(old + "/service_installed.txt"));
    ServicesTree::SetTime(tree_.Deployed(old + "/service_installed.txt"), 1000);
    if (row.markedDeleted) {
      std::ofstream(tree_.Deployed(old + "/service_deleted.txt"));
    } else {
      const std::string newer = std::string("foo") + kGuidB;
      tree_.WriteServiceDirectory(tree_.Deployed(newer), ServiceLayout{"foo", "new"});
      std::ofstream(tree_.Deployed(newer + "/service_installed.txt"));
      ServicesTree::SetTime(tree_.Deployed(newer + "/service_installed.txt"), 2000);
    }
    const char* answer = row.markedDeleted ? "not found" : "new";
    Arm(row.faults, old);
    EXPECT_EQ(CallVersion(Restart(), "foo"), answer);
    hj::brx::osdep::ClearFileFaultsForTest();
    EXPECT_EQ(Contents(tree_.Deployed(old)), row.left);

    EXPECT_EQ(CallVersion(Restart(), "foo"), answer);
    EXPECT_EQ(Contents(tree_.Deployed(old)), "(gone)");
  }
}

}  // namespace
}  // namespace tarvel::testing
