// CAxisConfigDlg: the axis configuration page. A tree of the scanned cards and their six axes on the left;
// on the right the I/O settings of the selected axis (pulse and encoder mode, input logic levels, the INP,
// RDY and servo-alarm inputs, the input filters and their delay, the card's INT factor GDI-0..10) and the
// three outputs of the axis (servo on, ERC, alarm reset), which switch at once.
//
// The controls edit a copy of the axis's record; the copy goes back to the main dialog's settings store
// (which pushes it to the card when it changed) when another axis is selected, when the configuration is
// saved, and whenever the page ends. "&Load Config" and "&Save Config" run the flows of config_flows.h.
// Library failures are shown in the page's status bar.
//
// The store is the running main dialog's (MainWindow()); without one the page does no store work.
// Ends with 1 ("To Basic Operation", Enter), 6 ("To Interplation") or 2 ("Return", Escape, close box).
// The MotionApi must outlive the page. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "operator/motion_api.h"
#include "operator/page_status_bar.h"
#include "operator/pages.h"
#include "operator/settings_records.h"
#include "operator/settings_store.h"
#include "platform/ui/dialog.h"

namespace ro730::op {

enum : int {
  kIdcAxisTree = 1016,
  kIdcEncoderMode = 1217,
  kIdcPulseMode = 1216,
  kIdcLimitLogic = 1022,
  kIdcHomeLogic = 1038,
  kIdcNearHomeLogic = 1042,
  kIdcIndexLogic = 1046,
  kIdcAlarmLogic = 1089,
  kIdcInpLogic = 1090,
  kIdcRdyLogic = 1091,
  kIdcDelayTime = 1024,
  kIdcInpEnable = 1013,
  kIdcRdyEnable = 1014,
  kIdcAlarmEnable = 1012,
  kIdcFilterLimits = 1111,  // bit 0
  kIdcFilterIndex = 1054,   // bit 1, hidden
  kIdcFilterInpAlm = 1112,  // bit 2
  kIdcFilterExp = 1113,     // bit 3, hidden
  kIdcFilterEmg = 1114,     // bit 4
  kIdcServo = 1017,
  kIdcErc = 1036,
  kIdcAlarmReset = 1037,
  kIdcLoadConfig = 1173,
  kIdcSaveConfig = 1174,
};

// GDI-0 .. GDI-10, by bit.
inline constexpr int kIdcGdi[kIntFactorFlags] = {1011, 1015, 1019, 1023, 1027, 1031, 1035, 1039, 1040, 1041, 1043};
// The six captions.
inline constexpr int kIdcAxisCaptions[] = {1044, 1045, 1047, 1048, 1049, 1050};

extern const char kIncorrectSelectionText[];  // "Incorrect m_ActiveCardID or m_ActiveAxis"

class CAxisConfigDlg : public ui::Dialog {
 public:
  // Opens on `card` and `axis` (an axis mask); -1 for either selects the first axis of the first card.
  CAxisConfigDlg(MotionApi& api, int card, int axis, QWidget* parent = nullptr);
  ~CAxisConfigDlg() override;

  // The selection the page ends with (what the main dialog reads back).
  int ActiveCardID() const { return active_card_; }
  int ActiveAxis() const { return active_axis_; }
  // The copy being edited.
  const AxisIoConfig& Record() const { return record_; }
  std::int16_t LastResult() const { return last_result_; }
  PageStatusBar* Status() const { return status_.get(); }

 protected:
  bool OnInitDialog() override;
  void OnDestroy() override;

 private:
  SettingsStore* Store() const;
  void BuildCardTree();
  void OnTreeSelChanged();
  void UpdateControls();
  void ReadOutputs();
  void OnComboChange(int id);
  void OnCheckClick(int id);
  void OnServo();
  void OnErc();
  void OnAlarmReset();
  void OnLoadConfig();
  void OnSaveConfig();
  void OnToInterpolation();
  // Switches one output: `state` flips only when the call succeeds.
  void SwitchOutput(int id, std::int32_t* state, int which);
  void ShowOutputButton(int id, bool on, const char* on_text, const char* off_text);
  // True when the page's card and axis are an axis item of the tree.
  bool SelectionInTree() const;
  bool Check(std::int16_t result, const char* call_text);

  MotionApi& api_;
  int active_card_;
  int active_axis_;
  std::int16_t last_result_ = 0;
  int card_count_ = 0;
  AxisIoConfig record_{};
  std::set<int> tree_cards_;
  std::unique_ptr<PageStatusBar> status_;
  bool stored_at_end_ = false;
};

// The page function of the program's page table: runs the page on the context's card and axis and hands
// back the selection it ends with.
int RunAxisConfigPage(MotionApi& api, PageContext& context);

}  // namespace ro730::op
