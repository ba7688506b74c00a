/*
 * Opens a stdio stream or throws, then builds each line a character at a time, folding CR LF into
 * LF on the way.
 */
#include "hj/brx/osdep/text_file.h"

#include <cerrno>

#include "hj/brx/osdep/os_exception.h"

namespace hj::brx::osdep {

namespace {

// "e" opens close-on-exec, so the descriptor never leaks into child processes.
const char* const kModes[] = {"re", "r+e", "we", "w+e", "ae", "a+e"};

FILE* Open(const NString& path, int mode) {
  if (mode < 0 || mode >= static_cast<int>(sizeof(kModes) / sizeof(kModes[0]))) {
    HJ_THROW(PosixError(EINVAL));
  }
  // fopen would stop at the NUL and open a different, shorter path.
  if (path.Find('\0') != NString::npos) HJ_THROW(PosixError(EINVAL));
  FILE* stream = std::fopen(path.c_str(), kModes[mode]);
  if (stream == nullptr) HJ_THROW(PosixError());
  return stream;
}

}  // namespace

TextFile::TextFile(const NString& path, int mode) : stream_(Open(path, mode)) {}

TextFile::~TextFile() { std::fclose(stream_); }

NString TextFile::ReadLine() {
  if (std::feof(stream_)) return NString();
  NString line;
  for (;;) {
    int c = std::getc(stream_);
    if (c == EOF) {
      // EOF without the end flag means a read error.
      if (!std::feof(stream_)) return NString();
      line.Append(1, '\n');
      return line;
    }
    if (c == '\r') {
      // One character of lookahead: "a\r\nb" reads as "a\n", but in "a\rb" the b is pushed back
      // and the CR stays.
      const int next = std::getc(stream_);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, stream_);
      }
    }
    line.Append(1, static_cast<char>(c));
    if (c == '\n') return line;
  }
}

}  // namespace hj::brx::osdep
