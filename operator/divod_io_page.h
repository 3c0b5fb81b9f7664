// CDivodIoDlg: the operator program's page for the card's serial remote-I/O bus. The tree lists every card
// with the input modules found on its bus; the module chosen in the tree is read every 100 ms and its 16
// inputs are shown as lamps. For the outputs the operator picks one of the eight output groups, sets its 16
// bits with the check boxes and sends them with "DO Output"; "Reset" writes 0 to the group. The word last
// set for a group is remembered in the settings store (MainWindow()->Store()) while the program runs, so the
// check boxes show it again when the group, the card or the page comes back. Without a main window nothing
// is remembered.
//
// Library failures are shown in the page's status bar. Ends with 2 ("Return", the close box). The MotionApi
// outlives the page; user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include <QImage>

#include "operator/motion_api.h"
#include "operator/page_status_bar.h"
#include "operator/pages.h"
#include "platform/ui/dialog.h"

namespace ro730::op {

class CDivodIoDlg : public ui::Dialog {
 public:
  enum : int {
    kIdcTree = 1001,
    kIdcGroup = 1244,
    kIdcDoOutput = 1008,
    kIdcReset = 1245,
    kIdcFirstOutput = 1011,  // outputs 0..15 are 1011..1026
  };
  static constexpr int kTimer = 3;
  static constexpr int kTimerPeriodMs = 100;
  // The lamp of input i (0..15).
  static int LampId(int input);

  // The card number, input module (8..15) and output group (0..7) to open on; -1 for none.
  CDivodIoDlg(MotionApi& api, int card, int input_module, int output_group, QWidget* parent = nullptr);
  ~CDivodIoDlg() override;

  int ActiveCardId() const { return active_card_; }
  int ActiveSa() const { return active_sa_; }
  int ActiveRa() const { return active_ra_; }
  std::uint16_t DoWord() const { return do_word_; }
  bool InputLit(int input) const { return (lit_ >> input) & 1u; }
  std::int16_t LastResult() const { return last_result_; }
  PageStatusBar* Status() const { return status_.get(); }

  void OnDoOutput();
  void OnResetOutputs();

 protected:
  bool OnInitDialog() override;
  void OnTimer(int id) override;
  void OnDestroy() override;

 private:
  void BuildModuleTree();
  void OnTreeSelChanged();
  void OnGroupChanged();
  void OnOutputClicked(int output);
  void ShowDoWord();
  void ShowInputs(std::uint16_t bits);
  bool Call(std::int16_t result, const char* text);
  void ClosePage();

  MotionApi& api_;
  int active_card_;
  int active_sa_;
  int active_ra_;
  std::uint16_t do_word_ = 0;
  std::uint16_t lit_ = 0;
  bool lamps_drawn_ = false;
  int card_count_ = 0;
  std::int16_t last_result_ = 0;
  std::unique_ptr<PageStatusBar> status_;
  int timer_ = -1;
  bool closed_ = false;
  QImage lamp_on_, lamp_off_;
};

// The page function of the main dialog's page table: runs the page on the context's card, input module and
// output group and reads the three back.
int RunDivodIoPage(MotionApi& api, PageContext& context);

}  // namespace ro730::op
