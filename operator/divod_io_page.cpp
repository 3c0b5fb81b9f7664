/*
 * Shows the sixteen inputs of one module as lamps refreshed by a timer, and edits a sixteen-bit
 * output word that goes to the hardware only on request. The tree selection sets the card and
 * input module, the combo box sets the output group, and -1 means that none is chosen. Card and
 * group together pick a remembered output word in the main dialog's store; it is exchanged when
 * either changes and stored again on closing. RunDivodIoPage carries the three selections in from
 * the page context and back out, so a later opening can resume there.
 */
#include "operator/divod_io_page.h"

#include <QPainter>

#include "operator/main_dlg.h"
#include "operator/widgets/styled_label.h"
#include "operator/widgets/textured_button.h"
#include "platform/ui/message_service.h"
#include "resources/project_resources.h"

namespace ro730::op {
namespace {

using D = CDivodIoDlg;

constexpr int kCardIcon = 232;
// The tree keeps no separate data for its items: card and module numbers are read back from the
// item texts. The prefixes used to build the texts must therefore match the ones used to parse
// them.
constexpr char kCardPrefix[] = "RIZU-RO730 ID:";
constexpr char kModulePrefix[] = "DIVOD_SA";
constexpr int kCapInputs = 1041;
constexpr int kCapOutputs = 1042;
constexpr int kInputs = 16;
constexpr int kOutputGroups = 8;

// The lamps of inputs 0..15, left to right in the two rows.
constexpr int kLampIds[kInputs] = {1218, 1219, 1220, 1221, 1222, 1223, 1148, 1152,
                                   1233, 1234, 1235, 1236, 1237, 1238, 1149, 1153};

ui::DialogTemplate PageTemplate() {
  using namespace ui;
  DialogTemplate t;
  t.caption = "Divod (DI/DO) ";
  t.width = 360;
  t.height = 300;
  t.font_face = "Tahoma";
  t.font_points = 10;
  t.controls = {
      {D::kIdcTree, ControlClass::kTree, "", 7, 7, 80, 250, kTreeLines | kSunken},
      {1224, ControlClass::kGroupBox, "", 92, 12, 261, 106},
      {kCapInputs, ControlClass::kLabel, "", 92, 7, 261, 9},
      {1270, ControlClass::kGroupBox, "", 92, 135, 261, 106},
      {kCapOutputs, ControlClass::kLabel, "", 92, 130, 261, 9},
      {kIdStatic, ControlClass::kLabel, "DO Module Group Address :", 113, 147, 109, 12, kCentre},
      {D::kIdcGroup, ControlClass::kComboBox, "", 227, 146, 73, 99, kDropDownList},
      {D::kIdcDoOutput, ControlClass::kPushButton, "DO Output", 303, 198, 48, 22},
      {kIdStatic, ControlClass::kEtchedLine, "", 7, 256, 346, 1},
      {D::kIdcReset, ControlClass::kPushButton, "Reset", 253, 262, 48, 22},
      {kIdCancel, ControlClass::kPushButton, "Return", 303, 262, 48, 22},
  };
  // Each pass adds one column: inputs k and k + 8 above, outputs k and k + 8 below. Columns are 21
  // units apart, so the lamps of column 3 start at 114 + 63 = 177.
  for (int k = 0; k < 8; ++k) {
    const unsigned first = k == 0 ? kCentre : kStyleNone;
    t.controls.push_back({1225 + k, ControlClass::kLabel, QString::number(k), 118 + 21 * k, 31, 9, 9, first});
    t.controls.push_back({kLampIds[k], ControlClass::kPicture, "", 114 + 21 * k, 39, 14, 12, kCentreImage});
    t.controls.push_back({1247 + k, ControlClass::kLabel, QString::number(k + 8), 118 + 21 * k, 65, 9, 9, first});
    t.controls.push_back({kLampIds[k + 8], ControlClass::kPicture, "", 114 + 21 * k, 75, 14, 12, kCentreImage});
    t.controls.push_back({kIdStatic, ControlClass::kLabel, QString::number(k), 120 + 21 * k, 172, 9, 9});
    // Output ids must run without gaps from kIdcFirstOutput, because the handlers add the output
    // number to it. The lamps have scattered ids and go through kLampIds instead.
    t.controls.push_back({D::kIdcFirstOutput + k, ControlClass::kCheckBox, "", 119 + 21 * k, 185, 9, 9});
    t.controls.push_back({kIdStatic, ControlClass::kLabel, QString::number(k + 8), 120 + 21 * k, 198, 9, 9});
    t.controls.push_back({D::kIdcFirstOutput + 8 + k, ControlClass::kCheckBox, "", 119 + 21 * k, 211, 9, 9});
  }
  return t;
}

// The card number after "RIZU-RO730 ID:", -1 when there is none.
int CardNumberOf(const QString& text) {
  if (!text.startsWith(QLatin1String(kCardPrefix))) return -1;
  bool ok = false;
  // sizeof counts the terminating zero of the prefix, hence the 1 taken off.
  const int number = text.mid(static_cast<int>(sizeof(kCardPrefix) - 1)).toInt(&ok);
  return ok ? number : -1;
}

// The module address of a module item ("DIVOD_SA12" gives 12): the text with the leading characters of
// "DIVOD_SA" trimmed, read as a number; -1 when it is none.
int ModuleOf(const QString& text) {
  // Digits are not among the trimmed characters, so the scan stops at the number and cannot eat
  // part of it.
  int start = 0;
  while (start < text.size() && QLatin1String(kModulePrefix).contains(text.at(start))) ++start;
  bool ok = false;
  const int number = text.mid(start).toInt(&ok);
  return ok ? number : -1;
}

// The tree's picture of a remote-I/O module: a node box on a bus line.
QIcon ModuleIcon() {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.5));
  p.drawLine(QPointF(1, 13), QPointF(15, 13));
  p.drawLine(QPointF(8, 10), QPointF(8, 13));
  p.setBrush(QColor(0x30, 0x70, 0xD0));
  p.drawRoundedRect(QRectF(3, 2, 10, 8), 1.5, 1.5);
  p.setBrush(QColor(0x60, 0xE0, 0x60));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(6, 6), 1.3, 1.3);
  p.drawEllipse(QPointF(10, 6), 1.3, 1.3);
  // The painter has to let go of the image before it is turned into a pixmap.
  p.end();
  return QIcon(QPixmap::fromImage(image));
}

