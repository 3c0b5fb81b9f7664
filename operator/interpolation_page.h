// CInterpolationMoveDlg: the operator program's page for interpolated moves of one card: two- and
// three-axis lines and two-axis arcs, relative or absolute, with a constant, T-curve or S-curve profile.
// The operator picks the card in the tree, the main, second and third axis in the combos, the mode and
// profile with radios and the values in the edits, then presses "Interpolation Move". Every 200 ms the page
// shows the logic position, encoder position and speed of up to three axes and, once the started move has
// ended, its stop reason. Reset, Stop and Clear act on the card's DSP, the main axis and the counters.
//
// The page works on a copy of the card's InterpParams from the settings store (MainWindow()->Store()),
// loaded when it opens and when another card is chosen, stored back when another card is chosen and when
// the page closes. Without a main window it neither loads nor stores. Library failures are shown in the
// page's status bar; controls are enabled and disabled in the idle update.
//
// Ends with 1 ("To Config") or 2 ("Return", the close box). The MotionApi outlives the page; user-interface
// thread only.
#pragma once

#include <cstdint>
#include <memory>

#include <QImage>

#include "operator/motion_api.h"
#include "operator/page_status_bar.h"
#include "operator/pages.h"
#include "operator/settings_records.h"
#include "platform/ui/dialog.h"

namespace ro730::op {

class CInterpolationMoveDlg : public ui::Dialog {
 public:
  enum : int {
    kIdcTree = 1019,
    kIdcLinear2 = 1112, kIdcLinear3 = 1113, kIdcCircular = 1118,
    kIdcAbsLinear2 = 1120, kIdcAbsLinear3 = 1121, kIdcAbsCircular = 1122,
    kIdcConst = 1114, kIdcTCurve = 1115, kIdcSCurve = 1116,
    kIdcCw = 1117, kIdcCcw = 1119,
    kIdcSym = 1062, kIdcAsym = 1063,
    kIdcMainAxis = 1021, kIdcSecondAxis = 1302, kIdcThirdAxis = 1244,
    kIdcSv = 1038, kIdcV = 1039, kIdcA = 1040, kIdcD = 1041, kIdcK = 1007, kIdcL = 1008, kIdcAo = 1009,
    kIdcFp1 = 1127, kIdcFp2 = 1128, kIdcFp3 = 1010, kIdcCp1 = 1129, kIdcCp2 = 1130,
    kIdcLamp1 = 1030, kIdcLamp2 = 1031, kIdcLamp3 = 1032,
    kIdcSpeed1 = 1131, kIdcSpeed2 = 1132, kIdcSpeed3 = 1133,
    kIdcLogic1 = 1123, kIdcLogic2 = 1124, kIdcLogic3 = 1005,
    kIdcEncoder1 = 1125, kIdcEncoder2 = 1126, kIdcEncoder3 = 1006,
    kIdcClear = 1024, kIdcReset = 1023, kIdcStop = 1022, kIdcMove = 1064,
  };
  static constexpr int kTimer = 2;
  static constexpr int kTimerPeriodMs = 200;

  // One validated edit of the page (interpolation_page.cpp).
  struct EditField;

  // What a lamp shows.
  enum class Lamp { kNoAxis, kOff, kOn };

  // `card` is the card number to open on, -1 for the first card of the tree.
  CInterpolationMoveDlg(MotionApi& api, int card, QWidget* parent = nullptr);
  ~CInterpolationMoveDlg() override;

  int ActiveCardId() const { return active_card_; }
  int ActiveAxis() const { return active_axis_; }
  const InterpParams& Record() const { return record_; }
  std::int16_t LastResult() const { return last_result_; }
  PageStatusBar* Status() const { return status_.get(); }
  Lamp LampShown(int column) const { return lamps_[column]; }

  // Handlers, as the controls call them.
  void OnInterpolationMove();
  void OnResetDsp();
  void OnStop();
  void OnClearCounters();

 protected:
  bool OnInitDialog() override;
  void OnTimer(int id) override;
  void OnDestroy() override;

 private:
  void BuildCardTree();
  void OnTreeSelChanged();
  void ReadOutputStates();
  void UpdateControls();
  void ExchangeFields(bool show);
  void FillSecondCombo();
  void FillThirdCombo();
  void FillAxisCombos();
  void OnMainAxisChanged();
  void OnSecondAxisChanged();
  void OnThirdAxisChanged();
  void OnModeRadio(int mode);
  void OnEditChanged(const EditField& field);
  void ShowLamp(int column, Lamp lamp);
  Lamp LampOf(int axis_mask) const;
  void UpdateLamps();
  void BindControls();
  bool Call(std::int16_t result, const char* text);
  void ClosePage();

  MotionApi& api_;
  int active_card_;
  int active_axis_ = 0;
  InterpParams record_;
  std::uint8_t out_states_[kAxesPerCard][3] = {};
  int card_count_ = 0;
  std::int16_t last_result_ = 0;
  std::unique_ptr<PageStatusBar> status_;
  int timer_ = -1;
  bool restoring_ = false;
  bool closed_ = false;
  Lamp lamps_[3] = {Lamp::kNoAxis, Lamp::kNoAxis, Lamp::kNoAxis};
  QImage lamp_images_[3];
};

// The page function of the main dialog's page table: runs the page on context.card and reads the card back.
int RunInterpolationPage(MotionApi& api, PageContext& context);

}  // namespace ro730::op
