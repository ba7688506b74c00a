// The uploaded files of a multipart request, handed to a C_REST service library:
// a singly linked list of heap entries naming each temporary file. The runtime
// makes the list, the library gives it back with Release. The files themselves
// go when the request ends. Not copyable; one thread at a time.
#pragma once

#include <cstdint>

#include "hj/brx/export.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"

class HJ_EXPORT UploadedFileEntry {
 public:
  UploadedFileEntry(const wchar_t* localFilename, const wchar_t* clientFilename,
                    const wchar_t* contentType, uint32_t size);
  UploadedFileEntry(const UploadedFileEntry&) = delete;
  UploadedFileEntry& operator=(const UploadedFileEntry&) = delete;

  const hj::brx::WString& GetLocalFilename() const {
    return localFilename_;
  }  // the temporary file's path
  const hj::brx::WString& GetClientFilename() const { return clientFilename_; }
  const hj::brx::WString& GetContentType() const { return contentType_; }
  uint32_t GetSize() const { return size_; }
  UploadedFileEntry* GetNext() const { return next_; }
  void SetNext(UploadedFileEntry* next) { next_ = next; }

 private:
  hj::brx::WString localFilename_;
  hj::brx::WString clientFilename_;
  hj::brx::WString contentType_;
  const uint32_t size_;
  UploadedFileEntry* next_ = nullptr;
};

class HJ_EXPORT UploadedFilesList {
 public:
  UploadedFilesList() = default;
  ~UploadedFilesList();
  UploadedFilesList(const UploadedFilesList&) = delete;
  UploadedFilesList& operator=(const UploadedFilesList&) = delete;

  UploadedFileEntry* GetFirst() const { return first_; }
  UploadedFileEntry* GetNext(const UploadedFileEntry* entry) const { return entry->GetNext(); }
  uint32_t GetCount() const { return count_; }
  // Deletes the list with its entries; the list made by the runtime ends so.
  void Release();

  // Appends an entry when the status is clean; -67004 when it cannot be allocated.
  void insert(const wchar_t* localFilename, const wchar_t* clientFilename,
              const wchar_t* contentType, uint32_t size, hj::brx::StatusChain& status);

 private:
  UploadedFileEntry* first_ = nullptr;
  UploadedFileEntry* last_ = nullptr;
  uint32_t count_ = 0;
};