// The lamp of an input that is off: an empty ring.
QImage RingLamp(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1.5));
  p.setBrush(Qt::NoBrush);
  // The inset leaves room for half the pen's width: at size 12 the ring is 9 wide and its outer
  // edge stays within the image.
  p.drawEllipse(QRectF(1.5, 1.5, size - 3.0, size - 3.0));
  return image;
}

}  // namespace

// Gives 0 for an input outside 0 to 15.
int CDivodIoDlg::LampId(int input) { return input >= 0 && input < kInputs ? kLampIds[input] : 0; }

CDivodIoDlg::CDivodIoDlg(MotionApi& api, int card, int input_module, int output_group, QWidget* parent)
    : Dialog(PageTemplate(), parent),
      api_(api),
      active_card_(card),
      active_sa_(input_module),
      active_ra_(output_group),
      lamp_on_(resources::MakeLamp(QColor(0xFF, 0x30, 0x30), true, 12)),
      lamp_off_(RingLamp(12)) {
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  for (int output = 0; output < kInputs; ++output) {
    // The number is captured by value, so each box keeps its own output after the loop has moved
    // on.
    Bind(kIdcFirstOutput + output, ui::Notify::kClicked, [this, output] { OnOutputClicked(output); });
  }
  Bind(kIdcDoOutput, ui::Notify::kClicked, [this] { OnDoOutput(); });
  Bind(kIdcReset, ui::Notify::kClicked, [this] { OnResetOutputs(); });
  Bind(kIdcGroup, ui::Notify::kSelChange, [this] { OnGroupChanged(); });
  Bind(kIdcTree, ui::Notify::kSelChanged, [this] { OnTreeSelChanged(); });
}

CDivodIoDlg::~CDivodIoDlg() = default;

