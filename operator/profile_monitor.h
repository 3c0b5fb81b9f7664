// CProfileDlg: the real-time profile monitor of one axis, a modeless window owned by the basic operation
// page. Every 10 ms it reads the axis's command position, encoder position and command speed, derives the
// encoder speed from successive encoder counts, and plots them on its chart with the time in seconds since
// the start (or the latest Clear) on the X axis; the X range scrolls with time.
//
//   auto* monitor = new CProfileDlg(api, card, axis, width_s, height_pulses);
//   monitor->Create(page);   // owned by the page, destroyed with it at the latest
//   monitor->ShowWindow();   // sampling starts at the first tick
//
// Contract:
// - A sample whose library call took 50 us or longer (SampleLimit) is dropped, so every kept point carries
//   a time stamp close to its reading. A call that fails gives no point either. The encoder speed is the
//   count difference (modulo 2^32, so a counter wrap does not jump) over the time between two kept
//   encoder readings, in whole 0.5 ms steps; an interval under one step gives no point.
// - The first tick after showing or Clear only takes the start time and the first encoder count.
// - The elements are built and the timer started on the first show only; later show notifications (the
//   owner restored, say) change nothing, and Pause stays in force.
// - A width or height that is not a finite positive number falls back to 10 s / 2 400 000 pulses.
// - The close box destroys the window; destroying stops the timer. User-interface thread only; the
//   MotionApi outlives the window.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "operator/motion_api.h"
#include "operator/settings_store.h"
#include "platform/chart/chart.h"
#include "platform/ui/dialog.h"

namespace ro730::op {

enum : int {
  kIdcProfileChart = 1300,
  kIdcProfileLogicPos = 1301,
  kIdcProfileEncoderPos = 1302,
  kIdcProfileSpeed = 1303,
  kIdcProfileEncoderSpeed = 1304,
  kIdcProfilePan = 1305,
  kIdcProfileZoom = 1306,
  kIdcProfileTrack = 1307,
  kIdcProfileNone = 1308,
  kIdcProfileXmin = 1309,
  kIdcProfileWidth = 1310,
  kIdcProfileYmin = 1311,
  kIdcProfileHeight = 1312,
  kIdcProfileSet = 1313,
  kIdcProfilePause = 1314,
  kIdcProfileClear = 1315,
};
inline constexpr int kProfileTimer = 1;
inline constexpr int kProfileTimerPeriodMs = 10;

class CProfileDlg : public ui::Dialog {
 public:
  using Clock = std::function<std::chrono::nanoseconds()>;  // a monotonic counter

  // `axis` is an axis mask (one of bits 0..5). `clock` (optional) replaces the steady clock.
  CProfileDlg(MotionApi& api, int card, int axis, double width, double height, Clock clock = {});

  static constexpr std::chrono::nanoseconds SampleLimit() { return std::chrono::microseconds(50); }

  double Width() const { return width_; }
  double Height() const { return height_; }
  // Time of the latest kept sample, seconds; -1 before the first tick.
  double Time() const { return t_; }
  bool Sampling() const { return HasTimer(kProfileTimer); }
  chart::Chart* Plot() const;

  // What the controls do.
  void OnSampleTimer();
  void OnClearPlot();
  void OnSetRange();
  void OnPause();

 protected:
  bool OnInitDialog() override;
  void OnShowWindow(bool show) override;
  void OnTimer(int id) override;
  void OnDestroy() override;

 private:
  struct Fields {
    double xmin = 0, width = 0, ymin = 0, height = 0;
  };
  void BuildElements();
  void ReadSources();
  void ReadFieldsQuietly();
  void OnTrackMode(int mode);
  void OnSource(int element);
  std::chrono::nanoseconds Now() const;
  double Seconds(std::chrono::nanoseconds span) const {
    return std::chrono::duration<double>(span).count();
  }

  MotionApi& api_;
  int card_;
  int axis_;
  double width_;
  double height_;
  Clock clock_;
  Fields fields_;
  bool sources_[4] = {true, false, true, false};
  double t_ = -1;
  std::chrono::nanoseconds start_{}, speed_mark_{};
  std::int32_t last_count_ = 0;
  bool shown_once_ = false;
};

}  // namespace ro730::op
