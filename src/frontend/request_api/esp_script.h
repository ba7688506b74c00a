// Runs a script page of the service for the request that a Tav is answering:
// the page's path is joined under the service's directory (never outside it)
// and its output goes into the request's answer. On the Tav's thread, while
// the request thread waits.
#pragma once

#include <cstdint>

#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"

class MaRequest;

namespace tarvel {

// Null path: 67201; a Tav with automatic output: -67304; no "espHandler" on the
// host or a failed page: -67035; the service gone: -67001; the page missing,
// unreadable or outside the service directory: -67016. Afterwards the
// request's file name is the Tav's path again.
void RunEspScript(MaRequest* request, bool autoOutput, uint32_t serviceHandle,
                  const hj::brx::WString& tavPath, const char* scriptPath,
                  hj::brx::StatusChain& status);

}  // namespace tarvel
