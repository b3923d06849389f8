// The window's settings: the dialog made from the command table's rows, and
// the line detections it changes.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <string>

#include "WindowHarness.hpp"
#include "app/SettingsDialog.hpp"
#include "commands/CommandTable.hpp"
#include "commands/ImageCommands.hpp"
#include "commands/LineReport.hpp"

namespace {

// Control names join command and parameter with a dot, as in "first.mode".
QString ControlName(const TCommandInfo& command, const TParameter& p) {
  return QString::fromUtf8(command.name) + '.' + QString::fromUtf8(p.name);
}

// The dialog's control of a parameter, or nullptr.
QWidget* Control(QWidget& dialog, const TCommandInfo& command, const TParameter& p) {
  // nullptr for a parameter without a control, as the settings test expects of non-settings.
  return dialog.findChild<QWidget*>(ControlName(command, p));
}

class Settings : public WindowHarness {
protected:
  // The form must be the active window before any key is sent to it.
  void SetUp() override {
    WindowHarness::SetUp();
    ASSERT_TRUE(Activate());
  }
  // Opens the dialog by its key and returns it.
  TSettingsDialog* Open() {
    // A dialog closed in an earlier step can leave the form inactive, and then the Ctrl+Shift+L
    // below wouldn't reach it.
    if (QApplication::activeWindow() != form_.get()) {
      EXPECT_TRUE(Activate());
    }
    QTest::keyClick(form_.get(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    TSettingsDialog* dialog = nullptr;
    // The dialog is looked up by object name among the top-level widgets; if there were several,
    // the last one found wins.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "SettingsDialog") dialog = qobject_cast<TSettingsDialog*>(w);
    EXPECT_NE(dialog, nullptr);
    if (dialog != nullptr) {
      EXPECT_TRUE(dialog->isVisible());
    }
    return dialog;
  }
  QSpinBox* Count(TSettingsDialog& dialog) {
    const TCommandInfo& lines = CommandOf(TCommandKind::Lines);
    // The spin box for the Lines command's "count" parameter.
    return qobject_cast<QSpinBox*>(Control(dialog, lines, *lines.Parameter("count")));
  }
  // Types a whole number into the count's box, as the user would.
  void TypeCount(TSettingsDialog& dialog, int count) {
    QSpinBox* box = Count(dialog);
    ASSERT_NE(box, nullptr);
    // Selecting first makes the typed digits replace the old value rather than being added to it.
    box->selectAll();
    QTest::keyClicks(box, QString::number(count));
    ASSERT_EQ(box->value(), count);
  }
  void Press(TSettingsDialog& dialog, const char* button) {
    auto* b = dialog.findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    b->click();
  }
  // What the found-lines window's table holds.
  std::string Table() { return form_->FoundLines().TableText().toStdString(); }
  // The shown picture with `count` lines drawn, and their table.
  static std::pair<TBitmap, std::string> Drawn(const TBitmap& shown, int count,
                                               TDistances distances = TDistances::Designed) {
    // The expected picture and table come from the command functions directly, without the window;
    // the votes aren't wanted.
    TLinesResult r{1, shown.Width(), shown.Height(), {}};
    TBitmap drawn = LinesCommand(shown, &r.lines, count, nullptr, distances);
    return {drawn, TableText(r)};
  }
  void ExpectLines(const TBitmap& from, int count, TDistances distances, const char* how) {
    const auto [picture, table] = Drawn(from, count, distances);
    EXPECT_EQ(form_->Shown(), picture) << how << ", " << count << " lines";
    EXPECT_EQ(Table(), table) << how << ", " << count << " lines";
  }
  // The button, Ctrl+D and the whole picture's action, each on the loaded
  // picture, draw `count` lines.
  void ExpectEveryLinesActionDraws(int count) {
    // LoadedAction before each action makes every run start from the loaded picture and not from
    // the previous result.
    const TBitmap picture = Strokes();
    Click("Button4");
    ExpectLines(picture, count, TDistances::Designed, "the button");
    form_->findChild<QAction*>("LoadedAction")->trigger();
    form_->findChild<QAction*>("LinesAction")->trigger();
    ExpectLines(picture, count, TDistances::Designed, "Ctrl+D");
    form_->findChild<QAction*>("LoadedAction")->trigger();
    form_->findChild<QAction*>("WholeLinesAction")->trigger();
    ExpectLines(picture, count, TDistances::All, "the whole picture");
    form_->findChild<QAction*>("LoadedAction")->trigger();
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  }
};

// Every parameter marked as a window setting gets one control, with its range, default, note and
// tooltip; every other parameter gets none.
TEST_F(Settings, TheDialogShowsEachSettingOfTheTableWithItsRangeDefaultAndHelp) {
  TSettingsDialog* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Line settings");
  int settings = 0;
  for (const TCommandInfo& command : CommandTable())
    for (const TParameter& p : command.parameters) {
      SCOPED_TRACE(ControlName(command, p).toStdString());
      QWidget* control = Control(*dialog, command, p);
      if (!p.inWindowSettings) {
        EXPECT_EQ(control, nullptr) << "each action fixes its own";
        continue;
      }
      ++settings;
      ASSERT_NE(control, nullptr);
      if (p.kind == TParameterKind::Whole) {
        auto* box = qobject_cast<QSpinBox*>(control);
        ASSERT_NE(box, nullptr);
        // A no-limit word is the spin box's lowest value, shown as the word.
        EXPECT_EQ(box->minimum(), p.noLimit != nullptr ? kNoLimit : p.least);
        EXPECT_EQ(box->maximum(), p.most);
        EXPECT_EQ(box->value(), p.window);
        if (p.noLimit != nullptr) {
          EXPECT_EQ(box->specialValueText(), p.noLimit);
        }
      } else if (p.kind == TParameterKind::Band) {
        auto* edit = qobject_cast<QLineEdit*>(control);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text().toStdString(), ValueText(p, p.window));
      } else {
        auto* list = qobject_cast<QComboBox*>(control);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), int(p.words.size()));
        for (int i = 0; i < list->count(); ++i) EXPECT_EQ(list->itemText(i), p.words[i]);
        // A choice's window default is the index of its word.
        EXPECT_EQ(list->currentIndex(), p.window);
      }
      // Each control's note label is named after the control with ".note" added.
      auto* note = dialog->findChild<QLabel*>(ControlName(command, p) + ".note");
      ASSERT_NE(note, nullptr);
      EXPECT_TRUE(note->text().contains(QString::fromStdString(ValueRangeText(p))))
          << note->text().toStdString();
      EXPECT_TRUE(note->text().contains(QString::fromStdString(ValueText(p, p.window))))
          << note->text().toStdString();
      // Compared without case, since the tooltip can capitalise the help text ("which one." shows
      // as "Which one.").
      EXPECT_EQ(control->toolTip().toLower(), QString::fromStdString(p.help).toLower());
    }
  EXPECT_GE(settings, 1);
  // QSpinBox's own child QLineEdit is counted by findChildren, so spin boxes are subtracted once.
  // For example, 2 spin boxes, 1 combo box and 1 band edit give 2 + 1 + 3 − 2 = 4 controls.
  EXPECT_EQ(dialog->findChildren<QSpinBox*>().size() + dialog->findChildren<QComboBox*>().size() +
                dialog->findChildren<QLineEdit*>().size() -
                // each spin box holds a line edit of its own
                dialog->findChildren<QSpinBox*>().size(),
            settings)
      << "nothing but the settings";
  Press(*dialog, "Cancel");
}

