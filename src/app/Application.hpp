#pragma once
class QApplication;

// Name, icon and fonts of the program; the window and its tests both need them.
void InitializeApplication(QApplication& app);
