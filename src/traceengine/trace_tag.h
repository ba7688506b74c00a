// One tag of a trace logger's configuration: a number (0 to 255) that callers
// trace under, its name as the configuration file gives it, and whether its
// lines are written. Immutable after construction; shared by all threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace hj::traceengine {

class TraceTag {
 public:
  static constexpr std::size_t kNameSize = 128;  // at most 127 characters and a zero

  // A name that does not fit leaves the tag's name empty.
  TraceTag(const char* name, std::int32_t id, bool enabled);
  virtual ~TraceTag() = default;
  TraceTag(const TraceTag&) = delete;
  TraceTag& operator=(const TraceTag&) = delete;

  const char* Name() const { return name_; }
  std::int32_t Id() const { return id_; }
  bool IsEnabled() const { return enabled_; }

 private:
  char name_[kNameSize];
  std::int32_t id_;
  bool enabled_;
};

constexpr std::uint32_t kTagCount = 256;
// Indexed by tag id; an entry is empty when the configuration names no such tag.
using TagTable = std::array<std::unique_ptr<TraceTag>, kTagCount>;

}  // namespace hj::traceengine
