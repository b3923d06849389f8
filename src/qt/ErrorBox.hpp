#pragma once
// The application's error box: the one place where a command's exception ends.
// No exception may unwind through Qt's event loop, so every handler runs its
// body through Guarded().
#include <exception>
#include <functional>
#include <utility>

#include <QString>

// The text the box shows: the message, with a full stop appended when its last
// character sorts after the full stop (a letter does, a closing ")" doesn't).
QString ErrorBoxText(const QString& message);

// Shows the box (modal). Tests replace it through SetErrorBoxHook.
void ShowErrorBox(const QString& message);
using ErrorBoxHook = std::function<void(const QString& text)>;
// Returns the previous hook; an empty hook restores the real box.
ErrorBoxHook SetErrorBoxHook(ErrorBoxHook hook);

void ShowException(std::exception_ptr e) noexcept;

template <typename F>
void Guarded(F&& body) noexcept {
  try {
    std::forward<F>(body)();
  } catch (...) {
    ShowException(std::current_exception());
  }
}
