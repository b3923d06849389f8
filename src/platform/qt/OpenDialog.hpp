#pragma once
#include "platform/qt/FileDialog.hpp"

class QWidget;

// The open-file dialog: no filter, no default extension, no title of its own.
class TOpenDialog : public TFileDialog<TOpenDialog> {
public:
  // True when the user chose a file; FileName() then holds its full path.
  bool Execute(QWidget* parent);
};
