#pragma once
#include <functional>
#include <optional>

#include <QString>

class QWidget;

// The open-file dialog: no filter, no default extension, no title of its own.
class TOpenDialog {
public:
  // True when the user chose a file; FileName() then holds its full path.
  bool Execute(QWidget* parent);
  const QString& FileName() const { return fileName_; }

  // Tests answer the dialog through this hook: a path, or nothing for Cancel.
  using Hook = std::function<std::optional<QString>()>;
  static Hook SetHook(Hook hook);

private:
  QString fileName_;
};
