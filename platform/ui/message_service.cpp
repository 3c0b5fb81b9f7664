/*
 * Routes message boxes, file dialogs, popup menus and beeps through one pointer to the current
 * service. It starts at a Qt implementation that runs modal dialogs and maps their results to
 * plain ids. A scripted implementation swaps itself in on construction and puts the former service
 * back on destruction. For dialogs and menus it records the request, then takes the oldest queued
 * answer or falls back to a default.
 */
#include "platform/ui/message_service.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>

#include "platform/ui/dialog_template.h"

namespace ro730::ui {
namespace {

class QtMessages : public MessageService {
 public:
  int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned type) override {
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    // The icon sits in bits 4 to 7 and the button set in bits 0 to 3, so 0x24 is a question icon
    // with Yes and No.
    switch (type & 0xF0) {
      case kMbIconError: box.setIcon(QMessageBox::Critical); break;
      case kMbIconQuestion: box.setIcon(QMessageBox::Question); break;
      case kMbIconWarning: box.setIcon(QMessageBox::Warning); break;
      case kMbIconInformation: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    struct Pair {
      QMessageBox::StandardButton button;
      int id;
    };
    std::vector<Pair> buttons;
    switch (type & 0xF) {
      case kMbOkCancel: buttons = {{QMessageBox::Ok, kIdOk}, {QMessageBox::Cancel, kIdCancel}}; break;
      case kMbYesNoCancel:
        buttons = {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}, {QMessageBox::Cancel, kIdCancel}};
        break;
      case kMbYesNo: buttons = {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}}; break;
      case kMbRetryCancel: buttons = {{QMessageBox::Retry, kIdRetry}, {QMessageBox::Cancel, kIdCancel}}; break;
      default: buttons = {{QMessageBox::Ok, kIdOk}}; break;
    }
    QMessageBox::StandardButtons set;
    for (const Pair& p : buttons) set |= p.button;
    box.setStandardButtons(set);
    int chosen = box.exec();
    // exec() gives a Qt button value, so the list that built the box also translates the result
    // back to an id.
    for (const Pair& p : buttons)
      if (p.button == chosen) return p.id;
    // Reached when the result matches no listed button; a yes/no box has no Cancel, so it reports
    // No.
    return (type & 0xF) == kMbYesNo ? kIdNo : kIdCancel;
  }

  std::optional<QString> FileDialog(QWidget* parent, const FileDialogRequest& r) override {
    QString start = r.directory;
    // Directory "/cfg" with name "a.ini" starts the dialog at "/cfg/a.ini"; a name without a
    // directory is passed alone.
    if (!r.default_name.isEmpty()) start = start.isEmpty() ? r.default_name : start + '/' + r.default_name;
    QString path = r.save ? QFileDialog::getSaveFileName(parent, r.title, start, r.filter)
                          : QFileDialog::getOpenFileName(parent, r.title, start, r.filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
  }

  int TrackPopupMenu(QWidget* parent, const PopupMenu& menu, QPoint global_pos) override {
    QMenu qmenu(parent);
    for (const MenuItem& item : menu.Items()) {
      // Id 0 also means dismissed in the return value, so a selectable item needs a nonzero id.
      if (item.id == 0) {
        qmenu.addSeparator();
        continue;
      }
      QAction* a = qmenu.addAction(item.text);
      a->setData(item.id);
      a->setEnabled(item.enabled);
      a->setCheckable(item.checked);
      a->setChecked(item.checked);
    }
    QAction* chosen = qmenu.exec(global_pos);
    return chosen ? chosen->data().toInt() : 0;
  }

  void Beep() override { QApplication::beep(); }
};

// Returns a reference to the pointer itself, so that ScriptedMessages can replace it. The local
// statics are built on first use, before the pointer is read.
MessageService*& Current() {
  static QtMessages qt;
  static MessageService* current = &qt;
  return current;
}

}  // namespace

MessageService& Messages() { return *Current(); }

int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned type) {
  return Messages().MessageBox(parent, text, caption, type);
}

void MessageBeep() { Messages().Beep(); }

// Instances nest: each remembers the service it displaced, so they must be destroyed in reverse
// order of construction, as scoped locals are.
ScriptedMessages::ScriptedMessages() : previous_(Current()) { Current() = this; }
ScriptedMessages::~ScriptedMessages() { Current() = previous_; }

int ScriptedMessages::MessageBox(QWidget*, const QString& text, const QString& caption, unsigned type) {
  boxes_.push_back({text, caption, type});
  // A queued answer is returned as given, whatever buttons type asks for.
  if (!answers_.empty()) {
    int a = answers_.front();
    answers_.pop_front();
    return a;
  }
  unsigned buttons = type & 0xF;
  return buttons == kMbYesNo || buttons == kMbYesNoCancel ? kIdYes : kIdOk;
}

std::optional<QString> ScriptedMessages::FileDialog(QWidget*, const FileDialogRequest& request) {
  file_requests_.push_back(request);
  if (files_.empty()) return std::nullopt;
  // A queued empty optional is a scripted cancel and uses up its entry. The path is copied out
  // before pop_front destroys it.
  bool has = files_.front().has_value();
  QString path = has ? *files_.front() : QString();
  files_.pop_front();
  if (!has) return std::nullopt;
  return path;
}

int ScriptedMessages::TrackPopupMenu(QWidget*, const PopupMenu& menu, QPoint) {
  menus_shown_.push_back(menu);
  if (menus_.empty()) return 0;
  int id = menus_.front();
  menus_.pop_front();
  return id;
}

}  // namespace ro730::ui
