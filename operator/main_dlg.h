// CMainDlg: the operator program's main window, a launcher with a picture and four page buttons. It owns
// the settings store for the whole run, loads the default configuration file when it opens, remembers the
// operator's last card, axis, input module and output group, and opens the page a closed page asks for at
// the next tick of its 200 ms timer.
//
// Pages reach the dialog (and the store) through MainWindow(), which the start-up sets while the dialog
// runs; a page does its store work only when it is set.
//
// The MotionApi and the PageRunner must outlive the dialog. User-interface thread only.
#pragma once

#include <cstdint>

#include "operator/motion_api.h"
#include "operator/pages.h"
#include "operator/settings_store.h"
#include "platform/ui/dialog.h"

namespace ro730::op {

enum : int {
  kIdcConfiguration = 1000,
  kIdcBasicOperation = 1001,
  kIdcInterpolation = 1002,
  kIdcDivod = 1003,
  kIdcMainPicture = 1059,
};
inline constexpr int kMainTimer = 1;
inline constexpr int kMainTimerPeriodMs = 200;

class CMainDlg : public ui::Dialog {
 public:
  // Fills the store with the defaults of every scanned card (their output states read from the cards).
  CMainDlg(MotionApi& api, int card_count, const std::uint8_t present[kCardSlots], PageRunner& pages,
           QWidget* parent = nullptr);
  ~CMainDlg() override;

  SettingsStore& Store() { return store_; }
  const PageContext& Active() const { return active_; }

  // The page buttons' handlers.
  void OnConfiguration();
  void OnBasicOperation();
  void OnInterpolation();
  void OnDivod();

  // What the timer does: clicks the button of the first follow-on flag set (basic, interpolation,
  // configuration, in that order). Returns false when no flag was set.
  bool OpenFollowOnPage();

  bool OpenBasicNext() const { return open_basic_next_; }
  bool OpenConfigurationNext() const { return open_configuration_next_; }
  bool OpenInterpolationNext() const { return open_interpolation_next_; }

 protected:
  bool OnInitDialog() override;
  void OnTimer(int id) override;
  void OnDestroy() override;

 private:
  void RunPage(PageKind kind);

  SettingsStore store_;
  PageRunner& pages_;
  int card_count_;
  PageContext active_;
  bool open_basic_next_ = false;
  bool open_configuration_next_ = false;
  bool open_interpolation_next_ = false;
  int timer_ = -1;
};

// The running main dialog, or nullptr.
CMainDlg* MainWindow();
void SetMainWindow(CMainDlg* dialog);

}  // namespace ro730::op
