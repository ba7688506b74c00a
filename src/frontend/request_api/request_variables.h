// What the request API reads from a request's ten variable objects: one
// variable or all of them (objects 0 to 9 in order, object-typed ones only),
// the form fields (object 6), the variables a script page will see, and the
// uploaded files (object 5) as the list a C_REST library receives. Stateless;
// the request belongs to the caller's thread while it calls.
#pragma once

#include "frontend/common/text_pairs.h"
#include "hj/brx/status_chain.h"

class MaRequest;
class UploadedFilesList;

namespace tarvel {

// The first object holding name gives its text; -67303 when none does.
bool ReadRequestVariable(MaRequest* request, const char* name, std::string& value,
                         hj::brx::StatusChain& status);
void ReadAllRequestVariables(MaRequest* request, TextPairs& pairs, hj::brx::StatusChain& status);
// The form field of exactly that name; -67303 when there is none.
bool ReadFormVariable(MaRequest* request, const char* name, std::string& value,
                      hj::brx::StatusChain& status);
void ReadAllFormVariables(MaRequest* request, TextPairs& pairs, hj::brx::StatusChain& status);

// A variable for a script page run later in the request (a form field). Null
// texts: 67201; a host without "espHandler": -67035.
void SetEspVar(MaRequest* request, const char* name, const char* value,
               hj::brx::StatusChain& status);

// The uploaded files, or null when there are none. -67155 and -67000 for a
// file record with properties of unexpected names or types; nothing is
// returned then.
UploadedFilesList* ReadUploadedFilesList(MaRequest* request, hj::brx::StatusChain& status);

}  // namespace tarvel
