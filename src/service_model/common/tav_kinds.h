// The kinds of a Tav and the output modes in which its terminals are rendered.
// Unsigned 32-bit codes, as the service description and the status points use
// them. Constants only.
#pragma once

#include <cstdint>

namespace belmix {

enum class MethodKind : uint32_t {
  WebMethod = 1,
  Auxiliary = 2,
  Invalid = 3,
};

// A value outside 1 to 4 renders nothing.
enum class TerminalOutputType : uint32_t {
  PlainText = 1,
  XML = 2,
  HTML = 3,
  JSON = 4,
  NotSet = 5,
};

}  // namespace belmix
