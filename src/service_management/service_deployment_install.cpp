// Installation of ".krws" packages into instance directories and the
// clean-up of the install, temp and deployed folders; the traces name the
// registry's operations.
#include "service_management/service_deployment.h"

#include <map>
#include <memory>
#include <new>
#include <vector>

#include "execution/engine_bridge/execution_status.h"
#include "hj/brx/abs_time.h"
#include "hj/brx/exception.h"
#include "hj/brx/osdep/binary_file.h"
#include "hj/brx/osdep/directory_iterator.h"
#include "hj/brx/osdep/file_system.h"
#include "hj/brx/osdep/file_time.h"
#include "hj/brx/osdep/link_status.h"
#include "hj/brx/osdep/os_exception.h"
#include "hj/brx/osdep/path.h"
#include "service_management/web_service.h"
#include "service_model/packages/package_name.h"
#include "service_model/common/services_tree.h"
#include "service_model/common/tarvel_logger.h"
#include "service_model/packages/unzipper.h"

namespace tarvel {

namespace {

using hj::brx::AbsTime;
using hj::brx::AbsTimeMin;
using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::Vector;
using hj::brx::WString;
using hj::traceengine::FunctionTraceScope;
namespace ex = hj::brx::exception;
namespace os = hj::brx::osdep;

// Names are cut by this length alone, so it has to agree with the suffix that the package name
// functions put on. The clean-ups group packages and instances by the name that is left after the
// cut.
constexpr uint32_t kGuidSuffixLength = 37;  // '-' and 36 characters
constexpr const wchar_t* kPackageExtension = L".krws";

// The lines that a failed listing writes, which differ a little between the
// operations that list.
struct ListingLines {
  // Only the text varies for bad_alloc; List reports it as kStatusAllocationFailure whichever
  // operation is listing.
  const char* outOfMemory;
  const char* other;
  // Used for exceptions other than bad_alloc.
  int32_t otherCode;
};
// A package listing reports an allocation failure for other exceptions too, where the two listings
// below report kStatusUnexpected.
constexpr ListingLines kPackageListing{"getFilenames: Exception bad_alloc caught",
                                       "getFilenames: Exception is not explicitly handled.",
                                       kStatusAllocationFailure};
constexpr ListingLines kCleanListing{"getFilenames: Exception bad_alloc caught",
                                     "getFilenames: Exception is not explicitly handled.",
                                     kStatusUnexpected};
// Differs from kCleanListing only in the full stop that ends the first line.
constexpr ListingLines kInstanceListing{"getFilenames: Exception bad_alloc caught.",
                                        "getFilenames: Exception is not explicitly handled.",
                                        kStatusUnexpected};

// The entries matching pattern; false with the status set when the listing
// failed.
bool List(const WString& pattern, const ListingLines& lines, const FunctionTraceScope& scope,
          Vector<WString>& entries, StatusChain& status) {
  // The entries are assigned only when the listing succeeds, and no exception gets out, so callers
  // need only test the result and return.
  try {
    entries = os::DirectoryIterator().First(pattern);
    return true;
  } catch (const std::bad_alloc&) {
    scope.Error("%s", lines.outOfMemory);
    status.SetError(kStatusAllocationFailure);
  } catch (...) {
    scope.Error("%s", lines.other);
    status.SetError(lines.otherCode);
  }
  return false;
}

// Listings may include the directory itself and its parent. Every loop that removes entries by a
// bare wildcard has to pass over them, or it would go for the folder or the one above it.
bool IsDotEntry(const WString& path) {
  const WString leaf = os::GetLeafName(path);
  return leaf.Compare(WString(L".")) == 0 || leaf.Compare(WString(L"..")) == 0;
}

// The length is tested first because the subtraction is unsigned: a text shorter than the suffix
// would otherwise wrap round to a huge start position.
bool EndsWithNoCase(const WString& text, const wchar_t* suffix) {
  const WString tail(suffix);
  return text.Length() >= tail.Length() && text.Substr(text.Length() - tail.Length()) == tail;
}

WString WithoutTrailingSeparator(const WString& path) {
  WString trimmed = path;
  // Stops at one character, so a path that is only the separator stays as it is and does not
  // become empty. With '/' as the separator, "/a//" becomes "/a".
  while (trimmed.Length() > 1 && trimmed[trimmed.Length() - 1] == os::kPathSeparator) {
    trimmed.Erase(trimmed.Length() - 1);
  }
  return trimmed;
}

// Failures are thrown to the caller; both users call it inside a try block.
void CreateEmptyFile(const WString& path) {
  os::BinaryFile file;
  file.Open(path, os::BinaryFile::kWriteOnly | os::BinaryFile::kCreate | os::BinaryFile::kTruncate);
}

// The time of an instance directory's marker; the invalid time without one.
AbsTime InstallTime(const WString& directory) {
  // The marker's time stands for the installation, because a directory's own time can change
  // whenever entries are added or removed in it.
  return os::GetFileLastWriteTime(directory / WString(kInstalledMarker));
}

// The service an instance directory belongs to: its name less a GUID suffix.
WString InstanceServiceName(const WString& directory) {
  WString name = os::GetLeafName(directory);
  ServiceDeployment::StripGUIDFromServiceName(name);
  return name;
}

// A file that cannot be deleted is only logged. The status stays as it was, so an installation
// that has succeeded does not fail because its package remains.
void DeleteFileLogged(const WString& path, const FunctionTraceScope& scope) {
  try {
    os::DeleteFile(path);
  } catch (...) {
    scope.Error("RemoveFile: Exception is not explicitly handled.");
  }
}

}  // namespace

// The collaborators are only kept as references and must outlive this object. Nothing is called on
// them here, which matters because ServiceManager passes itself as the loader while it is still
// being constructed. The four folder paths are fetched once and used from then on.
ServiceDeployment::ServiceDeployment(ServiceMaps& services, VirtualHosts& hosts,
                                     ServiceLoader& loader)
    : services_(services),
      hosts_(hosts),
      loader_(loader),
      deployedRoot_(belmix::ServicesTree::Deployed()),
      installFolder_(belmix::ServicesTree::Install()),
      systemRoot_(belmix::ServicesTree::System()),
      tempFolder_(belmix::ServicesTree::Temp()) {}

void ServiceDeployment::StripGUIDFromServiceName(WString& name) {
  // A name of 37 characters or fewer would have nothing left in front of the suffix, so it is kept
  // whole and the result is never empty through the cut.
  if (name.Length() <= kGuidSuffixLength) return;
  StatusChain own;
  // Only the 36 characters after the hyphen are tested. For "Sales-" and a GUID the length is 42,
  // the tail starts at 6, and erasing from 42 - 37 = 5 leaves "Sales". The private status keeps a
  // failed test from reaching the caller.
  const NString tail(name.Substr(name.Length() - (kGuidSuffixLength - 1)));
  if (belmix::IsGUIDString(tail, own)) name.Erase(name.Length() - kGuidSuffixLength);
}

WString ServiceDeployment::GetPackageServiceName(const WString& packagePath) {
  WString name = os::GetLeafName(packagePath);
  // The extension has to go before the GUID is looked for, since that test reads the end of the
  // name. "Sales.krws" and "Sales-<GUID>.krws" both give "Sales".
  if (EndsWithNoCase(name, kPackageExtension)) {
    name.Erase(name.Length() - WString(kPackageExtension).Length());
  }
  StripGUIDFromServiceName(name);
  return name;
}

// Keeps the most recently written package of one service and deletes its others, so that
// InstallServices installs one package per service.
void ServiceDeployment::RemoveOlderKRWSFiles(const WString& serviceName, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::RemoveOlderKRWSFiles");
  if (status.IsError()) return;
  Vector<WString> listed;
  const WString pattern = installFolder_ + serviceName + L"*." + L"krws";
  if (!List(pattern, kPackageListing, scope, listed, status)) return;
  Vector<WString> packages;
  for (const WString& path : listed) {
    // The pattern is only a prefix match: for "Sales" it also lists "SalesReport.krws". Comparing
    // the full service name keeps the packages of other services from being deleted.
    if (GetPackageServiceName(path) == serviceName) packages.PushBack(path);
  }
  // Points into packages, which must not change until the deletion loop below has finished.
  const WString* newest = nullptr;
  AbsTime newestTime = AbsTimeMin;
  for (const WString& path : packages) {
    HJ_TRACE(Logger(), kTagServiceManagerDetails, scope.Function(), "Deleting %s\n",
             NString(path).c_str());
    const AbsTime time = os::GetFileLastWriteTime(path);
    // AbsTimeMin means that the time could not be read; such a file never becomes the newest. On
    // equal times the first one listed stays, because the comparison is strict.
    if (time != AbsTimeMin && (newest == nullptr || time > newestTime)) {
      newest = &path;
      newestTime = time;
    }
  }
  // Without any readable time there is no newest, and every package stays.
  if (newest == nullptr) return;
  for (const WString& path : packages) {
    // Packages without a readable time go as well once another one has been chosen as the newest.
    if (path != *newest) DeleteFileLogged(path, scope);
  }
}

// Creates the instance directory, marks it, unpacks into it and then deletes the package. An error
// up to the creation of the directory returns early and leaves the package in place and the
// directory argument untouched.
void ServiceDeployment::InstallServiceFromKRWS(const WString& packagePath, WString& directory,
                                               StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::InstallServiceFromKRWS");
  if (status.IsError()) return;
  WString name = os::GetLeafName(packagePath);
  const bool isPackage = belmix::NormalisePackageExtension(name);
  const uint32_t extensionLength = WString(kPackageExtension).Length();
  // The GUID gives each instance a directory of its own, so a new one can be filled beside the one
  // in use. DeleteOldServiceInstances later strips it again to find the instances that belong
  // together.
  belmix::EnsureGUIDInPackageName(name, status);
  if (status.IsError()) return;
  // The extension is cut off only if there was one: "Sales-<GUID>.krws" has 5 + 37 + 5 = 47
  // characters, and the first 42 name the directory.
  WString target =
      deployedRoot_ / name.Substr(0, name.Length() - (isPackage ? extensionLength : 0));
  if (isPackage && os::GetLinkStatus(target) != os::LinkStatus::kMissing) {
    // The same package again, perhaps of the running instance: never into
    // a directory that is in use.
    try {
      // The length passed is 37 + 5 = 42, the GUID suffix together with the extension.
      belmix::AppendGUIDToPackageName(name, kGuidSuffixLength + extensionLength);
    } catch (...) {
      status.SetError(kStatusUnexpected);
      return;
    }
    target = deployedRoot_ / name.Substr(0, name.Length() - extensionLength);
  }
  HJ_TRACE(Logger(), kTagServiceManagerDetails, scope.Function(), "Attempting to create %s\n",
           NString(target).c_str());
  try {
    // The trailing separator is needed below, where the marker's name is simply added to the
    // target.
    os::AppendBackslash(target);
    os::CreateDirectories(target);
  } catch (const ex::InvalidArgument&) {
    scope.Error("CreateDir: Exception InvalidArgument caught.");
    status.SetError(kStatusCreateDirFailed);
  } catch (const ex::AccessDenied&) {
    scope.Error("CreateDir: Exception AccessDenied caught.");
    status.SetError(kStatusCreateDirFailed);
  } catch (const ex::ObjectAlreadyExists&) {
    scope.Error("CreateDir: Exception ObjectAlreadyExist caught.");
    status.SetError(kStatusCreateDirFailed);
  } catch (...) {
    scope.Error("CreateDir: Exception is not explicitly handled");
    status.SetError(kStatusUnexpected);
  }
  // The package has not been touched yet, so it is still there for another attempt.
  if (status.IsError()) return;
  HJ_TRACE(Logger(), kTagServiceManagerDetails, scope.Function(), "Successfully created %s\n",
           NString(target).c_str());
  try {
    // The marker's write time is what DeleteOldServiceInstances compares as the install time; an
    // instance without it would lose to any that has one.
    CreateEmptyFile(target + kInstalledMarker);
    belmix::Unzipper(packagePath, target, status).extract(status);
  } catch (const std::bad_alloc&) {
    status.SetError(kStatusAllocationFailure);
  } catch (...) {
    status.SetError(kStatusUnexpected);
  }
  if (status.IsError()) {
    scope.Error("Error encountered while extracting file [%s]", NString(packagePath).c_str());
    // A half-filled instance would be the newest at the next start-up.
    RemoveOrMarkDirectory(target);
  }
  // Reached after a failed extraction too, so a package that cannot be unpacked is not tried again
  // at the next start-up.
  DeleteFileLogged(packagePath, scope);
  // Also set after a failed extraction, when the directory has been removed or marked; callers
  // must look at the status before they use it.
  directory = target;
}

void ServiceDeployment::InstallServices(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::InstallServices");
  if (status.IsError()) return;
  const WString pattern = installFolder_ + L"*." + L"krws";
  HJ_TRACE(Logger(), kTagServiceManagerDetails, scope.Function(), "Looking for %s\n",
           NString(pattern).c_str());
  Vector<WString> packages;
  if (!List(pattern, kPackageListing, scope, packages, status)) return;
  for (const WString& path : packages) {
    // One status for each package: a failure ends the work on this package but neither stops the
    // loop nor reaches the caller.
    StatusChain own;
    // The listing was taken once, before any work, so a package may since have been deleted as the
    // older one of a service handled earlier. Links and directories with a matching name are
    // passed over here too.
    if (!os::IsRegularFileItself(path)) continue;
    RemoveOlderKRWSFiles(GetPackageServiceName(path), own);
    WString directory;
    // Tested again because the call above may have deleted this very package in favour of a newer
    // one, whose turn comes separately. If that call failed, its error makes the installation
    // return at once.
    if (os::IsRegularFileItself(path)) InstallServiceFromKRWS(path, directory, own);
  }
}

void ServiceDeployment::RemoveEntireDirectoryTree(const WString& directory, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager,
                           "ServiceManager::RemoveEntireDirectoryTree");
  if (status.IsError()) return;
  const WString path = WithoutTrailingSeparator(directory);
  // Looks at the path without its trailing separator. Anything but a real directory, including one
  // already gone, is logged and left alone without an error in the status.
  if (os::GetLinkStatus(path) != os::LinkStatus::kDirectory) {
    scope.Error("[%s] not a directory. Exiting RemoveEntireDirectoryTree.", NString(path).c_str());
    return;
  }
  try {
    os::RemoveDirectoryRecursive(path);
  } catch (const os::OSException&) {
    scope.Error("RemoveDirForce: Exception OSException caught");
    status.SetError(kStatusUnexpected);
  } catch (const ex::AccessDenied&) {
    scope.Error("RemoveDirForce: Exception AccessDenied caught");
    status.SetError(kStatusRemoveFailed);
  } catch (const ex::NonexistentException&) {
    scope.Error("RemoveDirForce: Exception NonexistentException caught");
    status.SetError(kStatusRemoveFailed);
  } catch (const std::exception& error) {
    scope.Error("RemoveDirForce: Exception is not explicitly handled [%s]", error.what());
  }
}

