/*
 * Puts the operations the dialog code calls on top of Qt's widgets. Where a class derives from
 * CodeChange, its quiet operations hold a Scope while Qt's setter runs; the signals are still
 * sent, but a handler can ask InCodeChange() and ignore them. A new quiet operation must therefore
 * open its Scope before touching the widget. TreeControl also keeps two image indices in each item
 * and swaps icons as the current item moves.
 */
#include "platform/ui/controls.h"

#include <algorithm>

#include <QButtonGroup>

#include "platform/ui/resources.h"

namespace ro730::ui {

void CheckBox::SetCheck(int state) {
  if (state == 2) {
    // The box stays tristate afterwards, since a later SetCheck(0) or SetCheck(1) does not turn
    // this off.
    setTristate(true);
    setCheckState(Qt::PartiallyChecked);
  } else {
    setCheckState(state ? Qt::Checked : Qt::Unchecked);
  }
}

int CheckBox::GetCheck() const {
  switch (checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
  }
}

void RadioButton::SetCheck(int state) {
  QButtonGroup* g = group();
  if (!state && g && g->exclusive() && isChecked()) {
    // An exclusive group refuses to uncheck its checked button; lift the rule for this one change.
    g->setExclusive(false);
    setChecked(false);
    g->setExclusive(true);
    return;
  }
  setChecked(state != 0);
}

int ComboBox::AddString(const QString& text) {
  // Qt may make the first item of an empty box current, and the scope marks that signal as coming
  // from code.
  Scope quiet(this);
  int at = count();
  if (sorted_) {
    // Equal texts are passed over, so a duplicate lands after its equals: adding "b" to "A", "B",
    // "c" gives index 2.
    at = 0;
    while (at < count() && itemText(at).compare(text, Qt::CaseInsensitive) <= 0) ++at;
  }
  insertItem(at, text);
  return at;
}

void ComboBox::ResetContent() {
  Scope quiet(this);
  clear();
}

bool ComboBox::SetCurSel(int index) {
  Scope quiet(this);
  // With 3 items, both -1 and 7 clear the selection, but only -1 counts as success.
  if (index < 0 || index >= count()) {
    setCurrentIndex(-1);
    return index == -1;
  }
  setCurrentIndex(index);
  return true;
}

int ListBox::AddString(const QString& text) {
  Scope quiet(this);
  auto* item = new QListWidgetItem(text);
  addItem(item);  // a sorted list places it in order
  // The row is asked for after the insertion, because sorting may have placed the item anywhere.
  return row(item);
}

void ListBox::ResetContent() {
  Scope quiet(this);
  clear();
}

bool ListBox::SetCurSel(int index) {
  Scope quiet(this);
  if (index < 0 || index >= count()) {
    setCurrentRow(-1);
    // Qt keeps the current row and the selection apart, so both are cleared.
    clearSelection();
    return index == -1;
  }
  setCurrentRow(index);
  return true;
}

QString ListBox::GetText(int index) const {
  QListWidgetItem* it = item(index);
  return it ? it->text() : QString();
}

void ListBox::DeleteString(int index) {
  Scope quiet(this);
  // takeItem hands over ownership, so the item must be deleted here; for a bad index it gives
  // null, which delete ignores.
  delete takeItem(index);
}

void Slider::SetRange(int low, int high) {
  // Narrowing the range can move the value and send a change signal.
  Scope quiet(this);
  setRange(low, high);
}

void Slider::SetPos(int pos) {
  Scope quiet(this);
  setValue(pos);
}

void SpinBox::SetRange(int low, int high) {
  Scope quiet(this);
  // Accepts the ends in either order: (100, 0) becomes 0 to 100, where Qt alone would leave a
  // single legal value.
  setRange(std::min(low, high), std::max(low, high));
}

void SpinBox::SetPos(int pos) {
  Scope quiet(this);
  setValue(pos);
}

void Picture::SetIcon(int resource_id) {
  resource_id_ = resource_id;
  // The smaller side at the time of the call decides: 40 by 20 takes the 16-pixel icon.
  int size = std::min(width(), height()) >= 32 ? 32 : 16;
  setPixmap(QPixmap::fromImage(LoadIconImage(resource_id, size)));
}

void Picture::SetBitmap(int resource_id) {
  resource_id_ = resource_id;
  setPixmap(QPixmap::fromImage(LoadBitmap(resource_id)));
}

void Picture::SetImage(const QImage& image) {
  // A picture given directly has no resource, so ResourceId() answers 0.
  resource_id_ = 0;
  setPixmap(QPixmap::fromImage(image));
}

int ImageList::Add(const QIcon& icon) {
  icons_.push_back(icon);
  return Count() - 1;
}

int ImageList::AddIcon(int resource_id) {
  return Add(QIcon(QPixmap::fromImage(LoadIconImage(resource_id, std::max(width_, height_)))));
}

QIcon ImageList::Icon(int index) const {
  // An index such as -1 gives an empty icon, so a tree item can go without an image.
  if (index < 0 || index >= Count()) return {};
  return icons_[static_cast<std::size_t>(index)];
}

int TabControl::InsertItem(int index, const QString& text) {
  Scope quiet(this);
  // Tabs carry no page widget of their own: pages are separate child dialogs over the client area.
  auto* placeholder = new QWidget;
  // Qt appends a tab whose index is out of range; the clamp puts a negative one first instead.
  return insertTab(std::clamp(index, 0, count()), placeholder, text);
}

bool TabControl::SetCurSel(int index) {
  // A bad index leaves the current tab as it is, unlike in the combo and list boxes.
  if (index < 0 || index >= count()) return false;
  Scope quiet(this);
  setCurrentIndex(index);
  return true;
}

QRect TabControl::ClientRect() const {
  QWidget* page = currentWidget();
  // The page sits inside the tab widget's inner stack, so its origin is mapped to the control's
  // coordinates. Without tabs the whole control is the answer.
  if (page) return QRect(page->mapTo(this, QPoint(0, 0)), page->size());
  return rect();
}

namespace {
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;
}  // namespace

TreeControl::TreeControl(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Connected in the constructor, so the icons are already updated when handlers connected later
  // run.
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* now, QTreeWidgetItem* before) { UpdateIcons(now, before); });
}