// Takes the result of a library call, where 0 means success, and reports a failure in the status
// bar under the given text. It needs status_, so it must not run before OnInitDialog has created
// the bar.
bool CDivodIoDlg::Call(std::int16_t result, const char* text) {
  last_result_ = result;
  if (result == 0) return true;
  status_->ReportApiError(last_result_, text);
  return false;
}

bool CDivodIoDlg::OnInitDialog() {
  const std::pair<int, const char*> captions[] = {{kCapInputs, " SAn (Digital Input) Status "},
                                                  {kCapOutputs, " RAn (Digital Output) Set "}};
  for (const auto& [id, text] : captions) {
    auto* label = new widgets::CStyledLabel;
    if (!SubclassControl(id, label)) continue;
    label->SetTextColor(0xFFFFFF);
    label->SetFont("Arial", 20, 700, true);
    label->SetText(text);
    // A fresh device context's background colour is white.
    label->SetBkColor(0x7C00, 0xFFFFFF, 1);
  }
  // Must exist before the tree is built: failing library calls report through it, and a selection
  // that changes the card clears its panes.
  status_ = std::make_unique<PageStatusBar>(*this, kRemoteIoTexts, 110);
  const std::pair<int, int> buttons[] = {{kIdcReset, 162}, {ui::kIdCancel, 149}};
  for (const auto& [id, icon] : buttons) {
    auto* button = new widgets::CTexturedButton;
    if (!SubclassControl(id, button)) continue;
    button->BuildShadeTextures(4, 8, 20, 5, 0xFF3737);
    button->SetIconIds(icon, 0);
  }
  auto* group = Item<ui::ComboBox>(kIdcGroup);
  // Entries go in by number, so a list index equals its group number and active_ra_ can serve
  // directly as the selection.
  for (int g = 0; g < kOutputGroups; ++g) group->AddString(QStringLiteral("DIVOD_RA%1").arg(g));
  ShowInputs(0);

  CMainDlg* owner = MainWindow();
  // The count has to be known before BuildModuleTree, which loops over it.
  if (owner != nullptr) owner->Store().GetCardList(&card_count_, nullptr);
  // The remembered word is loaded before the tree's first selection, which stores it when it changes the card.
  if (owner != nullptr && active_ra_ != -1) owner->Store().GetDivodDoMemory(active_card_, active_ra_, &do_word_);
  BuildModuleTree();
  // Building the tree can change active_card_, so the word is fetched again for the card that is
  // now active.
  if (owner != nullptr && active_ra_ != -1) owner->Store().GetDivodDoMemory(active_card_, active_ra_, &do_word_);
  ShowDoWord();
  // Started last, when the status bar and tree are ready for OnTimer. timer_ is set only on
  // success, which tells ClosePage whether there is a timer to stop.
  if (SetTimer(kTimer, kTimerPeriodMs)) timer_ = kTimer;
  return true;
}

