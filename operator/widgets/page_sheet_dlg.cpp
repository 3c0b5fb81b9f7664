/*
 * Keeps pages and their buttons in two maps under one running index and turns clicks into page
 * switches. AddPage wires a button so that its click becomes a Command with that button as the
 * sender; OnCommand finds the pointer in the button map and shows the page of the same index. OK
 * and Cancel are bound to the same virtual OnCommand, so a derived dialog can handle them before
 * DefaultCommand ends the dialog.
 */
#include "operator/widgets/page_sheet_dlg.h"

#include <QAbstractButton>

#include "platform/ui/owner_draw_control.h"

namespace ro730::widgets {

CPageSheetDlg::CPageSheetDlg(ui::DialogTemplate dialog_template, QWidget* parent)
    : ui::Dialog(std::move(dialog_template), parent) {
  // OK and Cancel (buttons, Enter, Escape and the close box all end up here) pass through OnCommand.
  Bind(ui::kIdOk, ui::Notify::kClicked, [this] { OnCommand({ui::kIdOk, 0, GetDlgItem(ui::kIdOk)}); });
  Bind(ui::kIdCancel, ui::Notify::kClicked, [this] { OnCommand({ui::kIdCancel, 0, GetDlgItem(ui::kIdCancel)}); });
}

CPageSheetDlg::~CPageSheetDlg() = default;

bool CPageSheetDlg::AddPage(QWidget* page, QWidget* button) {
  int index = count_++;
  pages_[index] = page;
  buttons_[index] = button;
  // A button without the id property sends id 0 and still switches pages, because OnCommand
  // matches page buttons by pointer, not by id.
  if (auto* b = qobject_cast<QAbstractButton*>(button)) {
    connect(b, &QAbstractButton::clicked, this, [this, b] {
      OnCommand({b->property("ro730_control_id").isValid() ? b->property("ro730_control_id").toInt() : 0, 0, b});
    });
  } else if (auto* o = dynamic_cast<ui::OwnerDrawControl*>(button)) {
    o->SetNotifySink([this, o](int id, ui::Notify code) {
      if (code == ui::Notify::kClicked) OnCommand({id, 0, o});
      else Dispatch(id, code);
    });
  }
  return true;
}

QWidget* CPageSheetDlg::Page(int index) const {
  auto it = pages_.find(index);
  return it == pages_.end() ? nullptr : it->second;
}

QWidget* CPageSheetDlg::PageButton(int index) const {
  auto it = buttons_.find(index);
  return it == buttons_.end() ? nullptr : it->second;
}

void CPageSheetDlg::ArrangePages() {
  // The first null ends the row, so a page added with a null button stops the layout of the
  // buttons after it. Button 2 lands at x = 15 + 250 = 265.
  for (int i = 0;; ++i) {
    QWidget* b = PageButton(i);
    if (!b) break;
    b->move(15 + 125 * i, 530);
    b->show();
  }
  for (int i = 0;; ++i) {
    QWidget* p = Page(i);
    if (!p) break;
    p->setGeometry(0, 0, 750, 520);
    if (i == 0) p->show();
  }
}

bool CPageSheetDlg::OnCommand(const Command& command) {
  if (command.notify_code != 0) return DefaultCommand(command);
  if (command.control) {
    for (auto& [index, button] : buttons_) {
      if (button != command.control) continue;
      // Hiding comes first and covers all pages, so a button stored with a null page leaves none
      // visible.
      for (auto& [i, page] : pages_)
        if (page) page->hide();
      if (QWidget* page = Page(index)) page->show();
      return true;
    }
  }
  // Not a page button: OK and Cancel still end the dialog; a menu command is not ours.
  if (command.id == ui::kIdOk || command.id == ui::kIdCancel) return DefaultCommand(command);
  return false;
}

bool CPageSheetDlg::DefaultCommand(const Command& command) {
  if (command.id == ui::kIdOk) {
    OnOK();
  } else if (command.id == ui::kIdCancel) {
    OnCancel();
  } else {
    Dispatch(command.id, ui::Notify::kClicked);
  }
  return true;
}

}  // namespace ro730::widgets
