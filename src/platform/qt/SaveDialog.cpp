#include "platform/qt/SaveDialog.hpp"

#include <QFileDialog>

bool TSaveDialog::Execute(QWidget* parent) {
  return Run([&] {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QString bmp = QStringLiteral("Windows bitmap (*.bmp)");
    const QString png = QStringLiteral("PNG (*.png)");
    dialog.setNameFilters({bmp, png});
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
      dialog.setDefaultSuffix(filter == png ? QStringLiteral("png") : QStringLiteral("bmp"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
  });
}
