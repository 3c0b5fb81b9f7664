/*
 * Turns template rows into live widgets and funnels their signals into one handler map keyed by
 * control id and notification code. DoModal, Create and CreateChild each run Build, load the
 * page's data with UpdateData(false) and then call OnInitDialog, so controls exist and are filled
 * before page code touches them. Signals, Enter, Escape and Qt's accept and reject arrive in
 * Dispatch, which runs a bound handler or falls back to OnOK and OnCancel. Input, dispatches and
 * timer ticks also request a deferred idle update. The flags built_, running_modal_,
 * starting_modal_ and destroyed_ decide what ending or destroying the dialog means at a given
 * moment.
 */
#include "platform/ui/dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QIntValidator>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QTimer>

#include "platform/ui/message_service.h"
#include "platform/ui/owner_draw_control.h"
#include "platform/ui/resources.h"

namespace ro730::ui {
namespace {

// The map is a function-local static, so it is constructed on first use and a registration made
// during static initialisation elsewhere still finds it ready.
std::map<QString, ControlFactory>& Classes() {
  static std::map<QString, ControlFactory> classes;
  return classes;
}

// Dynamic property holding the control id on the widget itself; SubclassControl sets it again so a
// replacement carries the same id.
constexpr const char* kIdProperty = "ro730_control_id";

}  // namespace

void RegisterControlClass(const QString& name, ControlFactory factory) { Classes()[name] = std::move(factory); }

// control_ may be null: RunIdleUpdate calls the handler even when its id has no control, and these
// setters then do nothing.
void CmdUi::Enable(bool on) {
  if (control_ && control_->isEnabled() != on) control_->setEnabled(on);
}

void CmdUi::SetCheck(int state) {
  // The two specific classes are tried first because the generic branch reduces the state to on or
  // off: a state of 2 would become plain true there.
  if (auto* c = dynamic_cast<CheckBox*>(control_)) c->SetCheck(state);
  else if (auto* r = dynamic_cast<RadioButton*>(control_)) r->SetCheck(state);
  else if (auto* b = dynamic_cast<QAbstractButton*>(control_)) b->setChecked(state != 0);
}

void CmdUi::SetText(const QString& text) {
  if (auto* b = dynamic_cast<QAbstractButton*>(control_)) {
    if (b->text() != text) b->setText(text);
  } else if (auto* l = dynamic_cast<QLabel*>(control_)) {
    if (l->text() != text) l->setText(text);
  } else if (auto* e = dynamic_cast<QLineEdit*>(control_)) {
    // Setting even an equal text would move the cursor and drop the selection and undo history,
    // and the idle update comes here repeatedly while the user types.
    if (e->text() != text) e->setText(text);
  } else if (auto* o = dynamic_cast<OwnerDrawControl*>(control_)) {
    if (o->GetWindowText() != text) o->SetWindowText(text);
  }
}

// units_ reads the font from template_, not from the parameter, which has been moved from by then.
// This relies on template_ being declared before units_ in the class.
Dialog::Dialog(DialogTemplate dialog_template, QWidget* parent)
    : QDialog(parent), template_(std::move(dialog_template)), units_(template_.font_face, template_.font_points) {
  setWindowTitle(template_.caption);
  setFont(units_.Font());
  setProperty("ro730_dialog", true);
}

Dialog::~Dialog() {
  // The page that bound the handlers is gone already, so from here on nothing is dispatched. The controls
  // are taken down now, while the handler map still exists: QWidget's own destructor would do it only after
  // this class's members are destroyed, and a control still notifies on the way (the focused one loses the
  // focus when the window closes).
  destroyed_ = true;
  StopTimers();
  // qApp is null once the application object is gone, so a dialog that outlives it skips the
  // removal.
  if (filter_installed_ && qApp) qApp->removeEventFilter(this);
  while (!children().isEmpty()) delete children().constFirst();
}

// The search starts at the widget itself, so a Dialog passed in is its own answer; keyPressEvent
// passes parentWidget() to get the one outside.
Dialog* Dialog::Owning(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* d = dynamic_cast<Dialog*>(w)) return d;
  }
  return nullptr;
}