void CDivodIoDlg::BuildModuleTree() {
  auto* tree = Item<ui::TreeControl>(kIdcTree);
  ui::ImageList images(16, 16);
  // The order matters, since items name their picture by index: 0 for a card, 1 for a module.
  images.AddIcon(kCardIcon);
  images.Add(ModuleIcon());
  tree->SetImageList(images);
  for (int i = 0; i < card_count_; ++i) {
    std::uint8_t card = 0;
    if (!Call(api_.ro730_get_cardinfo(static_cast<std::uint16_t>(i), &card, nullptr, nullptr),
              "ro730_get_cardinfo()")) {
      // A failing call ends the scan but keeps the items already added, and the selection below
      // works with those.
      break;
    }
    ui::TreeItem card_item = tree->InsertItem(QStringLiteral("%1%2").arg(kCardPrefix).arg(card), 0, 0);
    std::uint16_t mask = 0;
    if (!Call(api_.ro730_scan_Divod_DI(card, &mask), "ro730_scan_Divod_DI()")) break;
    for (int j = 0; j < 8; ++j) {
      // Bit j stands for module address j + 8: a mask of 0x05 adds DIVOD_SA8 and DIVOD_SA10.
      if (mask & (1u << j)) tree->InsertItem(QStringLiteral("%1%2").arg(kModulePrefix).arg(j + 8), 1, 1, card_item);
    }
    tree->Expand(card_item);
  }
  ui::TreeItem first = tree->GetRootItem();
  if (first == nullptr) return;
  // Tries to return to the card and module given at construction. If they are not in the tree, a
  // message is shown and nothing is selected in their place.
  if (active_sa_ != -1 && active_card_ != -1) {
    ui::TreeItem found = nullptr;
    for (ui::TreeItem item = first; item != nullptr; item = tree->GetNextSiblingItem(item)) {
      // Cards without modules are passed over, as there is no child to select under them.
      if (!tree->ItemHasChildren(item) || CardNumberOf(tree->GetItemText(item)) != active_card_) continue;
      for (ui::TreeItem child = tree->GetChildItem(item); child != nullptr; child = tree->GetNextSiblingItem(child)) {
        if (ModuleOf(tree->GetItemText(child)) == active_sa_) {
          found = child;
          break;
        }
      }
      // The search ends at the first matching card, whether or not the module was found there.
      break;
    }
    if (found != nullptr) {
      tree->SelectItem(found);
    } else {
      ui::MessageBox(this, "Incorrect m_ActiveCardID or m_ActiveSA");
    }
    return;
  }
  // With nothing to restore, the first module of the first card is chosen. If that card has no
  // modules, no selection is made.
  if (tree->ItemHasChildren(first)) {
    ui::TreeItem child = tree->GetChildItem(first);
    tree->SelectItem(child != nullptr ? child : first);
  }
}

void CDivodIoDlg::OnTreeSelChanged() {
  auto* tree = Item<ui::TreeControl>(kIdcTree);
  ui::TreeItem item = tree->GetSelectedItem();
  if (item == nullptr) return;
  // Kept from before the change, because the edited word still belongs to this card.
  const int previous = active_card_;
  if (tree->ItemHasChildren(item)) {
    // A card with modules passes the selection on to its first one. Card and module are recorded
    // when the module item is handled, not here.
    if (ui::TreeItem child = tree->GetChildItem(item)) tree->SelectItem(child);
    return;
  }
  const QString text = tree->GetItemText(item);
  // Length tells the two kinds of item apart: "DIVOD_SA15" has 10 characters, while a card's text
  // has 14 before its number. Changing either prefix means checking this limit.
  if (text.size() > 11) {
    // A card without input modules: no module of another card is read for it.
    active_card_ = CardNumberOf(text);
    active_sa_ = -1;
    ShowInputs(0);
  } else {
    active_sa_ = ModuleOf(text);
    // A module's text does not name its card, so the number comes from the parent item.
    active_card_ = CardNumberOf(tree->GetItemText(tree->GetParentItem(item)));
  }
  // The word depends on card and group, so moving between modules of one card leaves it and its
  // unsent edits alone.
  if (active_card_ == previous) return;
  CMainDlg* owner = MainWindow();
  if (owner != nullptr && active_ra_ != -1) {
    // The old word must be stored before the next call overwrites do_word_, or the edits made for
    // the previous card would be lost.
    owner->Store().SetDivodDoMemory(previous, active_ra_, do_word_);
    owner->Store().GetDivodDoMemory(active_card_, active_ra_, &do_word_);
  }
  ShowDoWord();
  for (int pane = 0; pane < 3; ++pane) status_->Bar()->SetText(pane, " ");
  status_->Bar()->repaint();
}

void CDivodIoDlg::OnGroupChanged() {
  auto* group = Item<ui::ComboBox>(kIdcGroup);
  const int sel = group->GetCurSel();
  // Choosing the current group again is ignored, so the edited word is not reloaded over.
  if (sel < 0 || group->GetCount() < 2 || sel == active_ra_) return;
  if (CMainDlg* owner = MainWindow()) {
    if (active_ra_ != -1) owner->Store().SetDivodDoMemory(active_card_, active_ra_, do_word_);
    // Uses sel because active_ra_ still names the old group, which the store call before this one
    // needs. Without a main window the word carries over to the new group.
    owner->Store().GetDivodDoMemory(active_card_, sel, &do_word_);
  }
  active_ra_ = sel;
  ShowDoWord();
}

