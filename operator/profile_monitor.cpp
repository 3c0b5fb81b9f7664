/*
 * Samples one axis on a timer and feeds four chart elements; an element's index also selects its
 * table row, its check box and its entry in sources_. The first show builds the elements and
 * starts the timer. Each tick then rereads the check boxes and edit fields, reads the counters
 * asked for, plots them and scrolls the view. A negative t_ makes the next tick set the time
 * origin. The typed range sits in fields_, while width_ and height_ are those in force.
 */
#include "operator/profile_monitor.h"

#include <cmath>

#include "platform/ui/data_exchange.h"
#include "platform/ui/message_service.h"

namespace ro730::op {
namespace {

using ui::ControlClass;

constexpr double kFallbackWidth = 10.0;
constexpr double kFallbackHeight = 2400000.0;

struct ElementRow {
  int check_id;
  const char* name;
  gdi::Colour colour;
};

// The four plot elements in chart order.
constexpr ElementRow kElements[] = {
    {kIdcProfileLogicPos, "CMD Pos.", 0x00FF00},
    {kIdcProfileEncoderPos, "ENC Pos.", 0x0000FF},
    {kIdcProfileSpeed, "CMD Speed", 0xFFFF00},
    {kIdcProfileEncoderSpeed, "ENC Speed", 0x00FFFF},
};

ui::DialogTemplate ProfileTemplate() {
  // The template holds a custom control of class "Chart", so the class must be registered before
  // the dialog creates its controls.
  chart::RegisterChartControlClass();
  ui::DialogTemplate t;
  t.caption = "Profile";
  t.width = 470;
  t.height = 250;
  t.controls = {
      {kIdcProfileChart, ControlClass::kCustom, "Chart", 5, 5, 325, 240},
      {ui::kIdStatic, ControlClass::kGroupBox, "Source", 335, 5, 130, 62},
      {kIdcProfileLogicPos, ControlClass::kCheckBox, "Logic Pos.", 340, 16, 70, 10},
      {kIdcProfileEncoderPos, ControlClass::kCheckBox, "Encoder Pos.", 340, 28, 70, 10},
      {kIdcProfileSpeed, ControlClass::kCheckBox, "Speed", 340, 40, 70, 10},
      {kIdcProfileEncoderSpeed, ControlClass::kCheckBox, "Encoder Speed", 340, 52, 70, 10},
      {ui::kIdStatic, ControlClass::kGroupBox, "Track Mode", 335, 70, 130, 62},
      {kIdcProfilePan, ControlClass::kRadioButton, "Pan", 340, 81, 70, 10, ui::kGroup},
      {kIdcProfileZoom, ControlClass::kRadioButton, "Zoom", 340, 93, 70, 10},
      {kIdcProfileTrack, ControlClass::kRadioButton, "Track", 340, 105, 70, 10},
      {kIdcProfileNone, ControlClass::kRadioButton, "None", 340, 117, 70, 10},
      {ui::kIdStatic, ControlClass::kGroupBox, "Range Setting", 335, 135, 130, 62},
      {ui::kIdStatic, ControlClass::kLabel, "Xmin         Width(Sec)        Ymin        Height(PPU)", 340, 146, 122, 10},
      {kIdcProfileXmin, ControlClass::kEdit, "", 340, 158, 29, 12},
      {kIdcProfileWidth, ControlClass::kEdit, "", 370, 158, 29, 12},
      {kIdcProfileYmin, ControlClass::kEdit, "", 400, 158, 29, 12},
      {kIdcProfileHeight, ControlClass::kEdit, "", 430, 158, 30, 12},
      {kIdcProfileSet, ControlClass::kPushButton, "Set", 340, 176, 120, 14},
      {kIdcProfilePause, ControlClass::kPushButton, "Pause", 335, 220, 62, 16},
      {kIdcProfileClear, ControlClass::kPushButton, "Clear", 403, 220, 62, 16},
  };
  return t;
}

// NaN, infinity, zero and negative values all give the fallback, so the opening range cannot be
// empty or reversed.
double Usable(double value, double fallback) { return std::isfinite(value) && value > 0 ? value : fallback; }

}  // namespace

CProfileDlg::CProfileDlg(MotionApi& api, int card, int axis, double width, double height, Clock clock)
    : Dialog(ProfileTemplate()),
      api_(api),
      card_(card),
      axis_(axis),
      width_(Usable(width, kFallbackWidth)),
      height_(Usable(height, kFallbackHeight)),
      clock_(std::move(clock)) {
  // The view starts centred on zero: a height of 2400000 gives a Ymin of -1200000.
  fields_ = {0, width_, -height_ / 2, height_};
  Bind(kIdcProfilePan, ui::Notify::kClicked, [this] { OnTrackMode(3); });
  Bind(kIdcProfileZoom, ui::Notify::kClicked, [this] { OnTrackMode(2); });
  Bind(kIdcProfileTrack, ui::Notify::kClicked, [this] { OnTrackMode(1); });
  Bind(kIdcProfileNone, ui::Notify::kClicked, [this] { OnTrackMode(0); });
  Bind(kIdcProfileSet, ui::Notify::kClicked, [this] { OnSetRange(); });
  Bind(kIdcProfilePause, ui::Notify::kClicked, [this] { OnPause(); });
  Bind(kIdcProfileClear, ui::Notify::kClicked, [this] { OnClearPlot(); });
  for (int i = 0; i < 4; ++i) Bind(kElements[i].check_id, ui::Notify::kClicked, [this, i] { OnSource(i); });
  SetDestroyOnClose(true);
}

chart::Chart* CProfileDlg::Plot() const { return Item<chart::Chart>(kIdcProfileChart); }

std::chrono::nanoseconds CProfileDlg::Now() const {
  if (clock_) return clock_();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

bool CProfileDlg::OnInitDialog() {
  // The boxes must take sources_ before ReadSources first runs, because that overwrites sources_
  // from the boxes and would lose the defaults.
  for (int i = 0; i < 4; ++i) CheckDlgButton(kElements[i].check_id, sources_[i] ? 1 : 0);
  SetDlgItemText(kIdcProfileXmin, ui::FormatDouble(fields_.xmin));
  SetDlgItemText(kIdcProfileYmin, ui::FormatDouble(fields_.ymin));
  // Mask 4 is shown as AXIS-2; a mask with none of bits 0 to 5 is shown as AXIS-0.
  const int index = SettingsStore::AxisIndexFromMask(axis_);
  SetWindowText(QStringLiteral("RIZU-RO730 ID:%1 AXIS-%2").arg(card_).arg(index < 0 ? 0 : index));
  return true;
}

void CProfileDlg::OnShowWindow(bool show) {
  // Built once: a second show would add empty elements and restart a paused timer.
  if (!show || shown_once_) return;
  shown_once_ = true;
  fields_.width = width_;
  fields_.height = height_;
  SetDlgItemText(kIdcProfileWidth, ui::FormatDouble(width_));
  SetDlgItemText(kIdcProfileHeight, ui::FormatDouble(height_));
  // The elements must exist before the timer starts, as a tick plots to them by index 0 to 3.
  BuildElements();
  Plot()->SetRange(0, width_, -height_ / 2, height_ / 2);
  SetTimer(kProfileTimer, kProfileTimerPeriodMs);
}

// Expects the chart to hold one element and adds the other three. Visibility comes from the check
// boxes as they stand, so the rebuild after Clear keeps the user's choice.
void CProfileDlg::BuildElements() {
  chart::Chart* plot = Plot();
  ReadSources();
  for (int i = 0; i < 4; ++i) {
    plot->SetSelectedElement(i);
    plot->SetElementColour(kElements[i].colour);
    plot->SetElementName(kElements[i].name);
    plot->SetElementLines(true);
    plot->SetElementVisible(sources_[i]);
    if (i < 3) plot->AddElement();
  }
}

void CProfileDlg::ReadSources() {
  for (int i = 0; i < 4; ++i) sources_[i] = IsDlgButtonChecked(kElements[i].check_id) != 0;
}

// Runs at each tick, so half-typed or out-of-range text just leaves the old value, without a
// message. Xmin and Ymin thereby count from the next tick, whereas a new width or height waits in
// fields_ until OnSetRange copies it to width_ and height_.
void CProfileDlg::ReadFieldsQuietly() {
  struct Row {
    int id;
    double* value;
    double min, max;
  } rows[] = {{kIdcProfileXmin, &fields_.xmin, 0, 100},
              {kIdcProfileWidth, &fields_.width, 0, 100},
              {kIdcProfileYmin, &fields_.ymin, -HUGE_VAL, HUGE_VAL},
              {kIdcProfileHeight, &fields_.height, 1, 10000000}};
  for (const Row& row : rows) {
    double v = 0;
    if (ui::ParseDouble(GetDlgItemText(row.id), &v) && v >= row.min && v <= row.max) *row.value = v;
  }
}

void CProfileDlg::OnTimer(int id) {
  if (id == kProfileTimer) OnSampleTimer();
}

void CProfileDlg::OnSampleTimer() {
  chart::Chart* plot = Plot();
  const std::uint8_t card = static_cast<std::uint8_t>(card_);
  const std::uint16_t axis = static_cast<std::uint16_t>(axis_);
  ReadSources();
  ReadFieldsQuietly();
  if (t_ < 0) {
    start_ = Now();
    speed_mark_ = start_;
    t_ = 0;
    std::int32_t enc = 0;
    if (api_.ro730_get_enccounter(card, axis, &enc) == SUCCESS_NO_ERROR) last_count_ = enc;
  } else {
    // Each reading is kept only when its call returned quickly; its time is taken right after the call.
    auto timed = [&](auto&& call, std::chrono::nanoseconds* after) {
      const auto before = Now();
      const std::int16_t rc = call();
      *after = Now();
      // A call of exactly 50 us is already too slow. The end time is written either way, but used
      // only when the result is true.
      return rc == SUCCESS_NO_ERROR && *after - before < SampleLimit();
    };
    std::chrono::nanoseconds now{};
    if (sources_[0]) {
      std::int32_t cmd = 0;
      if (timed([&] { return api_.ro730_get_cmdcounter(card, axis, &cmd); }, &now)) {
        t_ = Seconds(now - start_);
        plot->PlotXY(t_, cmd, 0);
      }
    }
    // One encoder reading serves both position and speed, so the two points share a time stamp.
    if (sources_[1] || sources_[3]) {
      std::int32_t enc = 0;
      if (timed([&] { return api_.ro730_get_enccounter(card, axis, &enc); }, &now)) {
        t_ = Seconds(now - start_);
        if (sources_[1]) plot->PlotXY(t_, enc, 1);
        if (sources_[3]) {
          // The interval is cut to whole 0.5 ms steps: 10.3 ms gives 20 steps, so 0.01 s, and 100
          // counts then plot as about 10000 counts per second.
          const long long steps = static_cast<long long>(Seconds(now - speed_mark_) * 2000.0);
          const double interval = static_cast<double>(steps) * 0.0005;
          // The mark and last_count_ move together, so the next difference and interval cover the
          // same span. Neither moves while this source is off or a reading is dropped; the next
          // point is then the mean speed over the whole gap.
          speed_mark_ = now;
          // The counter may wrap between two samples: the difference is taken modulo 2^32.
          const auto delta = static_cast<std::int32_t>(static_cast<std::uint32_t>(enc) -
                                                       static_cast<std::uint32_t>(last_count_));
          last_count_ = enc;
          // Without a whole step the interval is zero and cannot be divided by. The speed is cut
          // towards zero.
          if (steps > 0) plot->PlotXY(t_, std::trunc(static_cast<double>(delta) / interval), 3);
        }
      }
    }
    if (sources_[2]) {
      std::int32_t speed = 0;
      if (timed([&] { return api_.ro730_get_speed(card, axis, &speed); }, &now)) {
        t_ = Seconds(now - start_);
        plot->PlotXY(t_, speed, 2);
      }
    }
  }
  // Scrolls only once the time passes the right edge: with Xmin 0 and width 10, a t_ of 12.5 shows
  // 2.5 to 12.5.
  if (fields_.xmin + width_ < t_) plot->SetRange(t_ - width_, t_, fields_.ymin, fields_.ymin + height_);
}

void CProfileDlg::OnClearPlot() {
  chart::Chart* plot = Plot();
  // The next tick takes a new start time and encoder count, so the cleared plot begins at 0 again.
  t_ = -1;
  plot->ClearGraph();
  plot->SetSelectedElement(0);
  plot->SetRange(fields_.xmin, fields_.xmin + width_, fields_.ymin, fields_.ymin + height_);
  BuildElements();
}

void CProfileDlg::OnSetRange() {
  // Height, Width, Xmin, Ymin; the first field that does not parse (keeps its value) or is out of bounds
  // (takes the new value all the same) ends the reading with a message.
  struct Row {
    int id;
    double* value;
    double min, max;
    const char* what;
  } rows[] = {{kIdcProfileHeight, &fields_.height, 1, 10000000, "Height"},
              {kIdcProfileWidth, &fields_.width, 0, 100, "Width"},
              {kIdcProfileXmin, &fields_.xmin, 0, 100, "Xmin"},
              {kIdcProfileYmin, &fields_.ymin, -HUGE_VAL, HUGE_VAL, nullptr}};
  for (const Row& row : rows) {
    double v = 0;
    if (!ui::ParseDouble(GetDlgItemText(row.id), &v)) {
      ui::MessageBox(this, "Please enter a number.");
      GetDlgItem(row.id)->setFocus();
      break;
    }
    *row.value = v;
    if (v < row.min || v > row.max) {
      ui::MessageBox(this, QStringLiteral("Please enter a number between %1 and %2.")
                               .arg(ui::FormatDouble(row.min), ui::FormatDouble(row.max)));
      GetDlgItem(row.id)->setFocus();
      break;
    }
  }
  ReadSources();
  // Also reached after a message: what was read up to then takes effect, so an error in Width
  // still leaves a new Height applied.
  width_ = fields_.width;
  height_ = fields_.height;
  Plot()->SetRange(fields_.xmin, fields_.xmin + width_, fields_.ymin, fields_.ymin + height_);
}

// The timer itself is the pause state. start_ stays as it is, so after a pause of 5 s the next
// points lie 5 s further on.
void CProfileDlg::OnPause() {
  if (HasTimer(kProfileTimer)) {
    KillTimer(kProfileTimer);
    SetDlgItemText(kIdcProfilePause, "Restart");
  } else {
    SetTimer(kProfileTimer, kProfileTimerPeriodMs);
    SetDlgItemText(kIdcProfilePause, "Pause");
  }
}

void CProfileDlg::OnTrackMode(int mode) {
  Plot()->SetTrackMode(mode);
  // Mode 0 returns to the opening view, centred on zero, with the width and height in force; Xmin
  // and Ymin are not used.
  if (mode == 0) Plot()->SetRange(0, width_, -height_ / 2, height_ / 2);
}

// Ticks sample only the checked sources; visibility changes here, at once, even while paused.
void CProfileDlg::OnSource(int element) {
  ReadSources();
  Plot()->SetSelectedElement(element);
  Plot()->SetElementVisible(sources_[element]);
}

void CProfileDlg::OnDestroy() { KillTimer(kProfileTimer); }

}  // namespace ro730::op