QSize Dialog::TemplateClientSize() const {
  return QSize(units_.X(template_.width), units_.Y(template_.height));
}

void Dialog::Build() {
  // A second DoModal on the same object gets here again and keeps the existing controls together
  // with their state.
  if (built_) return;
  built_ = true;
  std::vector<QWidget*> group_boxes;
  QButtonGroup* radio_group = nullptr;
  bool previous_was_radio = false;
  // Row order matters: widgets are created in this order, which gives the default tab order, and
  // the radio groups are formed from neighbouring rows.
  for (const ControlSpec& desc : template_.controls) {
    QWidget* w = MakeControl(desc);
    QRect place = units_.ToPixels(desc.x, desc.y, desc.width, desc.height);
    // A combo box row gives the height with its list dropped; the closed box is one line high.
    if (desc.kind == ControlClass::kComboBox) place.setHeight(std::min(place.height(), w->sizeHint().height()));
    // MakeControl may already have loaded an icon, but before the widget had its template size;
    // the geometry must be set before the icon is loaded again below.
    w->setGeometry(place);
    // Icons take the size that fits the laid-out control (32 pixels, or 16 in a small one).
    if (auto* pic = dynamic_cast<Picture*>(w); pic && pic->ResourceId() && !(desc.style & kBitmapImage))
      pic->SetIcon(pic->ResourceId());
    w->setProperty(kIdProperty, desc.id);
    if (desc.style & kDisabled) w->setEnabled(false);
    if (desc.style & kHidden) w->setVisible(false);
    // ClickFocus takes the control out of the Tab chain but still lets a click focus it. Widgets
    // that take no focus are left alone, or they would gain it here.
    if ((desc.style & kNoTabStop) && w->focusPolicy() != Qt::NoFocus) w->setFocusPolicy(Qt::ClickFocus);
    if (desc.kind == ControlClass::kGroupBox) group_boxes.push_back(w);
    if (auto* radio = dynamic_cast<RadioButton*>(w)) {
      // A group starts at the first radio button, after a row of another kind, or at kGroup. Rows
      // radio A, radio B, label, radio C, radio D with kGroup give the groups A+B, C and D.
      if (!radio_group || !previous_was_radio || (desc.style & kGroup)) {
        radio_group = new QButtonGroup(this);
        radio_group->setExclusive(true);
      }
      // Qt's auto-exclusion works among siblings, and the radio buttons here share one parent;
      // exclusivity is to come from the QButtonGroup alone.
      radio->setAutoExclusive(false);
      radio_group->addButton(radio);
      previous_was_radio = true;
    } else {
      previous_was_radio = false;
    }
    // With a repeated id the first row wins, and lookups by id do not see the later ones.
    if (desc.id != kIdStatic && !controls_.count(desc.id)) controls_[desc.id] = w;
    // Rows left out of controls_ are wired as well, so their notifications still arrive under the
    // row's id.
    Connect(desc.id, w);
  }
  // Lowered only after the loop, so a frame lies behind its contents even when its row comes
  // later; on top it would take their mouse clicks.
  for (QWidget* g : group_boxes) g->lower();
  QSize client = TemplateClientSize();
  // A status bar made before Build is counted here; one made afterwards resizes the dialog in
  // CreateStatusBar.
  if (status_bar_) client.rheight() += status_bar_->PreferredHeight();
  setFixedSize(client);
  // Input events go to the child widgets, not to the dialog, so the filter sits on the application
  // and eventFilter picks out this window's events.
  qApp->installEventFilter(this);
  filter_installed_ = true;
}

