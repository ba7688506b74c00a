/* The runtime's request API as its callers see it: the function types of its
 * 42 exports and a table that finds them at run time, so that a Tav's engine
 * or a C_REST service library reaches the runtime without linking to it.
 * Every export returns a status code: 0 success, a positive warning (67200
 * headers already sent, 67201 a missing argument or a small buffer, 67202 no
 * post data), a negative error (-67301 no live request has the id).
 * Plain C; the table is filled once and then only read. */
#ifndef KRWS_REQUEST_API_H
#define KRWS_REQUEST_API_H

#include <dlfcn.h>
#include <stdint.h>

#include "engine/kr_engine_types.h"

#ifdef __cplusplus
class KeyValuePairList;
class UploadedFilesList;
extern "C" {
#else
typedef struct KeyValuePairList KeyValuePairList;
typedef struct UploadedFilesList UploadedFilesList;
#endif

/* Engine family. An input text is a pointer to a string handle; an output
 * text a pointer to a handle variable (null: the runtime creates the handle).
 * A pair is two consecutive array-of-string handles, names then values. The
 * files array is an existing array handle of {String, String, String, U32}. */
typedef int32_t (*KRWSIdFn)(uint32_t requestId);
typedef int32_t (*KRWSTextFn)(uint32_t requestId, const KRHandle* text);
typedef int32_t (*KRWSTextTextFn)(uint32_t requestId, const KRHandle* name, const KRHandle* value);
typedef int32_t (*KRWSTextToTextFn)(uint32_t requestId, const KRHandle* name, KRHandle* value);
typedef int32_t (*KRWSToTextFn)(uint32_t requestId, KRHandle* text);
typedef int32_t (*KRWSToPairFn)(uint32_t requestId, KRHandle* pair);
typedef int32_t (*KRWSNumberFn)(uint32_t requestId, uint32_t value);
typedef int32_t (*KRWSToNumberFn)(uint32_t requestId, uint32_t* value);
typedef int32_t (*KRWSCreateSessionFn)(uint32_t requestId, uint32_t timeoutMs, KRHandle* cookie);
typedef int32_t (*KRWSRedirectFn)(uint32_t requestId, const KRHandle* url, uint32_t code);
typedef int32_t (*KRWSWriteSessionVariableFn)(uint32_t requestId, const KRHandle* name,
                                              const KRHandle* value, KRHandle* oldValue,
                                              uint32_t* existed);
typedef int32_t (*KRWSFilesFn)(uint32_t requestId, KRHandle files);

/* C family: NUL-terminated texts. A read takes a buffer and a pointer to its
 * capacity; the text and its zero are copied only when the capacity exceeds
 * the text's length (else 67201), and the length becomes the text's length
 * plus one either way. */
typedef int32_t (*KRWSCWriteFn)(uint32_t requestId, const char* data, uint32_t length);
typedef int32_t (*KRWSCCreateSessionFn)(uint32_t requestId, uint32_t timeoutMs,
                                        uint32_t* cookieLength, char* cookie);
typedef int32_t (*KRWSCReadFn)(uint32_t requestId, const char* name, char* buffer,
                               uint32_t* length);
typedef int32_t (*KRWSCToListFn)(uint32_t requestId, KeyValuePairList* list);
typedef int32_t (*KRWSCTextFn)(uint32_t requestId, const char* text);
typedef int32_t (*KRWSCTextTextFn)(uint32_t requestId, const char* name, const char* value);
typedef int32_t (*KRWSCRedirectFn)(uint32_t requestId, const char* url, uint32_t length,
                                   uint32_t code);
typedef int32_t (*KRWSCWriteSessionVariableFn)(uint32_t requestId, const char* name,
                                               const char* value, uint32_t* written);
typedef int32_t (*KRWSCToBufferFn)(uint32_t requestId, char* buffer, uint32_t* length);
/* Escape: output must hold 3 * length + 1 bytes. Unescape: output holds length
 * bytes, the result is cut to fit and always terminated. */
typedef int32_t (*KRWSCUrlFn)(const char* input, uint32_t length, char* output);
typedef int32_t (*KRWSCToFilesFn)(uint32_t requestId, UploadedFilesList** files);

/* Every export: X(name, function type). */
#define KRWS_REQUEST_API(X)                                            \
  X(CreateSession_HJ_KRWS_, KRWSCreateSessionFn)                       \
  X(WriteOutput_HJ_KRWS_, KRWSTextFn)                                  \
  X(ReadAllRequestVariables_HJ_KRWS_, KRWSToPairFn)                    \
  X(ReadRequestVariable_HJ_KRWS_, KRWSTextToTextFn)                    \
  X(SetHTTPHeader_HJ_KRWS_, KRWSTextFn)                                \
  X(SetHTTPResponseMimeType_HJ_KRWS_, KRWSTextFn)                      \
  X(SetHTTPRedirect_HJ_KRWS_, KRWSRedirectFn)                          \
  X(ReadAllSessionVariables_HJ_KRWS_, KRWSToPairFn)                    \
  X(ReadSessionVariable_HJ_KRWS_, KRWSTextToTextFn)                    \
  X(WriteSessionVariable_HJ_KRWS_, KRWSWriteSessionVariableFn)         \
  X(DeleteSessionVariable_HJ_KRWS_, KRWSTextFn)                        \
  X(ReadPostData_HJ_KRWS_, KRWSToTextFn)                               \
  X(GetSessionIDCookie_HJ_KRWS_, KRWSToTextFn)                         \
  X(SetEspVar_HJ_KRWS_, KRWSTextTextFn)                                \
  X(RunEspScript_HJ_KRWS_, KRWSTextFn)                                 \
  X(ReadFormData_HJ_KRWS_, KRWSTextToTextFn)                           \
  X(ReadAllFormData_HJ_KRWS_, KRWSToPairFn)                            \
  X(ReadUploadedFilesList_HJ_KRWS_, KRWSFilesFn)                       \
  X(FlushOutput_HJ_KRWS_, KRWSIdFn)                                    \
  X(DestroySession_HJ_KRWS_, KRWSIdFn)                                 \
  X(CheckSession_HJ_KRWS_, KRWSToNumberFn)                             \
  X(SetHTTPResponseCode_HJ_KRWS_, KRWSNumberFn)                        \
  X(WriteOutput_C_REST_HJ_KRWS_, KRWSCWriteFn)                         \
  X(CreateSession_C_REST_HJ_KRWS_, KRWSCCreateSessionFn)               \
  X(ReadRequestVariable_C_REST_HJ_KRWS_, KRWSCReadFn)                  \
  X(ReadAllRequestVariables_C_REST_HJ_KRWS_, KRWSCToListFn)            \
  X(SetHTTPHeader_C_REST_HJ_KRWS_, KRWSCTextFn)                        \
  X(SetHTTPResponseMimeType_C_REST_HJ_KRWS_, KRWSCTextFn)              \
  X(SetHTTPRedirect_C_REST_HJ_KRWS_, KRWSCRedirectFn)                  \
  X(ReadSessionVariable_C_REST_HJ_KRWS_, KRWSCReadFn)                  \
  X(ReadAllSessionVariables_C_REST_HJ_KRWS_, KRWSCToListFn)            \
  X(WriteSessionVariable_C_REST_HJ_KRWS_, KRWSCWriteSessionVariableFn) \
  X(DeleteSessionVariable_C_REST_HJ_KRWS_, KRWSCTextFn)                \
  X(ReadPostData_C_REST_HJ_KRWS_, KRWSCToBufferFn)                     \
  X(GetSessionIDCookie_C_REST_HJ_KRWS_, KRWSCToBufferFn)               \
  X(EscapeHTTPUrl_C_REST_HJ_KRWS_, KRWSCUrlFn)                         \
  X(UnescapeHTTPUrl_C_REST_HJ_KRWS_, KRWSCUrlFn)                       \
  X(SetEspVar_C_REST_HJ_KRWS_, KRWSCTextTextFn)                        \
  X(RunEspScript_C_REST_HJ_KRWS_, KRWSCTextFn)                         \
  X(ReadFormData_C_REST_HJ_KRWS_, KRWSCReadFn)                         \
  X(ReadAllFormData_C_REST_HJ_KRWS_, KRWSCToListFn)                    \
  X(ReadUploadedFilesList_C_REST_HJ_KRWS_, KRWSCToFilesFn)

#define KRWS_TABLE_FIELD(name, type) type name;
typedef struct KRWSRequestApi {
  KRWS_REQUEST_API(KRWS_TABLE_FIELD)
} KRWSRequestApi;
#undef KRWS_TABLE_FIELD

/* The module that carries the exports when the process did not load it with
 * global symbols. */
#define KRWS_RUNTIME_MODULE "libDuDare.so"

/* Fills the table from the process's global symbols, else from the runtime's
 * module if it is loaded (it is never loaded here). Returns 1 when every
 * export was found, 0 otherwise (missing ones are null). */
static inline int KRWSLoadRequestApi(KRWSRequestApi* api) {
  void* module = dlopen(KRWS_RUNTIME_MODULE, RTLD_LAZY | RTLD_NOLOAD);
  int complete = 1;
  void* found;
#define KRWS_LOAD_FIELD(name, type)                                  \
  found = dlsym(RTLD_DEFAULT, #name);                                \
  if (found == NULL && module != NULL) found = dlsym(module, #name); \
  api->name = (type)found;                                           \
  if (found == NULL) complete = 0;
  KRWS_REQUEST_API(KRWS_LOAD_FIELD)
#undef KRWS_LOAD_FIELD
  if (module != NULL) dlclose(module);
  return complete;
}

#ifdef __cplusplus
}
#endif

#endif /* KRWS_REQUEST_API_H */
