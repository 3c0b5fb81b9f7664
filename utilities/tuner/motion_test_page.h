// CMotionTestPage: the "Motion Config" page of the tuning program. At start it finds and opens the cards and
// lists them; the operator chooses a card and an axis, sets a symmetric T-curve move and starts it. Every
// 20 ms the page reads the axis's position, command counter and encoder counter and plots them against a
// sample count on the main dialog's chart, until the move has ended and the plot has filled its range.
//
// The page reads and writes the program's settings (tuning_settings.h) and reaches the chart, the plot
// buttons and the gain page's Apply through its host. Every message is a box with an OK button.
#pragma once

#include <cstdint>

#include "platform/ui/dialog.h"
#include "ro730.h"
#include "library/import/ro730_import.h"
#include "utilities/tuner/tuning_host.h"
#include "utilities/tuner/tuning_settings.h"

namespace ro730::tuner {

namespace motion_ids {
inline constexpr int kCardId = 1101;
inline constexpr int kAxis = 1102;
inline constexpr int kStartSpeed = 1103;
inline constexpr int kDrivingSpeed = 1104;
inline constexpr int kAccDec = 1105;
inline constexpr int kFinishPoint = 1106;
inline constexpr int kStart = 1107;
inline constexpr int kStop = 1108;
inline constexpr int kClear = 1109;
inline constexpr int kReset = 1110;
}  // namespace motion_ids

inline constexpr int kTestTimer = 1;
inline constexpr int kTestPeriodMs = 20;

class CMotionTestPage : public ui::Dialog {
 public:
  CMotionTestPage(const Imports& api, TuningSettings& settings, TuningHost& host);
  ~CMotionTestPage() override;

  void OnStart();
  void OnTestStop();
  void OnTestClear();
  void OnTestReset();
  // One 20 ms step of a test (the timer's handler; tests call it to step by hand).
  void OnTestTimer();

  bool TestRunning() const { return running_; }
  float SampleCount() const { return sample_count_; }
  bool ReadErrorFlag() const { return read_error_; }
  int CardCount() const { return card_count_; }

 protected:
  bool OnInitDialog() override;
  void OnTimer(int id) override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnDestroy() override;

 private:
  void OnCardSelected();
  void OnAxisSelected();
  void OnFieldLeft(int id);
  void SetTestControls(bool running);
  void SetUpElements();
  void PlotPoints(std::int32_t pos, std::int32_t cmd, std::int32_t enc);
  void ReadCounters(std::int32_t* pos, std::int32_t* cmd, std::int32_t* enc);
  void ShowFailure(const char* format, int first, int second = 0, bool two = false);

  const Imports& api_;
  TuningSettings& settings_;
  TuningHost& host_;
  std::uint16_t card_count_ = 0;
  unsigned start_speed_ = 0, driving_speed_ = 0, acc_dec_ = 0;
  int finish_point_ = 0;
  bool read_error_ = false;
  float sample_count_ = 0;
  int timer_ = -1;
  bool running_ = false;
  bool stop_asked_ = false;  // Stop was pressed: the first tick that sees the axis done ends the test
};

}  // namespace ro730::tuner
