// The runtime's start-up and release, shared by reference count: the first
// successful InitTarvel builds the process-wide objects, the last ReleaseTarvel
// tears them down. Both run under the runtime lock; the objects they make are
// read without a lock by request threads between the two.
#pragma once

#include <cstdint>

#include "hj/brx/export.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"

namespace tarvel {

// Does nothing when status already holds an error; a failure leaves the
// state as it was, with the error (-67004 when no step named one).
HJ_EXPORT void InitTarvel(hj::brx::StatusChain& status);
// Without a matching InitTarvel nothing happens.
HJ_EXPORT void ReleaseTarvel();

// The file-transfer server's callback: queues the package's installation with
// the administration thread. Runs on a networking thread.
void OnServicePackageReceived(const hj::brx::WString& path);

// What the runtime holds now, for tests.
struct RuntimeStateForTest {
  int32_t referenceCount = 0;
  bool initialized = false;
  bool statusManager = false;
  bool serviceManager = false;
  bool sysAdminManager = false;
  bool fileTransferServer = false;
  bool sessionManager = false;
};
RuntimeStateForTest GetRuntimeStateForTest();

}  // namespace tarvel
