#pragma once
#include <QStringList>

#include "qt/FileDialog.hpp"

class QWidget;

// The save dialog for pictures: one filter per format written, the format
// chosen by the name's suffix. A name typed without one gets the suffix of the
// selected filter. Qt's dialog asks before replacing an existing file.
class TSaveDialog : public TFileDialog<TSaveDialog> {
public:
  // proposed, when not empty, is the path the dialog starts with: its folder
  // open and its name filled in.
  bool Execute(QWidget* parent, const QString& proposed = QString());
  static QStringList Filters();
};
