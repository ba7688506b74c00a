// Copies typed values between a Tav description's parameters and the
// terminals of an open Tav reference: inputs in before a run, outputs back
// after it, and one trace line per terminal value. The reference and the
// parameters belong to one call on one thread. Each step does nothing when
// status already holds an error.
#pragma once

#include <cstdint>

#include "engine/kr_engine_types.h"
#include "hj/brx/status_chain.h"

namespace belmix {
class IKRParameter;
class TerminalParam;
}  // namespace belmix

namespace tarvel {

class I_TavRef;
class KRCIntFunctions90;

// Writes parameter's value into terminal connPaneNum. Strings and paths need
// a terminal of their type; numbers are converted to the terminal's kind.
// Timestamps and aggregates are not carried (-67010); an engine error -67011.
void CopyParamDataToTerminal(I_TavRef& tavRef, belmix::IKRParameter& parameter, uint8_t connPaneNum,
                             hj::brx::StatusChain& status);

// Reads terminal connPaneNum into parameter (engine errors of the lookup
// are not reported; a position without data leaves the parameter alone).
void CopyParamDataFromTerminal(I_TavRef& tavRef, belmix::IKRParameter& parameter,
                               uint8_t connPaneNum, hj::brx::StatusChain& status);

// Fills parameter from the engine value at data, described by desc; arrays
// take the engine's shape. A type that does not match desc gives -67010, a
// null data address -67000, a short text buffer -67004.
void FillParamValueFromKR(const KRCIntFunctions90& functions, belmix::IKRParameter& parameter,
                          void* data, KRTypeDesc desc, hj::brx::StatusChain& status);

// One detail line with the terminal's value, when the value tag is on.
void TraceTerminalValue(belmix::TerminalParam& terminal, hj::brx::StatusChain& status);

}  // namespace tarvel
