/*
 * Builds the picture save dialog with one name filter per PictureFormats() entry and a default
 * suffix that follows the selected filter, all run through TFileDialog::Run.
 */
#include "platform/qt/SaveDialog.hpp"

#include <QFileDialog>

#include "platform/qt/PictureFilters.hpp"

QStringList TSaveDialog::Filters() {
  QStringList filters;
  for (const TPictureFormat& f : PictureFormats()) filters << FilterFor(f);
  return filters;
}

bool TSaveDialog::Execute(QWidget* parent) {
  return Run([&] {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(Filters());
    dialog.setDefaultSuffix(DefaultSuffixFor(Filters().constFirst()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
      dialog.setDefaultSuffix(DefaultSuffixFor(filter));
    });
    // A rejected dialog or one with no selection returns an empty string, which Run treats as
    // Cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
  });
}
