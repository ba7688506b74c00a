// Intrusive lists of the module interface.
#include "webserver/mpr_list.h"

#include "webserver/mpr_string.h"

// Doubly linked lists whose links carry their own next, previous and list pointers. A link is in
// at most one list: insert takes it out of its old one, and destroying a link unlinks it. MprList
// does not own its links, whereas MprStringList deletes what remains in it.
MprLink::~MprLink() { unlink(); }

void MprLink::unlink() {
  MprList* list = list_;
  if (list != nullptr) list->remove(this);
}

// Detaches the links without deleting them, so that their destructors later find no list to call.
MprList::~MprList() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (MprLink* link = first_; link != nullptr;) {
    MprLink* next = link->next_;
    link->next_ = link->prev_ = nullptr;
    link->list_ = nullptr;
    link = next;
  }
}

void MprList::insert(MprLink* link) {
  if (link == nullptr) return;
  // Done before this list's mutex is taken, so insert does not hold two lists' locks at once.
  // Inserting a link already in this list moves it to the end.
  if (link->list_ != nullptr) link->list_->remove(link);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  link->prev_ = last_;
  link->next_ = nullptr;
  link->list_ = this;
  if (last_ != nullptr)
    last_->next_ = link;
  else
    first_ = link;
  last_ = link;
  ++count_;
}

void MprList::remove(MprLink* link) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Links of another list, or of none, are ignored, which keeps count_ right on repeated removal.
  if (link == nullptr || link->list_ != this) return;
  if (link->prev_ != nullptr)
    link->prev_->next_ = link->next_;
  else
    first_ = link->next_;
  if (link->next_ != nullptr)
    link->next_->prev_ = link->prev_;
  else
    last_ = link->prev_;
  link->next_ = link->prev_ = nullptr;
  link->list_ = nullptr;
  --count_;
}

MprLink* MprList::getFirst() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return first_;
}

MprLink* MprList::getNext(MprLink* link) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return link == nullptr || link->list_ != this ? nullptr : link->next_;
}

int MprList::getNumItems() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return count_;
}

MprStringData::MprStringData(const char* text) : string(mprStrdup(text)) {}

MprStringData::~MprStringData() { mprFree(string); }

MprStringList::~MprStringList() {
  while (MprLink* link = getFirst()) delete link;  // each unlinks itself
}

void MprStringList::insert(const char* text) { MprList::insert(new MprStringData(text)); }
