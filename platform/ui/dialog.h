// A dialog built from a template: the controls, the handler map, timers, the idle command-UI update,
// data exchange and modal or modeless running.
//
// Use: derive a page from Dialog, give the constructor its template, bind its handlers (a table of
// HandlerEntry rows is the usual form), override OnInitDialog, OnTimer, DoDataExchange as needed.
//   - Modal: construct (on the stack or the heap) and call DoModal(); it returns the end result.
//     Enter clicks the focused push button, else the default button, else sends kIdOk; Escape and the
//     close box send kIdCancel. kIdOk and kIdCancel without a bound handler run OnOK / OnCancel,
//     which end the dialog with 1 / 2 (OnOK only when UpdateData(true) succeeds). OnDestroy() runs once
//     when a modal run ends (however it ended), before the window hides and DoModal() returns.
//   - Modeless: construct with `new`, call Create(owner) and ShowWindow(). The window is owned by
//     `owner` (destroyed with it at the latest) and stays usable while the owner runs modally.
//     DestroyWindow() stops the timers and deletes the object once control returns to the event loop.
// Timers tick in the GUI thread; a tick that arrives while the previous OnTimer of the same id is
// still running (for example inside a modal page opened from it) is skipped.
// The idle update runs after every input event and timer tick of the dialog has been handled (once per
// burst): it calls every bound update handler with a CmdUi for its control, then OnIdle().
//
// A page in outline:
//   class AxisPage : public ui::Dialog {
//    public:
//     AxisPage() : Dialog(kAxisTemplate) { BindHandlers(kHandlers); BindUpdateHandlers(kUpdates); }
//    private:
//     static constexpr ui::HandlerEntry<AxisPage> kHandlers[] = {
//         {kIdcMove, ui::Notify::kClicked, &AxisPage::OnMove},
//         {kIdcProfile, ui::Notify::kSelChange, &AxisPage::OnProfileChange}};
//     static constexpr ui::UpdateUiEntry<AxisPage> kUpdates[] = {{kIdcMove, &AxisPage::OnUpdateMove}};
//     bool OnInitDialog() override { SetTimer(1, 100); return true; }
//     void OnTimer(int id) override;
//     void OnUpdateMove(ui::CmdUi& ui) { ui.Enable(!moving_); }
//     ...
//   };
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QDialog>

#include "platform/ui/controls.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/notification.h"
#include "platform/ui/status_bar.h"

class QTimer;

namespace ro730::ui {

// What an update handler may do to its control during the idle update.
class CmdUi {
 public:
  CmdUi(int id, QWidget* control) : id_(id), control_(control) {}
  int Id() const { return id_; }
  QWidget* Control() const { return control_; }
  void Enable(bool on = true);
  void SetCheck(int state);
  void SetText(const QString& text);

 private:
  int id_;
  QWidget* control_;
};

template <class D>
struct HandlerEntry {
  int id;
  Notify code;
  void (D::*handler)();
};

template <class D>
struct UpdateUiEntry {
  int id;
  void (D::*handler)(CmdUi&);
};

// Creates the widget of a custom template row (ControlClass::kCustom) under `parent`.
using ControlFactory = std::function<QWidget*(const ControlSpec& desc, QWidget* parent)>;
// Registers a custom control class by the name a template row gives; a later registration replaces
// an earlier one. Rows naming an unregistered class get a plain frame.
void RegisterControlClass(const QString& name, ControlFactory factory);

class Dialog : public QDialog {
 public:
  explicit Dialog(DialogTemplate dialog_template, QWidget* parent = nullptr);
  ~Dialog() override;

  // --- running ---
  int DoModal();
  bool Create(QWidget* owner);
  // Builds the dialog as a child page inside `parent` (a tab control's area, say) at `place` (parent
  // coordinates; empty = the template's size at the top left). It is hidden until ShowWindow().
  // Enter and Escape in the page go to the dialog holding it.
  bool CreateChild(QWidget* parent, const QRect& place = {});
  // The window's icon, by resource id.
  void SetIcon(int resource_id);
  void ShowWindow(bool show = true);
  void EndDialog(int result);
  void DestroyWindow();
  // Modeless windows only: the close box destroys the window instead of sending kIdCancel.
  void SetDestroyOnClose(bool on) { destroy_on_close_ = on; }
  bool IsRunningModal() const { return running_modal_; }
  bool IsBuilt() const { return built_; }

  // The dialog holding `widget`, or nullptr.
  static Dialog* Owning(QWidget* widget);

  // --- layout ---
  const DialogTemplate& Template() const { return template_; }
  const DialogUnits& Units() const { return units_; }
  QRect MapDialogRect(int x, int y, int width, int height) const { return units_.ToPixels(x, y, width, height); }
  // The client area of the template (without a status bar).
  QSize TemplateClientSize() const;