// The result is never null, which Build relies on: a custom row without a usable factory gets a
// frame, and a kind outside the cases gets a bare QWidget.
QWidget* Dialog::MakeControl(const ControlSpec& desc) {
  const unsigned st = desc.style;
  // kCentre wins when kRight is set too.
  Qt::Alignment text_align = (st & kCentre) ? Qt::AlignHCenter : (st & kRight) ? Qt::AlignRight : Qt::AlignLeft;
  switch (desc.kind) {
    case ControlClass::kPushButton: {
      auto* b = new Button(desc.text, this);
      // Inside a QDialog, push buttons are auto-default unless told otherwise, and the default
      // would then follow the focus. keyPressEvent needs isDefault() to reflect the template.
      b->setAutoDefault(false);
      if (st & kDefault) b->setDefault(true);
      return b;
    }
    case ControlClass::kCheckBox: {
      auto* c = new CheckBox(desc.text, this);
      return c;
    }
    case ControlClass::kRadioButton:
      return new RadioButton(desc.text, this);
    case ControlClass::kGroupBox:
      return new QGroupBox(desc.text, this);
    case ControlClass::kLabel: {
      auto* l = new Label(desc.text, this);
      l->setAlignment(text_align | Qt::AlignTop);
      l->setWordWrap(true);
      if (st & kSunken) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      return l;
    }
    case ControlClass::kPicture: {
      auto* p = new Picture(this);
      p->setAlignment((st & kCentreImage) ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignTop));
      if (st & kSunken) p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      bool ok = false;
      int rid = desc.text.toInt(&ok);
      // Text that is not a number, or a number below 1, leaves the picture empty.
      if (ok && rid > 0) {
        if (st & kBitmapImage) p->SetBitmap(rid);
        else p->SetIcon(rid);
      }
      return p;
    }
    case ControlClass::kEtchedLine: {
      auto* f = new QFrame(this);
      f->setFrameStyle(QFrame::HLine | QFrame::Sunken);
      return f;
    }
    case ControlClass::kEdit: {
      auto* e = new Edit(desc.text, this);
      e->setAlignment(text_align | Qt::AlignVCenter);
      e->setReadOnly(st & kReadOnly);
      if (st & kPassword) e->setEchoMode(QLineEdit::Password);
      // The pattern also matches an empty field, so it can be cleared. A validator restricts
      // typing only; setText from code bypasses it.
      if (st & kNumber)
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
      return e;
    }
    case ControlClass::kComboBox: {
      auto* c = new ComboBox(this);
      c->setEditable(!(st & kDropDownList));
      c->SetSorted(st & kSort);
      return c;
    }
    case ControlClass::kListBox: {
      auto* l = new ListBox(this);
      l->setSortingEnabled(st & kSort);
      return l;
    }
    case ControlClass::kTree: {
      auto* t = new TreeControl(this);
      t->setRootIsDecorated(st & kTreeLines);
      return t;
    }
    case ControlClass::kSlider: {
      auto* s = new Slider((st & kVertical) ? Qt::Vertical : Qt::Horizontal, this);
      if (st & kTicks) s->setTickPosition(QSlider::TicksBelow);
      return s;
    }
    case ControlClass::kSpin:
      return new SpinBox(this);
    case ControlClass::kProgress: {
      auto* p = new ProgressBar(this);
      p->setOrientation((st & kVertical) ? Qt::Vertical : Qt::Horizontal);
      p->setTextVisible(false);
      return p;
    }
    case ControlClass::kTab:
      return new TabControl(this);
    case ControlClass::kCustom: {
      // For "Gauge|Speed" the lookup uses Gauge and the factory gets a copy of the row with the
      // text Speed. Without a bar that text is empty; further bars stay part of it.
      QString name = desc.text.section('|', 0, 0);
      auto it = Classes().find(name);
      if (it != Classes().end()) {
        ControlSpec inner = desc;
        inner.text = desc.text.section('|', 1);
        if (QWidget* w = it->second(inner, this)) {
          // Makes the dialog the owner even if the factory ignored its parent argument, so the
          // destructor takes this control down with the others.
          w->setParent(this);
          return w;
        }
      }
      auto* f = new QFrame(this);
      f->setFrameStyle(QFrame::Box | QFrame::Plain);
      return f;
    }
  }
  return new QWidget(this);
}

