#pragma once
#include "platform/qt/FileDialog.hpp"

class QWidget;

// The save dialog for pictures: Windows bitmap or PNG, chosen by the name's
// extension. A name typed without one gets the extension of the selected
// filter. Qt's dialog asks before replacing an existing file.
class TSaveDialog : public TFileDialog<TSaveDialog> {
public:
  bool Execute(QWidget* parent);
};
