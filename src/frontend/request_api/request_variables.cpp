// A request's variables for the request API.
#include "frontend/request_api/request_variables.h"

#include <memory>
#include <new>

#include "execution/engine_bridge/execution_status.h"
#include "frontend/common/frontend_status.h"
#include "frontend/request_api/uploaded_files_list.h"
#include "service_model/common/tarvel_logger.h"
#include "webserver/ma_host.h"
#include "webserver/ma_request.h"

namespace tarvel {
namespace {

using hj::traceengine::FunctionTraceScope;

// A property of another type, or a string property without text, reads as empty, so callers never
// get null. A property's text still belongs to the property and lasts no longer than it does.
const char* StringValue(const MprVar* property) {
  return property->type == MPR_TYPE_STRING && property->string != nullptr ? property->string : "";
}

// Null covers a null request, a request without variables and a slot that is not of object type.
// index is not checked and must stay within 0 to MA_VAR_MAX - 1.
MprVar* Object(MaRequest* request, int index) {
  MprVar* variables = request != nullptr ? request->getVariables() : nullptr;
  if (variables == nullptr || variables[index].type != MPR_TYPE_OBJECT) return nullptr;
  return &variables[index];
}

void AppendProperties(MprVar* object, TextPairs& pairs) {
  for (MprVar* property = mprGetFirstProperty(object, MPR_ENUM_DATA); property != nullptr;
       property = mprGetNextProperty(object, property, MPR_ENUM_DATA)) {
    pairs.emplace_back(property->name != nullptr ? property->name : "", StringValue(property));
  }
}

// Accepts the null that Object may return and counts it as not found. value is written only on
// success; a property that is no string still counts as found and gives an empty text.
bool FindIn(MprVar* object, const char* name, std::string& value) {
  MprVar* property = object != nullptr ? mprGetProperty(object, name, nullptr) : nullptr;
  if (property == nullptr) return false;
  value = StringValue(property);
  return true;
}

// The order decides which status a caller sees: an earlier error is left as it is, then a null
// name gives kWarningMissingArgument through SetCode, and only then a null request gives
// kStatusNoRequest.
bool CheckNamed(MaRequest* request, const char* name, hj::brx::StatusChain& status) {
  if (status.IsError()) return false;
  if (name == nullptr) {
    status.SetCode(kWarningMissingArgument);
    return false;
  }
  if (request == nullptr) {
    status.SetError(kStatusNoRequest);
    return false;
  }
  return true;
}

// One upload record's texts and size into the list.
void ReadPropertiesForOneUploadedFile(MprVar* file, UploadedFilesList& list,
                                      const FunctionTraceScope& scope,
                                      hj::brx::StatusChain& status) {
  const char* field = file->name != nullptr ? file->name : "";
  // What the record does not mention stays at these defaults: empty texts and size 0 are inserted
  // without complaint.
  hj::brx::WString local, client, contentType;
  uint32_t size = 0;
  for (MprVar* property = mprGetFirstProperty(file, MPR_ENUM_DATA);
       property != nullptr && !status.IsError();
       property = mprGetNextProperty(file, property, MPR_ENUM_DATA)) {
    const std::string name = property->name != nullptr ? property->name : "";
    if (property->type == MPR_TYPE_STRING) {
      const char* text = StringValue(property);
      // Names must match exactly and with the right type: FILENAME, CLIENT_FILENAME and
      // CONTENT_TYPE as strings, SIZE as an integer. A SIZE that arrives as text finds no target
      // here and fails the record.
      hj::brx::WString* target = name == "FILENAME"          ? &local
                                 : name == "CLIENT_FILENAME" ? &client
                                 : name == "CONTENT_TYPE"    ? &contentType
                                                             : nullptr;
      if (target == nullptr) {
        scope.Error("found unexpected string property file['%s'].%s == '%s'", field, name.c_str(),
                    text);
        status.SetError(kStatusUnexpectedFileText);
        break;
      }
      *target = hj::brx::WString(text);
      HJ_TRACE(Logger(), kTagUploads, scope.Function(), "files[%s].%s = '%s'", field, name.c_str(),
               text);
    } else if (property->type == MPR_TYPE_INT && name == "SIZE") {
      size = static_cast<uint32_t>(property->integer);
      HJ_TRACE(Logger(), kTagUploads, scope.Function(), "files[%s].SIZE = %d", field,
               property->integer);
    } else if (property->type == MPR_TYPE_INT) {
      scope.Error("found unexpected number property file['%s'].%s == %d", field, name.c_str(),
                  property->integer);
      status.SetError(kStatusNoFunctionTable);
    } else {
      scope.Error("found property file['%s'].%s of unknown type", field, name.c_str());
      status.SetError(kStatusNoFunctionTable);
    }
  }
  if (status.IsError()) return;
  HJ_TRACE(Logger(), kTagUploads, scope.Function(), "Inserting file into data structure");
  list.insert(local.c_str(), client.c_str(), contentType.c_str(), size, status);
}

}  // namespace

// The search ends at the lowest object that has the name, even when the property there is not a
// string. With name as an object in slot 1 and as "abc" in slot 6, FindIn succeeds at slot 1 and
// the answer is true with an empty text.
bool ReadRequestVariable(MaRequest* request, const char* name, std::string& value,
                         hj::brx::StatusChain& status) {
  if (!CheckNamed(request, name, status)) return false;
  for (int index = 0; index < MA_VAR_MAX; ++index) {
    if (FindIn(Object(request, index), name, value)) return true;
  }
  status.SetError(kStatusVariableNotFound);
  return false;
}

// Unlike the single lookup, a name present in several objects is added once for each of them. A
// null request adds nothing and sets no error, because Object returns null for every index.
void ReadAllRequestVariables(MaRequest* request, TextPairs& pairs, hj::brx::StatusChain& status) {
  if (status.IsError()) return;
  for (int index = 0; index < MA_VAR_MAX; ++index) {
    if (MprVar* object = Object(request, index)) AppendProperties(object, pairs);
  }
}

bool ReadFormVariable(MaRequest* request, const char* name, std::string& value,
                      hj::brx::StatusChain& status) {
  if (!CheckNamed(request, name, status)) return false;
  if (FindIn(Object(request, MA_VAR_FORM), name, value)) return true;
  status.SetError(kStatusVariableNotFound);
  return false;
}

void ReadAllFormVariables(MaRequest* request, TextPairs& pairs, hj::brx::StatusChain& status) {
  if (status.IsError()) return;
  if (MprVar* form = Object(request, MA_VAR_FORM)) AppendProperties(form, pairs);
}

// CheckNamed is not enough here, since value must be present too. The variable goes under
// MA_VAR_FORM, the index that ReadFormVariable searches.
void SetEspVar(MaRequest* request, const char* name, const char* value,
               hj::brx::StatusChain& status) {
  if (status.IsError()) return;
  if (name == nullptr || value == nullptr) {
    status.SetCode(kWarningMissingArgument);
    return;
  }
  if (request == nullptr) {
    status.SetError(kStatusNoRequest);
    return;
  }
  if (request->getHost()->lookupHandler("espHandler") == nullptr) {
    status.SetError(kStatusScriptFailed);
    return;
  }
  request->setVar(MA_VAR_FORM, name, value);
}

// Null alone does not mean failure: without upload data status stays untouched, while a failed
// record or allocation also sets an error. A returned list belongs to the caller, who ends it with
// Release.
UploadedFilesList* ReadUploadedFilesList(MaRequest* request, hj::brx::StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagUploads,
                           "WebServiceRequestHandler::ReadUploadedFilesList");
  if (status.IsError()) return nullptr;
  MprVar* files = Object(request, MA_VAR_FILES);
  MprVar* first = files != nullptr ? mprGetFirstProperty(files, MPR_ENUM_DATA) : nullptr;
  HJ_TRACE_DETAIL(scope, "%s", first != nullptr ? "Found File Upload Data" : "No File Upload Data");
  if (first == nullptr) return nullptr;
  std::unique_ptr<UploadedFilesList> list(new (std::nothrow) UploadedFilesList);
  if (list == nullptr) {
    scope.Error("Failed to allocate UploadedFilesList");
    status.SetError(kStatusAllocationFailure);
    return nullptr;
  }
  // Entries that are not objects are passed over, so the list can come back empty yet not null.
  for (MprVar* file = first; file != nullptr && !status.IsError();
       file = mprGetNextProperty(files, file, MPR_ENUM_DATA)) {
    HJ_TRACE_DETAIL(scope, "File Input Control Name = '%s'",
                    file->name != nullptr ? file->name : "");
    if (file->type == MPR_TYPE_OBJECT) ReadPropertiesForOneUploadedFile(file, *list, scope, status);
  }
  if (status.IsError()) return nullptr;  // the list goes with its entries
  return list.release();
}

}  // namespace tarvel
