/*
 * Opens Qt's plain file dialog through Run, which a test hook may answer.
 */
#include "platform/qt/OpenDialog.hpp"

#include <QFileDialog>

bool TOpenDialog::Execute(QWidget* parent) {
  return Run([&] { return QFileDialog::getOpenFileName(parent); });
}
