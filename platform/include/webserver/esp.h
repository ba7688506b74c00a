// Script pages ("ESP"): a page is text in which "@@name" and "<%= name %>" are
// replaced by the HTML-escaped value of a variable; nothing else is evaluated. A
// bare name is looked up in the form object, then in objects 0 to 9 in order;
// "obj.name" names the object: request, server, global, headers, cookies, files,
// form, or session (the request's session). An unknown variable is empty.
#pragma once

#include "webserver/mpr_var.h"

class MaRequest;
struct EspRequest;

extern "C" {

// An ESP run for the request, reading variables (the request's MA_VAR_MAX objects).
// Null when request or variables is null.
MA_API EspRequest* espCreateRequest(MaRequest* request, const char* uri, MprVar* variables);

// Renders the page text into the request's dynamic stream. Returns 0, or -1 with
// *errMsg (when errMsg is given) set to a message for mprFree: a page larger than
// the host's script-size limit, or a "<%" statement other than "<%= name %>".
MA_API int espProcessRequest(EspRequest* ep, const char* docPath, const char* docBuf,
                             char** errMsg);

MA_API void espDestroyRequest(EspRequest* ep);

}  // extern "C"