void TreeControl::SetImageList(const ImageList& images) {
  // Items inserted earlier keep their icons until the current item moves to or from them, so the
  // list should be set first.
  images_ = images;
  setIconSize(QSize(images.Width(), images.Height()));
}

TreeItem TreeControl::InsertItem(const QString& text, int image, int selected_image, TreeItem parent) {
  Scope quiet(this);
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  item->setText(0, text);
  item->setData(0, kImageRole, image);
  item->setData(0, kSelectedImageRole, selected_image);
  item->setIcon(0, images_.Icon(image));
  return item;
}

void TreeControl::DeleteAllItems() {
  Scope quiet(this);
  clear();
}

TreeItem TreeControl::GetRootItem() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }

TreeItem TreeControl::GetChildItem(TreeItem item) const {
  return item && item->childCount() ? item->child(0) : nullptr;
}

TreeItem TreeControl::GetNextSiblingItem(TreeItem item) const {
  if (!item) return nullptr;
  QTreeWidgetItem* parent = item->parent();
  // A top-level item has no parent item, so its siblings are found through the tree itself.
  if (parent) {
    int i = parent->indexOfChild(item);
    return i + 1 < parent->childCount() ? parent->child(i + 1) : nullptr;
  }
  int i = indexOfTopLevelItem(item);
  return i + 1 < topLevelItemCount() ? topLevelItem(i + 1) : nullptr;
}

TreeItem TreeControl::GetParentItem(TreeItem item) const { return item ? item->parent() : nullptr; }

TreeItem TreeControl::GetNextVisibleItem(TreeItem item) const { return item ? itemBelow(item) : nullptr; }

bool TreeControl::ItemHasChildren(TreeItem item) const { return item && item->childCount() > 0; }

QString TreeControl::GetItemText(TreeItem item) const { return item ? item->text(0) : QString(); }

// Opens no Scope, so handlers treat the change like one made by the user.
bool TreeControl::SelectItem(TreeItem item) {
  setCurrentItem(item);  // currentItemChanged is delivered before this returns
  if (item) item->setSelected(true);
  return true;
}

void TreeControl::Expand(TreeItem item, bool expand) {
  if (item) item->setExpanded(expand);
}

void TreeControl::UpdateIcons(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  // Either item may be null, as `previous` is on the first selection.
  if (previous) previous->setIcon(0, images_.Icon(previous->data(0, kImageRole).toInt()));
  if (current) current->setIcon(0, images_.Icon(current->data(0, kSelectedImageRole).toInt()));
}

}  // namespace ro730::ui
