/*
 * Hands a message to the current presenter on a short-lived thread and returns its answer. The
 * caller starts the thread object, joins it and then reads the button that the thread stored. The
 * presenter is one process-wide atomic pointer, loaded when the thread runs, so a replacement
 * takes effect for boxes that have not loaded it yet.
 */
#include "hj/brx/message_box.h"

#include <atomic>
#include <cstdio>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/thread.h"

namespace hj::brx {
namespace {

int PresentOnStandardError(void* /*owner*/, const char* text, const char* caption,
                           uint32_t /*style*/) {
  std::fprintf(stderr, "%s\n%s", caption != nullptr ? caption : "", text != nullptr ? text : "");
  std::fflush(stderr);
  return kMessageBoxOk;
}

std::atomic<MessageBoxPresenter> g_presenter{&PresentOnStandardError};

class MessageBoxThread : public osdep::Thread {
 public:
  MessageBoxThread(void* owner, const char* text, const char* caption, uint32_t style)
      : owner_(owner), text_(text), caption_(caption), style_(style) {}

  int Button() const { return button_; }

 protected:
  uint32_t proc() override {
    button_ = g_presenter.load()(owner_, text_, caption_, style_);
    return static_cast<uint32_t>(button_);
  }

 private:
  void* owner_;
  const char* text_;
  const char* caption_;
  uint32_t style_;
  int button_ = 0;
};

}  // namespace

int MessageBoxOnOwnThread(void* owner, const char* text, const char* caption, uint32_t style) {
  MessageBoxThread box(owner, text, caption, style);
  try {
    box.Start(0);
  } catch (const exception::Exception&) {
    return 0;
  }
  // The join must precede Button(): button_ is a plain int written by the other thread, and the
  // text and caption are borrowed pointers.
  box.Join();
  return box.Button();
}

void SetMessageBoxPresenterForTest(MessageBoxPresenter presenter) {
  g_presenter.store(presenter != nullptr ? presenter : &PresentOnStandardError);
}

}  // namespace hj::brx