// Failures are kept from the caller: the removal gets its own status, and a marker that cannot be
// written is only traced.
void ServiceDeployment::RemoveOrMarkDirectory(const WString& directory) {
  StatusChain own;
  RemoveEntireDirectoryTree(directory, own);
  // Marked by what is left, not by the status: an exception the removal does
  // not name (out of memory) leaves the status clean and the tree half there.
  const WString path = WithoutTrailingSeparator(directory);
  if (os::GetLinkStatus(path) != os::LinkStatus::kDirectory) return;
  try {
    // Written inside whatever remains of the tree, next to any install marker that survived.
    CreateEmptyFile(path / WString(kDeletedMarker));
  } catch (...) {
    TraceError(Logger(), "ServiceManager::RemoveOrMarkDirectory", "Cannot mark [%s] deleted",
               NString(directory).c_str());
  }
}

void ServiceDeployment::CleanDirectory(const WString& directory, const WString& pattern,
                                       StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagHousekeeping, "ServiceManager::CleanDirectory");
  if (status.IsError()) return;
  Vector<WString> entries;
  if (!List(directory / pattern, kCleanListing, scope, entries, status)) return;
  for (const WString& path : entries) {
    if (IsDotEntry(path)) continue;
    // Each entry has its own try block, so one that is locked or already gone does not end the
    // loop.
    try {
      if (os::GetLinkStatus(path) == os::LinkStatus::kDirectory) {
        RemoveEntireDirectoryTree(path, status);
      } else {
        os::DeleteFile(path);
      }
    } catch (...) {
      scope.Error("Exception is not explicitly handled.");
    }
  }
}

