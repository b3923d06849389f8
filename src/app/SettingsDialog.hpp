#pragma once
#include <cstddef>
#include <vector>

#include <QDialog>
#include <QString>

#include "commands/CommandTable.hpp"

class QWidget;

// The window's settings of some commands, made from their rows of the
// command table: for each command with a parameter among the window's
// settings, a group of rows, one such parameter each, with a spin box over
// its range (its no-limit word at the bottom), a list of its words or a text
// field for a band, its help as the tooltip and its range and
// window value beside it. A parameter added to a row with inWindowSettings
// appears with it. OK accepts what is shown, Cancel (Escape, Ctrl+W) drops
// it, and Defaults shows every window value, which OK then accepts.
class TSettingsDialog : public QDialog {
  Q_OBJECT
public:
  TSettingsDialog(const QString& title, std::vector<const TCommandInfo*> commands,
                  QWidget* parent = nullptr);

  // Shows `values`, one TValues a command, each in its row's order, in the
  // order of the commands given.
  void Show(std::vector<TValues> values);
  // The values given to Show, with the settings as shown now.
  std::vector<TValues> Values() const;
  // Shows each setting's window value.
  void RestoreDefaults();

private:
  // One setting: parameter `parameter` of command `command` (indices into
  // the commands given and their rows), and the control that shows it.
  struct TRow {
    std::size_t command;
    std::size_t parameter;
    QWidget* editor;
  };
  const TParameter& ParameterOf(const TRow& row) const;
  void ShowValue(const TRow& row, TValue value);

  std::vector<const TCommandInfo*> commands_;
  std::vector<TValues> values_;
  std::vector<TRow> rows_;
};
