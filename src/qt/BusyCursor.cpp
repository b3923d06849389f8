/*
 * Holds Qt's wait cursor as an override for a TBusyCursor's life; IsBusyCursorShown sees any
 * override cursor.
 */
#include "qt/BusyCursor.hpp"

#include <QApplication>
#include <QCursor>

TBusyCursor::TBusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

TBusyCursor::~TBusyCursor() { QApplication::restoreOverrideCursor(); }

bool IsBusyCursorShown() { return QApplication::overrideCursor() != nullptr; }
