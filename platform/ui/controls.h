// The standard controls of a dialog template, each a Qt widget with the operations the dialog code
// uses. Controls never notify by themselves; the dialog connects them (see notification.h) and the
// operations below that must stay quiet do so.
#pragma once

#include <vector>

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

namespace ro730::ui {

// Counts the operations running in code, so that a control's signals can tell a user change from a
// programmatic one.
class CodeChange {
 public:
  bool InCodeChange() const { return depth_ > 0; }

 protected:
  struct Scope {
    explicit Scope(CodeChange* c) : c_(c) { ++c_->depth_; }
    ~Scope() { --c_->depth_; }
    CodeChange* c_;
  };

 private:
  int depth_ = 0;
};

class Button : public QPushButton {
 public:
  using QPushButton::QPushButton;
  void Click() { click(); }  // notifies like a user click
};

// Check states: 0 unchecked, 1 checked, 2 indeterminate.
class CheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;
  void SetCheck(int state);
  int GetCheck() const;
};

class RadioButton : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;
  void SetCheck(int state);  // quiet; checking one unchecks the rest of its group
  int GetCheck() const { return isChecked() ? 1 : 0; }
};

class Edit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  void SetWindowText(const QString& text) { setText(text); }  // notifies kChange like typing
  QString GetWindowText() const { return text(); }
  void SetReadOnly(bool on) { setReadOnly(on); }
  void LimitText(int chars) { setMaxLength(chars > 0 ? chars : 32767); }
};

class ComboBox : public QComboBox, public CodeChange {
 public:
  using QComboBox::QComboBox;
  // Appends (or, sorted, inserts in case-insensitive order) and returns the index of the new item.
  int AddString(const QString& text);
  void SetSorted(bool on) { sorted_ = on; }
  void ResetContent();
  int GetCount() const { return count(); }
  int GetCurSel() const { return currentIndex(); }  // -1 = none
  bool SetCurSel(int index);  // quiet; -1 clears; an index out of range clears and returns false
  QString GetLBText(int index) const { return itemText(index); }
  int FindStringExact(const QString& text) const { return findText(text, Qt::MatchFixedString); }

 private:
  bool sorted_ = false;
};

class ListBox : public QListWidget, public CodeChange {
 public:
  using QListWidget::QListWidget;
  int AddString(const QString& text);
  void ResetContent();
  int GetCount() const { return count(); }
  int GetCurSel() const { return currentRow(); }
  bool SetCurSel(int index);  // quiet
  QString GetText(int index) const;
  void DeleteString(int index);
};

class Slider : public QSlider, public CodeChange {
 public:
  explicit Slider(Qt::Orientation o, QWidget* parent = nullptr) : QSlider(o, parent) {}
  void SetRange(int low, int high);  // quiet
  void SetPos(int pos);              // quiet
  int GetPos() const { return value(); }
  void SetTicFreq(int every) { setTickInterval(every); }
  void SetPageSize(int size) { setPageStep(size); }
};

class SpinBox : public QSpinBox, public CodeChange {
 public:
  using QSpinBox::QSpinBox;
  void SetRange(int low, int high);  // quiet
  void SetPos(int pos);              // quiet
  int GetPos() const { return value(); }
};

class ProgressBar : public QProgressBar {
 public:
  using QProgressBar::QProgressBar;
  void SetRange(int low, int high) { setRange(low, high > low ? high : low + 1); }
  void SetPos(int pos) { setValue(pos); }
  int GetPos() const { return value(); }
};

class Label : public QLabel {
 public:
  using QLabel::QLabel;
  void SetWindowText(const QString& text) { setText(text); }
  QString GetWindowText() const { return text(); }
};

// A static picture: shows an icon or bitmap by resource id, or an image given directly.
class Picture : public QLabel {
 public:
  using QLabel::QLabel;
  void SetIcon(int resource_id);
  void SetBitmap(int resource_id);
  void SetImage(const QImage& image);
  int ResourceId() const { return resource_id_; }

 private:
  int resource_id_ = 0;
};

// Icons of one size for tree items, added in order; an item names its image by index.
class ImageList {
 public:
  ImageList(int width, int height) : width_(width), height_(height) {}
  int Add(const QIcon& icon);  // returns the index
  int AddIcon(int resource_id);
  int Count() const { return static_cast<int>(icons_.size()); }
  QIcon Icon(int index) const;
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  int width_, height_;
  std::vector<QIcon> icons_;
};

// A tab control: a row of tabs over a client area. Pages are usually child dialogs created inside it
// (Dialog::CreateChild) and shown or hidden by the owner when the selection changes.
class TabControl : public QTabWidget, public CodeChange {
 public:
  using QTabWidget::QTabWidget;
  // Inserts a tab at `index` (clamped to the end); returns its index.
  int InsertItem(int index, const QString& text);
  int GetItemCount() const { return count(); }
  int GetCurSel() const { return currentIndex(); }
  bool SetCurSel(int index);  // quiet
  // The area below the tabs, in the control's coordinates (where pages go).
  QRect ClientRect() const;
};

using TreeItem = QTreeWidgetItem*;  // nullptr = none; items belong to their tree

class TreeControl : public QTreeWidget, public CodeChange {
 public:
  explicit TreeControl(QWidget* parent = nullptr);
  // The image list is copied; items keep their image indices.
  void SetImageList(const ImageList& images);
  // Appends an item under `parent` (nullptr = root) with the image shown when not selected and when
  // selected.
  TreeItem InsertItem(const QString& text, int image, int selected_image, TreeItem parent = nullptr);
  void DeleteAllItems();
  TreeItem GetRootItem() const;
  TreeItem GetChildItem(TreeItem item) const;
  TreeItem GetNextSiblingItem(TreeItem item) const;
  TreeItem GetParentItem(TreeItem item) const;
  TreeItem GetNextVisibleItem(TreeItem item) const;
  bool ItemHasChildren(TreeItem item) const;
  QString GetItemText(TreeItem item) const;
  TreeItem GetSelectedItem() const { return currentItem(); }
  // Selects `item` and notifies kSelChanged before returning (also when called from inside a
  // kSelChanged handler, which gives a nested notification).
  bool SelectItem(TreeItem item);
  void Expand(TreeItem item, bool expand = true);

 private:
  void UpdateIcons(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  ImageList images_{16, 16};
};

}  // namespace ro730::ui
