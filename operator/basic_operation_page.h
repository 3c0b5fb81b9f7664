// CBasicOperationDlg: the single-axis page of the operator program. The operator picks one axis of one card
// in the card tree, enters its speed profile and moves it point to point, back and forth (reciprocation),
// continuously or by the hand wheel (MPG), homes it, changes speed or target on the fly, stops it, resets
// the card's DSP, clears its counters and watches position, speed, acceleration and input signals every
// 100 ms. "Profile" opens a real-time profile monitor (profile_monitor.h) for the same axis.
//
//   PageContext context{card, axis_mask};
//   int result = RunBasicOperationPage(api, context);  // 1 "To Config", 2 "Return"
//
// Contract:
// - Runs modally. The page works on a copy of the axis's motion parameters from the settings store of the
//   running main dialog (MainWindow()->Store()) and stores it back when the axis changes and when the page
//   closes; without a main dialog, or with no axis selected, it reads and writes no record.
// - Every library call blocks the page; a failing call is shown in the page's status bar with the call's
//   text ("ro730_t_move()") and the page goes on. A finished move shows its stop reason.
// - Field edits are checked on every change; a refused value beeps and the field is rewritten from the
//   record. Values the page writes itself are not checked again.
// - The controls are enabled and disabled in the idle update, from the driving mode, the profile, the
//   symmetry and whether a move started here is still running.
// - The profile windows it opens are owned by the page and destroyed with it at the latest.
// User-interface thread only; the MotionApi outlives the page.
#pragma once

#include <cstdint>
#include <memory>

#include "operator/motion_api.h"
#include "operator/page_status_bar.h"
#include "operator/pages.h"
#include "operator/settings_records.h"
#include "platform/ui/dialog.h"

namespace ro730::op {

class CProfileDlg;

enum : int {
  kIdcBasicTree = 1100,
  kIdcBasicSv = 1101,
  kIdcBasicV = 1102,
  kIdcBasicA = 1103,
  kIdcBasicD = 1104,
  kIdcBasicK = 1105,
  kIdcBasicL = 1106,
  kIdcBasicP = 1107,
  kIdcBasicAo = 1108,
  kIdcBasicHv = 1109,
  kIdcBasicMpgSpeed = 1110,
  kIdcBasicMpgRatio = 1111,
  kIdcBasicChangeV = 1112,
  kIdcBasicChangeP = 1113,
  kIdcBasicProfile = 1114,
  kIdcBasicPointToPoint = 1115,  // the four driving-mode radios, in mode order 0, 1, 2, 3
  kIdcBasicConti = 1116,
  kIdcBasicMpg = 1117,
  kIdcBasicReciprocation = 1118,
  kIdcBasicConst = 1119,  // the three profile radios
  kIdcBasicTCurve = 1120,
  kIdcBasicSCurve = 1121,
  kIdcBasicSym = 1122,
  kIdcBasicAsym = 1123,
  kIdcBasicServo = 1124,
  kIdcBasicHomeMode = 1125,
  kIdcBasicLogicPos = 1126,
  kIdcBasicEncoderPos = 1127,
  kIdcBasicSpeed = 1128,
  kIdcBasicAcc = 1129,
  kIdcBasicClear = 1130,
  kIdcBasicLampLmtMinus = 1131,  // the nine signal lamps
  kIdcBasicLampOrg = 1132,
  kIdcBasicLampNorg = 1133,
  kIdcBasicLampLmtPlus = 1134,
  kIdcBasicLampDrv = 1135,
  kIdcBasicLampRdy = 1136,
  kIdcBasicLampAlm = 1137,
  kIdcBasicLampInp = 1138,
  kIdcBasicLampEmg = 1139,
  kIdcBasicToConfig = ui::kIdOk,  // ends the page with 1
  kIdcBasicReturn = ui::kIdCancel,  // ends the page with 2
  kIdcBasicReset = 1140,
  kIdcBasicHome = 1141,
  kIdcBasicReverse = 1142,
  kIdcBasicStop = 1143,
  kIdcBasicForward = 1144,
};
inline constexpr int kBasicStatusTimer = 1;
inline constexpr int kBasicStatusTimerPeriodMs = 100;

// One row of the home-mode list: the text of the "Mode" combo box, the code and direction Home sends.
struct HomeModeRow {
  const char* text;
  std::uint16_t code;
  std::int32_t direction;  // 0 minus, 1 plus
};
extern const HomeModeRow kHomeModes[6];

class CBasicOperationDlg : public ui::Dialog {
 public:
  // `card` and `axis` (an axis mask) are the selection to open on, -1 for none.
  CBasicOperationDlg(MotionApi& api, int card, int axis, QWidget* parent = nullptr);
  ~CBasicOperationDlg() override;

  int ActiveCard() const { return active_card_; }
  int ActiveAxis() const { return active_axis_; }
  const AxisMotionParams& Record() const { return record_; }
  std::int16_t LastResult() const { return last_result_; }
  PageStatusBar* Status() const { return status_.get(); }
  CProfileDlg* ProfileWindow() const { return profile_; }

  // What the controls and the timer do.
  void OnForward() { StartMove(true); }
  void OnReverse() { StartMove(false); }
  void OnHome();
  void OnStop();
  void OnResetDsp();
  void OnChangeV();
  void OnChangeP();
  void OnClear();
  void OnProfile();
  void OnStatusTimer();
  void OnDrivingMode(int mode);
  // Stores the working record back and stops the status timer; runs once, at the latest when the page
  // is destroyed.
  void ClosePage();

 protected:
  bool OnInitDialog() override;
  void OnTimer(int id) override;
  void OnDestroy() override;

 private:
  void BuildCardTree();
  void OnTreeSelChanged();
  void LoadRecord();
  void StoreRecord();
  void WatchIfMoving();
  void UpdateControls();
  void ShowFields();
  void CollectFields();
  void ShowServo();
  void ShowVField();
  void OnFieldChange(int id);
  void OnHomeModeChange();
  void StartMove(bool forward);
  bool Report(std::int16_t result, const char* call_text);
  bool HasAxis() const { return active_card_ >= 0 && active_axis_ > 0; }
  std::uint8_t Card() const { return static_cast<std::uint8_t>(active_card_); }
  std::uint16_t Axis() const { return static_cast<std::uint16_t>(active_axis_); }
  void SetLamp(int id, std::uint32_t colour, bool lit);
  void BindEnableRules();

  MotionApi& api_;
  int active_card_;
  int active_axis_;
  int card_count_ = 0;
  std::int16_t last_result_ = 0;
  int timer_ = -1;
  AxisIoConfig io_{};
  AxisMotionParams record_{};
  CProfileDlg* profile_ = nullptr;
  std::unique_ptr<PageStatusBar> status_;
  bool closed_ = false;
  bool writing_ = false;  // the page is writing its own fields: no checks
};

// The page function of the program's page table: runs the page on `context` and leaves the operator's last
// card and axis in it.
int RunBasicOperationPage(MotionApi& api, PageContext& context);

}  // namespace ro730::op
