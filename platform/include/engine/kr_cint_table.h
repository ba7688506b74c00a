/* The run-time engine's C-interface table: 94 64-bit words owned by the
 * engine, valid until its module is unloaded, never written by callers.
 * Word 0 holds the table version in its low 32 bits; it decides which
 * entries exist (see the generation constants). An entry that the version
 * does not offer is null. Unused words are never read. */
#ifndef KR_CINT_TABLE_H
#define KR_CINT_TABLE_H

#include "engine/kr_cint_signatures.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Generations. Below ELEMENTS the table has the walk entries 224..264 in
 * place of 488..504; below OPEN_TAV_NEW it opens Tavs at 40, from it at 520. */
enum {
  /* Each constant is the first version with its feature, so compare with >=: version 19 has the
     callbacks and the element entries but still opens Tavs at 40. */
  KR_TABLE_GEN_CALLBACKS = 18,    /* 480 */
  KR_TABLE_GEN_ELEMENTS = 19,     /* 488, 496, 504 (and no 224..264) */
  /* The entries at 40, 512 and 520 share one signature, so a caller can choose the pointer by
     version and make the call the same way. */
  KR_TABLE_GEN_OPEN_TAV_NEW = 20, /* 512, 520 (and no 40) */
  /* Adds no entry of its own, so testing a pointer for null cannot reveal it; only the version
     number can. */
  KR_TABLE_GEN_FOREIGN_RUN = 23,  /* runs in applications the caller did not open */
  /* The range also takes in the two waveform entries at 736 and 744. */
  KR_TABLE_GEN_PROJECTS = 30,     /* 632..744 */
  /* Offsets do not follow version order: a version 30 table has the project entries from 632 on
     but null at 616. */
  KR_TABLE_GEN_PATH_NEW = 31      /* 616 */
};

/* Callers reach entries by byte offset, so a member's position is the contract: never reorder,
   insert or drop one. To name an unused word, split its filler array so that everything after it
   stays put. */
typedef struct KRCIntTable {
  uint64_t versionWord;                          /*   0 */
  KRStartFn start;                               /*   8 */
  /* Takes the token that start writes, as secondStart does, so start has to come first. */
  KRTokenFn stop;                                /*  16 */
  KRTokenFn secondStart;                         /*  24 */
  KROpenAppRefFn openAppRef;                     /*  32 */
  KROpenTavRefFn openTavRefOld;                  /*  40 */
  KRTavPrepareRunFn tavPrepareRun;               /*  48 */
  KRTavGetParamBlockFn tavGetParamBlock;         /*  56 */
  KRTavReleaseParamBlockFn tavReleaseParamBlock; /*  64 */
  KRTavRunFn tavRun;                             /*  72 */
  KRCloseRefFn closeAppRef;                      /*  80 */
  KRCloseRefFn closeTavRef;                      /*  88 */
  /* Fillers are named after their first byte offset: two words from 96 bring the next entry to 96
     + 2 * 8 = 112. */
  void* unused96[2];
  KRGetNumPropertyFn appGetNumProperty;       /* 112 */
  KRGetNumPropertyFn tavGetNumProperty;       /* 120 */
  KRGetNumProperty2Fn appGetNumProperty2;     /* 128 */
  KRGetNumProperty2Fn tavGetNumProperty2;     /* 136 */
  KRGetPropertyHandleFn appGetPropertyHandle; /* 144 */
  KRGetPropertyHandleFn tavGetPropertyHandle; /* 152 */
  KRGetPropertyDataFn appGetPropertyData;     /* 160 */
  KRGetPropertyDataFn tavGetPropertyData;     /* 168 */
  KRInvokeMethodFn appInvokeMethod;           /* 176 */
  KRInvokeMethodFn tavInvokeMethod;           /* 184 */
  KRGetParamTypeDescFn getParamTypeDesc;      /* 192 */
  void* unused200[3];
  /* The descriptor and element size written here are inputs of arrayNextElement, so this call
     comes first in a walk. */
  KRArrayFirstElementFn arrayFirstElement; /* 224 */
  KRArrayNextElementFn arrayNextElement;   /* 232 */
  void* unused240[2];
  KRClusterFirstElementTypeFn clusterFirstElementType; /* 256 */
  KRClusterNextElementFn clusterNextElement;           /* 264 */
  KRStringToHandleFn stringToHandle;                   /* 272 */
  /* Despite the name, its type produces a KRPath, not a string handle; stringToHandleNew does the
     same without the count argument, so the two pointers are not interchangeable. */
  KRStringToPathOldFn stringToHandleOld;               /* 280 */
  void* unused288[1];
  KRPathToStringHandleFn pathToStringHandle; /* 296 */
  void* unused304[4];
  KRResizeHandleFn resizeHandle; /* 336 */
  KRFreeHandleFn freeHandle;     /* 344 */
  /* Takes paths, while freeHandle takes string and array handles. */
  KRFreePathFn freeHandle2;      /* 352 */
  KRCopyBytesFn copyBytes;       /* 360 */
  void* unused368[14];
  KRAppSetCallbacksFn appSetCallbacks;       /* 480 */
  KRElementPtrFn arrayElementPtr;            /* 488 */
  KRElementPtrFn arrayElementPtr2;           /* 496 */
  KRGetNumericTypeCodeFn getNumericTypeCode; /* 504 */
  KROpenTavRefFn openTavRef2;                /* 512 */
  KROpenTavRefFn openTavRef;                 /* 520 */
  void* unused528[11];
  KRStringToPathNewFn stringToHandleNew; /* 616 */
  void* unused624[1];
  KRGetNumPropertyFn projGetNumProperty;             /* 632 */
  KRGetNumPropertyFn projItemGetNumProperty;         /* 640 */
  KRGetNumProperty2Fn projGetNumProperty2;           /* 648 */
  KRGetNumProperty2Fn projItemGetNumProperty2;       /* 656 */
  KROpenProjectFn openProject;                       /* 664 */
  /* Needs the addresses of both words that openProject fills, so the caller must keep the second
     one too. */
  KRCloseProjectFn closeProject;                     /* 672 */
  KRInvokeMethodFn projInvokeMethod;                 /* 680 */
  KRGetPropertyHandleFn projGetPropertyHandle;       /* 688 */
  KRGetPropertyDataFn projGetPropertyData;           /* 696 */
  KRCloseRefFn closeProjectItem;                     /* 704 */
  KRInvokeMethodFn projItemInvokeMethod;             /* 712 */
  KRGetPropertyHandleFn projItemGetPropertyHandle;   /* 720 */
  KRGetPropertyDataFn projItemGetPropertyData;       /* 728 */
  KRWaveformComponentsTypeFn waveformComponentsType; /* 736 */
  KRIsNestedWaveformFn isNestedWaveform;             /* 744 */
} KRCIntTable;