// A dialog of rows made in code: a choice, a whole number that starts above
// 0 and a parameter that isn't a setting, on two commands.
TEST(SettingsDialog, ShowsReadsAndRestoresEveryKindOfSettingAndKeepsTheOthers) {
  using enum TParameterKind;
  // Each parameter row holds its name, kind, least, most, words, a field these tests don't read,
  // window default, whether it is a setting, and help; "mode" defaults to index 1 ("two") and
  // "size" to 20.
  const TCommandInfo first{
      "first",
      TCommandKind::Lines,
      {{"mode", Choice, 0, 2, {"one", "two", "three"}, 0, 1, true, "which one."},
       {"hidden", Whole, 0, 9, {}, 0, 4, false, "not a setting."},
       {"size", Whole, 5, 50, {}, 5, 20, true, "how large."}},
      TReads::Shown,
      false,
      "first",
      nullptr,
      ""};
  const TCommandInfo none{"none", TCommandKind::Edges, {}, TReads::Loaded, false, "none", nullptr,
                          ""};
  // Values comes back in this order of commands, an empty list for `none` and then first's three
  // values.
  TSettingsDialog dialog("Test", {&none, &first});
  auto* mode = dialog.findChild<QComboBox*>("first.mode");
  auto* size = dialog.findChild<QSpinBox*>("first.size");
  ASSERT_NE(mode, nullptr);
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(dialog.findChild<QWidget*>("first.hidden"), nullptr);
  EXPECT_EQ(size->minimum(), 5);
  EXPECT_EQ(size->maximum(), 50);
  EXPECT_EQ(dialog.findChild<QLabel*>("first.mode.note")->text(),
            "one, two or three; two by default");
  EXPECT_EQ(dialog.findChild<QLabel*>("first.size.note")->text(),
            "a whole number from 5 to 50; 20 by default");
  EXPECT_EQ(mode->toolTip(), "Which one.");

  const std::vector<TValues> window = {{}, {1, 4, 20}};
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<TValues> want;
  };
  const Step steps[] = {
      {"made", [] {}, window},
      {"shown",
       [&] {
         // Show also takes the value of "hidden", which has no control, and Values hands it back
         // as given.
         dialog.Show({{}, {2, 7, 33}});
       },
       {{}, {2, 7, 33}}},
      {"edited",
       [&] {
         mode->setCurrentIndex(0);
         size->setValue(6);
       },
       {{}, {0, 7, 6}}},
      {"restored", [&] { dialog.RestoreDefaults(); }, {{}, {1, 7, 20}}},
      {"beyond the range", [&] { size->setValue(51); }, {{}, {1, 7, 50}}},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(dialog.Values(), s.want) << s.what;
  }
}

