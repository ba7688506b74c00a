// An output stream of a request: the dynamic stream buffers what handlers write;
// the document stream stands for the request's open document, of which `size`
// bytes are sent. A stream is sent once it is inserted into the request's output
// (MaRequest::insertDataStream). One thread at a time, like its request.
#pragma once

#include "webserver/mpr_buf.h"

class MA_API MaDataStream {
 public:
  MaDataStream(const char* name, int initialSize, int maxSize)
      : buf(initialSize, maxSize), name_(name) {}
  MaDataStream(const MaDataStream&) = delete;
  MaDataStream& operator=(const MaDataStream&) = delete;

  const char* getName() const { return name_; }
  int getSize() const { return size_; }
  void setSize(int size) { size_ = size; }

  MprBuf buf;  // the dynamic stream's bytes (unused by the document stream)

 private:
  const char* name_;
  int size_ = 0;
};
