/*
 * Builds and frees the singly linked list of uploaded files: insert appends heap entries at the
 * tail, so a walk from the first one meets them in insertion order.
 */
#include "frontend/request_api/uploaded_files_list.h"

#include <new>

#include "execution/engine_bridge/execution_status.h"
#include "service_model/common/tarvel_logger.h"

UploadedFileEntry::UploadedFileEntry(const wchar_t* localFilename, const wchar_t* clientFilename,
                                     const wchar_t* contentType, uint32_t size)
    : localFilename_(localFilename),
      clientFilename_(clientFilename),
      contentType_(contentType),
      size_(size) {}

UploadedFilesList::~UploadedFilesList() {
  while (first_ != nullptr) {
    // The link is read before the delete, since it lives in the entry being freed.
    UploadedFileEntry* next = first_->GetNext();
    delete first_;
    first_ = next;
    --count_;
  }
  last_ = nullptr;
}

// The list must have been made with new and must not be touched afterwards.
void UploadedFilesList::Release() { delete this; }

void UploadedFilesList::insert(const wchar_t* localFilename, const wchar_t* clientFilename,
                               const wchar_t* contentType, uint32_t size,
                               hj::brx::StatusChain& status) {
  hj::traceengine::FunctionTraceScope scope(tarvel::Logger(), tarvel::kTagUploadedFilesList,
                                            "UploadedFilesList::insert");
  if (status.IsError()) return;
  UploadedFileEntry* entry =
      new (std::nothrow) UploadedFileEntry(localFilename, clientFilename, contentType, size);
  if (entry == nullptr) {
    scope.Error("Allocation of UploadedFileEntry failed");
    status.SetError(tarvel::kStatusAllocationFailure);
    return;
  }
  // Without a last_ the list is empty and the entry becomes its head; otherwise last_ spares a
  // walk to the end.
  if (last_ == nullptr) {
    first_ = entry;
  } else {
    last_->SetNext(entry);
  }
  last_ = entry;
  ++count_;
}