  // --- controls ---
  QWidget* GetDlgItem(int id) const;
  template <class T>
  T* Item(int id) const {
    return dynamic_cast<T*>(GetDlgItem(id));
  }
  // Puts `replacement` (ownership taken) in the place of control `id`: geometry, text, font, enable and
  // visible state, tab position and notifications. Returns false (and deletes `replacement`) when
  // there is no such control.
  bool SubclassControl(int id, QWidget* replacement);

  void SetDlgItemText(int id, const QString& text);
  QString GetDlgItemText(int id) const;
  void SetDlgItemInt(int id, long long value, bool is_signed = true);
  // Parses the control's text; `translated` (optional) tells whether it held a number.
  int GetDlgItemInt(int id, bool* translated = nullptr, bool is_signed = true) const;
  void CheckDlgButton(int id, int state);
  int IsDlgButtonChecked(int id) const;
  void CheckRadioButton(int first_id, int last_id, int check_id);
  int GetCheckedRadioButton(int first_id, int last_id) const;  // 0 = none
  void EnableItem(int id, bool on);
  void ShowItem(int id, bool on);
  void SetToolTip(int id, const QString& text);
  void SetWindowText(const QString& caption) { setWindowTitle(caption); }

  // A status bar along the bottom of the client area; the dialog grows by its height. Calling it
  // again returns the same bar with new panes.
  StatusBar* CreateStatusBar(const std::vector<int>& pane_widths);
  StatusBar* GetStatusBar() const { return status_bar_; }

  // --- handler map ---
  void Bind(int id, Notify code, std::function<void()> handler);
  void BindUpdateUi(int id, std::function<void(CmdUi&)> handler);
  template <class D, std::size_t N>
  void BindHandlers(const HandlerEntry<D> (&table)[N]) {
    for (const HandlerEntry<D>& row : table) {
      D* self = static_cast<D*>(this);
      auto fn = row.handler;
      Bind(row.id, row.code, [self, fn] { (self->*fn)(); });
    }
  }
  template <class D, std::size_t N>
  void BindUpdateHandlers(const UpdateUiEntry<D> (&table)[N]) {
    for (const UpdateUiEntry<D>& row : table) {
      D* self = static_cast<D*>(this);
      auto fn = row.handler;
      BindUpdateUi(row.id, [self, fn](CmdUi& ui) { (self->*fn)(ui); });
    }
  }
  // Runs the handler bound to (id, code); kIdOk / kIdCancel clicks without one run OnOK / OnCancel.
  void Dispatch(int id, Notify code);

  // --- timers ---
  // Starts (or restarts with a new period) timer `id`; a period below 1 ms counts as 1 ms.
  bool SetTimer(int id, int period_ms);
  bool KillTimer(int id);  // false when no such timer runs
  bool HasTimer(int id) const;

  // --- idle update and data ---
  void RunIdleUpdate();
  bool UpdateData(bool save_and_validate = true);

 protected:
  virtual bool OnInitDialog() { return true; }
  virtual void OnOK();
  virtual void OnCancel();
  virtual void OnTimer(int /*id*/) {}
  virtual void OnIdle() {}
  virtual void DoDataExchange(DataExchange& /*dx*/) {}
  virtual void OnShowWindow(bool /*show*/) {}
  virtual void OnDestroy() {}

  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Every end of a modal run passes here: OnDestroy() first, then the run ends.
  void done(int result) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;
  void accept() override;

 private:
  void Build();
  QWidget* MakeControl(const ControlSpec& desc);
  void Connect(int id, QWidget* widget);
  void ScheduleIdle();
  void StopTimers();
  void NotifyDestroy();
  void Tick(int id);

  DialogTemplate template_;
  DialogUnits units_;
  std::map<int, QWidget*> controls_;
  std::map<std::pair<int, int>, std::function<void()>> handlers_;
  std::vector<std::pair<int, std::function<void(CmdUi&)>>> update_handlers_;
  struct TimerSlot {
    QTimer* timer = nullptr;
    bool running = false;
  };
  std::map<int, TimerSlot> timers_;
  StatusBar* status_bar_ = nullptr;
  bool built_ = false;
  bool running_modal_ = false;
  bool idle_pending_ = false;
  bool in_idle_ = false;
  bool destroy_on_close_ = false;
  bool destroyed_ = false;
  bool filter_installed_ = false;
  bool child_ = false;
  bool starting_modal_ = false;
  bool ended_early_ = false;
  bool destroy_notified_ = false;  // OnDestroy() ran for the present modal run
};

}  // namespace ro730::ui
