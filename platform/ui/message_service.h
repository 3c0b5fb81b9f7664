// Message boxes, file dialogs, popup menus and beeps go through one service, so tests can answer them.
// The default service shows real Qt dialogs; a test installs a ScriptedMessages for its scope.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include <QPoint>
#include <QString>
#include <QWidget>

namespace ro730::ui {

// Message box types; combine one button set with one icon.
enum MessageType : unsigned {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbYesNoCancel = 0x3,
  kMbYesNo = 0x4,
  kMbRetryCancel = 0x5,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInformation = 0x40,
};

struct FileDialogRequest {
  bool save = false;
  QString title;
  QString filter;          // "Config Files (*.ini);;All Files (*)"
  QString directory;
  QString default_name;
};

struct MenuItem {
  int id = 0;              // 0 = separator
  QString text;
  bool enabled = true;
  bool checked = false;
};

class PopupMenu {
 public:
  void Append(int id, const QString& text, bool enabled = true, bool checked = false) {
    items_.push_back({id, text, enabled, checked});
  }
  void AppendSeparator() { items_.push_back({}); }
  const std::vector<MenuItem>& Items() const { return items_; }

 private:
  std::vector<MenuItem> items_;
};

class MessageService {
 public:
  virtual ~MessageService() = default;
  // Returns the id of the button chosen (kIdOk, kIdCancel, kIdYes, kIdNo, ...).
  virtual int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned type) = 0;
  // Returns the chosen path, or nothing when cancelled.
  virtual std::optional<QString> FileDialog(QWidget* parent, const FileDialogRequest& request) = 0;
  // Shows `menu` at `global_pos`; returns the chosen id, 0 when dismissed.
  virtual int TrackPopupMenu(QWidget* parent, const PopupMenu& menu, QPoint global_pos) = 0;
  virtual void Beep() = 0;
};

// The service in use (the Qt one unless a test installed another).
MessageService& Messages();

// Shortcut for Messages().MessageBox with the program's caption.
int MessageBox(QWidget* parent, const QString& text, const QString& caption = {}, unsigned type = kMbOk);
void MessageBeep();

// Answers from a script and records what was asked. Installed for its lifetime; the previous service
// returns when it is destroyed. With the script empty: message boxes answer kIdOk for kMbOk and
// kMbOkCancel, kIdYes for the yes/no types, file dialogs and menus are cancelled.
class ScriptedMessages : public MessageService {
 public:
  ScriptedMessages();
  ~ScriptedMessages() override;
  ScriptedMessages(const ScriptedMessages&) = delete;
  ScriptedMessages& operator=(const ScriptedMessages&) = delete;

  struct Shown {
    QString text;
    QString caption;
    unsigned type;
  };

  void AnswerNext(int button) { answers_.push_back(button); }
  void AnswerNextFile(std::optional<QString> path) { files_.push_back(std::move(path)); }
  void AnswerNextMenu(int id) { menus_.push_back(id); }

  const std::vector<Shown>& Boxes() const { return boxes_; }
  const std::vector<FileDialogRequest>& FileRequests() const { return file_requests_; }
  const std::vector<PopupMenu>& Menus() const { return menus_shown_; }
  int Beeps() const { return beeps_; }

  int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned type) override;
  std::optional<QString> FileDialog(QWidget* parent, const FileDialogRequest& request) override;
  int TrackPopupMenu(QWidget* parent, const PopupMenu& menu, QPoint global_pos) override;
  void Beep() override { ++beeps_; }

 private:
  MessageService* previous_;
  std::deque<int> answers_;
  std::deque<std::optional<QString>> files_;
  std::deque<int> menus_;
  std::vector<Shown> boxes_;
  std::vector<FileDialogRequest> file_requests_;
  std::vector<PopupMenu> menus_shown_;
  int beeps_ = 0;
};

}  // namespace ro730::ui