// The first matching branch wins, so a widget is wired for one class only; one that fits no
// branch, such as a label, notifies nothing.
void Dialog::Connect(int id, QWidget* w) {
  auto send = [this, id](Notify code) { return [this, id, code] { Dispatch(id, code); }; };
  if (auto* o = dynamic_cast<OwnerDrawControl*>(w)) {
    o->SetControlId(id);
    // This is a plain callback with a raw dialog pointer, which Qt does not disconnect, so the
    // control must not outlive the dialog.
    o->SetNotifySink([this](int cid, Notify code) { Dispatch(cid, code); });
  } else if (auto* e = dynamic_cast<QLineEdit*>(w)) {
    // textChanged also fires for changes made by code, so SetDlgItemText with a new text runs the
    // kChange handler before it returns. The selection and value controls below filter such
    // changes through InCodeChange().
    connect(e, &QLineEdit::textChanged, this, send(Notify::kChange));
  } else if (auto* c = dynamic_cast<ComboBox*>(w)) {
    connect(c, &QComboBox::currentIndexChanged, this, [this, id, c](int) {
      if (!c->InCodeChange()) Dispatch(id, Notify::kSelChange);
    });
  } else if (auto* l = dynamic_cast<ListBox*>(w)) {
    connect(l, &QListWidget::currentRowChanged, this, [this, id, l](int) {
      if (!l->InCodeChange()) Dispatch(id, Notify::kSelChange);
    });
    connect(l, &QListWidget::itemDoubleClicked, this, send(Notify::kDoubleClick));
  } else if (auto* t = dynamic_cast<TreeControl*>(w)) {
    connect(t, &QTreeWidget::currentItemChanged, this, [this, id, t](QTreeWidgetItem*, QTreeWidgetItem*) {
      if (!t->InCodeChange()) Dispatch(id, Notify::kSelChanged);
    });
    connect(t, &QTreeWidget::itemDoubleClicked, this, send(Notify::kDoubleClick));
  } else if (auto* s = dynamic_cast<Slider*>(w)) {
    connect(s, &QSlider::valueChanged, this, [this, id, s](int) {
      if (!s->InCodeChange()) Dispatch(id, Notify::kScroll);
    });
  } else if (auto* tab = dynamic_cast<TabControl*>(w)) {
    connect(tab, &QTabWidget::currentChanged, this, [this, id, tab](int) {
      if (!tab->InCodeChange()) Dispatch(id, Notify::kSelChange);
    });
  } else if (auto* sp = dynamic_cast<SpinBox*>(w)) {
    connect(sp, &QSpinBox::valueChanged, this, [this, id, sp](int) {
      if (!sp->InCodeChange()) Dispatch(id, Notify::kDeltaPos);
    });
  } else if (auto* b = dynamic_cast<QAbstractButton*>(w)) {
    // clicked is emitted by the user's click and by click(), which keyPressEvent uses, but not by
    // setChecked.
    connect(b, &QAbstractButton::clicked, this, send(Notify::kClicked));
  }
}

