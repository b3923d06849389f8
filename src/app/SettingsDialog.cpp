/*
 * Builds the settings dialog's controls from the command table and moves values between those
 * controls and the caller. For each parameter kind, EditorKind gives three functions: one makes
 * the control, one shows a value in it and one reads the value back. The constructor makes one row
 * per window setting, and Show, Values and RestoreDefaults pass every row through those functions.
 * values_ keeps what Show was given, so parameters without a control pass through Values
 * unchanged.
 */
#include "app/SettingsDialog.hpp"

#include <optional>
#include <utility>

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QValidator>

#include "bitmap/Errors.hpp"

namespace {

// How a parameter of each kind is shown, set and read back.
struct TEditorKind {
  // A kind's three functions work on the same control: show and read cast editor back to the type
  // that make created, so a row's editor must come from its own kind's make.
  QWidget* (*make)(const TParameter& p, QWidget* parent);
  void (*show)(const TParameter& p, QWidget* editor, TValue value);
  TValue (*read)(const TParameter& p, QWidget* editor);
};

// Text a Band parameter takes (ParseValue) is acceptable, anything else
// still being typed.
class TValueValidator : public QValidator {
public:
  TValueValidator(const TParameter& p, QObject* parent) : QValidator(parent), p_(p) {}
  // Never answers Invalid, so every keystroke is let into the field; only text that ParseValue
  // takes counts as Acceptable, and the rest stays Intermediate.
  State validate(QString& text, int&) const override {
    return ParseValue(p_, text.toStdString()) ? Acceptable : Intermediate;
  }

private:
  // Held by reference, so the parameter must outlive the validator, which lives as long as its
  // line edit.
  const TParameter& p_;
};

// The property of a line edit that holds the value it last showed, which it
// reads back while its text gives none.
constexpr const char* kShownValue = "shownValue";

// Each kind's functions are built once, as function-local statics, and returned by reference; the
// lambdas capture nothing, so they convert to the plain function pointers of TEditorKind.
const TEditorKind& EditorKind(TParameterKind kind) {
  static const TEditorKind whole{[](const TParameter& p, QWidget* parent) -> QWidget* {
                                   auto* spin = new QSpinBox(parent);
                                   // The no-limit word is shown at the spin box's lowest value, one
                                   // below a range that starts at 0.
                                   spin->setRange(p.noLimit != nullptr ? kNoLimit : p.least,
                                                  p.most);
                                   if (p.noLimit != nullptr)
                                     spin->setSpecialValueText(QString::fromUtf8(p.noLimit));
                                   return spin;
                                 },
                                 [](const TParameter&, QWidget* editor, TValue value) {
                                   static_cast<QSpinBox*>(editor)->setValue(value);
                                 },
                                 [](const TParameter&, QWidget* editor) -> TValue {
                                   auto* spin = static_cast<QSpinBox*>(editor);
                                   // Digits typed and not yet taken, as when OK is pressed straight
                                   // after.
                                   spin->interpretText();
                                   return spin->value();
                                 }};
  static const TEditorKind choice{[](const TParameter& p, QWidget* parent) -> QWidget* {
                                    auto* list = new QComboBox(parent);
                                    for (const char* word : p.words)
                                      list->addItem(QString::fromUtf8(word));
                                    return list;
                                  },
                                  [](const TParameter&, QWidget* editor, TValue value) {
                                    // The value is an index into p.words, because the list was
                                    // filled in that order.
                                    static_cast<QComboBox*>(editor)->setCurrentIndex(int(value));
                                  },
                                  [](const TParameter&, QWidget* editor) -> TValue {
                                    // With no item selected, Qt gives -1 here.
                                    return static_cast<QComboBox*>(editor)->currentIndex();
                                  }};
  static const TEditorKind band{
      [](const TParameter& p, QWidget* parent) -> QWidget* {
        auto* edit = new QLineEdit(parent);
        // The validator is a child of the edit, so it is deleted with the edit.
        edit->setValidator(new TValueValidator(p, edit));
        return edit;
      },
      [](const TParameter& p, QWidget* editor, TValue value) {
        // Kept on the control so that read has something to fall back on while the text doesn't
        // parse.
        editor->setProperty(kShownValue, value);
        static_cast<QLineEdit*>(editor)->setText(QString::fromStdString(ValueText(p, value)));
      },
      [](const TParameter& p, QWidget* editor) -> TValue {
        const std::optional<TValue> value =
            ParseValue(p, static_cast<QLineEdit*>(editor)->text().toStdString());
        // Text still being typed, such as a half-written band, reads back as the value last shown
        // instead of failing.
        return value ? *value : editor->property(kShownValue).toInt();
      }};
  // Every listed kind returns here; the throw below is reached only for a value outside the
  // enumeration.
  switch (kind) {
    case TParameterKind::Whole: return whole;
    case TParameterKind::Choice: return choice;
    case TParameterKind::Band: return band;
  }
  throw Exception("no control for that kind of parameter");
}

// What the parameter takes and the window's value: "a whole number from 0
// to 1000000; 10 by default".
QString NoteText(const TParameter& p) {
  // Uses the window value, not the current one, so the note tells what Defaults would restore.
  return QString::fromStdString(ValueRangeText(p) + "; " + ValueText(p, p.window) + " by default");
}

// The help as a tooltip, which starts a sentence.
QString TipText(const TParameter& p) {
  QString tip = QString::fromStdString(p.help);
  // An empty help text gives an empty tooltip; otherwise only its first character is made upper
  // case.
  if (!tip.isEmpty()) tip[0] = tip[0].toUpper();
  return tip;
}

}  // namespace

