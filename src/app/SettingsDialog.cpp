#include "app/SettingsDialog.hpp"

#include <utility>

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "bitmap/Errors.hpp"

namespace {

// How a parameter of each kind is shown, set and read back.
struct TEditorKind {
  QWidget* (*make)(const TParameter& p, QWidget* parent);
  void (*show)(QWidget* editor, TValue value);
  TValue (*read)(QWidget* editor);
};

const TEditorKind& EditorKind(TParameterKind kind) {
  static const TEditorKind whole{
      [](const TParameter& p, QWidget* parent) -> QWidget* {
        auto* spin = new QSpinBox(parent);
        spin->setRange(p.least, p.most);
        return spin;
      },
      [](QWidget* editor, TValue value) { static_cast<QSpinBox*>(editor)->setValue(value); },
      [](QWidget* editor) -> TValue {
        auto* spin = static_cast<QSpinBox*>(editor);
        // Digits typed and not yet taken, as when OK is pressed straight after.
        spin->interpretText();
        return spin->value();
      }};
  static const TEditorKind choice{
      [](const TParameter& p, QWidget* parent) -> QWidget* {
        auto* list = new QComboBox(parent);
        for (const char* word : p.words) list->addItem(QString::fromUtf8(word));
        return list;
      },
      [](QWidget* editor, TValue value) {
        static_cast<QComboBox*>(editor)->setCurrentIndex(int(value));
      },
      [](QWidget* editor) -> TValue { return static_cast<QComboBox*>(editor)->currentIndex(); }};
  switch (kind) {
    case TParameterKind::Whole: return whole;
    case TParameterKind::Choice: return choice;
  }
  throw Exception("no control for that kind of parameter");
}

// What the parameter takes and the window's value: "a whole number from 0
// to 1000000; 10 by default".
QString NoteText(const TParameter& p) {
  return QString::fromStdString(ValueRangeText(p) + "; " + ValueText(p, p.window) + " by default");
}

// The help as a tooltip, which starts a sentence.
QString TipText(const TParameter& p) {
  QString tip = QString::fromStdString(p.help);
  if (!tip.isEmpty()) tip[0] = tip[0].toUpper();
  return tip;
}

}  // namespace

TSettingsDialog::TSettingsDialog(const QString& title, std::vector<const TCommandInfo*> commands,
                                 QWidget* parent)
    : QDialog(parent), commands_(std::move(commands)) {
  setObjectName(QStringLiteral("SettingsDialog"));
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  for (std::size_t c = 0; c < commands_.size(); ++c) {
    const TCommandInfo& command = *commands_[c];
    QFormLayout* form = nullptr;
    for (std::size_t i = 0; i < command.parameters.size(); ++i) {
      const TParameter& p = command.parameters[i];
      if (!p.inWindowSettings) continue;
      if (form == nullptr) {
        auto* group = new QGroupBox(QString::fromUtf8(command.name), this);
        form = new QFormLayout(group);
        layout->addWidget(group);
      }
      const QString name =
          QString::fromUtf8(command.name) + QLatin1Char('.') + QString::fromUtf8(p.name);
      QWidget* editor = EditorKind(p.kind).make(p, this);
      editor->setObjectName(name);
      auto* note = new QLabel(NoteText(p), this);
      note->setObjectName(name + QStringLiteral(".note"));
      auto* label = new QLabel(QString::fromUtf8(p.name), this);
      label->setBuddy(editor);
      for (QWidget* w : {editor, static_cast<QWidget*>(note), static_cast<QWidget*>(label)})
        w->setToolTip(TipText(p));
      auto* field = new QHBoxLayout;
      field->addWidget(editor);
      field->addWidget(note, 1);
      form->addRow(label, field);
      rows_.push_back({c, i, editor});
    }
  }
  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
  QPushButton* defaults = buttons->button(QDialogButtonBox::RestoreDefaults);
  defaults->setText(QStringLiteral("&Defaults"));
  defaults->setObjectName(QStringLiteral("Defaults"));
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Ok"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(defaults, &QPushButton::clicked, this, &TSettingsDialog::RestoreDefaults);
  layout->addWidget(buttons);
  auto* close = new QAction(this);
  close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  addAction(close);
  connect(close, &QAction::triggered, this, &QDialog::reject);
  values_.resize(commands_.size());
  for (std::size_t c = 0; c < commands_.size(); ++c) values_[c] = WindowValues(*commands_[c]);
  RestoreDefaults();
}

const TParameter& TSettingsDialog::ParameterOf(const TRow& row) const {
  return commands_[row.command]->parameters[row.parameter];
}

void TSettingsDialog::ShowValue(const TRow& row, TValue value) {
  EditorKind(ParameterOf(row).kind).show(row.editor, value);
}

void TSettingsDialog::Show(std::vector<TValues> values) {
  values_ = std::move(values);
  for (const TRow& row : rows_) ShowValue(row, values_[row.command][row.parameter]);
}

std::vector<TValues> TSettingsDialog::Values() const {
  std::vector<TValues> values = values_;
  for (const TRow& row : rows_)
    values[row.command][row.parameter] = EditorKind(ParameterOf(row).kind).read(row.editor);
  return values;
}

void TSettingsDialog::RestoreDefaults() {
  for (const TRow& row : rows_) ShowValue(row, ParameterOf(row).window);
}
