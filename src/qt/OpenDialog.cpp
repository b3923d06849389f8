/*
 * Shows Qt's open dialog with a pictures filter and an all-files filter, joined by ";;" as Qt
 * expects.
 */
#include "qt/OpenDialog.hpp"

#include <QFileDialog>

#include "qt/PictureFilters.hpp"

QStringList TOpenDialog::Filters() {
  return {AllPicturesFilter(), QStringLiteral("All files (*)")};
}

bool TOpenDialog::Execute(QWidget* parent) {
  return Run([&] {
    return QFileDialog::getOpenFileName(parent, QString(), QString(), Filters().join(";;"));
  });
}