// Handlers are stored by id, so those bound earlier serve the replacement too. Pointers to the old
// widget go stale once control returns to the event loop.
bool Dialog::SubclassControl(int id, QWidget* replacement) {
  auto it = controls_.find(id);
  // controls_ is filled by Build, so a call before it ends here as well.
  if (it == controls_.end() || !replacement) {
    delete replacement;
    return false;
  }
  QWidget* old = it->second;
  replacement->setParent(this);
  replacement->setGeometry(old->geometry());
  replacement->setFont(old->font());
  replacement->setEnabled(old->isEnabled());
  replacement->setProperty(kIdProperty, id);
  QString text;
  if (auto* b = dynamic_cast<QAbstractButton*>(old)) text = b->text();
  else if (auto* l = dynamic_cast<QLabel*>(old)) text = l->text();
  if (auto* o = dynamic_cast<OwnerDrawControl*>(replacement)) o->SetWindowText(text);
  else if (auto* b = dynamic_cast<QAbstractButton*>(replacement)) b->setText(text);
  if (auto* ob = dynamic_cast<QPushButton*>(old)) {
    if (auto* nb = dynamic_cast<QPushButton*>(replacement)) {
      nb->setAutoDefault(false);
      nb->setDefault(ob->isDefault());
    } else if (ob->isDefault()) {
      // Only a QPushButton can be Qt's default button; for other widgets this property marks the
      // role, and keyPressEvent looks for it.
      replacement->setProperty("ro730_default", true);
    }
  }
  replacement->stackUnder(old);
  QWidget::setTabOrder(old, replacement);
  // isVisibleTo ignores that the dialog itself may not be shown yet, as in OnInitDialog; isVisible
  // would be false there and hide the replacement for good.
  replacement->setVisible(old->isVisibleTo(this));
  it->second = replacement;
  Connect(id, replacement);
  old->hide();
  // Deletion is deferred because the call may come from a handler of the old control, whose signal
  // code still has to return.
  old->deleteLater();
  return true;
}

