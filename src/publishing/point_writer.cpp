#include "publishing/point_writer.h"

#include <algorithm>

#include "publishing/point_publisher.h"

namespace tarvel::status {

PointWriter::PointWriter() : thread_([this] { Run(); }) {}

PointWriter::~PointWriter() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void PointWriter::Post(PointPublisher* publisher) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    waiting_.push_back(publisher);
  }
  wake_.notify_one();
}

void PointWriter::Forget(PointPublisher* publisher) {
  std::unique_lock<std::mutex> lock(lock_);
  // A pass that ends with points left posts the publisher again: removed after it.
  done_.wait(lock, [&] { return writing_ != publisher; });
  waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), publisher), waiting_.end());
}

void PointWriter::WaitUntilIdleForTest() {
  std::unique_lock<std::mutex> lock(lock_);
  done_.wait(lock, [&] { return waiting_.empty() && writing_ == nullptr; });
}

void PointWriter::Run() {
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    PointPublisher* publisher = waiting_.front();
    waiting_.pop_front();
    writing_ = publisher;
    lock.unlock();
    const bool left = publisher->WriteLeft();  // no lock across the library's calls
    lock.lock();
    if (left) waiting_.push_back(publisher);  // after the others: each entry in turn
    writing_ = nullptr;
    done_.notify_all();
  }
}

}  // namespace tarvel::status
