#pragma once
// The open and save dialogs' name filters, from the table of picture formats.
#include <QString>
#include <QStringList>

#include "formats/PictureFile.hpp"

// "Windows bitmap (*.bmp *.dib)"
QString FilterFor(const TPictureFormat& format);
// "Pictures (*.bmp *.dib *.png ...)": every format read.
QString AllPicturesFilter();
// The suffix a save dialog adds for `filter` (without the dot), or an empty
// string for a filter of no format written.
QString DefaultSuffixFor(const QString& filter);
