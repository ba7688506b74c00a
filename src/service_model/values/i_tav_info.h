// The view of a Tav description that a C_REST service library gets while its
// run function runs: read inputs and write outputs by terminal name. A binary
// interface: the slot order below, the value widths and the layout and
// allocator of hj::brx::WString are what such a library is built against.
// Called on the request's own thread only.
#pragma once

#include "hj/brx/string_base.h"

namespace belmix {

// Storage at out / in, by the terminal's type (native byte order, IEEE 754):
//   String, Path          an hj::brx::WString object (slot 0 assigns into it,
//                         so the library shares the runtime's allocator)
//   Bool, I8, U8          1 byte
//   I16, U16              2 bytes
//   I32, U32, SGL         4 bytes
//   I64, U64, DBL         8 bytes
//   Timestamp, Cluster, Array, waveforms: not transferred.
// The storage must have the terminal's width: nothing is checked.
class ITavInfo {
 public:
  // Slot 0: copies the value of the input terminal name (set or not) to out;
  // out is untouched for an unknown name, an output terminal or a type that
  // is not transferred.
  virtual void GetInputTerminalValue(const hj::brx::WString& name, void* out) = 0;
  // Slot 1: takes the value of the output terminal name from in and marks it
  // set; ignored for an unknown name, an input terminal or a type that is not
  // transferred (that output stays unset).
  virtual void SetOutputTerminalValue(const hj::brx::WString& name, const void* in) = 0;
  // Slot 2: the description's extra text.
  virtual hj::brx::WString& getExtraString() = 0;
  // Slot 3: the Tav's name. Both references live as long as the description.
  virtual hj::brx::WString& getNameString() = 0;
  // Slot 4.
  virtual ~ITavInfo() = default;
};

}  // namespace belmix
