/*
 * Runs Qt's save dialog for pictures inside TFileDialog's Run, keeping the default suffix in step
 * with the selected filter at the start and on each change.
 */
#include "qt/SaveDialog.hpp"

#include <QFileDialog>
#include <QFileInfo>

#include "qt/PictureFilters.hpp"

QStringList TSaveDialog::Filters() {
  QStringList filters;
  for (const TPictureFormat& f : PictureFormats()) filters << FilterFor(f);
  return filters;
}

bool TSaveDialog::Execute(QWidget* parent, const QString& proposed) {
  return Run([&] {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(Filters());
    // A name typed without a suffix gets the first filter's suffix, unless a proposed name or the
    // user's choice replaces it.
    dialog.setDefaultSuffix(DefaultSuffixFor(Filters().constFirst()));
    if (!proposed.isEmpty()) {
      // The filter of the proposed name's format, so its suffix is kept.
      for (const QString& filter : Filters())
        if (DefaultSuffixFor(filter).compare(QFileInfo(proposed).suffix(), Qt::CaseInsensitive) ==
            0) {
          dialog.selectNameFilter(filter);
          dialog.setDefaultSuffix(DefaultSuffixFor(filter));
        }
      dialog.selectFile(proposed);
    }
    // The dialog is the context object, so this connection ends with the dialog.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
      dialog.setDefaultSuffix(DefaultSuffixFor(filter));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
  });
}
