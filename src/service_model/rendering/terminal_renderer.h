// How output terminals are written in one output mode (plain text, XML, HTML,
// JSON): the frame around a description's terminals, one terminal, and each
// kind of value, every piece appended to out. Values dispatch to the renderer
// of the mode, and aggregates render their elements in the same mode again.
// Stateless singletons, shared by every thread; a value tree is one thread's.
#pragma once

#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "service_model/values/kr_array_parameter.h"
#include "service_model/values/kr_cluster_parameter.h"
#include "service_model/values/kr_parameter.h"
#include "service_model/values/kr_scalar_parameter.h"
#include "service_model/common/tav_kinds.h"

namespace belmix {

class TerminalRenderer {
 public:
  virtual ~TerminalRenderer() = default;

  // The frame of a description's output terminals; SeparateTerminals comes
  // between two terminals.
  virtual void OpenResponse(hj::brx::WString& out) const = 0;
  virtual void SeparateTerminals(hj::brx::WString& out) const = 0;
  virtual void CloseResponse(hj::brx::WString& out) const = 0;

  // One terminal: its name and the text its value rendered in this mode.
  virtual void Terminal(const hj::brx::WString& name, const hj::brx::WString& value,
                        hj::brx::WString& out) const = 0;

  // A string or timestamp value whose text (its GetStringValue) is text,
  // which the renderer may escape in place; withName when the value is an
  // element of an aggregate.
  virtual void SimpleValue(const IKRParameter& value, hj::brx::WString& text, bool withName,
                           hj::brx::WString& out) const = 0;
  // A number or Bool; written like any other value unless a mode says otherwise.
  virtual void ScalarValue(const KRScalarParameter& value, hj::brx::WString& text, bool withName,
                           hj::brx::WString& out) const {
    SimpleValue(value, text, withName, out);
  }
  virtual void Array(KRArrayParameter& array, bool withName, hj::brx::WString& out,
                     hj::brx::StatusChain& status) const = 0;
  // Clusters and the waveforms.
  virtual void Cluster(KRClusterParameter& cluster, bool withName, hj::brx::WString& out,
                       hj::brx::StatusChain& status) const = 0;
};

// The renderer of mode; null for a mode outside plain text to JSON, which
// renders nothing.
const TerminalRenderer* RendererFor(TerminalOutputType mode);

// The MIME type of an answer rendered in mode; null exactly where RendererFor
// is null.
const char* MimeTypeFor(TerminalOutputType mode);

}  // namespace belmix