// A band is a line of text that reads as the chain reads it and shows as
// the chain writes it; text that is no band leaves the value last shown. A
// whole number's no-limit word is its spin box's lowest value.
TEST(SettingsDialog, ABandIsTextAndANoLimitWordTheLowestValue) {
  // Segments has a band parameter, shown as a line edit, and a count with a no-limit word.
  const TCommandInfo& segments = CommandOf(TCommandKind::Segments);
  TSettingsDialog dialog("Test", {&segments});
  auto* angles = dialog.findChild<QLineEdit*>("segments.angles");
  auto* count = dialog.findChild<QSpinBox*>("segments.count");
  ASSERT_NE(angles, nullptr);
  ASSERT_NE(count, nullptr);
  const std::size_t at = segments.IndexOf("angles"), countAt = segments.IndexOf("count");
  EXPECT_EQ(angles->text(), "all");
  EXPECT_EQ(count->text(), "all");
  EXPECT_EQ(count->minimum(), kNoLimit);
  const auto values = [&] { return dialog.Values().at(0); };
  EXPECT_EQ(values()[countAt], kNoLimit);
  angles->setText("80:100");
  EXPECT_EQ(values()[at], BandValue({456, 568}));
  angles->setText("0.1:0.15");
  // Text that isn't a band falls back to the value last given by Show, or the window default
  // before any Show, not to the last valid text such as "80:100".
  EXPECT_EQ(values()[at], BandValue(kEveryAngle)) << "no step: the value shown stays";
  TValues shown = WindowValues(segments);
  shown[at] = BandValue({996, 28});
  shown[countAt] = 7;
  dialog.Show({shown});
  // Show writes the band as the chain writes it.
  EXPECT_EQ(angles->text(), "175.078125:4.921875");
  EXPECT_EQ(count->value(), 7);
  angles->setText("nonsense");
  // After nonsense, every value is again as last shown.
  EXPECT_EQ(values(), shown);
  dialog.RestoreDefaults();
  EXPECT_EQ(values(), WindowValues(segments));
}