void ServiceDeployment::CleanupInstallDir(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagHousekeeping, "ServiceManager::CleanupInstallDir");
  CleanDirectory(installFolder_, WString(L"*.") + L"tmp", status);
}

void ServiceDeployment::CleanupTempDir(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::CleanupTempDir");
  CleanDirectory(tempFolder_, WString(L"*.*"), status);
}

// Leaves the most recently installed directory of each service. It compares the instances of a
// service in pairs and removes the loser at once.
void ServiceDeployment::DeleteOldServiceInstances(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager,
                           "ServiceManager::DeleteOldServiceInstances");
  if (status.IsError()) return;
  Vector<WString> entries;
  if (!List(deployedRoot_ / WString(L"*"), kInstanceListing, scope, entries, status)) return;
  // One listing, grouped by service name (ignoring case) in listing order:
  // the same rivals as a listing of "<name>*" per directory, without
  // reading the folder once per directory.
  std::map<WString, std::vector<const WString*>> rivals;
  for (const WString& entry : entries) {
    // The pointers lead into entries, which is not changed again, so they stay valid for the loops
    // below.
    if (!IsDotEntry(entry)) rivals[InstanceServiceName(entry)].push_back(&entry);
  }
  for (const WString& a : entries) {
    if (IsDotEntry(a) || os::GetLinkStatus(a) != os::LinkStatus::kDirectory) continue;
    const AbsTime aTime = InstallTime(a);
    for (const WString* b : rivals[InstanceServiceName(a)]) {
      // Directories removed in earlier rounds are still in the listing, so what is on disk is read
      // again for both sides.
      if (b == &a || os::GetLinkStatus(*b) != os::LinkStatus::kDirectory) continue;
      // With install times 10, 30 and 20 in listing order, the first loses to 30 and goes, then
      // the second finds the first gone and removes the third. On equal times the entry of the
      // outer loop stays.
      const bool aLoses = InstallTime(*b) > aTime;
      RemoveOrMarkDirectory(aLoses ? a : *b);
      // The outer directory has just been removed or marked, so it must not be used to judge its
      // remaining rivals.
      if (aLoses) break;
    }
  }
}

// A package is read and then deleted, so a link, which could lead anywhere,
// is not taken for one. A package gone meanwhile is no refusal.
bool ServiceDeployment::IsInstallablePackage(const WString& packagePath) const {
  // The folder exactly: in another case it is another folder.
  return EndsWithNoCase(os::GetLeafName(packagePath), kPackageExtension) &&
         os::GetParentPath(packagePath).Compare(WithoutTrailingSeparator(installFolder_)) == 0 &&
         (os::GetLinkStatus(packagePath) == os::LinkStatus::kMissing ||
          os::IsRegularFileItself(packagePath));
}

bool ServiceDeployment::IsSystemService(const WebService& service) const {
  // Separators are trimmed on both sides so that the parent of the service's directory is compared
  // with the root in the same form. Only a direct child of the system root counts.
  return os::GetParentPath(WithoutTrailingSeparator(service.getServicePath())) ==
         WithoutTrailingSeparator(systemRoot_);
}

}  // namespace tarvel
