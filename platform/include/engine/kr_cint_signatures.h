/* Signatures of the entries of the run-time engine's C-interface table, one
 * type per kind of entry, in the engine's argument order. "err" is a caller
 * buffer of KR_ERROR_TEXT_SIZE characters (may be null) that the engine may
 * fill with a message. Every entry may be called from any thread. */
#ifndef KR_CINT_SIGNATURES_H
#define KR_CINT_SIGNATURES_H

#include "engine/kr_engine_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Engine start (token out, 2, 0), second start (token) and stop (token). */
typedef int32_t (*KRStartFn)(uint64_t* token, int32_t mode, int32_t flags);
typedef int32_t (*KRTokenFn)(uint64_t token);

/* Opens a root application reference; machine null or "" is this machine. */
typedef int32_t (*KROpenAppRefFn)(const char* machine, int32_t port, int32_t timeoutMs,
                                  KRRefId* appId, char* err);

/* Opens a Tav by path. password may be null; block and blockDesc may be null
 * (not asked for); when asked for, both come back non-null on success. */
typedef int32_t (*KROpenTavRefFn)(KRRefId appId, const char* path, KRHandle password,
                                  uint32_t options, KRRefId* tavId, KRParamRecord** block,
                                  KRTypeDesc* blockDesc, char* err);

typedef int32_t (*KRTavPrepareRunFn)(KRRefId tavId);
typedef int32_t (*KRTavGetParamBlockFn)(KRRefId tavId, KRParamRecord** block, KRTypeDesc* blockDesc,
                                        char* err);
typedef int32_t (*KRTavReleaseParamBlockFn)(KRRefId tavId, char* err);
/* Runs the Tav to completion on the calling thread. */
typedef int32_t (*KRTavRunFn)(KRRefId tavId, int32_t arg1, int32_t arg2, char* err);
/* Closes the reference and sets the id to 0. */
typedef int32_t (*KRCloseRefFn)(KRRefId* id);

typedef int64_t (*KRGetNumPropertyFn)(KRRefId id, int32_t property);
typedef int64_t (*KRGetNumProperty2Fn)(KRRefId id, int32_t property, int64_t argument);
/* A text property writes a new string handle (KRHandle, 8 bytes) that the
 * caller disposes; a number property (639, 623) writes a uint32_t (4 bytes). */
typedef int32_t (*KRGetPropertyHandleFn)(KRRefId id, int32_t property, void* out, char* err);
/* Writes a numeric property as an int64_t (8 bytes) into buffer. */
typedef int32_t (*KRGetPropertyDataFn)(KRRefId id, int32_t property, void* buffer, char* err);
/* argv holds argc pointers to the method's arguments. */
typedef int32_t (*KRInvokeMethodFn)(KRRefId id, int32_t method, int32_t argc, void** argv,
                                    char* err);

/* Descriptor of terminal `index` of a parameter block; null for an unused
 * position or past the last one. */
typedef KRTypeDesc (*KRGetParamTypeDescFn)(KRTypeDesc blockDesc, uint8_t index);

/* Element walks of tables below version 19. First array element: replaces
 * *work with the element's descriptor, fills the element size, answers the
 * address of element 0; next: the address after current. */
typedef void* (*KRArrayFirstElementFn)(KRTypeDesc* work, void* arrayBlock, int64_t* elementSize);
typedef void* (*KRArrayNextElementFn)(KRTypeDesc work, void* current, int64_t elementSize);
/* First cluster element's descriptor; next: advances *work, answers the
 * next element's address (null past the last). */
typedef KRTypeDesc (*KRClusterFirstElementTypeFn)(KRTypeDesc cluster);
typedef void* (*KRClusterNextElementFn)(KRTypeDesc* work, void* current);

/* Element `index` of an array block or of cluster data (version 19 on);
 * null for an index out of range. elementDesc may be null. */
typedef void* (*KRElementPtrFn)(KRTypeDesc desc, void* data, int64_t index,
                                KRTypeDesc* elementDesc);
typedef int32_t (*KRGetNumericTypeCodeFn)(KRTypeDesc desc);

/* Puts exactly count bytes into *handle (created when *handle is null). */
typedef int32_t (*KRStringToHandleFn)(KRHandle* handle, int32_t count, const char* text);
/* Text to engine path; an existing path at *out is reused. */
typedef int32_t (*KRStringToPathOldFn)(const char* text, int32_t count, KRPath* out);
typedef int32_t (*KRStringToPathNewFn)(const char* text, KRPath* out);
/* A new string handle with the path's text; the caller disposes it. */
typedef int32_t (*KRPathToStringHandleFn)(KRPath path, KRHandle* out);
/* Block size in bytes, counts included; created when *handle is null; the
 * contents are kept and growth is zeroed. */
typedef int32_t (*KRResizeHandleFn)(KRHandle* handle, int64_t size);
/* Null is ignored; anything that is not a live handle (or path) is refused
 * with KR_ERR_ARGUMENT and counted, never freed. */
typedef int32_t (*KRFreeHandleFn)(KRHandle handle);
typedef int32_t (*KRFreePathFn)(KRPath path);
typedef void (*KRCopyBytesFn)(const void* source, void* destination, int64_t count);

typedef int32_t (*KRAppSetCallbacksFn)(KRRefId appId, void* value1, void* value2);

/* Projects: the reference is two words, project id then application id. */
typedef int32_t (*KROpenProjectFn)(KRRefId appId, const char* path, KRRefId* projectRef,
                                   KRRefId* projectRefSecond, char* err);
typedef int32_t (*KRCloseProjectFn)(KRRefId* projectRef, KRRefId* projectRefSecond);

/* Waveforms: the cluster of a waveform's (or digital data's) components;
 * whether an element is itself a waveform to be reached through it. */
typedef KRTypeDesc (*KRWaveformComponentsTypeFn)(KRTypeDesc waveform);
typedef int32_t (*KRIsNestedWaveformFn)(KRTypeDesc element);

/* The two exports that hand out the table (no arguments). */
typedef const struct KRCIntTable* (*KRGetCIntTableFn)(void);
#define KR_EXPORT_TABLE "GetCInterfaceFunctionTable"
#define KR_EXPORT_TABLE_SERVER "GetCIntTavServerFuncs"

#ifdef __cplusplus
}
#endif

#endif /* KR_CINT_SIGNATURES_H */
