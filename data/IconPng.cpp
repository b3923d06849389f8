// linefinder-icon-png OUTPUT: writes the window's own icon as a PNG, so the
// installed icon is always the picture the window shows.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <cstdio>

#include "app/Icon.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: linefinder-icon-png OUTPUT.png\n", stderr);
    return 2;
  }
  QGuiApplication app(argc, argv);
  // A ratio of 1 whatever the screen says: the XPM's pixels, unscaled.
  const QImage image = ProgramIcon().pixmap(QSize(32, 32), 1.0).toImage();
  if (image.size() != QSize(32, 32) || !image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "linefinder-icon-png: cannot write a 32 x 32 PNG to %s\n", argv[1]);
    return 1;
  }
  return 0;
}
