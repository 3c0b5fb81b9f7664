// CTuningDlg: the tuning program's main dialog "CtrlParam": the chart, the three plot-source buttons
// ("Logic", "Encoder", "position"), the four zoom and pan buttons (one group) and a tab control with the
// motion test page and the gain page.
//
// Closing (Close(), run by the application once the dialog has ended, at the latest by the destructor):
// the position feedback source of axes 0..5 of the chosen card goes back to 2 (each refusal shown), then the
// chosen card is closed and the card setting becomes 255. Other cards the motion page opened stay open.
#pragma once

#include "platform/ui/dialog.h"
#include "library/import/ro730_import.h"
#include "utilities/tuner/tuning_host.h"
#include "utilities/tuner/tuning_settings.h"

namespace ro730::tuner {

namespace widgets {
class CGradientButton;
}
class CGainPage;
class CMotionTestPage;

namespace dlg_ids {
inline constexpr int kChart = 1001;
inline constexpr int kLogic = 1002;
inline constexpr int kEncoder = 1003;
inline constexpr int kPosition = 1004;
inline constexpr int kZoomAll = 1005;
inline constexpr int kZoomView = 1006;
inline constexpr int kZoomArea = 1007;
inline constexpr int kPanXY = 1008;
inline constexpr int kTab = 1009;
}  // namespace dlg_ids

inline constexpr int kIdmAboutBox = 0x10;
inline constexpr int kProgramIcon = 128;

class CTuningDlg : public ui::Dialog, public TuningHost {
 public:
  CTuningDlg(const Imports& api, TuningSettings& settings, QWidget* parent = nullptr);
  ~CTuningDlg() override;

  // TuningHost.
  chart::Chart& TuningChart() override;
  bool PlotSourceDown(int element) const override;
  void DisablePlotButtons() override;
  void EnablePlotButtons() override;
  void EnableApply(bool on) override;

  // The system-menu command; kIdmAboutBox shows the About box.
  void OnSysCommand(int command);
  void SelectTab(int index);
  void Close();

  CMotionTestPage* MotionPage() const { return motion_; }
  CGainPage* GainPage() const { return gain_; }
  widgets::CGradientButton* Button(int id) const;

 protected:
  bool OnInitDialog() override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void OnZoom(int id);
  void OnTabChanged();

  const Imports& api_;
  TuningSettings& settings_;
  CMotionTestPage* motion_ = nullptr;
  CGainPage* gain_ = nullptr;
  bool closed_ = false;
};

// The About box: title "About Dozode", the program icon, a line of text and "OK".
void ShowAboutBox(QWidget* parent);

}  // namespace ro730::tuner
