#include "platform/qt/OpenDialog.hpp"

#include <QFileDialog>
#include <utility>

namespace {
TOpenDialog::Hook& CurrentHook() {
  static TOpenDialog::Hook hook;
  return hook;
}
}  // namespace

TOpenDialog::Hook TOpenDialog::SetHook(Hook hook) {
  return std::exchange(CurrentHook(), std::move(hook));
}

bool TOpenDialog::Execute(QWidget* parent) {
  std::optional<QString> chosen;
  if (CurrentHook()) {
    chosen = CurrentHook()();
  } else {
    const QString path = QFileDialog::getOpenFileName(parent);
    if (!path.isEmpty()) chosen = path;
  }
  if (!chosen) return false;
  fileName_ = *chosen;
  return true;
}