QWidget* Dialog::GetDlgItem(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

// For an unknown id the widget is null, every cast fails and nothing happens.
void Dialog::SetDlgItemText(int id, const QString& text) {
  QWidget* w = GetDlgItem(id);
  if (auto* e = dynamic_cast<QLineEdit*>(w)) e->setText(text);
  else if (auto* b = dynamic_cast<QAbstractButton*>(w)) b->setText(text);
  else if (auto* l = dynamic_cast<QLabel*>(w)) l->setText(text);
  else if (auto* g = dynamic_cast<QGroupBox*>(w)) g->setTitle(text);
  else if (auto* o = dynamic_cast<OwnerDrawControl*>(w)) o->SetWindowText(text);
  else if (auto* c = dynamic_cast<QComboBox*>(w); c && c->isEditable()) c->setEditText(text);
}

// An unknown id or unsupported widget gives an empty string, just like an empty control. For a
// spin box the text includes any prefix and suffix.
QString Dialog::GetDlgItemText(int id) const {
  QWidget* w = GetDlgItem(id);
  if (auto* e = dynamic_cast<QLineEdit*>(w)) return e->text();
  if (auto* b = dynamic_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = dynamic_cast<QLabel*>(w)) return l->text();
  if (auto* g = dynamic_cast<QGroupBox*>(w)) return g->title();
  if (auto* o = dynamic_cast<OwnerDrawControl*>(w)) return o->GetWindowText();
  if (auto* c = dynamic_cast<QComboBox*>(w)) return c->currentText();
  if (auto* s = dynamic_cast<QSpinBox*>(w)) return s->text();
  return {};
}

void Dialog::SetDlgItemInt(int id, long long value, bool is_signed) {
  // Wraps to the unsigned range: -1 is shown as 4294967295.
  if (!is_signed) value = static_cast<unsigned>(value);
  SetDlgItemText(id, QString::number(value));
}

int Dialog::GetDlgItemInt(int id, bool* translated, bool is_signed) const {
  QString text = GetDlgItemText(id);
  bool ok = false;
  int value = 0;
  if (is_signed) {
    ok = ParseInt(text, &value);
  } else {
    unsigned u = 0;
    ok = ParseUnsigned(text, &u);
    // Values above the int range come back negative, 4294967295 as -1; the caller casts to
    // unsigned to recover them.
    value = static_cast<int>(u);
  }
  if (translated) *translated = ok;
  // A failed parse also returns 0, so only `translated` tells it from a typed 0.
  return ok ? value : 0;
}

void Dialog::CheckDlgButton(int id, int state) {
  QWidget* w = GetDlgItem(id);
  if (auto* c = dynamic_cast<CheckBox*>(w)) c->SetCheck(state);
  else if (auto* r = dynamic_cast<RadioButton*>(w)) r->SetCheck(state);
  else if (auto* b = dynamic_cast<QAbstractButton*>(w)) b->setChecked(state != 0);
}

int Dialog::IsDlgButtonChecked(int id) const {
  QWidget* w = GetDlgItem(id);
  if (auto* c = dynamic_cast<CheckBox*>(w)) return c->GetCheck();
  if (auto* b = dynamic_cast<QAbstractButton*>(w)) return b->isChecked() ? 1 : 0;
  return 0;
}

// For the range 10 to 12 and check_id 11, state 0 goes to 10 and 12, then 1 to 11. Ids without a
// control are passed over, and a check_id outside the range is still checked.
void Dialog::CheckRadioButton(int first_id, int last_id, int check_id) {
  for (int id = first_id; id <= last_id; ++id) {
    if (id != check_id) CheckDlgButton(id, 0);
  }
  CheckDlgButton(check_id, 1);
}

// When several buttons are checked, the lowest id is returned.
int Dialog::GetCheckedRadioButton(int first_id, int last_id) const {
  for (int id = first_id; id <= last_id; ++id)
    if (IsDlgButtonChecked(id)) return id;
  return 0;
}

void Dialog::EnableItem(int id, bool on) {
  if (QWidget* w = GetDlgItem(id)) w->setEnabled(on);
}

void Dialog::ShowItem(int id, bool on) {
  if (QWidget* w = GetDlgItem(id)) w->setVisible(on);
}

void Dialog::SetToolTip(int id, const QString& text) {
  if (QWidget* w = GetDlgItem(id)) w->setToolTip(text);
}

StatusBar* Dialog::CreateStatusBar(const std::vector<int>& pane_widths) {
  if (!status_bar_) {
    status_bar_ = new StatusBar(this);
    // The font is set before PreferredHeight() is asked below, so the height can take it into
    // account.
    status_bar_->setFont(units_.Font());
  }
  status_bar_->SetPanes(pane_widths);
  QSize client = TemplateClientSize();
  int h = status_bar_->PreferredHeight();
  status_bar_->setGeometry(0, client.height(), client.width(), h);
  // Before Build the size is left alone, since Build adds the bar itself. Afterwards a 300 pixel
  // client area with a 22 pixel bar becomes 322 high.
  if (built_) setFixedSize(client.width(), client.height() + h);
  status_bar_->show();
  return status_bar_;
}

// A second binding for the same id and code replaces the first, whereas BindUpdateUi appends, so
// several update handlers for one id run in the order they were bound.
void Dialog::Bind(int id, Notify code, std::function<void()> handler) {
  handlers_[{id, static_cast<int>(code)}] = std::move(handler);
}

void Dialog::BindUpdateUi(int id, std::function<void(CmdUi&)> handler) {
  update_handlers_.emplace_back(id, std::move(handler));
}

void Dialog::Dispatch(int id, Notify code) {
  if (destroyed_) return;
  auto it = handlers_.find({id, static_cast<int>(code)});
  if (it != handlers_.end()) {
    auto handler = it->second;  // the handler may rebind itself
    // The handler may call DestroyWindow, which defers deletion, but must not delete the dialog
    // directly: ScheduleIdle below still uses it.
    handler();
  } else if (code == Notify::kClicked && id == kIdOk) {
    OnOK();
  } else if (code == Notify::kClicked && id == kIdCancel) {
    OnCancel();
  }
  ScheduleIdle();
}

void Dialog::OnOK() {
  // When validation fails the dialog simply stays open.
  if (UpdateData(true)) EndDialog(kIdOk);
}

void Dialog::OnCancel() { EndDialog(kIdCancel); }

int Dialog::DoModal() {
  Build();
  ended_early_ = false;
  destroy_notified_ = false;
  // Until exec() runs there is no event loop to leave, so EndDialog only records the result while
  // this flag is set.
  starting_modal_ = true;
  UpdateData(false);
  OnInitDialog();
  starting_modal_ = false;
  if (ended_early_) {  // ended from OnInitDialog: the page never shows
    StopTimers();
    NotifyDestroy();
    return result();
  }
  running_modal_ = true;
  // The queued update fires once exec() has started its loop and shown the window.
  ScheduleIdle();
  int code = exec();
  running_modal_ = false;
  StopTimers();
  // Covers a run that ended without done(), as when the dialog is merely hidden; after done() the
  // flag makes this a no-op.
  NotifyDestroy();
  return code;
}

void Dialog::done(int result) {
  // Outside a modal run OnDestroy is not called here; DestroyWindow takes care of it.
  if (running_modal_) NotifyDestroy();
  QDialog::done(result);
}

// The window of a modal run goes away as the run ends: the page hears of it once.
void Dialog::NotifyDestroy() {
  if (destroy_notified_) return;
  // Set before the call, so an OnDestroy that ends the dialog again does not re-enter.
  destroy_notified_ = true;
  OnDestroy();
}

bool Dialog::Create(QWidget* owner) {
  if (built_) return false;
  // setParent replaces the window flags, so Qt::Dialog is added back; without it the dialog would
  // be embedded in its owner instead of being a window.
  if (owner && owner != parentWidget()) setParent(owner, windowFlags() | Qt::Dialog);
  setModal(false);
  Build();
  UpdateData(false);
  OnInitDialog();
  return true;
}

bool Dialog::CreateChild(QWidget* parent, const QRect& place) {
  if (built_ || !parent) return false;
  // Qt::Widget drops the window flags, which makes the page an ordinary child of its parent.
  setParent(parent, Qt::Widget);
  child_ = true;
  Build();
  // Build fixed the size to the template; the limits are lifted so the page can take `place` and
  // be resized later.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  if (!place.isEmpty()) setGeometry(place);
  UpdateData(false);
  OnInitDialog();
  return true;
}

void Dialog::SetIcon(int resource_id) { setWindowIcon(LoadIcon(resource_id)); }

void Dialog::ShowWindow(bool show) {
  if (show) {
    QDialog::show();
    ScheduleIdle();
  } else {
    hide();
  }
}

void Dialog::EndDialog(int result) {
  setResult(result);
  if (starting_modal_) {
    ended_early_ = true;
  } else if (running_modal_) {
    done(result);
  } else {
    // A modeless dialog or child page is only hidden; the object and its controls stay until
    // DestroyWindow or their owner removes them.
    hide();
  }
}

void Dialog::DestroyWindow() {
  if (destroyed_) return;
  // Set before OnDestroy runs, so a nested DestroyWindow returns at once, and no further handler,
  // timer or idle update starts.
  destroyed_ = true;
  StopTimers();
  NotifyDestroy();
  // The pending exec() returns kIdCancel; OnDestroy has already run and is not repeated.
  if (running_modal_) done(kIdCancel);
  hide();
  deleteLater();
}

void Dialog::keyPressEvent(QKeyEvent* event) {
  // Enter on the numeric keypad carries KeypadModifier, so that bit is masked out; keys with
  // Shift, Ctrl or Alt go to Qt's own handling.
  if (event->modifiers() & ~Qt::KeypadModifier) {
    QDialog::keyPressEvent(event);
    return;
  }
  if (child_) {
    // A page inside another dialog leaves Enter and Escape to the dialog that holds it.
    if (Dialog* outer = Owning(parentWidget());
        outer && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)) {
      outer->keyPressEvent(event);
      return;
    }
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (auto* focused = dynamic_cast<QPushButton*>(focusWidget()); focused && focused->isEnabled()) {
      focused->click();
      return;
    }
    // The map is walked in ascending id order, so the lowest default id decides. A disabled
    // default beeps and ends the search; kIdOk is sent only when there is no default at all.
    for (auto& [id, w] : controls_) {
      auto* b = dynamic_cast<QPushButton*>(w);
      bool is_default = (b && b->isDefault()) || w->property("ro730_default").toBool();
      if (!is_default) continue;
      if (w->isEnabled()) {
        if (b) b->click();
        else Dispatch(id, Notify::kClicked);
      } else {
        MessageBeep();
      }
      return;
    }
    Dispatch(kIdOk, Notify::kClicked);
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    Dispatch(kIdCancel, Notify::kClicked);
    return;
  }
  QDialog::keyPressEvent(event);
}

