// Memory and C-string helpers of the web server's portable runtime. Texts are
// narrow and NUL-terminated; everything returned for the caller to free is freed
// with mprFree. All functions are thread-safe (they keep no state).
#pragma once

#include "webserver/ma_api.h"

extern "C" {

MA_API void* mprMalloc(size_t size);
MA_API void mprFree(void* ptr);           // null is allowed
MA_API char* mprStrdup(const char* str);  // null gives an empty text

// Length of str, but at most max.
MA_API int mprStrlen(const char* str, int max);

// vsnprintf into buf, always terminated; returns the characters stored.
MA_API int mprSprintf(char* buf, int size, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Formats into a new buffer of at most maxSize bytes (text cut to fit) stored in
// *buf; returns the characters stored, or -1 when nothing could be allocated.
MA_API int mprAllocSprintf(char** buf, int maxSize, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// strtok_r that also steps over the delimiters after the token, so *last points
// at the next token: "multipart/form-data; boundary=x" with "; " leaves "boundary=x".
// Returns null when no token is left.
MA_API char* mprStrTok(char* str, const char* delim, char** last);

// Copies the next word of str (up to any delimiter) into buf, cut to bufsize - 1
// characters, and sets *tok to the text after the delimiter that ended the word,
// or to null when the word ended with the text. Leading delimiters are skipped.
// Returns buf, or null when str holds no word.
MA_API char* mprGetWordTok(char* buf, int bufsize, const char* str, const char* delim,
                           const char** tok);

// Removes every character of set from both ends of str, in place; returns str.
MA_API char* mprStrTrim(char* str, const char* set);

// Comparisons that fold ASCII letters; like strcmp and strncmp.
MA_API int mprStrCmpAnyCase(const char* a, const char* b);
MA_API int mprStrCmpAnyCaseCount(const char* a, const char* b, int n);

}  // extern "C"
