#include "app/Application.hpp"

#include <QApplication>
#include <QFont>

#include "app/Icon.hpp"

void InitializeApplication(QApplication& app) {
  app.setApplicationName(QStringLiteral("linefinder"));
  app.setWindowIcon(ProgramIcon());
  // The captions were laid out for Windows' Japanese Gothic; IPAGothic has
  // the same metrics, so the captions fit their buttons and never render as boxes.
  QFont::insertSubstitution(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"));
}
