#pragma once
#include <functional>
#include <optional>
#include <utility>

#include <QString>

// What the open and save dialogs share: the chosen path, and a hook through
// which tests answer the dialog. Each dialog class (the Tag) has a hook of its
// own, so a test can answer one and leave the other alone.
template <typename Tag>
class TFileDialog {
public:
  // A path, or nothing for Cancel.
  using Hook = std::function<std::optional<QString>()>;
  static Hook SetHook(Hook hook) { return std::exchange(CurrentHook(), std::move(hook)); }

  // The full path of the file the user chose in the last Execute that
  // returned true.
  const QString& FileName() const { return fileName_; }

protected:
  // ask() shows the real dialog and returns an empty path for Cancel.
  template <typename Ask>
  bool Run(Ask ask) {
    std::optional<QString> chosen;
    if (CurrentHook()) {
      chosen = CurrentHook()();
    } else if (QString path = ask(); !path.isEmpty()) {
      chosen = std::move(path);
    }
    if (!chosen) return false;
    fileName_ = std::move(*chosen);
    return true;
  }

private:
  static Hook& CurrentHook() {
    static Hook hook;
    return hook;
  }
  QString fileName_;
};
