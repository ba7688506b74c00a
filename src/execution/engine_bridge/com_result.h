// The COM-style vocabulary of the engine reference objects: result codes,
// interface ids and the engine error numbers that the reference layer sets
// itself. Plain constants; no Windows header is involved.
#pragma once

#include <cstdint>
#include <cstring>

#include "hj/brx/guid.h"

namespace tarvel {

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// What the error out-parameter receives when no engine call gave a number.
constexpr uint32_t kKRErrorRefused = 1;   // an argument the layer refused, or no engine
constexpr uint32_t kKRErrorNoMemory = 2;  // memory exhaustion or an incomplete block

using IID = hj::brx::GUID;

inline bool IsEqualIID(const IID& a, const IID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

constexpr IID kIID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID kIID_I_AppRef = {
    0x313f4892, 0x1a07, 0x44ab, {0xb8, 0x5d, 0x16, 0x35, 0x8a, 0xea, 0xbd, 0x92}};
constexpr IID kIID_I_TavRef = {
    0x313f4892, 0x1a07, 0x44ab, {0xb8, 0x5d, 0x16, 0x35, 0x8a, 0xea, 0xbd, 0x93}};
constexpr IID kIID_I_ProjRef = {
    0xe84a79e2, 0x4bbd, 0x4e6c, {0x89, 0x2b, 0x48, 0x90, 0x83, 0x4d, 0x7e, 0xb6}};
constexpr IID kIID_I_ProjItemRef = {
    0x0a5e35ff, 0x392c, 0x40f9, {0x83, 0x0e, 0xd7, 0xdd, 0x23, 0x0b, 0xf8, 0x09}};

}  // namespace tarvel
