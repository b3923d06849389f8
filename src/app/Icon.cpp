/*
 * Turns an image kept in source as XPM text, an array of strings that QPixmap reads directly, into
 * the program's icon. The image is parsed each time ProgramIcon is called, and nothing is kept
 * between calls.
 */
#include "app/Icon.hpp"

#include <QPixmap>

namespace {
// 32 x 32: black strokes on white, the line found across them in red.
// clang-format off
const char* const kIconXpm[] = {
    "32 32 4 1",
    "w c #FFFFFF",
    "g c #808080",
    "k c #000000",
    "r c #FF0000",
    "gggggggggggggggggggggggggggggggg",
    "gwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrg",
    "gwwwwwwwwwwwwwwwwwwwwwwwwwwwwrrg",
    "gwwwwwwwwwwwwwwwwwwwwwwwwwwwrrwg",
    "gwwwwwwwwkwwwwwwwwwwwwwwwwwrrwwg",
    "gwwwwwwwwkwwwwwwwwwwwwwwwwrrwwwg",
    "gwwwwwwwwkwwwwwwwwwwwwwwwrrwwwwg",
    "gwwwwwwwwkwwwwwwwwwwwwwwrrwwwwwg",
    "gwwwwwwwwkwwwwwwwwwwwwwrrwwwwwwg",
    "gwwwwwwwwkwwwwwwwwwwwwrrwwwwwwwg",
    "gwwwwwwwwkwwwwwwwwwwwrrwwwwwwwwg",
    "gwwwwwwwwkwwwwwwwwwwrrwwwwwwwwwg",
    "gwwwwwwwwkwwwwwwwwwrrwwwwwwwwwwg",
    "gwwwwwwwwkwwwwwwwwrrwwwwwwwwwwwg",
    "gwwwwwwwwkwwwwwwwrrwwwwwwwwwwwwg",
    "gwwwwwwwwkwwwwwwrrwwwwwwwwwwwwwg",
    "gwwwwwwwwkwwwwwrrwwwwwwwwwwwwwwg",
    "gwwwwwwwwkwwwwrrwwwwwwwwwwwwwwwg",
    "gwwwwwwwwkwwwrrwwwwwwwwwwwwwwwwg",
    "gwwwwwwwwkwwrrwwwwwwwwwwwwwwwwwg",
    "gwwwwwwwwkwrrwwwwwwwwwwwwwwwwwwg",
    "gwwwwwwwwkrrwwwwwwwwwwwwwwwwwwwg",
    "gwwwkkkkkrrkkkkkkkkkkkkkkkkkwwwg",
    "gwwwwwwwrrwwwwwwwwwwwwwwwwwwwwwg",
    "gwwwwwwrrkwwwwwwwwwwwwwwwwwwwwwg",
    "gwwwwwrrwkwwwwwwwwwwwwwwwwwwwwwg",
    "gwwwwrrwwkwwwwwwwwwwwwwwwwwwwwwg",
    "gwwwrrwwwkwwwwwwwwwwwwwwwwwwwwwg",
    "gwwrrwwwwwwwwwwwwwwwwwwwwwwwwwwg",
    "gwrrwwwwwwwwwwwwwwwwwwwwwwwwwwwg",
    "grrwwwwwwwwwwwwwwwwwwwwwwwwwwwwg",
    "gggggggggggggggggggggggggggggggg"};
// clang-format on
}  // namespace

// A new QPixmap is parsed from the XPM strings on every call and wrapped in a QIcon, so each
// caller gets an icon built afresh.
QIcon ProgramIcon() { return QIcon(QPixmap(kIconXpm)); }