// Lays out one group per command that has a window setting, then the buttons. values_ starts as
// each command's window values, so Values gives a full set even if Show is never called.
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
      // Parameters outside the window's settings get no row; their values still sit in values_ at
      // the same index and pass through untouched.
      if (!p.inWindowSettings) continue;
      // The group is made at the first shown parameter, so a command with none leaves no empty
      // box.
      if (form == nullptr) {
        auto* group = new QGroupBox(QString::fromUtf8(command.name), this);
        form = new QFormLayout(group);
        layout->addWidget(group);
      }
      // Object names of the form command.parameter, with .note added for the note, keep controls
      // apart across groups even where two commands share a parameter name.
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
      // Stretch 1 gives the note the spare width, so the control keeps its own size.
      field->addWidget(note, 1);
      form->addRow(label, field);
      // Rows hold indices into commands_ and their parameters rather than pointers, in the order
      // the controls appear.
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
  // Defaults only changes what is shown; nothing is taken until OK.
  connect(defaults, &QPushButton::clicked, this, &TSettingsDialog::RestoreDefaults);
  layout->addWidget(buttons);
  // Ctrl+W rejects the dialog as Cancel does; the action has to be added to the dialog for its
  // shortcut to fire.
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
  const TParameter& p = ParameterOf(row);
  EditorKind(p.kind).show(p, row.editor, value);
}

// values must hold one TValues per command given, each as long as that command's parameters,
// because rows index into it directly.
void TSettingsDialog::Show(std::vector<TValues> values) {
  values_ = std::move(values);
  for (const TRow& row : rows_) ShowValue(row, values_[row.command][row.parameter]);
}

std::vector<TValues> TSettingsDialog::Values() const {
  // Starts from what Show gave, so settings without a control come back as they were given; only
  // the rows' entries are replaced by what their controls read.
  std::vector<TValues> values = values_;
  for (const TRow& row : rows_) {
    const TParameter& p = ParameterOf(row);
    values[row.command][row.parameter] = EditorKind(p.kind).read(p, row.editor);
  }
  return values;
}

// Shows p.window in every row but leaves values_ alone; Values then reads these shown defaults.
void TSettingsDialog::RestoreDefaults() {
  for (const TRow& row : rows_) ShowValue(row, ParameterOf(row).window);
}