void Dialog::closeEvent(QCloseEvent* event) {
  // Qt must not close the window by itself: a kIdCancel handler may choose to keep it open.
  event->ignore();
  if (destroy_on_close_ && !running_modal_) {
    DestroyWindow();
    return;
  }
  Dispatch(kIdCancel, Notify::kClicked);
}

// Qt's own ways of ending a dialog are turned into clicks here. EndDialog calls done() directly,
// so this does not loop.
void Dialog::reject() { Dispatch(kIdCancel, Notify::kClicked); }
void Dialog::accept() { Dispatch(kIdOk, Notify::kClicked); }

void Dialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  OnShowWindow(true);
  ScheduleIdle();
}

void Dialog::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  OnShowWindow(false);
}

bool Dialog::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
      // Comparing top-level windows means a child page also reacts to input elsewhere in the
      // window that holds it. The event is never consumed.
      if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window()) ScheduleIdle();
      break;
    default:
      break;
  }
  return false;
}

void Dialog::ScheduleIdle() {
  // Requests during an update are dropped, because a handler that changes an edit's text
  // dispatches kChange and would otherwise schedule updates endlessly.
  if (idle_pending_ || destroyed_ || in_idle_) return;
  idle_pending_ = true;
  // A zero timer fires after the current event has been handled, and having `this` as context
  // cancels it if the dialog is deleted first.
  QTimer::singleShot(0, this, [this] {
    // Cleared even when the dialog is hidden, or no later request would get through.
    idle_pending_ = false;
    if (isVisible()) RunIdleUpdate();
  });
}

