// Intrusive doubly linked lists: an item derives from MprLink and is in at most one
// list. Insert and unlink lock the list; a reader that walks the list while other
// threads insert or unlink holds lock() for the whole walk. A list does not own its
// links (MprStringList owns its strings).
#pragma once

#include <mutex>

#include "webserver/ma_api.h"

class MprList;

class MA_API MprLink {
 public:
  MprLink() = default;
  virtual ~MprLink();  // unlinks itself from its list
  MprLink(const MprLink&) = delete;
  MprLink& operator=(const MprLink&) = delete;

  void unlink();  // removes the link from its list; its count falls by one
  MprList* getList() const { return list_; }

 private:
  friend class MprList;
  MprLink* next_ = nullptr;
  MprLink* prev_ = nullptr;
  MprList* list_ = nullptr;
};

class MA_API MprList {
 public:
  MprList() = default;
  virtual ~MprList();  // unlinks what is left, deleting nothing
  MprList(const MprList&) = delete;
  MprList& operator=(const MprList&) = delete;

  void insert(MprLink* link);  // at the end; a link in another list moves here
  void remove(MprLink* link);
  MprLink* getFirst();
  MprLink* getNext(MprLink* link);
  int getNumItems();

  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
  MprLink* first_ = nullptr;
  MprLink* last_ = nullptr;
  int count_ = 0;
};

// One owned copy of a text in an MprStringList.
class MA_API MprStringData : public MprLink {
 public:
  explicit MprStringData(const char* text);
  ~MprStringData() override;
  char* string;
};

class MA_API MprStringList : public MprList {
 public:
  MprStringList() = default;
  ~MprStringList() override;  // deletes its strings
  using MprList::insert;
  void insert(const char* text);  // appends a copy
};
