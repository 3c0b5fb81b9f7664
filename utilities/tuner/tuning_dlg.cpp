/*
 * Builds the main window and links its parts. OnInitDialog swaps the template's push buttons for
 * gradient buttons, prepares the chart from the shared settings and creates both pages as children
 * of the tab control. The motion page gets this dialog as its host, so its requests for the chart,
 * the plot buttons or Apply pass through here to the control concerned. Zoom clicks set the
 * chart's tracking mode, tab changes swap the visible page, and Close hands back the chosen card
 * once.
 */
#include "utilities/tuner/tuning_dlg.h"

#include <array>

#include <QContextMenuEvent>

#include "platform/chart/chart.h"
#include "platform/ui/message_service.h"
#include "utilities/tuner/gain_page.h"
#include "utilities/tuner/motion_test_page.h"
#include "utilities/tuner/widgets/gradient_button.h"

namespace ro730::tuner {
namespace {

using namespace dlg_ids;
using widgets::CGradientButton;

ui::DialogTemplate TuningTemplate() {
  using C = ui::ControlClass;
  return {"CtrlParam", 392, 300, "MS Shell Dlg", 8,
          {
              {kChart, C::kCustom, "Chart", 4, 4, 324, 176},
              {kLogic, C::kPushButton, "Logic", 334, 4, 54, 20},
              {kEncoder, C::kPushButton, "Encoder", 334, 27, 54, 20},
              {kPosition, C::kPushButton, "position", 334, 50, 54, 20},
              {kZoomAll, C::kPushButton, "Zoom All", 334, 84, 54, 20},
              {kZoomView, C::kPushButton, "Zoom View", 334, 107, 54, 20},
              {kZoomArea, C::kPushButton, "Zoom Area", 334, 130, 54, 20},
              {kPanXY, C::kPushButton, "PanXY", 334, 153, 54, 20},
              {kTab, C::kTab, "", 4, 184, 384, 112},
          }};
}

// Button, bitmap; the first three are the plot sources, the last four the zoom group.
constexpr int kButtons[7][2] = {{kZoomAll, 157}, {kZoomView, 174}, {kZoomArea, 155}, {kPanXY, 156},
                                {kLogic, 163},   {kEncoder, 162},  {kPosition, 173}};
// The position in this array is the element number PlotSourceDown takes: element 1 reads kEncoder.
// Changing the order would change which button answers for each element.
constexpr int kPlotButtons[3] = {kLogic, kEncoder, kPosition};
constexpr int kZoomButtons[4] = {kZoomAll, kZoomView, kZoomArea, kPanXY};

}  // namespace

CTuningDlg::CTuningDlg(const Imports& api, TuningSettings& settings, QWidget* parent)
    : ui::Dialog(TuningTemplate(), parent), api_(api), settings_(settings) {
  // The template names its chart control by class, so the class is registered before OnInitDialog
  // asks for that control.
  chart::RegisterChartControlClass();
  for (int id : kZoomButtons) Bind(id, ui::Notify::kClicked, [this, id] { OnZoom(id); });
  Bind(kTab, ui::Notify::kSelChange, [this] { OnTabChanged(); });
}

CTuningDlg::~CTuningDlg() {
  Close();
  // Hidden while the handler map still exists: hiding moves the focus, and the control losing it
  // notifies this dialog.
  hide();
}

CGradientButton* CTuningDlg::Button(int id) const { return Item<CGradientButton>(id); }

chart::Chart& CTuningDlg::TuningChart() { return *Item<chart::Chart>(kChart); }

bool CTuningDlg::PlotSourceDown(int element) const {
  if (element < 0 || element > 2) return false;
  CGradientButton* b = Button(kPlotButtons[element]);
  return b != nullptr && b->GetCheckState();
}

void CTuningDlg::DisablePlotButtons() {
  for (int id : kPlotButtons) EnableItem(id, false);
}

void CTuningDlg::EnablePlotButtons() {
  for (int id : kPlotButtons) EnableItem(id, true);
}

void CTuningDlg::EnableApply(bool on) {
  if (gain_ != nullptr) gain_->EnableApply(on);
}

bool CTuningDlg::OnInitDialog() {
  SetIcon(kProgramIcon);
  std::array<CGradientButton*, 7> buttons{};
  for (int i = 0; i < 7; ++i) {
    buttons[i] = new CGradientButton;
    SubclassControl(kButtons[i][0], buttons[i]);
  }
  chart::Chart& chart = TuningChart();
  chart.SetYLabel("Pulse");
  chart.SetTrackMode(chart::TrackMode::kNone);
  chart.SetRange(settings_.x_min, settings_.x_max, settings_.y_min, settings_.y_max);
  chart.Refresh();
  chart.SetGridDivisions(5);
  for (int id : kPlotButtons) {
    CGradientButton* b = Button(id);
    b->SetTextColour(settings_.plot_button_text);
    // The type comes before the check state: SetButtonType can clear the mark, and a type that is
    // not checkable ignores SetCheckState(true).
    b->SetButtonType(widgets::kTypeCheckButton);
    b->SetCheckState(true);
    b->SetTextLayout(widgets::kTextWrapped);
  }
  for (const auto& row : kButtons) {
    CGradientButton* b = Button(row[0]);
    b->SetTextColour(settings_.button_text);
    b->SetGradient(true);
    b->SetBitmap(row[1], 0xFF00FF);
  }
  for (int id : kZoomButtons) {
    CGradientButton* b = Button(id);
    b->SetButtonType(widgets::kTypeCheckButton);
    b->SetTextLayout(widgets::kTextWrapped);
    // A shared group name makes the four exclude each other: checking one releases the rest.
    b->JoinGroup("2");
  }
  Button(kZoomAll)->SetCheckState(true);

  auto* tab = Item<ui::TabControl>(kTab);
  tab->InsertItem(0, "Motion Config");
  tab->InsertItem(1, "Control Parameter Config");
  const QRect client = tab->ClientRect();
  // QRect built from two points includes both corners. A client area of 400 by 150 at (0, 0) has
  // right 399 and bottom 149, so the pages run from (5, 20) to (394, 144), which is 390 by 125.
  const QRect place(QPoint(client.left() + 5, client.top() + 20), QPoint(client.right() - 5, client.bottom() - 5));
  // Created before the motion page, whose host calls to EnableApply end in gain_.
  gain_ = new CGainPage(api_, settings_);
  gain_->CreateChild(tab, place);
  motion_ = new CMotionTestPage(api_, settings_, *this);
  motion_->CreateChild(tab, place);
  motion_->ShowWindow(true);
  gain_->ShowWindow(false);
  tab->SetCurSel(0);
  return true;
}

void CTuningDlg::OnZoom(int id) {
  chart::Chart& chart = TuningChart();
  switch (id) {
    case kZoomAll:
      // Takes the range from the settings at the moment of the click, so growth during a test is
      // included; the other three modes leave the range alone.
      chart.SetRange(settings_.x_min, settings_.x_max, settings_.y_min, settings_.y_max);
      chart.SetTrackMode(chart::TrackMode::kNone);
      break;
    case kZoomView: chart.SetTrackMode(chart::TrackMode::kTrack); break;
    case kZoomArea: chart.SetTrackMode(chart::TrackMode::kZoom); break;
    case kPanXY: chart.SetTrackMode(chart::TrackMode::kPan); break;
    default: break;
  }
}

void CTuningDlg::SelectTab(int index) {
  auto* tab = Item<ui::TabControl>(kTab);
  tab->SetCurSel(index);
  // Called directly so that the page follows even if SetCurSel sends no notification; a second
  // call would only repeat the same show and hide.
  OnTabChanged();
}

void CTuningDlg::OnTabChanged() {
  const int sel = Item<ui::TabControl>(kTab)->GetCurSel();
  if (sel == 0) {
    gain_->ShowWindow(false);
    motion_->ShowWindow(true);
  } else if (sel == 1) {
    motion_->ShowWindow(false);
    gain_->ShowWindow(true);
  }
}

void CTuningDlg::OnSysCommand(int command) {
  if (command == kIdmAboutBox) ShowAboutBox(this);
}

void CTuningDlg::contextMenuEvent(QContextMenuEvent* event) {
  // The system menu's entry, reached by a right click on the dialog.
  ui::PopupMenu menu;
  menu.Append(kIdmAboutBox, "&About Dozode...");
  const int chosen = ui::Messages().TrackPopupMenu(this, menu, event->globalPos());
  OnSysCommand(chosen);
}

void CTuningDlg::Close() {
  if (closed_) return;
  // Set before anything else, because the message boxes below run their own event loop and the
  // destructor calls Close again.
  closed_ = true;
  // The timer stops first, so no test tick reads the card while it is being shut.
  if (motion_ != nullptr) motion_->KillTimer(kTestTimer);
  for (int axis = 0; axis < 6; ++axis) {
    // The axis goes in as a bit: axis 0 is 0x01, axis 3 is 0x08, axis 5 is 0x20. A refusal is
    // shown and the loop goes on. These calls need the card still open, so they precede
    // ro730_close.
    const std::int16_t rc = api_.ro730_pos_feedback_src_set(settings_.card, static_cast<std::uint16_t>(1u << axis), 2);
    if (rc != SUCCESS_NO_ERROR)
      ui::MessageBox(this,
                     QString::asprintf("Card-%d ro730_pos_feedback_src_set() falied with error code : %d",
                                       settings_.card, rc),
                     {}, ui::kMbOk);
  }
  if (settings_.card != kNoCard) {
    api_.ro730_close(settings_.card);
    settings_.card = kNoCard;
  }
}

namespace {

ui::DialogTemplate AboutTemplate() {
  using C = ui::ControlClass;
  return {"About Dozode", 200, 56, "MS Shell Dlg", 8,
          {
              {ui::kIdStatic, C::kPicture, QString::number(kProgramIcon), 10, 10, 21, 20},
              {ui::kIdStatic, C::kLabel, "Dozode, the RO730 gain tuner", 40, 14, 150, 10},
              {ui::kIdOk, C::kPushButton, "OK", 144, 36, 50, 14, ui::kDefault},
          }};
}

}  // namespace

void ShowAboutBox(QWidget* parent) {
  ui::Dialog about(AboutTemplate(), parent);
  about.SetIcon(kProgramIcon);
  about.DoModal();
}

}  // namespace ro730::tuner
