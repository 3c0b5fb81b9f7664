// The tuning program's shared settings. The main dialog and both pages read and write them directly; nothing
// is stored in a file.
#pragma once

#include <cstdint>

#include "platform/gdi/colour.h"

namespace ro730::tuner {

inline constexpr std::uint8_t kNoCard = 255;

struct TuningSettings {
  std::uint8_t card = kNoCard;  // the card chosen on the motion page, 255 = none
  std::uint8_t axis_mask = 0;   // one bit, the chosen axis; 0 = none
  std::uint32_t acceleration = 200000;
  std::uint32_t deceleration = 200000;
  std::uint32_t start_speed = 20000;
  std::uint32_t driving_speed = 20000;
  std::int32_t finish_point = 100000;
  // Slider ranges of the four gains, by the control-parameter index (KFF, KP, KI, KD).
  float gain_max[4] = {1.1f, 0.0101f, 0.001f, 0.0101f};
  float gain_min[4] = {0.901f, 0.0f, 0.0f, 0.0f};
  // The chart range a test move uses (set at the start of the move, grown while it runs).
  double x_min = 0, x_max = 500, y_min = 0, y_max = 120000;
  gdi::Colour plot_button_text = 0x000000;
  gdi::Colour button_text = 0xFF0000;
  gdi::Colour element_colour[3] = {0x00FF00, 0x00FFFF, 0x0000FF};
};

}  // namespace ro730::tuner