void CDivodIoDlg::ShowDoWord() {
  Item<ui::ComboBox>(kIdcGroup)->SetCurSel(active_ra_);
  // Bit i belongs to output i: a word of 0x0005 ticks outputs 0 and 2.
  for (int i = 0; i < kInputs; ++i) CheckDlgButton(kIdcFirstOutput + i, (do_word_ >> i) & 1u);
}

// Changes the word in memory alone; the hardware sees it when OnDoOutput sends all sixteen bits at
// once.
void CDivodIoDlg::OnOutputClicked(int output) {
  const auto bit = static_cast<std::uint16_t>(1u << output);
  do_word_ = IsDlgButtonChecked(kIdcFirstOutput + output) == 1 ? (do_word_ | bit) : (do_word_ & ~bit);
}

void CDivodIoDlg::OnDoOutput() {
  if (active_ra_ == -1) return;
  Call(api_.ro730_set_Divod_DO(static_cast<std::uint8_t>(active_card_), static_cast<std::uint16_t>(active_ra_),
                               do_word_),
       "ro730_set_Divod_DO()");
}

void CDivodIoDlg::OnResetOutputs() {
  if (active_ra_ != -1) {
    Call(api_.ro730_set_Divod_DO(static_cast<std::uint8_t>(active_card_), static_cast<std::uint16_t>(active_ra_), 0),
         "ro730_reset_Divod()");
  }
  // The remembered words and the boxes are cleared whether or not the call above succeeded, and
  // also when no group is chosen.
  if (CMainDlg* owner = MainWindow()) owner->Store().ClearDivodDoMemory(active_card_);
  do_word_ = 0;
  for (int i = 0; i < kInputs; ++i) CheckDlgButton(kIdcFirstOutput + i, 0);
}

void CDivodIoDlg::OnTimer(int id) {
  // There is nothing to poll while a card without input modules is selected.
  if (id != kTimer || active_sa_ == -1) return;
  std::uint16_t bits = 0;
  if (!Call(api_.ro730_get_Divod_DI(static_cast<std::uint8_t>(active_card_), static_cast<std::uint16_t>(active_sa_),
                                    &bits),
            "ro730_get_Divod_DI()")) {
    return;  // the lamps keep what they showed
  }
  ShowInputs(bits);
}

void CDivodIoDlg::ShowInputs(std::uint16_t bits) {
  for (int i = 0; i < kInputs; ++i) {
    const bool on = (bits >> i) & 1u;
    // Only lamps whose bit differs from lit_ get a new picture: going from 0x0003 to 0x0001
    // touches input 1 alone. The first call sets them all, since lit_ does not yet describe what
    // is on screen.
    if (lamps_drawn_ && on == static_cast<bool>((lit_ >> i) & 1u)) continue;
    if (auto* lamp = Item<ui::Picture>(kLampIds[i])) lamp->SetImage(on ? lamp_on_ : lamp_off_);
  }
  // Updated after the loop, which still compares with the old bits.
  lit_ = bits;
  lamps_drawn_ = true;
}

void CDivodIoDlg::ClosePage() {
  // Makes a second call do nothing, so the word is stored and the timer stopped once.
  if (closed_) return;
  closed_ = true;
  if (CMainDlg* owner = MainWindow(); owner != nullptr && active_ra_ != -1) {
    // Keeps edits that were never sent, so they can be shown again for this card and group.
    owner->Store().SetDivodDoMemory(active_card_, active_ra_, do_word_);
  }
  if (timer_ != -1) {
    KillTimer(timer_);
    timer_ = -1;
  }
}

void CDivodIoDlg::OnDestroy() { ClosePage(); }

int RunDivodIoPage(MotionApi& api, PageContext& context) {
  CDivodIoDlg page(api, context.card, context.inputModule, context.outputGroup);
  const int result = page.DoModal();
  // Copied back however the page was closed, while the page object still exists. The card and
  // module may differ from those passed in, as the tree changes them.
  context.card = page.ActiveCardId();
  context.inputModule = page.ActiveSa();
  context.outputGroup = page.ActiveRa();
  return result;
}

}  // namespace ro730::op
