// CPageSheetDlg: a dialog base that shows one of several child windows (pages) at a time, switched by
// a row of buttons. Each page is added with its button; ArrangePages lays them out.
//
// Commands reach OnCommand: a command that carries a notification code goes to the dialog's normal
// handling; a click of a page button shows that button's page and hides the others; the OK and Cancel
// commands (the buttons, Enter, Escape and the close box) go to the normal handling, which ends the
// dialog; any other command (a menu command) is reported as not handled.
#pragma once

#include <map>

#include "platform/ui/dialog.h"

namespace ro730::widgets {

// A command as the dialog receives it.
struct Command {
  int id = 0;
  int notify_code = 0;          // 0: a menu command or a button click; 1: an accelerator; else a control's code
  QWidget* control = nullptr;   // the control that sent it, nullptr for menus and accelerators
};

class CPageSheetDlg : public ui::Dialog {
 public:
  explicit CPageSheetDlg(ui::DialogTemplate dialog_template, QWidget* parent = nullptr);
  ~CPageSheetDlg() override;

  // Stores the page and its button under the next index (both stay owned by their parents); a click
  // of the button then shows the page. Returns true.
  bool AddPage(QWidget* page, QWidget* button);
  // Button i to (15 + 125 i, 530), keeping its size, and shown; every page 750 x 520 at (0, 0); page 0
  // shown.
  void ArrangePages();
  int PageCount() const { return count_; }
  QWidget* Page(int index) const;
  QWidget* PageButton(int index) const;

  // Returns whether the command was handled.
  virtual bool OnCommand(const Command& command);

 protected:
  // The dialog's normal command handling: OK and Cancel end the dialog, other commands go to the
  // handlers bound for (id, kClicked).
  bool DefaultCommand(const Command& command);

 private:
  int count_ = 0;
  std::map<int, QWidget*> pages_;
  std::map<int, QWidget*> buttons_;
};

}  // namespace ro730::widgets
