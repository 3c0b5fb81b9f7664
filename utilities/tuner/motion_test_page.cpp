/*
 * Runs a test move on one axis and plots three counters while it lasts. OnInitDialog() opens the
 * cards and starts a timer; OnStart() issues the move, sizes the chart and sets running_, after
 * which OnTestTimer() polls the card, adds a sample per tick and closes the test. Stop only leaves
 * a request for the timer, whereas Reset ends the test itself. The API calls take card, axis and
 * speeds from settings_, which the edit fields reach through OnFieldLeft(). A failed poll sets
 * read_error_, which halts polling until the next start or reset.
 */
#include "utilities/tuner/motion_test_page.h"

#include <cmath>

#include "platform/chart/chart.h"
#include "platform/ui/message_service.h"
#include "utilities/tuner/widgets/gradient_button.h"

namespace ro730::tuner {
namespace {

using namespace motion_ids;
using ui::ControlClass;
using widgets::CGradientButton;

// The four buttons start disabled. SetTestControls() first enables them once a card has opened, so
// without a card they stay that way.
ui::DialogTemplate MotionTemplate() {
  using C = ControlClass;
  return {"Motion Config", 380, 92, "MS Shell Dlg", 8,
          {
              {ui::kIdStatic, C::kGroupBox, "Card / Axis Selection", 4, 2, 110, 84},
              {ui::kIdStatic, C::kLabel, "CardID", 12, 20, 34, 10},
              {kCardId, C::kComboBox, "", 50, 18, 56, 80, ui::kDropDownList},
              {ui::kIdStatic, C::kLabel, "Axis", 12, 44, 34, 10},
              {kAxis, C::kComboBox, "", 50, 42, 56, 80, ui::kDropDownList},
              {ui::kIdStatic, C::kGroupBox, "Sym. T-Curve Config", 120, 2, 180, 84},
              {ui::kIdStatic, C::kLabel, "Start Speed :", 128, 16, 60, 10},
              {kStartSpeed, C::kEdit, "", 194, 14, 96, 13},
              {ui::kIdStatic, C::kLabel, "Driving Speed :", 128, 33, 60, 10},
              {kDrivingSpeed, C::kEdit, "", 194, 31, 96, 13},
              {ui::kIdStatic, C::kLabel, "Acc / Dec :", 128, 50, 60, 10},
              {kAccDec, C::kEdit, "", 194, 48, 96, 13},
              {ui::kIdStatic, C::kLabel, "Finish Point :", 128, 67, 60, 10},
              {kFinishPoint, C::kEdit, "", 194, 65, 96, 13},
              {kStart, C::kPushButton, "Start", 308, 4, 66, 18, ui::kDisabled},
              {kStop, C::kPushButton, "Stop", 308, 25, 66, 18, ui::kDisabled},
              {kClear, C::kPushButton, "Clear", 308, 46, 66, 18, ui::kDisabled},
              {kReset, C::kPushButton, "Reset", 308, 67, 66, 18, ui::kDisabled},
          }};
}

// Button, bitmap.
constexpr int kButtonBitmaps[][2] = {{kStart, 165}, {kStop, 166}, {kClear, 164}, {kReset, 167}};

struct ElementLook {
  gdi::Colour colour;
  const char* name;
};

}  // namespace

CMotionTestPage::CMotionTestPage(const Imports& api, TuningSettings& settings, TuningHost& host)
    : ui::Dialog(MotionTemplate()), api_(api), settings_(settings), host_(host) {
  Bind(kCardId, ui::Notify::kSelChange, [this] { OnCardSelected(); });
  Bind(kAxis, ui::Notify::kSelChange, [this] { OnAxisSelected(); });
  Bind(kStart, ui::Notify::kClicked, [this] { OnStart(); });
  Bind(kStop, ui::Notify::kClicked, [this] { OnTestStop(); });
  Bind(kClear, ui::Notify::kClicked, [this] { OnTestClear(); });
  Bind(kReset, ui::Notify::kClicked, [this] { OnTestReset(); });
  for (int id : {kStartSpeed, kDrivingSpeed, kAccDec, kFinishPoint})
    Bind(id, ui::Notify::kKillFocus, [this, id] { OnFieldLeft(id); });
  start_speed_ = settings_.start_speed;
  driving_speed_ = settings_.driving_speed;
  // One field stands for both rates: it is loaded from the acceleration, and OnFieldLeft() writes
  // it to acceleration and deceleration alike.
  acc_dec_ = settings_.acceleration;
  finish_point_ = settings_.finish_point;
}

CMotionTestPage::~CMotionTestPage() = default;

void CMotionTestPage::DoDataExchange(ui::DataExchange& dx) {
  ui::DdxText(dx, kStartSpeed, start_speed_);
  ui::DdxText(dx, kDrivingSpeed, driving_speed_);
  ui::DdxText(dx, kAccDec, acc_dec_);
  ui::DdxText(dx, kFinishPoint, finish_point_);
}

// `two` must match the format: with false only `first` is passed, so a format with two %d would
// read a missing argument.
void CMotionTestPage::ShowFailure(const char* format, int first, int second, bool two) {
  const QString text = two ? QString::asprintf(format, first, second) : QString::asprintf(format, first);
  ui::MessageBox(this, text, {}, ui::kMbOk);
}

bool CMotionTestPage::OnInitDialog() {
  for (const auto& row : kButtonBitmaps) {
    auto* button = new CGradientButton;
    SubclassControl(row[0], button);
    button->SetBitmap(row[1], 0xFF00FF);
    button->SetGradient(true);
  }
  UpdateData(false);

  auto* cards = Item<ui::ComboBox>(kCardId);
  auto* axes = Item<ui::ComboBox>(kAxis);
  // OnAxisSelected() takes the axis number from the sixth character of this text, so the two must
  // change together.
  for (int a = 0; a < 6; ++a) axes->AddString(QString::asprintf("Axis-%d", a));

  const std::int16_t scanned = api_.ro730_scan(&card_count_, nullptr);
  if (scanned != SUCCESS_NO_ERROR) {
    // The texts of these two refusals are the program's own short words.
    if (scanned == ERROR_NO_CARD_FOUND) ui::MessageBox(this, "No RO730 card was found.", {}, ui::kMbOk);
    if (scanned == ERROR_CARD_ID_DUPLICATED)
      ui::MessageBox(this, "Two RO730 cards have the same card number.", {}, ui::kMbOk);
    // No card is opened and no timer started, but the dialog still comes up.
    card_count_ = 0;
    return true;
  }
  // A card that cannot be queried or opened is reported and skipped; the remaining ones are still
  // tried.
  for (std::uint16_t index = 0; index < card_count_; ++index) {
    std::uint8_t card = 0;
    const std::int16_t info = api_.ro730_get_cardinfo(index, &card, nullptr, nullptr);
    if (info != SUCCESS_NO_ERROR) {
      // The failed call delivered no card number: the message names the index.
      ShowFailure("Card-%d ro730_get_cardinfo() falied with error code : %d", index, info, true);
      continue;
    }
    const std::int16_t opened = api_.ro730_open(card);
    if (opened != SUCCESS_NO_ERROR) {
      ShowFailure("Card-%d open falied with error code : %d", card, opened, true);
      continue;
    }
    cards->AddString(QString::asprintf("%d", card));
    // Repeated for each opened card, but always with the first list entry: if cards 2 and 5 open
    // and 2 is listed first, settings_.card stays 2.
    cards->SetCurSel(0);
    settings_.card = static_cast<std::uint8_t>(cards->GetLBText(0).toInt());
    axes->SetCurSel(0);
    settings_.axis_mask = 1;
    SetTestControls(false);
    // Made for the first axis here; OnAxisSelected() repeats the call for the axis it switches to.
    const std::int16_t source = api_.ro730_pos_feedback_src_set(card, settings_.axis_mask, 1);
    if (source != SUCCESS_NO_ERROR)
      ShowFailure("Card-%d ro730_pos_feedback_src_set() falied with error code : %d", settings_.card, source, true);
    // Reached only with an open card. The timer then runs until OnDestroy(), between tests too; a
    // timer_ of -1 means there is none to kill.
    SetTimer(kTestTimer, kTestPeriodMs);
    timer_ = kTestTimer;
  }
  return true;
}

void CMotionTestPage::OnDestroy() {
  if (timer_ != -1) KillTimer(kTestTimer);
  timer_ = -1;
}

void CMotionTestPage::OnTimer(int id) {
  if (id == kTestTimer) OnTestTimer();
}

void CMotionTestPage::OnFieldLeft(int id) {
  // Reads all four fields into the members, but only the one just left is passed on to the
  // settings.
  UpdateData(true);
  switch (id) {
    case kStartSpeed: settings_.start_speed = start_speed_; break;
    case kDrivingSpeed: settings_.driving_speed = driving_speed_; break;
    case kAccDec: settings_.acceleration = settings_.deceleration = acc_dec_; break;
    case kFinishPoint: settings_.finish_point = finish_point_; break;
    default: break;
  }
}

void CMotionTestPage::OnCardSelected() {
  auto* cards = Item<ui::ComboBox>(kCardId);
  const int sel = cards->GetCurSel();
  if (sel < 0) return;
  // The number is parsed from the text because list index and card number can differ: entry 0 may
  // be card 3.
  settings_.card = static_cast<std::uint8_t>(cards->GetLBText(sel).toInt());
  host_.TuningChart().ClearGraph();
}

void CMotionTestPage::OnAxisSelected() {
  auto* axes = Item<ui::ComboBox>(kAxis);
  const int sel = axes->GetCurSel();
  if (sel < 0) return;
  const QString text = axes->GetLBText(sel);
  // In "Axis-3" the character at index 5 is 3, which gives the mask 1 << 3 = 8. Shorter text or a
  // character that is no digit gives -1 and is dropped below.
  const int digit = text.size() > 5 ? text.at(5).digitValue() : -1;
  if (digit < 0 || digit > 5) return;
  settings_.axis_mask = static_cast<std::uint8_t>(1u << digit);
  host_.TuningChart().ClearGraph();
  const std::int16_t source = api_.ro730_pos_feedback_src_set(settings_.card, settings_.axis_mask, 1);
  if (source != SUCCESS_NO_ERROR)
    ShowFailure("Card-%d ro730_pos_feedback_src_set() falied with error code : %d", settings_.card, source, true);
}

// Reset stays available in both states, Stop only during a test. Card and axis are locked while
// running because ReadCounters() takes them from settings_ at each tick, and a switch would mix
// two axes in one plot.
void CMotionTestPage::SetTestControls(bool running) {
  EnableItem(kStart, !running);
  EnableItem(kClear, !running);
  EnableItem(kReset, true);
  EnableItem(kStop, running);
  EnableItem(kCardId, !running);
  EnableItem(kAxis, !running);
}

void CMotionTestPage::OnStart() {
  // Uses the settings, not the fields. If the card refuses the move, the chart, the controls and
  // the flags stay as they were.
  const std::int16_t moved =
      api_.ro730_t_move(settings_.card, settings_.axis_mask, settings_.start_speed, settings_.driving_speed,
                        settings_.acceleration, settings_.deceleration, settings_.finish_point);
  if (moved != SUCCESS_NO_ERROR) {
    ShowFailure("ro730_t_move() falied with error code : %d", moved);
    return;
  }
  // 64-bit arithmetic: the finish point is signed and the speed unsigned 32-bit.
  const std::int64_t finish = settings_.finish_point;
  const std::int64_t driving = settings_.driving_speed;
  settings_.x_min = 0;
  // A finish point of 100000 at speed 10000 gives 120000000 / 200000 = 600 samples. The division
  // is an integer one, so x_max is a whole number, which the equality test in OnTestTimer()
  // depends on.
  settings_.x_max = static_cast<double>(finish * 1200 / (driving * 20));
  settings_.y_min = 0;
  // Leaves a fifth of headroom: 100000 gives 120000.
  settings_.y_max = static_cast<double>(finish * 6 / 5);
  SetTestControls(true);
  chart::Chart& chart = host_.TuningChart();
  chart.ClearGraph();
  host_.DisablePlotButtons();
  host_.EnableApply(false);
  chart.SetRange(settings_.x_min, settings_.x_max, settings_.y_min, settings_.y_max);
  chart.Refresh();
  sample_count_ = 0;
  read_error_ = false;  // a new test reads afresh
  stop_asked_ = false;
  // The timer is already ticking; this flag is what turns its ticks into samples.
  running_ = true;
}

// The three calls are made even if one fails. read_error_ is only looked at when the next tick
// begins, so the current tick still finishes with what was read.
void CMotionTestPage::ReadCounters(std::int32_t* pos, std::int32_t* cmd, std::int32_t* enc) {
  const std::uint8_t card = settings_.card;
  const std::uint16_t axis = settings_.axis_mask;
  if (api_.ro730_get_position(card, axis, pos) != SUCCESS_NO_ERROR) read_error_ = true;
  if (api_.ro730_get_cmdcounter(card, axis, cmd) != SUCCESS_NO_ERROR) read_error_ = true;
  if (api_.ro730_get_enccounter(card, axis, enc) != SUCCESS_NO_ERROR) read_error_ = true;
}

void CMotionTestPage::SetUpElements() {
  // The three plotted elements; built once after each clear so that a long move does not pile up
  // elements that never get a point.
  chart::Chart& chart = host_.TuningChart();
  // Three elements mean the set-up is already done, so this can be called for each sample.
  if (chart.ElementCount() >= 3) return;
  static const ElementLook kLooks[3] = {
      {0x00FF00, "Logic position"}, {0x00FFFF, "Enccounter position"}, {0x0000FF, "     position"}};
  chart.ClearGraph();
  for (int e = 0; e < 3; ++e) {
    // A cleared chart is taken to have element 0 already, so only two are added.
    if (e > 0) chart.AddElement();
    chart.SetSelectedElement(e);
    // A stored colour of 0 counts as unset and gives way to the default.
    chart.SetElementColour(settings_.element_colour[e] != 0 ? settings_.element_colour[e] : kLooks[e].colour);
    chart.SetElementName(kLooks[e].name);
    chart.SetElementLines(true);
  }
  chart.SetSelectedElement(0);
}

void CMotionTestPage::PlotPoints(std::int32_t pos, std::int32_t cmd, std::int32_t enc) {
  chart::Chart& chart = host_.TuningChart();
  SetUpElements();
  // A source that is not down gets no point, but its element stays, so the indices 0, 1 and 2 keep
  // their meaning.
  if (host_.PlotSourceDown(0)) chart.PlotXY(sample_count_, cmd, 0);
  if (host_.PlotSourceDown(1)) chart.PlotXY(sample_count_, enc, 1);
  if (host_.PlotSourceDown(2)) chart.PlotXY(sample_count_, pos, 2);
  chart.update();
}

void CMotionTestPage::OnTestTimer() {
  if (settings_.card == kNoCard || read_error_) return;
  std::int32_t pos = 0, cmd = 0, enc = 0;
  // Reads before running_ is checked, so a failure between tests also halts the polling; OnStart()
  // lifts that.
  ReadCounters(&pos, &cmd, &enc);
  std::uint8_t done = 0;
  std::uint16_t status = 0;
  if (api_.ro730_motion_done(settings_.card, settings_.axis_mask, &done, &status) != SUCCESS_NO_ERROR) {
    read_error_ = true;
    return;
  }
  if (!running_) return;  // nothing to plot between tests
  if (done != 1) {
    sample_count_ += 1;
    PlotPoints(pos, cmd, enc);
    return;
  }
  // The first read came before the card reported the end of the move, so the counters are read
  // again to plot where the axis came to rest.
  ReadCounters(&pos, &cmd, &enc);
  // After the move the plot runs on until the count meets x_max. With x_max at 600 and the move
  // done at 500, it adds samples up to 600. Done at 610, x_max grows by 152 to 752 and sampling
  // ends there. A count of 0, where the move was over before the first sample, ends the test at
  // once, as does a stop request.
  if (sample_count_ != settings_.x_max && sample_count_ != 0 && !stop_asked_) {
    // The range grows by whole samples, so the count meets it exactly in the end.
    if (sample_count_ > settings_.x_max) settings_.x_max += std::floor(sample_count_ / 4);
    sample_count_ += 1;
    PlotPoints(pos, cmd, enc);
    return;
  }
  running_ = false;
  host_.EnableApply(true);
  SetTestControls(false);
  for (int id : {kStartSpeed, kDrivingSpeed, kFinishPoint}) EnableItem(id, true);
  host_.EnablePlotButtons();
}

void CMotionTestPage::OnTestStop() {
  std::uint8_t done = 0;
  std::uint16_t status = 0;
  const std::int16_t checked = api_.ro730_motion_done(settings_.card, settings_.axis_mask, &done, &status);
  // If the state cannot be read, nothing is stopped and the test goes on unchanged.
  if (checked != SUCCESS_NO_ERROR) {
    ShowFailure("ro730_motion_done(%d) falied with error code : %d", settings_.axis_mask, checked, true);
    return;
  }
  // A finished move needs no stop command, but the request below is still left so that the timer
  // closes the test.
  if (done != 1) {
    const std::int16_t stopped = api_.ro730_stop_move(settings_.card, settings_.axis_mask, 0);
    if (stopped != SUCCESS_NO_ERROR)
      ShowFailure("ro730_stop_move(%d) falied with error code : %d", settings_.axis_mask, stopped, true);
  }
  sample_count_ = 0;
  // The axis may still be slowing down; the count it gathers meanwhile must not keep the test going.
  stop_asked_ = true;
}

void CMotionTestPage::OnTestClear() {
  // The card goes first: if it refuses, the plot stays as it is.
  const std::int16_t cleared = api_.ro730_set_position(settings_.card, settings_.axis_mask, 0);
  if (cleared != SUCCESS_NO_ERROR) {
    ShowFailure(" ro730_set_position(AXIS_X) failed, error code = %d\n", cleared);
    return;
  }
  chart::Chart& chart = host_.TuningChart();
  bool has_points = false;
  for (int e = 0; e < chart.ElementCount(); ++e) has_points = has_points || chart.PointCount(e) > 0;
  // The chart is cleared only if at least one element holds a point.
  if (has_points) chart.ClearGraph();
}

void CMotionTestPage::OnTestReset() {
  // Locks the page while the card resets; the controls come back below whether or not the reset
  // succeeds.
  for (int id : {kStart, kClear, kReset, kStop, kStartSpeed, kDrivingSpeed, kFinishPoint, kCardId, kAxis})
    EnableItem(id, false);
  UpdateData(false);
  const std::int16_t reset = api_.ro730_reset(settings_.card);
  // A failure is only reported. The clean-up still runs, so the page returns to idle in either
  // case.
  if (reset != SUCCESS_NO_ERROR) ShowFailure(" ro730_reset() failed, error code = %d\n", reset);
  SetTestControls(false);
  for (int id : {kStartSpeed, kDrivingSpeed, kFinishPoint}) EnableItem(id, true);
  host_.TuningChart().ClearGraph();
  sample_count_ = 0;
  read_error_ = false;  // the card has started afresh
  // Ends a running test here, without waiting for the timer to see the move done. stop_asked_ may
  // keep its value, since OnStart() clears it.
  running_ = false;
  host_.EnableApply(true);
  host_.EnablePlotButtons();
}

}  // namespace ro730::tuner