void Dialog::RunIdleUpdate() {
  if (in_idle_ || destroyed_) return;
  in_idle_ = true;
  // A copy is walked, since a handler may bind further update handlers and reallocate the vector.
  auto handlers = update_handlers_;
  for (auto& [id, handler] : handlers) {
    CmdUi ui(id, GetDlgItem(id));
    handler(ui);
  }
  OnIdle();
  in_idle_ = false;
}

bool Dialog::SetTimer(int id, int period_ms) {
  if (destroyed_) return false;
  TimerSlot& slot = timers_[id];
  if (!slot.timer) {
    slot.timer = new QTimer(this);
    // Qt's default coarse timer may be off by up to 5 percent of the period.
    slot.timer->setTimerType(Qt::PreciseTimer);
    connect(slot.timer, &QTimer::timeout, this, [this, id] { Tick(id); });
  }
  // A period of 0 would fire on each pass of the event loop, hence the minimum of 1.
  slot.timer->start(std::max(1, period_ms));
  return true;
}

bool Dialog::KillTimer(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end() || !it->second.timer || !it->second.timer->isActive()) return false;
  it->second.timer->stop();
  return true;
}

bool Dialog::HasTimer(int id) const {
  auto it = timers_.find(id);
  return it != timers_.end() && it->second.timer && it->second.timer->isActive();
}

// The slots stay in the map, so SetTimer can restart them in the next modal run without connecting
// again.
void Dialog::StopTimers() {
  for (auto& [id, slot] : timers_)
    if (slot.timer) slot.timer->stop();
}

void Dialog::Tick(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end() || it->second.running) return;
  it->second.running = true;
  // OnTimer may kill this timer or call DestroyWindow; neither removes the slot or deletes the
  // dialog at once, so the lines below remain valid.
  OnTimer(id);
  // The map may have gained entries, but this slot stays where it was.
  timers_[id].running = false;
  ScheduleIdle();
}

// true is the saving pass made by OnOK, false the loading pass made before OnInitDialog. The
// page's single DoDataExchange serves both, with dx carrying the direction and any failure.
bool Dialog::UpdateData(bool save_and_validate) {
  DataExchange dx(*this, save_and_validate);
  DoDataExchange(dx);
  return !dx.Failed();
}

}  // namespace ro730::ui
