/*
 * Exercises the life of dialogs: how a modal run ends, how Enter, Escape and the close box become
 * commands, and how timers, idle updates, owned windows and scripted message boxes behave. Most
 * tests build a Page, hang lambdas on it and pass it to ModalTest::Run, which queues the test's
 * actions and then blocks in DoModal until something ends the page. The actions therefore run
 * inside the modal event loop, and the value given to EndDialog comes back as the result to
 * compare. Hooks that take part in start-up have to be set before DoModal or Create.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QTest>
#include <QTimer>

#include "platform/ui/dialog.h"
#include "platform/ui/message_service.h"
#include "tests/platform/ui/test_app.h"

namespace ro730::ui {
namespace {

enum : int { kApply = 1001, kMove = 1002, kOpen = 1003, kName = 1004 };

// Without with_default no button carries kDefault, which is the case
// EnterWithoutDefaultButtonSendsOk needs.
DialogTemplate PageTemplate(const QString& caption, bool with_default = true) {
  DialogTemplate t;
  t.caption = caption;
  t.width = 160;
  t.height = 80;
  t.controls = {
      {kName, ControlClass::kEdit, "", 60, 25, 50, 12},
      {kIdOk, ControlClass::kPushButton, "OK", 100, 60, 50, 14, with_default ? kDefault : kStyleNone},
      {kIdCancel, ControlClass::kPushButton, "Cancel", 44, 60, 50, 14},
      {kApply, ControlClass::kPushButton, "Apply", 5, 5, 50, 14},
      {kMove, ControlClass::kPushButton, "Move", 5, 25, 50, 14},
      {kOpen, ControlClass::kPushButton, "Profile", 60, 5, 50, 14},
  };
  return t;
}

// A page whose behaviour a test supplies.
class Page : public Dialog {
 public:
  explicit Page(const QString& caption, QWidget* parent = nullptr, bool with_default = true)
      : Dialog(PageTemplate(caption, with_default), parent) {}
  // The hooks may stay empty; the overrides below check before calling. They usually capture test
  // locals by reference, so those locals must live as long as the page can still call them.
  std::function<void()> on_init;
  std::function<void(int)> on_timer;
  std::function<void()> on_idle;
  // Counts OnDestroy calls rather than setting a flag, so that a second call for the same run
  // would be noticed.
  int destroyed = 0;

 protected:
  bool OnInitDialog() override {
    if (on_init) on_init();
    return true;
  }
  void OnTimer(int id) override {
    if (on_timer) on_timer(id);
  }
  void OnIdle() override {
    if (on_idle) on_idle();
  }
  void OnDestroy() override { ++destroyed; }
};

class ModalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApp(); }
  // Runs `page` modally with `drive` called once it is up; a watchdog ends a stuck page with -99.
  static int Run(Page& page, std::function<void()> drive) {
    // Queued before DoModal and run from its event loop. With the page as context object, the call
    // is dropped if the page dies first. DoModal returns only after the page has ended, so `drive`
    // may use the test's locals by reference.
    QTimer::singleShot(20, &page, [drive] { drive(); });
    QTimer::singleShot(5000, &page, [&page] {
      // The page usually outlives Run in the calling test, so this can still fire after the run is
      // over; the check keeps it from ending a page that is not running.
      if (page.IsRunningModal()) page.EndDialog(-99);
    });
    return page.DoModal();
  }
};

TEST_F(ModalTest, EnterClicksTheDefaultButton) {
  Page page("Enter");
  int applied = 0;
  page.Bind(kApply, Notify::kClicked, [&] { ++applied; });
  EXPECT_EQ(Run(page,
                [&] {
                  // The key goes to the edit field, not to a button, so it is the dialog that has
                  // to find the default button.
                  page.GetDlgItem(kName)->setFocus();
                  QTest::keyClick(page.GetDlgItem(kName), Qt::Key_Return);
                }),
            kIdOk);
  EXPECT_EQ(applied, 0);
}

TEST_F(ModalTest, EnterOnAFocusedButtonClicksThatButton) {
  Page page("Focused");
  page.Bind(kApply, Notify::kClicked, [&] { page.EndDialog(42); });
  // OK is still the default button here; had it won over the focused one, the result would be
  // kIdOk instead of 42.
  EXPECT_EQ(Run(page,
                [&] {
                  page.GetDlgItem(kApply)->setFocus();
                  QTest::keyClick(page.GetDlgItem(kApply), Qt::Key_Return);
                }),
            42);
}

TEST_F(ModalTest, EnterWithoutDefaultButtonSendsOk) {
  Page page("NoDefault", nullptr, false);
  int ok = 0;
  // With a handler bound to OK, the handler decides the result: the run gives 7, not kIdOk.
  page.Bind(kIdOk, Notify::kClicked, [&] {
    ++ok;
    page.EndDialog(7);
  });
  EXPECT_EQ(Run(page,
                [&] {
                  page.GetDlgItem(kName)->setFocus();
                  // Key_Enter is the keypad key, while the other tests send Key_Return, so both
                  // keys are covered.
                  QTest::keyClick(page.GetDlgItem(kName), Qt::Key_Enter);
                }),
            7);
  EXPECT_EQ(ok, 1);
}

TEST_F(ModalTest, EscapeAndCloseBoxGiveCancel) {
  Page esc("Escape");
  EXPECT_EQ(Run(esc, [&] { QTest::keyClick(&esc, Qt::Key_Escape); }), kIdCancel);
  Page box("Close");
  EXPECT_EQ(Run(box, [&] { box.close(); }), kIdCancel);
  EXPECT_FALSE(box.isVisible());
}

TEST_F(ModalTest, EndingFromInitDialogReturnsWithoutShowing) {
  Page page("Early");
  // Ends the run before its window is up. The timer is started first to show that ending also
  // stops timers already set.
  page.on_init = [&] {
    page.SetTimer(1, 5);
    page.EndDialog(kIdCancel);
  };
  bool shown = false;
  QTimer::singleShot(0, &page, [&] { shown = page.isVisible(); });
  EXPECT_EQ(page.DoModal(), kIdCancel);
  EXPECT_FALSE(page.HasTimer(1));
  // The condition never holds, so this simply processes events for 20 ms, giving the zero timer
  // above its chance to look at the page.
  testing::WaitFor([] { return false; }, 20);
  EXPECT_FALSE(shown);
}

TEST_F(ModalTest, EveryEndOfAModalRunCallsOnDestroyOnceBeforeItReturns) {
  struct Row {
    const char* how;
    std::function<void(Page&)> end;
  };
  const Row rows[] = {
      {"EndDialog", [](Page& p) { p.EndDialog(kIdOk); }},
      {"Escape", [](Page& p) { QTest::keyClick(&p, Qt::Key_Escape); }},
      {"close box", [](Page& p) { p.close(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    Page page(row.how);
    // Starts at -1 so that a run whose actions never happened is not mistaken for one that saw no
    // OnDestroy call.
    int seen_when_ended = -1;
    Run(page, [&] {
      row.end(page);
      // Read right after the ending action, while DoModal is still on the stack.
      seen_when_ended = page.destroyed;
    });
    EXPECT_EQ(page.destroyed, 1);
    EXPECT_EQ(seen_when_ended, 1);  // already when the run ended, not only after DoModal returned
  }
  Page early("Early");
  early.on_init = [&] { early.EndDialog(kIdCancel); };
  EXPECT_EQ(early.DoModal(), kIdCancel);
  EXPECT_EQ(early.destroyed, 1);
  EXPECT_EQ(early.DoModal(), kIdCancel);  // a second run is a new window: it is told again
  EXPECT_EQ(early.destroyed, 2);
}

TEST_F(ModalTest, CancelHandlerCanRefuseToClose) {
  Page page("Refuse");
  int asked = 0;
  page.Bind(kIdCancel, Notify::kClicked, [&] { ++asked; });  // does not end the dialog
  EXPECT_EQ(Run(page,
                [&] {
                  QTest::keyClick(&page, Qt::Key_Escape);
                  page.close();
                  // EndDialog does not go through the Cancel handler, so `asked` stays at 2: one
                  // for Escape and one for the close box.
                  page.EndDialog(3);
                }),
            3);
  EXPECT_EQ(asked, 2);
}

// OK runs the data exchange first; a field that does not parse keeps the page open.
class CountPage : public Page {
 public:
  CountPage() : Page("Count") {}
  int count = 4;

 protected:
  // Ties the text of kName to `count`. On OK the text is parsed into it: "9" makes count 9, while
  // "x" does not parse and leaves the page open.
  void DoDataExchange(DataExchange& dx) override {
    DdxText(dx, kName, count);
  }
};

TEST_F(ModalTest, OkEndsOnlyWhenTheDataExchangeSucceeds) {
  // Has to exist before the failed exchange, whose message box it answers and records; a real box
  // would wait for a user.
  ScriptedMessages script;
  CountPage page;
  int result = Run(page, [&] {
    page.SetDlgItemText(kName, "x");
    page.GetDlgItem(kName)->setFocus();
    QTest::keyClick(page.GetDlgItem(kName), Qt::Key_Return);
    EXPECT_TRUE(page.isVisible());
    page.SetDlgItemText(kName, "9");
    QTest::keyClick(page.GetDlgItem(kName), Qt::Key_Return);
  });
  EXPECT_EQ(result, kIdOk);
  EXPECT_EQ(page.count, 9);
  // The one box comes from "x"; the second Return parsed "9" and raised none.
  EXPECT_EQ(script.Boxes().size(), 1u);
}

TEST_F(ModalTest, ModalPageRunsFromAnotherDialogsTimer) {
  Page outer("Outer");
  int inner_result = 0;
  int outer_ticks = 0;
  int inner_ticks = 0;
  outer.on_init = [&] { outer.SetTimer(2, 5); };
  outer.on_timer = [&](int id) {
    ASSERT_EQ(id, 2);
    ++outer_ticks;
    // The handler blocks in the inner DoModal below, so only the first tick may open a page.
    if (outer_ticks == 1) {
      Page inner("Inner", &outer);
      inner.on_init = [&] { inner.SetTimer(9, 5); };
      inner.on_timer = [&](int) {
        if (++inner_ticks == 3) inner.EndDialog(11);
      };
      // Run guards the outer page only, so the inner one gets its own watchdog. It goes with
      // `inner` at the end of this block.
      QTimer::singleShot(5000, &inner, [&] { inner.EndDialog(-99); });
      inner_result = inner.DoModal();
      // Reached once the inner page has ended on its third tick with 11; this then ends the outer
      // run with 5.
      outer.EndDialog(5);
    }
  };
  EXPECT_EQ(Run(outer, [] {}), 5);
  EXPECT_EQ(inner_result, 11);
  EXPECT_EQ(inner_ticks, 3);
  // The outer timer kept ticking during the inner page but did not run its handler again.
  EXPECT_EQ(outer_ticks, 1);
}

TEST_F(ModalTest, ModelessWindowOwnedByAModalPageStaysUsable) {
  Page page("Basic");
  Page* profile = nullptr;
  int profile_clicks = 0;
  int blocked_clicks = 0;
  // Has no owner, in contrast to the profile window, which is created with the modal page as its
  // owner.
  Page stranger("Stranger");  // a window the modal page does not own
  stranger.Create(nullptr);
  stranger.Bind(kApply, Notify::kClicked, [&] { ++blocked_clicks; });
  stranger.ShowWindow();
  page.Bind(kOpen, Notify::kClicked, [&] {
    profile = new Page("Profile");
    profile->Create(&page);
    profile->SetDestroyOnClose(true);
    profile->Bind(kApply, Notify::kClicked, [&] { ++profile_clicks; });
    profile->ShowWindow();
  });
  int result = Run(page, [&] {
    // This click is sent straight to the button widget, which is enough for a button of the modal
    // page itself.
    QTest::mouseClick(page.GetDlgItem(kOpen), Qt::LeftButton);
    // A failed ASSERT leaves just this lambda; the page then stays up until the watchdog ends it
    // with -99.
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(profile));
    // Clicks go in through the windowing system, where modality is enforced.
    auto click = [](Dialog* d, int id) {
      QWidget* w = d->GetDlgItem(id);
      // The target is the window, so the button's centre has to be converted to the dialog's
      // coordinates first.
      QTest::mouseClick(d->windowHandle(), Qt::LeftButton, {}, w->mapTo(d, w->rect().center()));
    };
    click(profile, kApply);
    click(&stranger, kApply);
    page.EndDialog(kIdOk);
  });
  EXPECT_EQ(result, kIdOk);
  EXPECT_EQ(profile_clicks, 1);
  EXPECT_EQ(blocked_clicks, 0);  // blocked by the modal page
  // Ending the modal run does not destroy the owned window; it stays with `page`, which is still
  // in scope here.
  EXPECT_EQ(profile->parentWidget(), &page);
}

TEST_F(ModalTest, CloseBoxDestroysAModelessWindowWhenAsked) {
  auto* owner = new Page("Owner");
  owner->Create(nullptr);
  // QPointer turns null when its object is deleted, which makes the deletion visible to the test.
  QPointer<Page> child = new Page("Child");
  child->Create(owner);
  child->SetDestroyOnClose(true);
  child->SetTimer(1, 10);
  child->ShowWindow();
  child->close();
  // Right after close the page has been told and its timer stopped, but the object still exists;
  // it is deleted later from the event loop, so these reads are valid.
  EXPECT_EQ(child->destroyed, 1);
  EXPECT_FALSE(child->HasTimer(1));
  EXPECT_TRUE(testing::WaitFor([&] { return child.isNull(); }));
  QPointer<Page> second = new Page("Second");
  second->Create(owner);
  delete owner;  // owned windows go with their owner
  EXPECT_TRUE(second.isNull());
}

TEST_F(ModalTest, IdleUpdateEnablesControlsAfterEvents) {
  Page page("Idle");
  bool moving = false;
  int passes = 0;
  // The callbacks read `moving` afresh in each pass, so the test changes the flag and never
  // touches the controls.
  page.BindUpdateUi(kMove, [&](CmdUi& ui) { ui.Enable(!moving); });
  page.BindUpdateUi(kApply, [&](CmdUi& ui) { ui.SetText(moving ? "Stop" : "Apply"); });
  page.on_idle = [&] { ++passes; };
  page.on_init = [&] { page.SetTimer(1, 5); };
  int ticks = 0;
  bool disabled_seen = false, enabled_again = false;
  page.on_timer = [&](int) {
    ++ticks;
    if (ticks == 2) moving = true;  // the update after this tick disables Move
    // A change made in a tick reaches the controls in the update after it, so the state is read
    // two ticks later: set at 2, seen at 4, reset at 4, seen at 6.
    if (ticks == 4) {
      disabled_seen = !page.GetDlgItem(kMove)->isEnabled() && page.GetDlgItemText(kApply) == "Stop";
      moving = false;
    }
    if (ticks == 6) {
      enabled_again = page.GetDlgItem(kMove)->isEnabled();
      page.EndDialog(1);
    }
  };
  EXPECT_EQ(Run(page, [] {}), 1);
  EXPECT_TRUE(disabled_seen);
  EXPECT_TRUE(enabled_again);
  EXPECT_GE(passes, 5);
}

TEST_F(ModalTest, IdleUpdateRunsOnDemandAndDoesNotSpin) {
  Page page("Direct");
  page.Create(nullptr);
  int calls = 0;
  page.BindUpdateUi(kApply, [&](CmdUi& ui) {
    ++calls;
    // Flips the button in each pass: call 1 disables it, call 2 enables it. If such a change
    // scheduled another pass, the count would climb without end.
    ui.Enable(calls % 2 == 0);
  });
  page.RunIdleUpdate();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(page.GetDlgItem(kApply)->isEnabled());
  page.ShowWindow();
  // Processes events for 100 ms, long enough for a runaway update to exceed the limit below.
  testing::WaitFor([] { return false; }, 100);
  // Showing schedules a pass; enabling and disabling in it does not schedule another.
  EXPECT_LE(calls, 3);
}

TEST_F(ModalTest, TimersStartRestartAndStop) {
  Page page("Timers");
  page.Create(nullptr);
  std::vector<int> ticks;
  page.on_timer = [&](int id) { ticks.push_back(id); };
  // Stopping a timer that was never started reports false.
  EXPECT_FALSE(page.KillTimer(3));
  page.SetTimer(3, 5);
  page.SetTimer(3, 5);  // the same timer, restarted
  EXPECT_TRUE(page.HasTimer(3));
  EXPECT_TRUE(testing::WaitFor([&] { return ticks.size() >= 2; }));
  EXPECT_TRUE(page.KillTimer(3));
  EXPECT_FALSE(page.HasTimer(3));
  size_t seen = ticks.size();
  // Eight intervals of 5 ms without a new tick show that the timer is really stopped.
  testing::WaitFor([] { return false; }, 40);
  EXPECT_EQ(ticks.size(), seen);
  for (int id : ticks) EXPECT_EQ(id, 3);
}

TEST_F(ModalTest, ScriptedMessagesAnswerAndRecord) {
  ScriptedMessages script;
  // An answer serves one box. With none queued, the boxes below get a default: OK for a plain box
  // and Yes for a yes/no box.
  script.AnswerNext(kIdNo);
  EXPECT_EQ(MessageBox(nullptr, "Save?", "Save Configuration Type", kMbYesNo | kMbIconQuestion), kIdNo);
  EXPECT_EQ(MessageBox(nullptr, "Done"), kIdOk);
  EXPECT_EQ(MessageBox(nullptr, "Again?", "", kMbYesNo), kIdYes);
  ASSERT_EQ(script.Boxes().size(), 3u);
  EXPECT_EQ(script.Boxes()[0].caption, QStringLiteral("Save Configuration Type"));
  script.AnswerNextFile(QStringLiteral("/tmp/a.ini"));
  EXPECT_EQ(Messages().FileDialog(nullptr, {true, "Save", "*.ini", {}, {}}), QStringLiteral("/tmp/a.ini"));
  // No file answer is left, so the result is empty.
  EXPECT_EQ(Messages().FileDialog(nullptr, {}), std::nullopt);
  PopupMenu menu;
  menu.Append(10, "First");
  menu.AppendSeparator();
  menu.Append(11, "Second", false);
  script.AnswerNextMenu(10);
  EXPECT_EQ(Messages().TrackPopupMenu(nullptr, menu, {}), 10);
  // No menu answer is left, so 0 comes back instead of an item id; the call is still recorded,
  // which makes two menus.
  EXPECT_EQ(Messages().TrackPopupMenu(nullptr, menu, {}), 0);
  EXPECT_EQ(script.Menus().size(), 2u);
  MessageBeep();
  EXPECT_EQ(script.Beeps(), 1);
}

}  // namespace
}  // namespace ro730::ui
