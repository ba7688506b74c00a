// Operations on a web server's virtual host.
#include "service_management/virtual_host_functions.h"

#include <new>
#include <string>

#include "service_model/common/tarvel_logger.h"
#include "webserver/ma_alias.h"
#include "webserver/ma_host.h"
#include "webserver/ma_session.h"
#include "webserver/mpr_hash.h"
#include "webserver/mpr_string.h"

namespace tarvel {
namespace {

// Letter case is ignored, so /Shop and /shop count as one prefix. Adding and removing share this
// test and so agree on what a duplicate is.
bool SamePrefix(const MaAlias* alias, const char* prefix) {
  return mprStrCmpAnyCase(alias->getPrefix(), prefix) == 0;
}

}  // namespace

void AddAlias(MaHost* host, const char* prefix, const char* directory) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagVirtualHosts, "AddAlias");
  if (host == nullptr || prefix == nullptr || directory == nullptr) return;
  MprList* aliases = host->getAliases();
  // Held from the search to the insertion, so that two callers with the same prefix cannot both
  // find it missing and add it twice.
  aliases->lock();
  bool present = false;
  for (MprLink* link = aliases->getFirst(); link != nullptr && !present;
       link = aliases->getNext(link)) {
    present = SamePrefix(static_cast<MaAlias*>(link), prefix);
  }
  if (!present) {
    // When new finds no memory it gives null here instead of an exception that would skip the
    // unlock below; nothing is added then.
    if (MaAlias* alias = new (std::nothrow) MaAlias(prefix, directory, 0)) host->insertAlias(alias);
  }
  aliases->unlock();
}

void RemoveAlias(MaHost* host, const char* prefix) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagVirtualHosts, "RemoveAlias");
  if (host == nullptr || prefix == nullptr) return;
  MprList* aliases = host->getAliases();
  aliases->lock();
  for (MprLink* link = aliases->getFirst(); link != nullptr;) {
    // Read before the link may be deleted, since getNext needs a live link. The walk goes on after
    // a match, so duplicates go too.
    MprLink* next = aliases->getNext(link);
    if (SamePrefix(static_cast<MaAlias*>(link), prefix)) {
      // Taken out of the list before its memory is freed, so the list is not left pointing at it.
      link->unlink();
      delete static_cast<MaAlias*>(link);
    }
    link = next;
  }
  aliases->unlock();
}

const char* GetHostName(MaHost* host) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagVirtualHosts, "GetHostName");
  return host != nullptr ? host->getName() : nullptr;
}

const char* GetHostIpSpec(MaHost* host) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagVirtualHosts, "GetHostIpSpec");
  return host != nullptr ? host->getIpSpec() : nullptr;
}

void DestroySession(MaHost* host, const char* sessionId) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagVirtualHosts, "DestroySession");
  if (host == nullptr || sessionId == nullptr) return;
  MprHashEntry* entry = host->getSessions()->lookup(sessionId);
  if (entry == nullptr) return;
  // The id is a secret of the client's: only that one was found is traced.
  HJ_TRACE_DETAIL(scope, "Deleting session [%zu characters]",
                  std::char_traits<char>::length(entry->getKey()));
  // The last step, as the trace above still reads the key from the entry.
  host->destroySession(static_cast<MaSession*>(entry));
}

}  // namespace tarvel
