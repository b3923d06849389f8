/*
 * Turns messages and exceptions into the modal error box, or into a call to a replaceable hook
 * held in a function-local static.
 */
#include "qt/ErrorBox.hpp"

#include <QApplication>
#include <QMessageBox>

#include "bitmap/Errors.hpp"

namespace {
ErrorBoxHook& Hook() {
  static ErrorBoxHook hook;
  return hook;
}
}  // namespace

QString ErrorBoxText(const QString& message) {
  // Compares by UTF-16 code unit: "Done" gains a full stop, while "x)" and "ok." stay as they are,
  // since ')' and '.' don't sort after '.'; an empty message is returned unchanged.
  if (!message.isEmpty() && message.back() > QChar(u'.')) return message + u'.';
  return message;
}

ErrorBoxHook SetErrorBoxHook(ErrorBoxHook hook) { return std::exchange(Hook(), std::move(hook)); }

void ShowErrorBox(const QString& message) {
  const QString text = ErrorBoxText(message);
  if (Hook()) {
    Hook()(text);
    return;
  }
  QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), text);
}

void ShowException(std::exception_ptr e) noexcept {
  try {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& error) {
      ShowErrorBox(QString::fromStdString(UserMessage(error)));
    } catch (...) {
      ShowErrorBox(QStringLiteral("Unknown error"));
    }
  } catch (...) {
    // The box itself failed (no memory for it): nothing more can be shown.
  }
}