// An accepted count reaches all three lines actions and no other command, and the dialog shows it
// again when reopened.
TEST_F(Settings, AnAcceptedCountIsDrawnByTheButtonCtrlDAndTheWholePicturesAction) {
  LoadThroughDialog(Strokes());
  std::vector<THoughLine> found;
  LinesCommand(Strokes(), &found);
  // Strokes() must have at least as many lines as the default count.
  ASSERT_EQ(found.size(), std::size_t(kLinesToDraw)) << "more lines than the counts below";
  ExpectEveryLinesActionDraws(kLinesToDraw);
  // Counts below, at and above the default, ending at the default so the window is left as it
  // began.
  for (const int count : {3, 0, kLinesToDraw + 5, kLinesToDraw}) {
    SCOPED_TRACE(count);
    TSettingsDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    TypeCount(*dialog, count);
    Press(*dialog, "Ok");
    EXPECT_FALSE(dialog->isVisible());
    ExpectEveryLinesActionDraws(count);
    // The other commands have nothing of it.
    Click("Button2");
    // Binarize has no count, so its result is the same for every count.
    EXPECT_EQ(form_->Shown(), BinarizeCommand(Strokes()));
    // Opened again, it shows what it keeps.
    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Count(*dialog)->value(), count);
    Press(*dialog, "Cancel");
  }
}

// Cancel, Escape, Ctrl+W, closing, and Defaults then Cancel all keep the count of 3 accepted
// before; only Defaults then Ok restores the default.
TEST_F(Settings, EveryWayOutButOkKeepsTheSettingsAndDefaultsShowTheWindowsValues) {
  LoadThroughDialog(Strokes());
  TSettingsDialog* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  TypeCount(*dialog, 3);
  Press(*dialog, "Ok");
  const std::pair<const char*, std::function<void(TSettingsDialog&)>> ways[] = {
      {"Cancel", [&](TSettingsDialog& d) { Press(d, "Cancel"); }},
      {"Escape", [](TSettingsDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"Ctrl+W", [](TSettingsDialog& d) { QTest::keyClick(&d, Qt::Key_W, Qt::ControlModifier); }},
      {"closed", [](TSettingsDialog& d) { d.close(); }},
      {"Defaults, then Cancel",
       [&](TSettingsDialog& d) {
         Press(d, "Defaults");
         // Defaults puts the table's window default in the box at once, and Cancel then throws it
         // away.
         EXPECT_EQ(Count(d)->value(), kLinesToDraw);
         Press(d, "Cancel");
       }},
  };
  for (const auto& [how, leave] : ways) {
    SCOPED_TRACE(how);
    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // Keys go by the application's active window, which may follow the
    // platform's a moment later.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // Without this wait, the count typed next could go to the form rather than the dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }, 1000));
    TypeCount(*dialog, 5);
    leave(*dialog);
    EXPECT_FALSE(dialog->isVisible());
    // The typed 5 was never accepted, so every action still draws 3.
    ExpectEveryLinesActionDraws(3);
    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Count(*dialog)->value(), 3);
    Press(*dialog, "Cancel");
  }
  // Defaults accepted: every action as before any setting.
  dialog = Open();
  ASSERT_NE(dialog, nullptr);
  Press(*dialog, "Defaults");
  Press(*dialog, "Ok");
  // After Defaults and Ok, every action draws the default count again.
  ExpectEveryLinesActionDraws(kLinesToDraw);
}

}  // namespace

// The harness's main runs the tests.
int main(int argc, char** argv) { return WindowTestMain(argc, argv); }
