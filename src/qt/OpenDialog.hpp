#pragma once
#include <QStringList>

#include "qt/FileDialog.hpp"

class QWidget;

// The open-file dialog: the pictures read first, then every file (the file's
// content, not its name, decides how it is read). No title of its own.
class TOpenDialog : public TFileDialog<TOpenDialog> {
public:
  // True when the user chose a file; FileName() then holds its full path.
  bool Execute(QWidget* parent);
  static QStringList Filters();
};
