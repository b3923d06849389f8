#pragma once
#include <QIcon>

// The program's own 32 x 32 icon.
QIcon ProgramIcon();
