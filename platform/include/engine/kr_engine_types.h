/* Values that cross the run-time engine's C interface: ids, status codes,
 * handle and parameter-block layouts, type-descriptor header, numeric kinds.
 * Plain C, shared by the engine and by the runtime's engine bridge; nothing
 * here owns memory. All layouts are those of 64-bit little-endian Linux. */
#ifndef KR_ENGINE_TYPES_H
#define KR_ENGINE_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define KR_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define KR_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif

/* Application, Tav, project and item reference ids; 0 means none. */
typedef uint32_t KRRefId;

/* Results of the engine's entries: 0 success, anything else an error.
 * A Tav's own "fail" step may return any other non-zero code. */
enum {
  KR_OK = 0,
  KR_ERR_ARGUMENT = 1, /* bad argument, unknown id, property or method, foreign handle */
  KR_ERR_NO_MEMORY = 2,
  KR_ERR_FILE_NOT_FOUND = 7, /* Tav file, project file or context missing or unreadable */
  KR_ERR_MALFORMED = 8,      /* Tav file syntax or consistency error */
  KR_ERR_UNKNOWN_TYPE = 9,   /* Tav file names a data type the engine does not know */
  KR_ERR_TRUNCATED = 10,     /* Tav file ends before its "End" line */
  KR_ERR_PASSWORD = 11,      /* wrong Tav password */
  KR_ERR_EXISTS = 12,        /* a context of that name exists already */
  KR_ERR_ABORTED = 43,       /* the run was aborted (method 1004) */
  KR_ERR_BUSY = 56           /* the Tav reference is running already */
};

/* Every entry that takes an error text gets a caller buffer of this size. */
#define KR_ERROR_TEXT_SIZE 256

/* A handle is the address of a master pointer to a movable block. A string
 * block is a signed 32-bit byte count followed by that many bytes, not
 * terminated. An array block holds one signed 32-bit size per dimension,
 * outermost first, then the elements in row-major order from the offset that
 * KRArrayElementsOffset gives. A null handle is an empty string or array. */
typedef void** KRHandle;

typedef struct KRStringBlock {
  int32_t count; /* followed by count bytes */
} KRStringBlock;

static inline const char* KRStringBytes(const KRStringBlock* block) {
  return (const char*)(block + 1);
}

/* Elements start after the sizes, rounded up to the element's alignment:
 * a 1-D array of handles (strings, 8-byte records) has them at offset 8. */
static inline size_t KRArrayElementsOffset(uint32_t dims, size_t elementAlign) {
  size_t sizes = 4u * (size_t)dims;
  return (sizes + elementAlign - 1) / elementAlign * elementAlign;
}

/* An engine path: opaque, made from text by the text-to-path entries. */
typedef struct KRPathOpaque* KRPath;

/* A timestamp: binary fraction of a second, then whole seconds since
 * 1904-01-01 00:00:00 UTC (the order of the runtime's time value). */
typedef struct KRTimestamp {
  uint64_t fraction;
  int64_t seconds;
} KRTimestamp;
KR_STATIC_ASSERT(sizeof(KRTimestamp) == 16, "timestamp is 16 bytes");

/* One record per connector-pane terminal of an opened Tav. The caller writes
 * 0 into flags before it reads or writes the terminal's data. Positions the
 * Tav does not use have a null data pointer. */
typedef struct KRParamRecord {
  void* data;
  int32_t flags;
  int32_t reserved;
} KRParamRecord;
KR_STATIC_ASSERT(sizeof(KRParamRecord) == 16, "parameter record is 16 bytes");

/* Type descriptors are engine-owned; only this header is readable. The low
 * byte of typeCode is the engine type code below. */
typedef struct KRTypeDescHeader {
  uint16_t flatSize; /* inline size in bytes, 0xFFFF when larger */
  uint16_t typeCode;
} KRTypeDescHeader;
typedef const KRTypeDescHeader* KRTypeDesc;

/* Engine type codes. */
enum {
  KR_TYPE_I8 = 1,
  KR_TYPE_I16 = 2,
  KR_TYPE_I32 = 3,
  KR_TYPE_I64 = 4,
  KR_TYPE_U8 = 5,
  KR_TYPE_U16 = 6,
  KR_TYPE_U32 = 7,
  KR_TYPE_U64 = 8,
  KR_TYPE_SGL = 9,
  KR_TYPE_DBL = 10,
  KR_TYPE_EXT = 11,
  KR_TYPE_CSG = 12,
  KR_TYPE_CDB = 13,
  KR_TYPE_CXT = 14,
  KR_TYPE_BOOL = 33,
  KR_TYPE_STRING = 0x30,
  KR_TYPE_PATH = 0x32,
  KR_TYPE_ARRAY = 0x40,
  KR_TYPE_CLUSTER = 0x50,
  KR_TYPE_TIMESTAMP = 0x54,
  KR_TYPE_ANALOG_WAVEFORM = 0x58,
  KR_TYPE_DIGITAL_WAVEFORM = 0x59,
  KR_TYPE_DIGITAL_DATA = 0x5A,
  KR_TYPE_CONNECTOR_PANE = 0x5F
};

/* Numeric kinds, as the numeric-kind entry answers them. */
enum {
  KR_KIND_I8 = 0,
  KR_KIND_U8 = 1,
  KR_KIND_I16 = 2,
  KR_KIND_U16 = 3,
  KR_KIND_I32 = 4,
  KR_KIND_U32 = 5,
  KR_KIND_I64 = 6,
  KR_KIND_U64 = 7,
  KR_KIND_EXT = 8,
  KR_KIND_DBL = 9,
  KR_KIND_SGL = 10,
  KR_KIND_CSG = 11,
  KR_KIND_CDB = 12,
  KR_KIND_CXT = 13,
  KR_KIND_BOOL = 14,
  KR_KIND_NOT_NUMERIC = 15
};

/* Properties and methods. */
enum {
  KR_APP_PROP_VERSION_TEXT = 2, /* string handle: the engine's version text */
  KR_APP_PROP_IDENTITY = 122,   /* string handle: equal texts, same application */
  KR_TAV_PROP_TYPE_TEXT = 500,  /* string handle: the Tav's name */
  KR_TAV_PROP_APP_ID = 623,     /* 32-bit id: a new reference to the owning application */
  KR_TAV_PROP_CHECKSUM = 639,   /* 32-bit number: CRC-32 of the Tav file */
  KR_APP_METHOD_OPEN_CONTEXT = 2066,
  KR_APP_METHOD_CREATE_CONTEXT = 2069,
  KR_APP_METHOD_TAV_VERSION = 2041,
  KR_TAV_METHOD_ABORT = 1004,
  KR_PROJ_METHOD_OPEN_ITEM = 1,
  KR_PROJ_PROP_PATH = 1,         /* string handle: project path or item name */
  KR_TAV_NUM_PROP_TERMINALS = 1, /* number of connector-pane positions */
  KR_TAV_NUM_PROP_RUNS = 2,      /* runs started on this reference */
  KR_APP_NUM_PROP_TABLE_VERSION = 1
};

#ifdef __cplusplus
}
#endif

#endif /* KR_ENGINE_TYPES_H */
