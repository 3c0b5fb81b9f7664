// CGainPage: the "Control Parameter Config" page of the tuning program. It shows the four position-loop
// gains of the chosen axis (KFF, KP, KI, KD: control parameters 0..3), read from the card, each on an image
// slider with a value field and Min and Max fields, and writes all four to the card with Apply.
//
// Slider positions are the gain times the gain's scale (1000, 10000, 100000, 10000), truncated, computed in
// 32-bit float. The slider ranges come from the program's settings; the gains live only on the card.
// A Min or Max entry that would leave no range (min >= max) or a position beyond the int range is refused
// with a message and the field shows the setting again.
#pragma once

#include <array>
#include <cstdint>

#include "platform/ui/dialog.h"
#include "ro730.h"
#include "library/import/ro730_import.h"
#include "utilities/tuner/tuning_settings.h"

namespace ro730::tuner {

namespace widgets {
class CImageSlider;
class CGradientButton;
}  // namespace widgets

inline constexpr int kGainCount = 4;

namespace gain_ids {
// Per gain g: slider kSlider + g, value field kValue + g, range fields kMin + g and kMax + g.
inline constexpr int kSlider = 1201;
inline constexpr int kValue = 1211;
inline constexpr int kMin = 1221;
inline constexpr int kMax = 1231;
inline constexpr int kApply = 1240;
}  // namespace gain_ids

struct GainRow {
  const char* caption;
  float scale;
  float shown_scale;  // the range fields show trunc(x * shown_scale) / shown_scale
};
inline constexpr GainRow kGainRows[kGainCount] = {
    {"KFFP", 1000.0f, 100.0f}, {"KPP", 10000.0f, 100.0f}, {"KIP", 100000.0f, 1000.0f}, {"KDP", 10000.0f, 100.0f}};

// trunc(value * scale) in 32-bit float; false when the product is not finite or lies outside int.
bool GainToPosition(float value, float scale, int* position);

class CGainPage : public ui::Dialog {
 public:
  CGainPage(const Imports& api, TuningSettings& settings);
  ~CGainPage() override;

  // Reads the four gains of the chosen axis into the sliders and value fields.
  void RefreshFromCard();
  // Writes the four value fields to the card (control parameters 0..3).
  void OnApply();
  void EnableApply(bool on);

  float Value(int gain) const { return value_[gain]; }
  widgets::CImageSlider* Slider(int gain) const { return sliders_[gain]; }
  widgets::CGradientButton* ApplyButton() const { return apply_; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnShowWindow(bool show) override;
  bool event(QEvent* event) override;

 private:
  void OnSliderMoving(int id, int position);
  void OnValueLeft(int gain);
  void OnRangeLeft(int gain, bool maximum);
  void ShowRanges();
  void ApplySliderRange(int gain);

  const Imports& api_;
  TuningSettings& settings_;
  std::array<float, kGainCount> value_{};
  std::array<double, kGainCount> min_field_{}, max_field_{};
  std::array<widgets::CImageSlider*, kGainCount> sliders_{};
  widgets::CGradientButton* apply_ = nullptr;
};

}  // namespace ro730::tuner
