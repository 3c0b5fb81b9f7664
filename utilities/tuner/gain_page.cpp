/*
 * Shows four gains of one axis as sliders with value and range fields, and moves edits between the
 * controls, the settings and the card. value_ is the state they share: slider moves, value fields
 * and card reads write it, and OnApply() sends it. UpdateData(true) takes the fields into the
 * members and UpdateData(false) shows the members again, so a handler that changes a member does
 * so between the two. Slider ranges come from the settings, slider positions from value_ or the
 * card.
 */
#include "utilities/tuner/gain_page.h"

#include <climits>
#include <cmath>

#include "platform/ui/message_service.h"
#include "utilities/tuner/widgets/gradient_button.h"
#include "utilities/tuner/widgets/image_slider.h"

namespace ro730::tuner {
namespace {

using namespace gain_ids;
using widgets::CGradientButton;
using widgets::CImageSlider;

ui::DialogTemplate GainTemplate() {
  using C = ui::ControlClass;
  ui::DialogTemplate t{"Control Parameter Config", 380, 92, "MS Shell Dlg", 8, {}};
  for (int g = 0; g < kGainCount; ++g) {
    // Rows are 22 units apart, at y = 2, 24, 46 and 68; the last box ends at 89, inside the dialog
    // height of 92.
    const int y = 2 + g * 22;
    t.controls.push_back({ui::kIdStatic, C::kGroupBox, kGainRows[g].caption, 4, y, 300, 21});
    t.controls.push_back({ui::kIdStatic, C::kLabel, "Min", 10, y + 9, 14, 9});
    t.controls.push_back({kMin + g, C::kEdit, "", 26, y + 7, 36, 12});
    t.controls.push_back({kSlider + g, C::kCustom, "", 66, y + 7, 130, 12});
    t.controls.push_back({kValue + g, C::kEdit, "", 200, y + 7, 44, 12});
    t.controls.push_back({ui::kIdStatic, C::kLabel, "Max", 248, y + 9, 14, 9});
    t.controls.push_back({kMax + g, C::kEdit, "", 264, y + 7, 36, 12});
  }
  t.controls.push_back({kApply, C::kPushButton, "Apply", 312, 36, 62, 20});
  return t;
}

// The range fields show the setting truncated to the gain's decimals.
double Shown(float value, float shown_scale) {
  // With a shown_scale of 100, a setting of 0.057 becomes 5.7, is cut to 5 and shows as 0.05.
  return std::trunc(static_cast<double>(value * shown_scale)) / static_cast<double>(shown_scale);
}

// A float as the field shows it: its shortest decimal form, not the binary tail of the double.
double AsShown(float value) { return QString::number(value, 'g', 7).toDouble(); }

}  // namespace

// On false, *position keeps its old value, and callers rely on that for their defaults.
bool GainToPosition(float value, float scale, int* position) {
  const float product = value * scale;
  if (!std::isfinite(product)) return false;
  const float truncated = std::trunc(product);
  // INT_MAX has no exact float and rounds up to 2^31, so the upper test needs >=; with > that
  // value would pass and the cast would overflow. INT_MIN is exact.
  if (truncated < static_cast<float>(INT_MIN) || truncated >= static_cast<float>(INT_MAX)) return false;
  *position = static_cast<int>(truncated);
  return true;
}

CGainPage::CGainPage(const Imports& api, TuningSettings& settings)
    : ui::Dialog(GainTemplate()), api_(api), settings_(settings) {
  Bind(kApply, ui::Notify::kClicked, [this] { OnApply(); });
  for (int g = 0; g < kGainCount; ++g) {
    Bind(kValue + g, ui::Notify::kKillFocus, [this, g] { OnValueLeft(g); });
    Bind(kMin + g, ui::Notify::kKillFocus, [this, g] { OnRangeLeft(g, false); });
    Bind(kMax + g, ui::Notify::kKillFocus, [this, g] { OnRangeLeft(g, true); });
  }
}

CGainPage::~CGainPage() = default;

void CGainPage::DoDataExchange(ui::DataExchange& dx) {
  std::array<double, kGainCount> values{};
  for (int g = 0; g < kGainCount; ++g) values[g] = AsShown(value_[g]);
  for (int g = 0; g < kGainCount; ++g) {
    ui::DdxText(dx, kMin + g, min_field_[g]);
    ui::DdxText(dx, kValue + g, values[g]);
    ui::DdxText(dx, kMax + g, max_field_[g]);
  }
  // Runs in both directions, so value_ passes through its seven-digit form when the fields are
  // filled, too.
  for (int g = 0; g < kGainCount; ++g) value_[g] = static_cast<float>(values[g]);
  if (!dx.Saving()) return;
  for (int g = 0; g < kGainCount; ++g) {
    // The last field exchanged above was a maximum, so the checked value field has to be named
    // again.
    dx.SetLastId(kValue + g);
    ui::DdvMinMax(dx, values[g], 0.0, 10.0);
  }
}

void CGainPage::ShowRanges() {
  for (int g = 0; g < kGainCount; ++g) {
    min_field_[g] = Shown(settings_.gain_min[g], kGainRows[g].shown_scale);
    max_field_[g] = Shown(settings_.gain_max[g], kGainRows[g].shown_scale);
  }
}

void CGainPage::ApplySliderRange(int gain) {
  int low = 0, high = 0;
  // A setting that does not convert leaves its end of the range at 0.
  GainToPosition(settings_.gain_min[gain], kGainRows[gain].scale, &low);
  GainToPosition(settings_.gain_max[gain], kGainRows[gain].scale, &high);
  sliders_[gain]->SetRange(low, high, false);
}

bool CGainPage::OnInitDialog() {
  ShowRanges();
  apply_ = new CGradientButton;
  SubclassControl(kApply, apply_);
  apply_->SetBitmap(150, 0xFF00FF);
  apply_->SetGradient(true);
  for (int g = 0; g < kGainCount; ++g) {
    auto* slider = new CImageSlider;
    SubclassControl(kSlider + g, slider);
    sliders_[g] = slider;
    slider->SetChannelBitmaps(136, 137, false, widgets::kKeyFromPixel, 0, 0);
    slider->SetThumbBitmaps(138, 139, true, widgets::kKeyFromPixel, 0, 0);
    slider->SetFocusRectangle(false, false);
    slider->SetPageSize(100);
    ApplySliderRange(g);
    slider->SetMargins(2, 3, 2, 0);
  }
  // The fields must be filled first: RefreshFromCard() starts by reading them back into the
  // members and would otherwise meet empty edits.
  UpdateData(false);
  RefreshFromCard();
  return true;
}

void CGainPage::EnableApply(bool on) {
  // apply_ is null until OnInitDialog() has run; earlier calls have no effect.
  if (apply_ != nullptr) apply_->EnableButton(on);
}

void CGainPage::RefreshFromCard() {
  // Takes in typed text first, so the final UpdateData(false) does not wipe range entries. Gains
  // typed or dragged but not applied are replaced when the read succeeds and kept when it fails.
  UpdateData(true);
  AxisInfo info{};
  const std::int16_t read = api_.ro730_axisinfo_get(settings_.card, settings_.axis_mask, &info);
  if (read != SUCCESS_NO_ERROR) {
    // With no card chosen the read is expected to fail, so it stays silent.
    if (settings_.card != kNoCard)
      ui::MessageBox(this,
                     QString::asprintf("Card-%d ro730_axisinfo_get falied with error code : %d", settings_.card, read),
                     {}, ui::kMbOk);
    UpdateData(false);
    return;
  }
  for (int g = 0; g < kGainCount; ++g) {
    const float gain = info.controlParams[g];
    int position = 0;
    // A gain that does not convert leaves the slider where it was, while the value field still
    // shows it.
    if (GainToPosition(gain, kGainRows[g].scale, &position)) sliders_[g]->SetPos(position);
    value_[g] = gain;
  }
  UpdateData(false);
}

void CGainPage::OnApply() {
  static const char* const kNames[kGainCount] = {"KFF", "KP", "KI", "KD"};
  for (int g = 0; g < kGainCount; ++g) {
    // Sends value_ as last exchanged, without reading the fields here. A refused gain is reported
    // and the loop goes on, so the others are still written.
    const std::int16_t written =
        api_.ro730_ctrl_param_set(settings_.card, settings_.axis_mask, static_cast<std::uint16_t>(g), value_[g]);
    if (written != SUCCESS_NO_ERROR)
      ui::MessageBox(this,
                     QString::asprintf("Card-%d ro730_ctrl_param_set() of %s falied with error code : %d",
                                       settings_.card, kNames[g], written),
                     {}, ui::kMbOk);
  }
}

void CGainPage::OnSliderMoving(int id, int position) {
  const int gain = id - kSlider;
  if (gain < 0 || gain >= kGainCount) return;
  // Keeps what was typed in the other fields; only the moved gain is replaced below. Position 250
  // on the first slider gives 250 / 1000 = 0.25.
  UpdateData(true);
  value_[gain] = static_cast<float>(position) / kGainRows[gain].scale;
  UpdateData(false);
}

void CGainPage::OnValueLeft(int gain) {
  UpdateData(true);
  int position = 0;
  if (GainToPosition(value_[gain], kGainRows[gain].scale, &position)) sliders_[gain]->SetPos(position);
  UpdateData(false);
}

void CGainPage::OnRangeLeft(int gain, bool maximum) {
  UpdateData(true);
  // Only the edited bound comes from its field. The other is taken from the settings, because its
  // field shows a truncated value that would otherwise be stored in place of the exact one.
  const float entered = static_cast<float>(maximum ? max_field_[gain] : min_field_[gain]);
  const float low = maximum ? settings_.gain_min[gain] : entered;
  const float high = maximum ? entered : settings_.gain_max[gain];
  int low_pos = 0, high_pos = 0;
  // The bounds are compared as positions, not as gains: at scale 10000, 0.00001 and 0.00005 both
  // become 0 and are refused although they differ.
  if (!GainToPosition(low, kGainRows[gain].scale, &low_pos) || !GainToPosition(high, kGainRows[gain].scale, &high_pos) ||
      low_pos >= high_pos) {
    // A range of no width would leave the slider nothing to map; the setting stays.
    ui::MessageBox(this, QString("The %1 range needs a minimum below its maximum.").arg(kGainRows[gain].caption), {},
                   ui::kMbOk);
    ShowRanges();
    UpdateData(false);
    return;
  }
  (maximum ? settings_.gain_max[gain] : settings_.gain_min[gain]) = entered;
  // The range changes before the card is read, so the position is set within the new range.
  ApplySliderRange(gain);
  RefreshFromCard();
  UpdateData(false);
}

void CGainPage::OnShowWindow(bool show) {
  // A show event can come before the controls exist, when sliders_ still holds null pointers.
  if (!IsBuilt()) return;
  UpdateData(true);
  if (show)
    for (int g = 0; g < kGainCount; ++g) ApplySliderRange(g);
  // Runs on hiding as well as on showing.
  RefreshFromCard();
  UpdateData(false);
}

bool CGainPage::event(QEvent* e) {
  // Slider messages come as posted Qt events, not through Bind(). First() carries the control id
  // and Second() the position. A posted message of another kind is consumed here and does not
  // reach the base class.
  if (e->type() == widgets::PostedMessage::Type()) {
    auto* m = static_cast<widgets::PostedMessage*>(e);
    if (m->Message() == widgets::kSliderMoving) OnSliderMoving(static_cast<int>(m->First()), static_cast<int>(m->Second()));
    return true;  // kSliderReleased: nothing to do
  }
  return ui::Dialog::event(e);
}

}  // namespace ro730::tuner
