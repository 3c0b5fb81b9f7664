/*
 * Runs the modal page on which the operator edits the configuration of one axis at a time. A
 * single working record, record_, sits between the controls and the settings store: picking
 * another axis stores the record under the old one, loads the new one and refreshes the controls.
 * Edits go into the record at once and reach the store when the axis changes or the page closes.
 * The three output buttons differ: they call the card directly, and their states are read back
 * from it. Tables pair control ids with record fields and drive filling, binding and refreshing.
 */
#include "operator/axis_config_page.h"

#include "operator/config_flows.h"
#include "operator/main_dlg.h"
#include "operator/program_name.h"
#include "operator/widgets/styled_label.h"
#include "operator/widgets/textured_button.h"
#include "platform/os/message_box.h"

namespace ro730::op {

const char kIncorrectSelectionText[] = "Incorrect m_ActiveCardID or m_ActiveAxis";

namespace {

using ui::ControlClass;

// Tree items carry what they stand for: a card item its card number, an axis item also its axis index.
constexpr int kCardRole = Qt::UserRole + 20;
constexpr int kAxisRole = Qt::UserRole + 21;  // -1 on card items

// Positions in the tree's image list, so they must follow the order of the AddIcon calls in
// BuildCardTree; the card and axis icon constants below are what those calls load.
constexpr int kCardImage = 0;
constexpr int kAxisImage = 1;
constexpr int kCardIcon = 232;
constexpr int kAxisIcon = 136;
constexpr int kOutputOffIcon = 139;
constexpr int kOutputOnIcon = 140;

const QStringList kLowHigh = {"Low", "High"};

// A drop-down list: its id, its entries (the entry index is the field's value) and the field it edits.
struct ComboRow {
  int id;
  QStringList texts;
  // Plain function pointers suffice because the lambdas capture nothing; they let one table cover
  // record fields of different integer types, which a member pointer of one type could not.
  int (*get)(const AxisIoConfig&);
  void (*set)(AxisIoConfig&, int);
};

// Expands to two lambdas parted by a comma, which fill get and set of a ComboRow. The decltype
// cast brings the combo's int back to the field's own type.
#define RO730_FIELD(field) \
  [](const AxisIoConfig& r) { return static_cast<int>(r.field); }, \
      [](AxisIoConfig& r, int v) { r.field = static_cast<decltype(r.field)>(v); }

// The order of the texts is the encoding: choosing "CW/CCW", the fourth entry, stores 3 in
// encoderMode. Inserting or reordering entries would change the meaning of stored records.
const ComboRow kCombos[] = {
    {kIdcEncoderMode, {"1/1 AB Phase", "1/2 AB Phase", "1/4 AB Phase", "CW/CCW"}, RO730_FIELD(encoderMode)},
    {kIdcPulseMode,
     {"0 : CW_CCW Active High /  CW Dir. +", "1 : CW_CCW Active Low /  CW Dir. +",
      "2 : CW_CCW Active High /  CW Dir. -", "3 : CW_CCW Active Low /  CW Dir. -",
      "4 : Pulse Active High / Dir. + Active Low", "5 : Pulse Active Low / Dir. + Active Low",
      "6 : Pulse Active High / Dir. + Active High", "7 : Pulse  Active Low / Dir. + Active High",
      "8 : Quadrature Active High / CW Dir. +", "9 : Quadrature Active Low / CW Dir. +",
      "10:Quadrature Active High / CW Dir. -", "11:Quadrature Active Low / CW Dir. -"},
     RO730_FIELD(pulseMode)},
    {kIdcLimitLogic, kLowHigh, RO730_FIELD(limitLogic)},
    {kIdcHomeLogic, kLowHigh, RO730_FIELD(homeLogic)},
    {kIdcNearHomeLogic, kLowHigh, RO730_FIELD(nearHomeLogic)},
    {kIdcIndexLogic, kLowHigh, RO730_FIELD(indexLogic)},
    {kIdcAlarmLogic, kLowHigh, RO730_FIELD(alarmLogic)},
    {kIdcInpLogic, kLowHigh, RO730_FIELD(inpLogic)},
    {kIdcRdyLogic, kLowHigh, RO730_FIELD(rdyLogic)},
    {kIdcDelayTime, {"No Selected", "3.84 us", "30.72 us", "245.76 us"}, RO730_FIELD(delayTime)},
};

#undef RO730_FIELD

// The enable check boxes.
struct EnableRow {
  int id;
  std::int32_t AxisIoConfig::*field;
};
constexpr EnableRow kEnables[] = {
    {kIdcInpEnable, &AxisIoConfig::inpEnable},
    {kIdcRdyEnable, &AxisIoConfig::rdyEnable},
    {kIdcAlarmEnable, &AxisIoConfig::alarmEnable},
};

// The filter check boxes by their bit in the filter mask.
constexpr int kFilterIds[kFilterGroups] = {kIdcFilterLimits, kIdcFilterIndex, kIdcFilterInpAlm, kIdcFilterExp,
                                           kIdcFilterEmg};

// A combo enabled only while a field of the record is not 0.
struct EnabledWhile {
  int id;
  int (*value)(const AxisIoConfig&);
};
// The delay time depends on the whole mask, so it stays available while at least one filter bit is
// set and is greyed when the last one is cleared.
const EnabledWhile kEnabledWhile[] = {
    {kIdcAlarmLogic, [](const AxisIoConfig& r) { return static_cast<int>(r.alarmEnable); }},
    {kIdcInpLogic, [](const AxisIoConfig& r) { return static_cast<int>(r.inpEnable); }},
    {kIdcRdyLogic, [](const AxisIoConfig& r) { return static_cast<int>(r.rdyEnable); }},
    {kIdcDelayTime, [](const AxisIoConfig& r) { return static_cast<int>(r.filterMask); }},
};

// The eight buttons' icons; the three output buttons also take the flat look's focus.
struct ButtonLook {
  int id;
  int icon;
  bool output;
};
// The output buttons start with the off icon; ShowOutputButton replaces it once the card's output
// states are known.
constexpr ButtonLook kButtonLooks[] = {
    {kIdcServo, kOutputOffIcon, true}, {kIdcErc, kOutputOffIcon, true},     {kIdcAlarmReset, kOutputOffIcon, true},
    {kIdcLoadConfig, 154, false},      {kIdcSaveConfig, 155, false},        {ui::kIdOk, 156, false},
    {kPageResultToInterpolation, 160, false}, {ui::kIdCancel, 149, false},
};

// Captions with their texts.
struct CaptionRow {
  int id;
  const char* text;
};
// These ids must match the labels in AxisConfigTemplate, since OnInitDialog looks each one up to
// replace it with a styled label.
constexpr CaptionRow kCaptions[] = {
    {1044, " Control Mode Setting "}, {1045, " Hardware Signal Settings "}, {1047, " Input Signal Settings "},
    {1048, " Input Signal Filter "},  {1049, " INT Factor Settings "},      {1050, " DO Settings "},
};

ui::DialogTemplate AxisConfigTemplate() {
  ui::DialogTemplate t;
  t.caption = "Axis Configuration";
  t.width = 360;
  t.height = 300;
  const unsigned list = ui::kDropDownList;
  auto& c = t.controls;
  c.push_back({kIdcAxisTree, ControlClass::kTree, "", 7, 7, 80, 250, ui::kTreeLines | ui::kSunken});
  c.push_back({1044, ControlClass::kLabel, " Control Mode Setting ", 92, 7, 261, 8});
  c.push_back({ui::kIdStatic, ControlClass::kLabel, "Encoder Mode :", 101, 19, 70, 11});
  c.push_back({kIdcEncoderMode, ControlClass::kComboBox, "", 184, 17, 116, 63, list});
  c.push_back({ui::kIdStatic, ControlClass::kLabel, "Output Pulse Mode :", 101, 31, 70, 11});
  c.push_back({kIdcPulseMode, ControlClass::kComboBox, "", 184, 30, 169, 119, list});
  c.push_back({1045, ControlClass::kLabel, " Hardware Signal Settings ", 92, 46, 261, 8});
  c.push_back({1290, ControlClass::kGroupBox, "", 92, 49, 261, 45});
  c.push_back({ui::kIdStatic, ControlClass::kLabel, "LIMIT+/- (Logic)", 101, 58, 46, 19});
  c.push_back({ui::kIdStatic, ControlClass::kLabel, "HOME (Logic)", 168, 58, 35, 19});
  c.push_back({ui::kIdStatic, ControlClass::kLabel, "NEAR HOME (Logic)", 233, 58, 46, 19});
  c.push_back({ui::kIdStatic, ControlClass::kLabel, "Z-Phase (Logic)", 300, 58, 46, 19});
  c.push_back({kIdcLimitLogic, ControlClass::kComboBox, "", 101, 79, 34, 50, list});
  c.push_back({kIdcHomeLogic, ControlClass::kComboBox, "", 170, 79, 34, 54, list});
  c.push_back({kIdcNearHomeLogic, ControlClass::kComboBox, "", 239, 79, 34, 54, list});
  c.push_back({kIdcIndexLogic, ControlClass::kComboBox, "", 308, 79, 34, 44, list});
  c.push_back({1047, ControlClass::kLabel, " Input Signal Settings ", 92, 97, 261, 8});
  c.push_back({ui::kIdStatic, ControlClass::kGroupBox, "", 92, 100, 261, 37});
  c.push_back({kIdcInpEnable, ControlClass::kCheckBox, "Enable INP", 101, 108, 57, 9});
  c.push_back({kIdcRdyEnable, ControlClass::kCheckBox, "Enable RDY", 183, 108, 57, 9});
  c.push_back({kIdcAlarmEnable, ControlClass::kCheckBox, "Enable Servo Alarm", 265, 108, 74, 9});
  for (int x : {101, 183, 265}) c.push_back({ui::kIdStatic, ControlClass::kLabel, "Logic", x, 121, 19, 11});
  c.push_back({kIdcInpLogic, ControlClass::kComboBox, "", 126, 120, 34, 50, list});
  c.push_back({kIdcRdyLogic, ControlClass::kComboBox, "", 208, 120, 34, 50, list});
  c.push_back({kIdcAlarmLogic, ControlClass::kComboBox, "", 290, 120, 34, 43, list});
  c.push_back({1048, ControlClass::kLabel, " Input Signal Filter ", 92, 140, 77, 8});
  c.push_back({1296, ControlClass::kGroupBox, "", 92, 143, 77, 107});
  c.push_back({kIdcFilterLimits, ControlClass::kCheckBox, "LMT, ORG, SD", 97, 152, 60, 9});
  c.push_back({kIdcFilterInpAlm, ControlClass::kCheckBox, "INP, ALM", 97, 163, 46, 9});
  c.push_back({kIdcFilterEmg, ControlClass::kCheckBox, "EMG", 97, 174, 46, 9});
  c.push_back({ui::kIdStatic, ControlClass::kLabel, "Input Signal Delay Time:", 97, 186, 64, 8});
  c.push_back({kIdcDelayTime, ControlClass::kComboBox, "", 97, 196, 56, 88, list});
  // This box and the next are hidden and disabled, but kFilterIds still names them, so every
  // filter bit has a control to bind and refresh, and bits already set in a record stay set.
  c.push_back({kIdcFilterIndex, ControlClass::kCheckBox, "INDEX", 97, 217, 46, 9, ui::kHidden | ui::kDisabled});
  c.push_back({kIdcFilterExp, ControlClass::kCheckBox, "EXP+/-", 97, 224, 46, 9, ui::kHidden | ui::kDisabled});
  c.push_back({1049, ControlClass::kLabel, " INT Factor Settings ", 183, 140, 76, 8});
  c.push_back({1300, ControlClass::kGroupBox, "", 183, 143, 76, 107});
  for (int bit = 0; bit < kIntFactorFlags; ++bit) {
    // Bits 0 to 5 fill the left column and the rest the right one. Bit 7, for instance, lands at x
    // 223 in row 1, so y is 151 + 10 = 161. GDI-10 is wider for its second digit.
    const int column = bit < 6 ? 0 : 1;
    const int row = bit < 6 ? bit : bit - 6;
    c.push_back({kIdcGdi[bit], ControlClass::kCheckBox, QStringLiteral("GDI-%1").arg(bit), column == 0 ? 189 : 223,
                 151 + 10 * row, bit == 10 ? 32 : 30, 8});
  }
  c.push_back({1050, ControlClass::kLabel, " DO Settings ", 273, 140, 80, 8});
  c.push_back({ui::kIdStatic, ControlClass::kGroupBox, "", 273, 143, 80, 107});
  c.push_back({kIdcServo, ControlClass::kPushButton, "Servo OFF", 286, 155, 55, 22});
  c.push_back({kIdcErc, ControlClass::kPushButton, "ERC", 286, 181, 55, 22});
  c.push_back({kIdcAlarmReset, ControlClass::kPushButton, "Alarm Reset", 286, 207, 55, 22});
  c.push_back({ui::kIdStatic, ControlClass::kEtchedLine, "", 7, 256, 346, 1});
  c.push_back({ui::kIdOk, ControlClass::kPushButton, "To Basic Operation", 7, 262, 56, 22, ui::kDefault});
  c.push_back({kPageResultToInterpolation, ControlClass::kPushButton, "To Interplation", 64, 262, 56, 22});
  c.push_back({kIdcLoadConfig, ControlClass::kPushButton, "&Load Config", 203, 262, 48, 22, ui::kNoTabStop});
  c.push_back({kIdcSaveConfig, ControlClass::kPushButton, "&Save Config", 252, 262, 48, 22, ui::kNoTabStop});
  c.push_back({ui::kIdCancel, ControlClass::kPushButton, "Return", 301, 262, 48, 22});
  return t;
}

}  // namespace

// Only wires handlers and takes over the selection; the controls are filled in OnInitDialog. axis
// is a bit mask with one bit per axis, not an index, and -1 in card or axis means no selection
// yet.
CAxisConfigDlg::CAxisConfigDlg(MotionApi& api, int card, int axis, QWidget* parent)
    : Dialog(AxisConfigTemplate(), parent), api_(api), active_card_(card), active_axis_(axis) {
  // A tool window with a caption and a close box, no minimise or maximise box.
  setWindowFlags(Qt::Dialog | Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  Bind(kIdcAxisTree, ui::Notify::kSelChanged, [this] { OnTreeSelChanged(); });
  for (const ComboRow& row : kCombos) {
    const int id = row.id;
    Bind(id, ui::Notify::kSelChange, [this, id] { OnComboChange(id); });
  }
  auto bind_check = [this](int id) { Bind(id, ui::Notify::kClicked, [this, id] { OnCheckClick(id); }); };
  for (const EnableRow& row : kEnables) bind_check(row.id);
  for (int id : kFilterIds) bind_check(id);
  for (int id : kIdcGdi) bind_check(id);
  Bind(kIdcServo, ui::Notify::kClicked, [this] { OnServo(); });
  Bind(kIdcErc, ui::Notify::kClicked, [this] { OnErc(); });
  Bind(kIdcAlarmReset, ui::Notify::kClicked, [this] { OnAlarmReset(); });
  Bind(kIdcLoadConfig, ui::Notify::kClicked, [this] { OnLoadConfig(); });
  Bind(kIdcSaveConfig, ui::Notify::kClicked, [this] { OnSaveConfig(); });
  Bind(kPageResultToInterpolation, ui::Notify::kClicked, [this] { OnToInterpolation(); });
  for (const EnabledWhile& row : kEnabledWhile) {
    auto value = row.value;
    // Reads record_ each time the update runs, so a click handler needs only to change the record
    // and the dependent combo follows.
    BindUpdateUi(row.id, [this, value](ui::CmdUi& cmd) { cmd.Enable(value(record_) != 0); });
  }
}

CAxisConfigDlg::~CAxisConfigDlg() = default;

// Gives nullptr without a main window; the page then works on its own record, which is why members
// that dereference the store test it first.
SettingsStore* CAxisConfigDlg::Store() const {
  CMainDlg* main = MainWindow();
  return main != nullptr ? &main->Store() : nullptr;
}

bool CAxisConfigDlg::Check(std::int16_t result, const char* call_text) {
  last_result_ = result;
  if (result == SUCCESS_NO_ERROR) return true;
  // status_ does not exist until OnInitDialog has created it; before that only last_result_ keeps
  // the code.
  if (status_) status_->ReportApiError(last_result_, call_text);
  return false;
}

// The order matters: the status bar must exist before BuildCardTree makes library calls that may
// fail, the card count must be known before the tree is built, and the combos need their entries
// before UpdateControls selects one.
bool CAxisConfigDlg::OnInitDialog() {
  for (const CaptionRow& row : kCaptions) {
    auto* label = new widgets::CStyledLabel;
    if (!SubclassControl(row.id, label)) continue;
    label->SetTextColor(0xFFFFFF);
    label->SetFont("Arial", 16, 700, true);
    label->SetText(QString::fromUtf8(row.text));
    label->SetBkColor(0x7C00, 0xA600, 1);
  }
  status_ = std::make_unique<PageStatusBar>(*this, kAxisConfigTexts);
  for (const ButtonLook& look : kButtonLooks) {
    auto* button = new widgets::CTexturedButton;
    if (!SubclassControl(look.id, button)) continue;
    if (look.output) button->SetFocusInFlatLook(true, true);
    button->BuildShadeTextures(4, 8, 20, 5, 0xFF3737);
    button->SetIconIds(look.icon, 0);
  }
  for (const ComboRow& row : kCombos) {
    auto* combo = Item<ui::ComboBox>(row.id);
    for (const QString& text : row.texts) combo->AddString(text);
  }
  if (SettingsStore* store = Store()) store->GetCardList(&card_count_, nullptr);
  BuildCardTree();
  if (Item<ui::TreeControl>(kIdcAxisTree)->GetSelectedItem() == nullptr) {
    // The tree would pick its first item when it takes the focus; nothing is selected until the operator
    // picks an item, so the focus starts on "Return".
    if (QWidget* leave = GetDlgItem(ui::kIdCancel)) leave->setFocus();
  }
  // Read only after the tree has settled the selection, because BuildCardTree may have moved it to
  // the first axis. ReadOutputs follows, as it replaces the stored output states with those of the
  // card.
  if (SettingsStore* store = Store()) store->GetAxisConfig(active_card_, active_axis_, &record_);
  ReadOutputs();
  UpdateControls();
  return true;
}

// Adds a branch per card, then settles the selection: the axis the page was opened with, or the
// first axis of the first card when none was given.
void CAxisConfigDlg::BuildCardTree() {
  auto* tree = Item<ui::TreeControl>(kIdcAxisTree);
  ui::ImageList images(16, 16);
  images.AddIcon(kCardIcon);
  images.AddIcon(kAxisIcon);
  tree->SetImageList(images);
  for (int index = 0; index < card_count_; ++index) {
    std::uint8_t card = 0;
    // The loop index only numbers the cards found; the card's own id comes back in card, and the
    // items carry that id. On a failure the tree keeps the cards added so far.
    if (!Check(api_.ro730_get_cardinfo(static_cast<std::uint16_t>(index), &card, nullptr, nullptr),
               "ro730_get_cardinfo()")) {
      break;
    }
    ui::TreeItem card_item = tree->InsertItem(QStringLiteral("RIZU-RO730 ID:%1").arg(card & 0xFF), kCardImage, kCardImage);
    card_item->setData(0, kCardRole, static_cast<int>(card));
    card_item->setData(0, kAxisRole, -1);
    for (int axis = 0; axis < kAxesPerCard; ++axis) {
      ui::TreeItem axis_item = tree->InsertItem(QStringLiteral("AXIS-%1").arg(axis), kAxisImage, kAxisImage, card_item);
      axis_item->setData(0, kCardRole, static_cast<int>(card));
      axis_item->setData(0, kAxisRole, axis);
    }
    tree->Expand(card_item);
    // Lets SelectionInTree recognise a card without walking the tree.
    tree_cards_.insert(static_cast<int>(card));
  }

  if (active_axis_ != -1 && active_card_ != -1) {
    for (ui::TreeItem card_item = tree->GetRootItem(); card_item; card_item = tree->GetNextSiblingItem(card_item)) {
      if (card_item->data(0, kCardRole).toInt() != active_card_) continue;
      for (ui::TreeItem axis_item = tree->GetChildItem(card_item); axis_item;
           axis_item = tree->GetNextSiblingItem(axis_item)) {
        // Items hold an index and the page holds a mask: AXIS-2 matches when active_axis_ is 1 <<
        // 2 = 4.
        if ((1 << axis_item->data(0, kAxisRole).toInt()) == active_axis_) {
          tree->SelectItem(axis_item);
          return;
        }
      }
    }
    // Reached when the given card or axis has no item. The members keep the unmatched values, so
    // until an axis is picked SelectionInTree answers false, no outputs are read and nothing is
    // stored for them.
    os::MessageBox(kIncorrectSelectionText, kProgramName, os::kMbOk);
    return;
  }
  if (ui::TreeItem first = tree->GetChildItem(tree->GetRootItem())) tree->SelectItem(first);
}

// Guards the calls that need one real axis. The last comparison rejects masks with several bits:
// for 6 no single 1 << index is equal, so the answer is false.
bool CAxisConfigDlg::SelectionInTree() const {
  const int index = SettingsStore::AxisIndexFromMask(active_axis_);
  return tree_cards_.count(active_card_) != 0 && index >= 0 && active_axis_ == (1 << index);
}

void CAxisConfigDlg::OnTreeSelChanged() {
  auto* tree = Item<ui::TreeControl>(kIdcAxisTree);
  ui::TreeItem item = tree->GetSelectedItem();
  // A page on its way out keeps the selection it ends with (the tree may pick an item as the focus moves).
  if (item == nullptr || stored_at_end_) return;
  const int axis_index = item->data(0, kAxisRole).toInt();
  if (axis_index < 0) {
    // A card item: its first axis stands for it.
    if (ui::TreeItem first = tree->GetChildItem(item)) tree->SelectItem(first);
    // The selection made above raises the change again, now for an axis item, and that second call
    // does the work.
    return;
  }
  const int card = item->data(0, kCardRole).toInt();
  const int axis = 1 << axis_index;
  // Picking the current axis again must not reload the record, or edits not yet stored would be
  // lost.
  if (card == active_card_ && axis == active_axis_) return;
  // Worked out before the members are overwritten, because SelectionInTree looks at them. It tells
  // whether record_ belongs to a real axis and may be stored.
  const bool had_selection = active_card_ != -1 && active_axis_ != -1 && SelectionInTree();
  const int previous_card = active_card_;
  const int previous_axis = active_axis_;
  active_card_ = card;
  active_axis_ = axis;
  if (!had_selection) {
    // The first selection: the record is read once the tree is built (or now, when the tree was already
    // showing and the operator picks an axis after a selection it did not hold).
    if (!IsRunningModal()) return;
    if (SettingsStore* store = Store()) store->GetAxisConfig(active_card_, active_axis_, &record_);
    ReadOutputs();
    UpdateControls();
    return;
  }
  if (SettingsStore* store = Store()) {
    // Save before load: record_ is the only buffer, so the old axis's edits must reach the store
    // under the previous ids before the new record overwrites them.
    store->SetAxisConfig(previous_card, previous_axis, record_);
    store->GetAxisConfig(active_card_, active_axis_, &record_);
  }
  ReadOutputs();
  UpdateControls();
}

void CAxisConfigDlg::ReadOutputs() {
  // Without this, a selection of -1 would be cast to card 255 and axis mask 65535.
  if (!SelectionInTree()) return;
  const auto card = static_cast<std::uint8_t>(active_card_);
  const auto axis = static_cast<std::uint16_t>(active_axis_);
  struct Output {
    std::function<std::int16_t(std::uint8_t, std::uint16_t, std::uint8_t*)>& read;
    const char* text;
    std::int32_t* state;
  };
  const Output outputs[] = {
      {api_.ro730_get_out1_status, "ro730_get_out1_status()", &record_.servoState},
      {api_.ro730_get_out2_status, "ro730_get_out2_status()", &record_.ercState},
      {api_.ro730_get_out3_status, "ro730_get_out3_status()", &record_.alarmResetState},
  };
  for (const Output& output : outputs) {
    // The library reports a level, and 0 is the on level, so the record's state is the inverse:
    // status 0 becomes state 1.
    std::uint8_t status = 0;
    Check(output.read(card, axis, &status), output.text);
    *output.state = status == 0 ? 1 : 0;
  }
}

// Carries the record to the controls, never back. A flag counts as ticked only at exactly 1;
// another value shows an empty box.
void CAxisConfigDlg::UpdateControls() {
  for (const ComboRow& row : kCombos) Item<ui::ComboBox>(row.id)->SetCurSel(row.get(record_));
  for (const EnableRow& row : kEnables) CheckDlgButton(row.id, record_.*row.field == 1 ? 1 : 0);
  for (int bit = 0; bit < kFilterGroups; ++bit) CheckDlgButton(kFilterIds[bit], record_.filterFlags[bit] == 1 ? 1 : 0);
  for (int bit = 0; bit < kIntFactorFlags; ++bit) CheckDlgButton(kIdcGdi[bit], record_.intFactorFlags[bit] == 1 ? 1 : 0);
  ShowOutputButton(kIdcServo, record_.servoState == 1, "Servo ON", "Servo OFF");
  ShowOutputButton(kIdcErc, record_.ercState == 1, "ERC ON", "ERC OFF");
  ShowOutputButton(kIdcAlarmReset, record_.alarmResetState == 1, "ALMRST ON", "ALMRST OFF");
}

void CAxisConfigDlg::ShowOutputButton(int id, bool on, const char* on_text, const char* off_text) {
  if (auto* button = Item<widgets::CTexturedButton>(id)) button->SetIconIds(on ? kOutputOnIcon : kOutputOffIcon, 0);
  SetDlgItemText(id, QString::fromUtf8(on ? on_text : off_text));
}

void CAxisConfigDlg::OnComboChange(int id) {
  for (const ComboRow& row : kCombos) {
    if (row.id != id) continue;
    auto* combo = Item<ui::ComboBox>(id);
    const int selection = combo->GetCurSel();
    // -1 means that nothing is selected and must not get into the record, where the setter would
    // cast it to the field's type.
    if (selection != -1 && combo->GetCount() > 1) row.set(record_, selection);
    return;
  }
}

// One handler serves all the check boxes. The loops try the three groups in turn, and a group
// without this id is passed over.
void CAxisConfigDlg::OnCheckClick(int id) {
  const int state = IsDlgButtonChecked(id);
  if (state != 0 && state != 1) return;  // the third state changes nothing
  for (const EnableRow& row : kEnables) {
    if (row.id == id) record_.*row.field = state;
  }
  // Only the one bit changes: with word 1, ticking bit 2 gives 1 | 4 = 5, and clearing bit 0 then
  // gives 4.
  auto set_bit = [state](std::uint16_t& word, int bit) {
    word = static_cast<std::uint16_t>(state == 1 ? word | (1u << bit) : word & ~(1u << bit));
  };
  for (int bit = 0; bit < kFilterGroups; ++bit) {
    if (kFilterIds[bit] != id) continue;
    // Flag and mask bit are changed together: UpdateControls shows the flags, while the delay time
    // list is enabled by the mask.
    record_.filterFlags[bit] = state;
    set_bit(record_.filterMask, bit);
  }
  for (int bit = 0; bit < kIntFactorFlags; ++bit) {
    if (kIdcGdi[bit] != id) continue;
    record_.intFactorFlags[bit] = state;
    set_bit(record_.intFactor, bit);
  }
}

// state points at the record field of the output, and which picks the library call with its texts.
// Unlike the other edits, an output change goes to the card at once instead of waiting for the
// store.
void CAxisConfigDlg::SwitchOutput(int id, std::int32_t* state, int which) {
  // State 1 means the output is on; a click switches it to the other value.
  const bool switch_on = *state != 1;
  const auto card = static_cast<std::uint8_t>(active_card_);
  const auto axis = static_cast<std::uint16_t>(active_axis_);
  std::int16_t result = 0;
  const char* call = "";
  const char* on_text = "";
  const char* off_text = "";
  switch (which) {
    case 0:
      // The library's "on" argument is the output's level: 0 switches the servo on.
      result = api_.ro730_servo_on(card, axis, switch_on ? 0 : 1, 1);
      call = "ro730_servo_on()";
      on_text = "Servo ON";
      off_text = "Servo OFF";
      break;
    case 1:
      // ERC and alarm reset take the same inverted level as the servo: an output in state 1 is
      // sent 1 and goes off.
      result = api_.ro730_set_erc(card, axis, switch_on ? 0 : 1);
      call = "ro730_set_erc()";
      on_text = "ERC ON";
      off_text = "ERC OFF";
      break;
    default:
      result = api_.ro730_set_alarm_reset(card, axis, switch_on ? 0 : 1);
      call = "ro730_set_alarm_reset()";
      on_text = "Alarm Reset ON";
      off_text = "Alarm Reset OFF";
      break;
  }
  if (!Check(result, call)) return;  // the state keeps what the card still has
  *state = switch_on ? 1 : 0;
  ShowOutputButton(id, switch_on, on_text, off_text);
}

void CAxisConfigDlg::OnServo() { SwitchOutput(kIdcServo, &record_.servoState, 0); }
void CAxisConfigDlg::OnErc() { SwitchOutput(kIdcErc, &record_.ercState, 1); }
void CAxisConfigDlg::OnAlarmReset() { SwitchOutput(kIdcAlarmReset, &record_.alarmResetState, 2); }

void CAxisConfigDlg::OnLoadConfig() {
  const LoadResult result = RunLoadConfigFlow(this, Store());
  // Only a file that was read changes what the page shows; a cancelled dialog keeps the page's edits.
  if (result != LoadResult::kLoaded && result != LoadResult::kPushFailed) return;
  if (SettingsStore* store = Store()) {
    // GetAxisConfig fills the whole record, so the three states are held here and put back
    // afterwards; the page's other edits give way to the loaded values.
    const std::int32_t servo = record_.servoState, erc = record_.ercState, reset = record_.alarmResetState;
    store->GetAxisConfig(active_card_, active_axis_, &record_);
    // The output states are the card's, not the file's.
    record_.servoState = servo;
    record_.ercState = erc;
    record_.alarmResetState = reset;
  }
  UpdateControls();
}

void CAxisConfigDlg::OnSaveConfig() {
  if (!SelectionInTree()) {
    SettingsStore* store = Store();
    if (store == nullptr) return;
    // No axis to store: save the store as it is.
    AxisIoConfig unused;
    RunSaveConfigFlow(this, store, -1, -1, unused);
    return;
  }
  // The record goes along because the page's latest edits are not in the store yet.
  RunSaveConfigFlow(this, Store(), active_card_, active_axis_, record_);
}

// The code becomes the result of DoModal, which RunAxisConfigPage hands on to its caller.
void CAxisConfigDlg::OnToInterpolation() { EndDialog(kPageResultToInterpolation); }

void CAxisConfigDlg::OnDestroy() {
  if (stored_at_end_) return;
  // Set before anything is stored: it makes a second call do nothing and stops OnTreeSelChanged
  // from moving the selection while the window goes down.
  stored_at_end_ = true;
  if (!SelectionInTree()) return;
  if (SettingsStore* store = Store()) store->SetAxisConfig(active_card_, active_axis_, record_);
}

int RunAxisConfigPage(MotionApi& api, PageContext& context) {
  CAxisConfigDlg page(api, context.card, context.axis);
  const int result = page.DoModal();
  // Copied back for every way of leaving the page, so the context names the axis chosen last.
  context.card = page.ActiveCardID();
  context.axis = page.ActiveAxis();
  return result;
}

}  // namespace ro730::op
