// Message boxes of release asserts. This platform has no desktop to show a box
// on, and a box must never hold up a server thread, so the presenter writes
// caption and text to standard error and answers OK at once. The box still runs
// on a thread of its own, which the caller joins. Safe from any thread.
#pragma once

#include <cstdint>

namespace hj::brx {

constexpr int kMessageBoxOk = 1;  // IDOK, the button the presenter answers

// Shows one box and returns the button pressed.
using MessageBoxPresenter = int (*)(void* owner, const char* text, const char* caption,
                                    uint32_t style);

// Starts a thread that presents the box, waits for it and returns its button;
// 0 when the thread cannot be started.
int MessageBoxOnOwnThread(void* owner, const char* text, const char* caption, uint32_t style);

// Replaces the presenter (null: the standard-error one) for tests.
void SetMessageBoxPresenterForTest(MessageBoxPresenter presenter);

}  // namespace hj::brx