/* The signed table version held in the low 32 bits of word 0. */
static inline int32_t KRCIntTableVersion(const KRCIntTable* table) {
  /* The mask drops the high half, whatever it holds: 0x0000000500000013 gives 19. A low half of
     0xFFFFFFFF gives -1, which is below every generation. The table pointer must not be null. */
  return (int32_t)(uint32_t)(table->versionWord & 0xFFFFFFFFu);
}

/* Checks one offset at compile time and adds no code or data; a mismatch on tavRun would stop the
   build with "tavRun sits at 72". */
#define KR_TABLE_AT(field, offset) \
  KR_STATIC_ASSERT(offsetof(KRCIntTable, field) == (offset), #field " sits at " #offset)
KR_TABLE_AT(start, 8);
/* With 4-byte pointers start would still sit at 8, but stop would land at 12, so this is the check
   that refuses a 32-bit build. */
KR_TABLE_AT(stop, 16);
KR_TABLE_AT(secondStart, 24);
KR_TABLE_AT(openAppRef, 32);
KR_TABLE_AT(openTavRefOld, 40);
KR_TABLE_AT(tavPrepareRun, 48);
KR_TABLE_AT(tavGetParamBlock, 56);
KR_TABLE_AT(tavReleaseParamBlock, 64);
KR_TABLE_AT(tavRun, 72);
KR_TABLE_AT(closeAppRef, 80);
KR_TABLE_AT(closeTavRef, 88);
KR_TABLE_AT(appGetNumProperty, 112);
KR_TABLE_AT(tavGetNumProperty, 120);
KR_TABLE_AT(appGetNumProperty2, 128);
KR_TABLE_AT(tavGetNumProperty2, 136);
KR_TABLE_AT(appGetPropertyHandle, 144);
KR_TABLE_AT(tavGetPropertyHandle, 152);
KR_TABLE_AT(appGetPropertyData, 160);
KR_TABLE_AT(tavGetPropertyData, 168);
KR_TABLE_AT(appInvokeMethod, 176);
KR_TABLE_AT(tavInvokeMethod, 184);
KR_TABLE_AT(getParamTypeDesc, 192);
/* Entries after a filler also prove its length: with two words at 200 instead of three, this one
   would sit at 216. */
KR_TABLE_AT(arrayFirstElement, 224);
KR_TABLE_AT(arrayNextElement, 232);
KR_TABLE_AT(clusterFirstElementType, 256);
KR_TABLE_AT(clusterNextElement, 264);
KR_TABLE_AT(stringToHandle, 272);
KR_TABLE_AT(stringToHandleOld, 280);
KR_TABLE_AT(pathToStringHandle, 296);
KR_TABLE_AT(resizeHandle, 336);
KR_TABLE_AT(freeHandle, 344);
KR_TABLE_AT(freeHandle2, 352);
KR_TABLE_AT(copyBytes, 360);
KR_TABLE_AT(appSetCallbacks, 480);
KR_TABLE_AT(arrayElementPtr, 488);
KR_TABLE_AT(arrayElementPtr2, 496);
KR_TABLE_AT(getNumericTypeCode, 504);
KR_TABLE_AT(openTavRef2, 512);
KR_TABLE_AT(openTavRef, 520);
KR_TABLE_AT(stringToHandleNew, 616);
KR_TABLE_AT(projGetNumProperty, 632);
KR_TABLE_AT(projItemGetNumProperty, 640);
KR_TABLE_AT(projGetNumProperty2, 648);
KR_TABLE_AT(projItemGetNumProperty2, 656);
KR_TABLE_AT(openProject, 664);
KR_TABLE_AT(closeProject, 672);
KR_TABLE_AT(projInvokeMethod, 680);
KR_TABLE_AT(projGetPropertyHandle, 688);
KR_TABLE_AT(projGetPropertyData, 696);
KR_TABLE_AT(closeProjectItem, 704);
KR_TABLE_AT(projItemInvokeMethod, 712);
KR_TABLE_AT(projItemGetPropertyHandle, 720);
KR_TABLE_AT(projItemGetPropertyData, 728);
KR_TABLE_AT(waveformComponentsType, 736);
KR_TABLE_AT(isNestedWaveform, 744);
/* Catches a word added after isNestedWaveform, which no offset check would notice: 744 + 8 = 752 =
   94 * 8. */
KR_STATIC_ASSERT(sizeof(KRCIntTable) == 752, "the table spans 94 words");
#undef KR_TABLE_AT

#ifdef __cplusplus
}
#endif

#endif /* KR_CINT_TABLE_H */
