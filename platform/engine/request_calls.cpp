/*
 * Maps call names to exports of the request API and calls them through function pointers.
 * FindRequestCall gives the table row for a name; CallRequestApi takes that row, fetches the
 * pointer at the row's offset in the loaded API table and casts it to the type its signature
 * names. The row ties all this together, so its operand kinds, signature and offset must agree.
 */
#include "request_calls.h"

#include <cstddef>
#include <cstring>

#include "krws/krws_request_api.h"

namespace krengine {
namespace {

using A = RequestArg;
using S = RequestSignature;

// Turns a call's name into the byte offset of its export's field, so a misspelled name fails to
// compile.
#define ENTRY(name) offsetof(KRWSRequestApi, name##_HJ_KRWS_)
// The compiler does not compare a row's signature with the export's real type. A wrong one would
// call the function with the wrong arguments.
const RequestCall kCalls[] = {
    {"CreateSession", S::kCreateSession, {A::kNumberIn, A::kTextOut}, ENTRY(CreateSession)},
    {"WriteOutput", S::kText, {A::kTextIn}, ENTRY(WriteOutput)},
    {"ReadAllRequestVariables", S::kToPair, {A::kPair}, ENTRY(ReadAllRequestVariables)},
    {"ReadRequestVariable", S::kTextToText, {A::kTextIn, A::kTextOut}, ENTRY(ReadRequestVariable)},
    {"SetHTTPHeader", S::kText, {A::kTextIn}, ENTRY(SetHTTPHeader)},
    {"SetHTTPResponseMimeType", S::kText, {A::kTextIn}, ENTRY(SetHTTPResponseMimeType)},
    {"SetHTTPRedirect", S::kRedirect, {A::kTextIn, A::kNumberIn}, ENTRY(SetHTTPRedirect)},
    {"ReadAllSessionVariables", S::kToPair, {A::kPair}, ENTRY(ReadAllSessionVariables)},
    {"ReadSessionVariable", S::kTextToText, {A::kTextIn, A::kTextOut}, ENTRY(ReadSessionVariable)},
    {"WriteSessionVariable",
     S::kWriteSessionVariable,
     {A::kTextIn, A::kTextIn, A::kTextOut, A::kNumberOut},
     ENTRY(WriteSessionVariable)},
    {"DeleteSessionVariable", S::kText, {A::kTextIn}, ENTRY(DeleteSessionVariable)},
    {"ReadPostData", S::kToText, {A::kTextOut}, ENTRY(ReadPostData)},
    {"GetSessionIDCookie", S::kToText, {A::kTextOut}, ENTRY(GetSessionIDCookie)},
    {"SetEspVar", S::kTextText, {A::kTextIn, A::kTextIn}, ENTRY(SetEspVar)},
    {"RunEspScript", S::kText, {A::kTextIn}, ENTRY(RunEspScript)},
    {"ReadFormData", S::kTextToText, {A::kTextIn, A::kTextOut}, ENTRY(ReadFormData)},
    {"ReadAllFormData", S::kToPair, {A::kPair}, ENTRY(ReadAllFormData)},
    {"ReadUploadedFilesList", S::kFiles, {A::kFiles}, ENTRY(ReadUploadedFilesList)},
    {"FlushOutput", S::kId, {}, ENTRY(FlushOutput)},
    {"DestroySession", S::kId, {}, ENTRY(DestroySession)},
    {"CheckSession", S::kToNumber, {A::kNumberOut}, ENTRY(CheckSession)},
    {"SetHTTPResponseCode", S::kNumber, {A::kNumberIn}, ENTRY(SetHTTPResponseCode)},
};
#undef ENTRY

// The exports as the process offers them when the first call runs.
const KRWSRequestApi& Api() {
  // A function-local static is initialised once, even when several threads make the first call
  // together. The table is then kept, so exports that appear later are not picked up.
  static const KRWSRequestApi api = [] {
    // Starts with null entries, which CallRequestApi reads as an export that is not offered.
    KRWSRequestApi found{};
    KRWSLoadRequestApi(&found);
    return found;
  }();
  return api;
}

// Copies the pointer's bytes out of the table as type Fn. The caller must choose the Fn that fits
// call.signature.
template <typename Fn>
Fn Entry(const RequestCall& call) {
  Fn fn;
  const char* table = reinterpret_cast<const char*>(&Api());
  std::memcpy(&fn, table + call.entry, sizeof fn);
  return fn;
}

KRHandle* Handle(const RequestOperands& operands, size_t index) {
  return static_cast<KRHandle*>(operands.pointers[index]);
}

}  // namespace

// The match is exact, including case. The result points into the static table, so a Step can keep
// it without owning it.
const RequestCall* FindRequestCall(std::string_view name) {
  for (const RequestCall& call : kCalls) {
    if (name == call.name) return &call;
  }
  return nullptr;
}

bool CallRequestApi(const RequestCall& call, uint32_t id, const RequestOperands& ops,
                    int32_t* status) {
  const std::vector<uint32_t>& n = ops.numbers;
  void* const* p = ops.pointers.data();
  void* fn = Entry<void*>(call);
  // Leaves *status untouched, so callers must look at the result before reading it.
  if (fn == nullptr) return false;
  // Pointers and numbers are indexed separately, each from 0: SetHTTPRedirect takes its text from
  // pointers[0] and its number from numbers[0]. The indexes are not checked here, so the operands
  // must already follow the row's args.
  switch (call.signature) {
    case S::kId: *status = Entry<KRWSIdFn>(call)(id); break;
    case S::kText: *status = Entry<KRWSTextFn>(call)(id, Handle(ops, 0)); break;
    case S::kTextText:
      *status = Entry<KRWSTextTextFn>(call)(id, Handle(ops, 0), Handle(ops, 1));
      break;
    case S::kTextToText:
      *status = Entry<KRWSTextToTextFn>(call)(id, Handle(ops, 0), Handle(ops, 1));
      break;
    case S::kToText: *status = Entry<KRWSToTextFn>(call)(id, Handle(ops, 0)); break;
    case S::kToPair: *status = Entry<KRWSToPairFn>(call)(id, Handle(ops, 0)); break;
    case S::kNumber: *status = Entry<KRWSNumberFn>(call)(id, n[0]); break;
    case S::kToNumber:
      *status = Entry<KRWSToNumberFn>(call)(id, static_cast<uint32_t*>(p[0]));
      break;
    case S::kCreateSession:
      *status = Entry<KRWSCreateSessionFn>(call)(id, n[0], Handle(ops, 0));
      break;
    case S::kRedirect: *status = Entry<KRWSRedirectFn>(call)(id, Handle(ops, 0), n[0]); break;
    case S::kWriteSessionVariable:
      *status = Entry<KRWSWriteSessionVariableFn>(call)(
          id, Handle(ops, 0), Handle(ops, 1), Handle(ops, 2), static_cast<uint32_t*>(p[3]));
      break;
    case S::kFiles: *status = Entry<KRWSFilesFn>(call)(id, static_cast<KRHandle>(ops.files)); break;
  }
  return true;
}

}  // namespace krengine
