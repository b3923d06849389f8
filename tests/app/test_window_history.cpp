// Undo and redo in the window over a chain of every command, each step held
// against the commands' own results.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <optional>
#include <vector>

#include "WindowHarness.hpp"
#include "app/FoundLines.hpp"
#include "commands/ImageCommands.hpp"
#include "qt/PaintBox.hpp"

namespace {

// Rows of dark bars turned by 3 degrees: something for every command.
TBitmap TurnedPage() {
  // Eight bar rows start at tops 30, 48, …, 156, the last below 170, and each is 7 pixels tall.
  // Within a row a pixel is dark where x % 37 < 30, so 30 dark columns alternate with 7 white ones
  // from x = 20 to 279.
  TBitmap rows = Uniform(300, 200, clWhite);
  for (int top = 30; top < 170; top += 18)
    for (int x = 20; x < 280; ++x)
      if (x % 37 < 30)
        for (int y = top; y < top + 7; ++y) rows.SetPixel(x, y, clBlack);
  return StraightenBy(rows, -3);
}

// What the window holds after one step of the chain.
struct TWant {
  // Loaded is the window's source picture and shown is what it displays; Expect compares both with
  // the bitmaps' own operator==.
  TBitmap loaded, shown;
  // nullopt means the step must have no found lines, and Expect asserts that FoundOnShown is null
  // in exactly that case; an empty vector instead demands found lines that happen to be none.
  std::optional<std::vector<THoughLine>> lines;
  // Compared row by row, and only when lines is set.
  THoughCounter votes;
  QString name;  // the name Save proposes
};

class History : public WindowHarness {
protected:
  // Looks an action up by object name; a missing one records a failure naming it, but the pointer
  // is still returned.
  QAction* Action(const char* name) {
    auto* a = form_->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  TPaintBox* Box() { return form_->findChild<TPaintBox*>("PaintBox1"); }

  // Each check carries `where`, so a failure names the chain step it came from.
  void Expect(const TWant& want, const std::string& where) {
    EXPECT_TRUE(form_->SourceBitmap() == want.loaded) << where;
    EXPECT_TRUE(form_->Shown() == want.shown) << where;
    EXPECT_EQ(form_->ProposedSaveName(), want.name) << where;
    const TFoundLines* found = form_->FoundOnShown();
    // An ASSERT here leaves Expect only, so the test goes on with its next step after a mismatch
    // in the lines.
    ASSERT_EQ(found != nullptr, want.lines.has_value()) << where;
    if (found == nullptr) return;
    const std::vector<THoughLine>& lines = found->result.lines;
    ASSERT_EQ(lines.size(), want.lines->size()) << where;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].Step, (*want.lines)[i].Step) << where;
      EXPECT_EQ(lines[i].Distance, (*want.lines)[i].Distance) << where;
      EXPECT_EQ(lines[i].Votes, (*want.lines)[i].Votes) << where;
    }
    // Both dimensions are asserted before the row loop, so Row(r) is only read within the expected
    // grid.
    ASSERT_EQ(found->votes.Rows(), want.votes.Rows()) << where;
    ASSERT_EQ(found->votes.Cells(), want.votes.Cells()) << where;
    bool same = true;
    // The && stops comparing once a row differs, and all rows are reported through the one
    // expectation below.
    for (int r = 0; r < want.votes.Rows(); ++r)
      same = same && std::ranges::equal(found->votes.Row(r), want.votes.Row(r));
    EXPECT_TRUE(same) << where << ": the counts";
    // The found-lines window shows the step's own lines.
    EXPECT_EQ(form_->FoundLines().TableText().isEmpty(), lines.empty()) << where;
  }
};

