// The runtime's shutting-down flag: the runtime's release sets it before it
// stops the administration thread, which then only waits. Guarded by its own
// lock; safe from any thread.
#pragma once

namespace tarvel {

bool IsRuntimeShuttingDown();
void SetRuntimeShuttingDown(bool shuttingDown);

}  // namespace tarvel
