/*
 * Builds the dialogs' name-filter strings from the picture formats and maps a filter string back
 * to its format's suffix; DefaultSuffixFor relies on FilterFor rebuilding the same string each
 * time.
 */
#include "qt/PictureFilters.hpp"

namespace {
QStringList Patterns(const TPictureFormat& format) {
  QStringList patterns;
  for (const char* suffix : format.suffixes)
    patterns << QStringLiteral("*") + QLatin1String(suffix);
  return patterns;
}
}  // namespace

QString FilterFor(const TPictureFormat& format) {
  return QString::fromUtf8(format.description) + QStringLiteral(" (") +
         Patterns(format).join(QLatin1Char(' ')) + QStringLiteral(")");
}

QString AllPicturesFilter() {
  QStringList patterns;
  for (const TPictureFormat& f : PictureFormats()) patterns << Patterns(f);
  return QStringLiteral("Pictures (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
}

QString DefaultSuffixFor(const QString& filter) {
  for (const TPictureFormat& f : PictureFormats())
    if (filter == FilterFor(f)) return QLatin1String(f.suffixes.front() + 1);
  return QString();
}