// Builds the chain of expected states while running every command, then undoes to the start,
// redoes to the end and branches off the history.
TEST_F(History, EveryCommandIsUndoneAndRedoneWithItsLinesCountsAndName) {
  EXPECT_EQ(Action("UndoAction")->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+Z")});
  EXPECT_EQ(Action("RedoAction")->shortcuts(),
            (QList<QKeySequence>{QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));
  EXPECT_TRUE(form_->ContextMenu().actions().contains(Action("UndoAction")));
  EXPECT_TRUE(form_->ContextMenu().actions().contains(Action("RedoAction")));

  const TBitmap page = TurnedPage();
  std::vector<TWant> chain;
  // Step 0 is the empty window before any load: no pictures, and Save proposes pasted.png in the
  // current directory.
  chain.push_back({TBitmap(), TBitmap(), std::nullopt, {}, QDir::current().filePath("pasted.png")});
  LoadThroughDialog(page);
  const QString base = files_.filePath("picture");
  // The save name is built from the loaded file's name, and each command later swaps in its own
  // suffix.
  chain.push_back({page, page, std::nullopt, {}, base + ".bmp"});

  // Triggers the action, fails on any message box, checks the window against `want`, then appends
  // it to the chain. The ASSERT only leaves the lambda, so later steps still run.
  const auto step = [&](const char* action, TWant want) {
    Action(action)->trigger();
    ASSERT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
    Expect(want, action);
    chain.push_back(std::move(want));
  };
  step("BinarizeAction", {page, BinarizeCommand(page), std::nullopt, {}, base + "-binarized.bmp"});
  const TBitmap edges = EdgesCommand(page);
  step("EdgesAction", {page, edges, std::nullopt, {}, base + "-edges.bmp"});
  // LinesCommand fills lines.lines and lines.votes through its pointers and returns the drawn
  // picture, so the expectation is complete only after the next line.
  TWant lines{page, {}, std::vector<THoughLine>{}, {}, base + "-lines.bmp"};
  lines.shown = LinesCommand(edges, &*lines.lines, kLinesToDraw, &lines.votes);
  step("LinesAction", lines);
  // The whole-picture lines run on the picture that Lines left shown, with every distance, and
  // keep Lines' save name.
  TWant whole{page, {}, std::vector<THoughLine>{}, {}, base + "-lines.bmp"};
  whole.shown =
      LinesCommand(lines.shown, &*whole.lines, kLinesToDraw, &whole.votes, TDistances::All);
  step("WholeLinesAction", whole);
  // Straighten replaces the loaded picture as well, so every later step reads from `straight`.
  const TBitmap straight = DeskewCommand(page);
  step("StraightenAction", {straight, straight, std::nullopt, {}, base + "-straightened.bmp"});
  step("BinarizeAction",
       {straight, BinarizeCommand(straight), std::nullopt, {}, base + "-binarized.bmp"});
  // LoadedAction shows the loaded picture again and brings back the name of the straightened file.
  step("LoadedAction", {straight, straight, std::nullopt, {}, base + "-straightened.bmp"});
  // Paste doesn't go through `step`, so its expectation is pushed and checked by hand.
  PasteBmp(EncodeBmp24(kPicture));
  chain.push_back({kPicture, kPicture, std::nullopt, {}, QDir::current().filePath("pasted.png")});
  Expect(chain.back(), "paste");

  // `i-- > 0` tests and then decrements, so with the 10 entries above the body runs for i = 8 down
  // to 0, which is nine undos.
  for (std::size_t i = chain.size() - 1; i-- > 0;) {
    Action("UndoAction")->trigger();
    Expect(chain[i], "undone to step " + std::to_string(i));
  }
  // At step 0 undo is disabled, and triggering it anyway must leave step 0 unchanged.
  EXPECT_FALSE(Action("UndoAction")->isEnabled());
  Action("UndoAction")->trigger();
  Expect(chain[0], "nothing more to undo");
  // Nine redos walk forward again to the paste at chain[9].
  for (std::size_t i = 1; i < chain.size(); ++i) {
    Action("RedoAction")->trigger();
    Expect(chain[i], "redone to step " + std::to_string(i));
  }
  EXPECT_FALSE(Action("RedoAction")->isEnabled());

  // A command after an undo takes the place of what was undone.
  Action("UndoAction")->trigger();
  // Two undos from the paste land on chain[7], where the loaded picture is straight and its
  // binarized form is shown.
  Action("UndoAction")->trigger();
  // Edges reads the loaded picture and not the shown binarized one, so the expected result is
  // EdgesCommand(straight).
  Action("EdgesAction")->trigger();
  // The new command drops the redo steps for the loaded view and the paste.
  EXPECT_EQ(form_->RedoSteps(), 0u);
  EXPECT_TRUE(form_->Shown() == EdgesCommand(straight));
  Action("UndoAction")->trigger();
  // chain[size - 3] is chain[7], the state from before the branch.
  Expect(chain[chain.size() - 3], "undone after a new command");
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
}

// Undo keeps the zoom and origin when the restored picture has the size of the one being left, and
// resets the view to scale 1 at origin 0 when the size differs.
TEST_F(History, TheViewStaysWhereTheSizeDoesAndIsTheDefaultOneOtherwise) {
  LoadThroughDialog(TurnedPage());
  Action("BinarizeAction")->trigger();
  Action("ZoomInAction")->trigger();
  // Zooms once more through the box's own zoom input, on top of the action.
  Box()->ZoomInput().ZoomBy(1);
  const double scale = Box()->View().Scale();
  const double x = Box()->View().OriginX(), y = Box()->View().OriginY();
  // Without a changed scale the checks below couldn't tell a kept view from a reset one.
  ASSERT_NE(scale, 1);
  Action("UndoAction")->trigger();  // back to the loaded page: the same size
  EXPECT_EQ(Box()->View().Scale(), scale);
  EXPECT_EQ(Box()->View().OriginX(), x);
  EXPECT_EQ(Box()->View().OriginY(), y);
  // Redo returns to the binarized page so that Edges runs from there.
  Action("RedoAction")->trigger();
  Action("EdgesAction")->trigger();  // two pixels larger
  Box()->ZoomInput().ZoomBy(1);
  // Undo goes from the larger edge map back to the binarized page, so the sizes differ and the
  // view resets.
  Action("UndoAction")->trigger();
  EXPECT_EQ(Box()->View().Scale(), 1);
  EXPECT_EQ(Box()->View().OriginX(), 0);
  EXPECT_EQ(Box()->View().OriginY(), 0);
}

TEST_F(History, AStraightenOfNothingChangesNothingAndLeavesNoStep) {
  // The harness's open dialog will answer with this all-white 120 × 80 file, which Button1 then
  // loads.
  dialogAnswer_ = WriteFile("blank.bmp", EncodeBmp24(Uniform(120, 80, clWhite)));
  Click("Button1");
  Action("BinarizeAction")->trigger();
  Box()->ZoomInput().ZoomBy(1);
  const double scale = Box()->View().Scale();
  const TBitmap shown = form_->Shown();
  // Records the shown picture, zoom and undo count so the refused straighten can be checked
  // against them.
  const std::size_t steps = form_->UndoSteps();
  Action("StraightenAction")->trigger();
  // Exactly one message box, carrying the reason for the refusal.
  ASSERT_EQ(boxes_.size(), 1);
  EXPECT_TRUE(boxes_[0].contains("nothing to straighten: no rows of text found"))
      << boxes_[0].toStdString();
  EXPECT_TRUE(form_->Shown() == shown);
  EXPECT_TRUE(form_->SourceBitmap() == Uniform(120, 80, clWhite));
  EXPECT_EQ(form_->ProposedSaveName(), files_.filePath("blank-binarized.bmp"));
  // A refused command adds no step to the history.
  EXPECT_EQ(form_->UndoSteps(), steps);
  EXPECT_EQ(Box()->View().Scale(), scale);
  // The found-lines window's status mustn't report a straighten that didn't happen.
  EXPECT_FALSE(form_->FoundLines().findChild<QLabel*>("Status")->text().contains("straightened"));
}

// When the history would pass its byte bound it drops the oldest steps, and a single step larger
// than the bound clears undo and redo both.
TEST_F(History, TheBoundDropsTheOldestStepsAndAStepLargerThanItDropsTheHistory) {
  const TBitmap page = TurnedPage();
  LoadThroughDialog(page);
  // A step of binarize or edges keeps the loaded and the shown picture.
  const std::size_t picture = page.Stride() * std::size_t(page.Height());
  const TBitmap edges = EdgesCommand(page);
  const std::size_t edgeMap = edges.Stride() * std::size_t(edges.Height());
  // The bound holds the two newer steps but not all three. The binarize after the load keeps page
  // + page = 2p, Edges keeps page + binarized = 2p, and the last Binarize keeps page + edges = p +
  // edgeMap; 2p + 2p + p + edgeMap exceeds 3p + edgeMap, so the first 2p step goes.
  form_->SetHistoryBound(2 * picture + picture + edgeMap);
  // 64 << 20 is 67,108,864 bytes.
  EXPECT_GE(TForm1::DefaultHistoryBound(), std::size_t(64) << 20);
  Action("BinarizeAction")->trigger();  // keeps page, page
  Action("EdgesAction")->trigger();     // keeps page, binarized
  Action("BinarizeAction")->trigger();  // keeps page, edges: the load's step goes
  EXPECT_EQ(form_->UndoSteps(), 2u);
  Action("UndoAction")->trigger();
  EXPECT_TRUE(form_->Shown() == edges);
  Action("UndoAction")->trigger();
  EXPECT_TRUE(form_->Shown() == BinarizeCommand(page));
  Action("UndoAction")->trigger();
  // A third undo finds no step, so the first binarized picture stays shown.
  EXPECT_TRUE(form_->Shown() == BinarizeCommand(page)) << "the oldest step was dropped";

  // Any step keeps two pictures, so no step fits a one-picture bound, and both lists are emptied
  // at once.
  form_->SetHistoryBound(picture);
  EXPECT_EQ(form_->UndoSteps() + form_->RedoSteps(), 0u);
  // With no room for its step the command still runs, from the loaded page.
  Action("EdgesAction")->trigger();
  EXPECT_TRUE(form_->Shown() == edges) << "the command runs without its step";
  EXPECT_EQ(form_->UndoSteps(), 0u);
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
}

}  // namespace

// The harness's main runs the tests.
int main(int argc, char** argv) { return WindowTestMain(argc, argv); }
