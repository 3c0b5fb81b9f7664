/*
 * Lets the user drive one axis by hand from a modal page. The tree picks the card and axis, the
 * settings store supplies that axis's record, and clicks and edits change the page's copy, which
 * goes back to the store on an axis change and on closing. Move and home commands send the
 * collected record to the card and set its moving flag. A periodic timer watches that flag, shows
 * speeds, counters and signal lamps, clears the flag when the move is done and turns a
 * reciprocation cycle around. Button states follow the same record through the enable rules.
 */
#include "operator/basic_operation_page.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "operator/main_dlg.h"
#include "operator/profile_monitor.h"
#include "operator/settings_store.h"
#include "operator/widgets/styled_label.h"
#include "operator/widgets/textured_button.h"
#include "platform/ui/message_service.h"
#include "resources/project_resources.h"

namespace ro730::op {

// The row index is both the combo box position and the value kept in homeMode, so reordering the
// rows would change what stored records mean. The first number goes to ro730_set_home_cfg() as the
// mode, the second to ro730_home_start() as the direction, 0 for Dir- and 1 for Dir+.
const HomeModeRow kHomeModes[6] = {
    {"1: Dir-, NearHome, Home", 5, 0},        {"2: Dir+, NearHome, Home", 5, 1},
    {"3: Dir-, NearHome, Home, Index", 21, 0}, {"4: Dir+,  NearHome, Home, Index", 21, 1},
    {"5: Dir-, Home", 4, 0},                  {"6: Dir+, Home", 4, 1},
};

namespace {

using ui::ControlClass;

// Caption i has the id 1160 + i, so the ten captions take 1160 to 1169. BasicTemplate() and
// OnInitDialog() both work the id out this way, and an added caption needs the next id to be free.
enum : int { kIdcCaptionFirst = 1160 };

// These values are stored in drivingMode and also index the arrays of radio button ids, so the
// numbers and the order in those arrays have to agree.
constexpr int kModePointToPoint = 0, kModeConti = 1, kModeMpg = 2, kModeReciprocation = 3;
// Like the driving modes, these are stored values and at the same time indexes into the arrays of
// profile buttons.
constexpr int kProfileConst = 0, kProfileT = 1, kProfileS = 2;

// Stop reasons that end a reciprocation cycle: the axis did not reach its target on its own.
constexpr std::uint16_t kAbnormalFinish = 0x0001 | 0x0002 | 0x0004 | 0x1000 | 0x2000 | 0x4000 | 0x8000;

// The group captions (styled labels over the group boxes), left to right, top to bottom.
struct CaptionRow {
  const char* text;
  // Set for the captions that get white text; the others keep the label's own text colour.
  bool white;
  int x, y, width;
};
// The position in this table decides the control id of a caption, and the template and the
// subclassing loop both walk it from the start.
constexpr CaptionRow kCaptions[] = {
    {" Parameters ", true, 105, 4, 200},
    {" Driving Mode ", false, 310, 4, 185},
    {" Speed Profile ", false, 310, 44, 185},
    {" Acc/Dec Sym ", false, 310, 72, 185},
    {" MPG (Manual Pulse Generator) Settings ", false, 310, 100, 185},
    {" Servo of/off ", false, 310, 140, 60},
    {" Home Settings ", false, 375, 140, 120},
    {" Axis Status ", true, 105, 158, 200},
    {" Limit Switch and Homing Signals ", false, 310, 182, 185},
    {" Servo Input Signals ", false, 310, 214, 185},
};

// One push button that OnInitDialog() replaces with a textured one. The id has to exist in the
// template, otherwise the row is skipped.
struct ButtonRow {
  int id;
  int icon;  // 0: none
  bool focus_flat;
};
constexpr ButtonRow kButtons[] = {
    {kIdcBasicToConfig, 150, true}, {kIdcBasicReset, 162, true}, {kIdcBasicHome, 144, true},
    {kIdcBasicReverse, 148, false}, {kIdcBasicStop, 147, false}, {kIdcBasicForward, 145, false},
    {kIdcBasicReturn, 149, true},   {kIdcBasicClear, 153, true}, {kIdcBasicProfile, 156, false},
    {kIdcBasicChangeV, 0, false},   {kIdcBasicChangeP, 0, false},
};

// The signal lamps by their bit of ro730_get_mdi_status, with the colour of the lit lamp.
struct LampRow {
  // A single-bit mask; the lamp is lit while the bit is set in the status word read by the timer.
  std::uint16_t bit;
  int id;
  std::uint32_t colour;
};
// The values are laid out as alpha, red, green, blue. SetLamp() passes them to QColor::fromRgb(),
// which ignores the alpha byte.
constexpr std::uint32_t kOrange = 0xFFFF9800, kRed = 0xFFE02020, kGreen = 0xFF20C040;
// The order is free because lamps are found by id. Bit 0x0100 has no row, so no lamp reacts to it.
constexpr LampRow kLamps[] = {
    {0x0001, kIdcBasicLampDrv, kOrange}, {0x0002, kIdcBasicLampLmtPlus, kRed}, {0x0004, kIdcBasicLampLmtMinus, kRed},
    {0x0008, kIdcBasicLampEmg, kRed},    {0x0010, kIdcBasicLampAlm, kRed},     {0x0020, kIdcBasicLampOrg, kGreen},
    {0x0040, kIdcBasicLampNorg, kOrange}, {0x0080, kIdcBasicLampInp, kGreen},  {0x0200, kIdcBasicLampRdy, kGreen},
};

// Builds the whole layout in code. Controls are appended group by group, and rows of like controls
// come from small local tables with a running coordinate, so a new row moves the later rows of its
// own table but not the groups with fixed positions below it.
ui::DialogTemplate BasicTemplate() {
  ui::DialogTemplate t;
  t.caption = "Basic Operation";
  t.width = 500;
  t.height = 290;
  auto& c = t.controls;
  c.push_back({kIdcBasicTree, ControlClass::kTree, "", 5, 5, 95, 250, ui::kSunken | ui::kTreeLines});
  // Parameters.
  c.push_back({ui::kIdStatic, ControlClass::kGroupBox, "", 105, 8, 200, 148});
  // Shared by the parameter rows and the axis status rows; an empty unit still produces a label,
  // just without text.
  struct Field {
    int id;
    const char* label;
    const char* unit;
  };
  const Field fields[] = {{kIdcBasicSv, "Start Velocity (SV)", "PPS"},  {kIdcBasicV, "Drive Velocity (V)", "PPS"},
                          {kIdcBasicA, "Acceleration (A)", "PPS/Sec"},  {kIdcBasicD, "Deceleration (D)", "PPS/Sec"},
                          {kIdcBasicK, "Jerk (K)", "PPS/Sec^2"},        {kIdcBasicL, "Decelerating Rate (L)", "PPS/Sec^2"},
                          {kIdcBasicP, "Output Pulse (P)", ""},         {kIdcBasicAo, "Offset Pulse (AO)", ""}};
  // Eight rows at a pitch of 14 start at 20, 34 and so on up to 118. The last edit ends at 130,
  // which leaves 6 before the buttons at 136; a ninth row would run into them.
  int y = 20;
  for (const Field& f : fields) {
    c.push_back({ui::kIdStatic, ControlClass::kLabel, f.label, 111, y + 2, 80, 10});
    c.push_back({f.id, ControlClass::kEdit, "", 193, y, 60, 12, ui::kRight});
    c.push_back({ui::kIdStatic, ControlClass::kLabel, f.unit, 257, y + 2, 44, 10});
    y += 14;
  }
  c.push_back({kIdcBasicChangeV, ControlClass::kPushButton, "on-fly change(V)", 111, 136, 62, 16});
  c.push_back({kIdcBasicChangeP, ControlClass::kPushButton, "on-fly change(P)", 177, 136, 62, 16});
  c.push_back({kIdcBasicProfile, ControlClass::kPushButton, "Profile", 243, 136, 56, 16});
  // Driving mode, profile, symmetry.
  c.push_back({ui::kIdStatic, ControlClass::kGroupBox, "", 315, 8, 185, 34});
  // In each of the three radio sets the first button carries kGroup, which marks where a new set
  // starts. A button added to a set has to come after it and before the next kGroup.
  c.push_back({kIdcBasicPointToPoint, ControlClass::kRadioButton, "Point-to-Point", 315, 18, 80, 10, ui::kGroup});
  c.push_back({kIdcBasicConti, ControlClass::kRadioButton, "Conti Output", 315, 29, 80, 10});
  c.push_back({kIdcBasicMpg, ControlClass::kRadioButton, "MPG", 400, 29, 80, 10});
  c.push_back({kIdcBasicReciprocation, ControlClass::kRadioButton, "Reciprocation", 400, 18, 80, 10});
  c.push_back({ui::kIdStatic, ControlClass::kGroupBox, "", 315, 48, 185, 22});
  c.push_back({kIdcBasicConst, ControlClass::kRadioButton, "Const Velocity", 315, 57, 60, 10, ui::kGroup});
  c.push_back({kIdcBasicTCurve, ControlClass::kRadioButton, "T-Profile", 380, 57, 48, 10});
  c.push_back({kIdcBasicSCurve, ControlClass::kRadioButton, "S-Curve", 440, 57, 48, 10});
  c.push_back({ui::kIdStatic, ControlClass::kGroupBox, "", 315, 76, 185, 22});
  c.push_back({kIdcBasicSym, ControlClass::kRadioButton, "Sym", 315, 85, 60, 10, ui::kGroup});
  c.push_back({kIdcBasicAsym, ControlClass::kRadioButton, "Asym", 380, 85, 60, 10});
  // MPG settings.
  c.push_back({ui::kIdStatic, ControlClass::kGroupBox, "", 315, 104, 185, 34});
  c.push_back({ui::kIdStatic, ControlClass::kLabel, "Output-Speed:", 315, 114, 70, 10});
  c.push_back({kIdcBasicMpgSpeed, ControlClass::kEdit, "", 400, 112, 60, 11, ui::kRight});
  c.push_back({ui::kIdStatic, ControlClass::kLabel, "Output-Pulse Ratio:", 315, 126, 70, 10});
  c.push_back({kIdcBasicMpgRatio, ControlClass::kEdit, "", 400, 124, 60, 11, ui::kRight});
  // Servo and home.
  c.push_back({ui::kIdStatic, ControlClass::kGroupBox, "", 315, 144, 60, 34});
  c.push_back({kIdcBasicServo, ControlClass::kPicture, "", 332, 156, 16, 16, ui::kCentreImage});
  c.push_back({ui::kIdStatic, ControlClass::kGroupBox, "", 375, 144, 120, 34});
  c.push_back({ui::kIdStatic, ControlClass::kLabel, "Mode", 380, 154, 20, 10});
  c.push_back({kIdcBasicHomeMode, ControlClass::kComboBox, "", 402, 152, 90, 60, ui::kDropDownList});
  c.push_back({ui::kIdStatic, ControlClass::kLabel, "Home Speed (HV)", 380, 166, 60, 10});
  c.push_back({kIdcBasicHv, ControlClass::kEdit, "", 445, 164, 47, 11, ui::kRight});
  // Axis status.
  c.push_back({ui::kIdStatic, ControlClass::kGroupBox, "", 105, 162, 200, 94});
  const Field status[] = {{kIdcBasicLogicPos, "Logic Position", ""}, {kIdcBasicEncoderPos, "Encoder Position", ""},
                          {kIdcBasicSpeed, "Curr.Speed", "PPS"},     {kIdcBasicAcc, "Curr. Acceleration", "PPS/Sec"}};
  // Four rows start at 174, 188, 202 and 216. The last one ends at 228, just above the Clear
  // button at 234.
  y = 174;
  for (const Field& f : status) {
    c.push_back({ui::kIdStatic, ControlClass::kLabel, f.label, 111, y + 2, 80, 10});
    c.push_back({f.id, ControlClass::kEdit, "", 193, y, 60, 12, ui::kRight | ui::kReadOnly});
    c.push_back({ui::kIdStatic, ControlClass::kLabel, f.unit, 257, y + 2, 44, 10});
    y += 14;
  }
  c.push_back({kIdcBasicClear, ControlClass::kPushButton, "Clear", 193, 234, 60, 16});
  // Signal lamps.
  struct Lamp {
    int id;
    const char* text;
  };
  c.push_back({ui::kIdStatic, ControlClass::kGroupBox, "", 315, 186, 185, 26});
  const Lamp limits[] = {{kIdcBasicLampLmtMinus, "LMT-"}, {kIdcBasicLampOrg, "ORG"}, {kIdcBasicLampNorg, "NORG"},
                         {kIdcBasicLampLmtPlus, "LMT+"}};
  // Four lamps at a pitch of 45 start at 316, 361, 406 and 451, with each label 13 to the right of
  // its lamp.
  int x = 316;
  for (const Lamp& l : limits) {
    c.push_back({l.id, ControlClass::kPicture, "", x, 196, 12, 12, ui::kCentreImage});
    c.push_back({ui::kIdStatic, ControlClass::kLabel, l.text, x + 13, 198, 26, 10});
    x += 45;
  }
  c.push_back({ui::kIdStatic, ControlClass::kGroupBox, "", 315, 218, 185, 26});
  const Lamp servo[] = {{kIdcBasicLampDrv, "DRV"}, {kIdcBasicLampRdy, "RDY"}, {kIdcBasicLampAlm, "ALM"},
                        {kIdcBasicLampInp, "INP"}, {kIdcBasicLampEmg, "EMG"}};
  // Five lamps need the tighter pitch of 36: the last starts at 460 and its label runs from 473 to
  // 493, inside the dialog's width of 500.
  x = 316;
  for (const Lamp& l : servo) {
    c.push_back({l.id, ControlClass::kPicture, "", x, 228, 12, 12, ui::kCentreImage});
    c.push_back({ui::kIdStatic, ControlClass::kLabel, l.text, x + 13, 230, 20, 10});
    x += 36;
  }
  // Captions over the groups.
  for (int i = 0; i < static_cast<int>(std::size(kCaptions)); ++i) {
    const CaptionRow& r = kCaptions[i];
    c.push_back({kIdcCaptionFirst + i, ControlClass::kLabel, r.text, r.x, r.y, r.width, 10});
  }
  // Bottom row.
  struct Bottom {
    int id;
    const char* text;
  };
  const Bottom bottom[] = {{kIdcBasicToConfig, "To Config"}, {kIdcBasicReset, "Reset"}, {kIdcBasicHome, "Home"},
                           {kIdcBasicReverse, "Reverse"},    {kIdcBasicStop, "Stop"},   {kIdcBasicForward, "Forward"},
                           {kIdcBasicReturn, "Return"}};
  // Seven buttons of width 62 at a pitch of 70: the last starts at 425 and ends at 487. An eighth
  // would go past the width of 500.
  x = 5;
  for (const Bottom& b : bottom) {
    c.push_back({b.id, ControlClass::kPushButton, b.text, x, 264, 62, 20});
    x += 70;
  }
  return t;
}

// Compares the bit patterns as unsigned numbers, because the records keep unsigned quantities in
// signed fields. With limits 1 and 4000, a value of -1 counts as 4294967295 and is refused; an
// upper limit of 4000000000, stored as -294967296, still works as a large limit. Both ends are
// included.
bool InUnsignedRange(std::int32_t value, std::int32_t min, std::int32_t max) {
  const auto v = static_cast<std::uint32_t>(value);
  return static_cast<std::uint32_t>(min) <= v && v <= static_cast<std::uint32_t>(max);
}

}  // namespace

// Sets up the template and the bindings and makes no card calls. The card and axis are kept as a
// wish here; BuildCardTree() replaces them with what the tree really offers.
CBasicOperationDlg::CBasicOperationDlg(MotionApi& api, int card, int axis, QWidget* parent)
    : Dialog(BasicTemplate(), parent), api_(api), active_card_(card), active_axis_(axis) {
  Bind(kIdcBasicForward, ui::Notify::kClicked, [this] { OnForward(); });
  Bind(kIdcBasicReverse, ui::Notify::kClicked, [this] { OnReverse(); });
  Bind(kIdcBasicHome, ui::Notify::kClicked, [this] { OnHome(); });
  Bind(kIdcBasicStop, ui::Notify::kClicked, [this] { OnStop(); });
  Bind(kIdcBasicReset, ui::Notify::kClicked, [this] { OnResetDsp(); });
  Bind(kIdcBasicChangeV, ui::Notify::kClicked, [this] { OnChangeV(); });
  Bind(kIdcBasicChangeP, ui::Notify::kClicked, [this] { OnChangeP(); });
  Bind(kIdcBasicClear, ui::Notify::kClicked, [this] { OnClear(); });
  Bind(kIdcBasicProfile, ui::Notify::kClicked, [this] { OnProfile(); });
  // The number given to EndDialog() becomes the result of DoModal() and is what
  // RunBasicOperationPage() returns to its caller.
  Bind(kIdcBasicToConfig, ui::Notify::kClicked, [this] { EndDialog(1); });
  Bind(kIdcBasicReturn, ui::Notify::kClicked, [this] { EndDialog(2); });
  Bind(kIdcBasicTree, ui::Notify::kSelChanged, [this] { OnTreeSelChanged(); });
  Bind(kIdcBasicHomeMode, ui::Notify::kSelChange, [this] { OnHomeModeChange(); });
  const int modes[] = {kIdcBasicPointToPoint, kIdcBasicConti, kIdcBasicMpg, kIdcBasicReciprocation};
  // The loop variable is captured by value, so each button keeps its own mode number after the
  // loop has ended.
  for (int mode = 0; mode < 4; ++mode) Bind(modes[mode], ui::Notify::kClicked, [this, mode] { OnDrivingMode(mode); });
  const int profiles[] = {kIdcBasicConst, kIdcBasicTCurve, kIdcBasicSCurve};
  for (int p = 0; p < 3; ++p) Bind(profiles[p], ui::Notify::kClicked, [this, p] { record_.profile = p; });
  Bind(kIdcBasicSym, ui::Notify::kClicked, [this] { record_.asymmetric = 0; });
  Bind(kIdcBasicAsym, ui::Notify::kClicked, [this] { record_.asymmetric = 1; });
  // The editable fields. The position, speed and acceleration displays are left out: they are
  // read-only and written by the timer, so their changes need no check.
  const int fields[] = {kIdcBasicSv, kIdcBasicV,  kIdcBasicA,  kIdcBasicD,        kIdcBasicK,       kIdcBasicL,
                        kIdcBasicP,  kIdcBasicAo, kIdcBasicHv, kIdcBasicMpgSpeed, kIdcBasicMpgRatio};
  for (int id : fields) Bind(id, ui::Notify::kChange, [this, id] { OnFieldChange(id); });
  BindEnableRules();
}

// Covers a page that is destroyed without having been closed by its caller; after an earlier close
// the call does nothing.
CBasicOperationDlg::~CBasicOperationDlg() { ClosePage(); }

// Common end of the card calls: keeps the result code, shows a failure in the status bar and tells
// the caller whether to go on. It uses status_ on failure, so the bar has to exist before the
// first call that can fail.
bool CBasicOperationDlg::Report(std::int16_t result, const char* call_text) {
  last_result_ = result;
  if (result == SUCCESS_NO_ERROR) return true;
  status_->ReportApiError(result, call_text);
  return false;
}

// --- opening and the tree ---

bool CBasicOperationDlg::OnInitDialog() {
  // The order below matters: the status bar before anything that reports, the combo entries before
  // UpdateControls() selects one, the tree before the record is loaded, and the record before the
  // first check for a running move.
  for (int i = 0; i < static_cast<int>(std::size(kCaptions)); ++i) {
    auto* label = new widgets::CStyledLabel;
    if (!SubclassControl(kIdcCaptionFirst + i, label)) continue;
    label->SetFont("Arial", 16, 700, false);
    label->SetBkColor(0x7C00, 0xA600, 1);
    if (kCaptions[i].white) label->SetTextColor(0xFFFFFF);
    label->SetText(kCaptions[i].text);
  }
  // Created before the tree is built, since reading the card information there may already need to
  // report a failure.
  status_ = std::make_unique<PageStatusBar>(*this, kBasicOperationTexts);
  for (const ButtonRow& row : kButtons) {
    auto* button = new widgets::CTexturedButton;
    if (!SubclassControl(row.id, button)) continue;
    button->BuildShadeTextures(4, 8, 20, 5, 0xFF3737);
    if (row.icon != 0) button->SetIconIds(row.icon, 0);
    if (row.focus_flat) button->SetFocusInFlatLook(true, true);
  }
  auto* combo = Item<ui::ComboBox>(kIdcBasicHomeMode);
  for (const HomeModeRow& row : kHomeModes) combo->AddString(row.text);
  // The lamps start dark and get their real state at the first timer tick.
  for (const LampRow& lamp : kLamps) SetLamp(lamp.id, lamp.colour, false);

  if (CMainDlg* main = MainWindow()) main->Store().GetCardList(&card_count_, nullptr);
  BuildCardTree();
  // The selection made while the tree was built stores and loads nothing, because
  // OnTreeSelChanged() returns early when there was no previous axis. The first record is
  // therefore fetched here.
  LoadRecord();
  UpdateControls();
  // Has to follow LoadRecord(), which replaces the whole record and with it the moving flag that
  // may be set here.
  WatchIfMoving();
  // The id is kept only when the timer really started, so that ClosePage() does not stop one that
  // is not running.
  if (SetTimer(kBasicStatusTimer, kBasicStatusTimerPeriodMs)) timer_ = kBasicStatusTimer;
  // The loaded record can still carry this flag from an earlier visit. Left set, it would make the
  // timer turn around a move that was not started as a cycle here.
  record_.reciprocating = 0;
  return true;
}

// Fills the tree with the cards and their axes, then selects the wanted axis or, when none was
// asked for, the first axis of the first card. The item texts are also the data: the card number
// and axis digit are later cut out of them by position.
void CBasicOperationDlg::BuildCardTree() {
  auto* tree = Item<ui::TreeControl>(kIdcBasicTree);
  ui::ImageList images(16, 16);
  images.AddIcon(232);
  images.AddIcon(136);
  tree->SetImageList(images);
  const int want_card = active_card_, want_axis = active_axis_;
  active_card_ = active_axis_ = -1;  // the selection below sets them
  {
    for (int index = 0; index < card_count_; ++index) {
      std::uint8_t card = 0;
      // The first card that cannot be read ends the listing; the cards inserted before it stay
      // usable.
      if (!Report(api_.ro730_get_cardinfo(static_cast<std::uint16_t>(index), &card, nullptr, nullptr),
                  "ro730_get_cardinfo()")) {
        break;
      }
      // The fixed text before the number is 14 characters long, which is why the readers take
      // everything from position 14. Changing the wording means changing mid(14) here and in
      // OnTreeSelChanged().
      ui::TreeItem item = tree->InsertItem(QStringLiteral("RIZU-RO730 ID:%1").arg(card & 0xFF), 0, 0);
      // The axis digit stands at position 5, after "AXIS-". It must stay a single digit because
      // the readers look at one character.
      for (int axis = 0; axis < kAxesPerCard; ++axis) tree->InsertItem(QStringLiteral("AXIS-%1").arg(axis), 1, 1, item);
      tree->Expand(item);
    }
  }
  ui::TreeItem first = tree->GetRootItem();
  if (first == nullptr) return;
  // The axis is a mask, so 0 is not a valid wish either; such a request falls through to the first
  // axis.
  if (want_card >= 0 && want_axis > 0) {
    for (ui::TreeItem card = first; card != nullptr; card = tree->GetNextSiblingItem(card)) {
      if (tree->GetItemText(card).mid(14).toInt() != want_card) continue;
      for (ui::TreeItem axis = tree->GetChildItem(card); axis != nullptr; axis = tree->GetNextSiblingItem(axis)) {
        const int digit = tree->GetItemText(axis).mid(5, 1).toInt();
        // Turns the digit into a mask for the comparison: "AXIS-3" gives 1 << 3 = 8.
        if ((1 << digit) == want_axis) {
          tree->SelectItem(axis);
          return;
        }
      }
    }
    // With no matching item nothing is selected, and the active card and axis stay at -1 as set
    // above.
    ui::MessageBox(this, "Incorrect m_ActiveCardID or m_ActiveAxis");
    return;
  }
  tree->SelectItem(tree->GetChildItem(first));
}

// Turns the selected item into a card number and axis mask and exchanges the records: the old
// axis's settings go to the store, the new axis's settings come from it. A first selection or a
// repeated one just sets the pair.
void CBasicOperationDlg::OnTreeSelChanged() {
  auto* tree = Item<ui::TreeControl>(kIdcBasicTree);
  ui::TreeItem item = tree->GetSelectedItem();
  if (item == nullptr) return;
  if (tree->ItemHasChildren(item)) {
    // Selecting the child changes the selection again, and that second notification does the work,
    // so this one stops here.
    tree->SelectItem(tree->GetChildItem(item));  // a card passes the selection on to its first axis
    return;
  }
  const QString text = tree->GetItemText(item);
  const QChar digit = text.size() > 5 ? text.at(5) : QChar('x');
  // The digits 0 to 5 become the masks 1, 2, 4, 8, 16 and 32. Text without such a digit falls back
  // to mask 1, the first axis.
  const int axis = digit >= QChar('0') && digit <= QChar('5') ? 1 << (digit.unicode() - '0') : 1;
  const int card = tree->GetItemText(tree->GetParentItem(item)).mid(14).toInt();
  const int previous_card = active_card_, previous_axis = active_axis_;
  active_card_ = card;
  active_axis_ = axis;
  // Without a previous axis record_ does not yet belong to any axis, so storing it would be wrong;
  // with an unchanged pair, reloading would discard the current edits.
  if ((card == previous_card && axis == previous_axis) || previous_card < 0 || previous_axis <= 0) return;
  // StoreRecord() files the record under the active pair, so the old pair is put back for the
  // call. Without this the old axis's settings would be written to the new axis.
  active_card_ = previous_card;
  active_axis_ = previous_axis;
  StoreRecord();
  active_card_ = card;
  active_axis_ = axis;
  LoadRecord();
  // A cycle or a watched move belongs to the axis it was started on.
  record_.reciprocating = 0;
  record_.lastForward = 0;
  UpdateControls();
  status_->ClearStatusPanes();
  // Runs after the load because the new axis may already be in motion and the loaded flag need not
  // say so.
  WatchIfMoving();
}

// Fetches two records for the active pair: the I/O settings, whose sensor levels OnHome() needs,
// and the motion parameters edited here. Without a main dialog or an axis both keep their present
// contents.
void CBasicOperationDlg::LoadRecord() {
  CMainDlg* main = MainWindow();
  if (main == nullptr || !HasAxis()) return;
  main->Store().GetAxisConfig(active_card_, active_axis_, &io_);
  main->Store().GetMotionParams(active_card_, active_axis_, &record_);
}

// Writes back the motion parameters alone; the I/O settings are just read by this page's code.
void CBasicOperationDlg::StoreRecord() {
  CMainDlg* main = MainWindow();
  if (main == nullptr || !HasAxis()) return;
  main->Store().SetMotionParams(active_card_, active_axis_, record_);
}

// Sets the moving flag but does not clear it. A flag already set in the loaded record stays until
// the timer sees the move finished and shows the reason.
void CBasicOperationDlg::WatchIfMoving() {
  if (!HasAxis()) return;
  std::uint8_t done = 0;
  std::uint16_t finish = 0;
  if (Report(api_.ro730_motion_done(Card(), Axis(), &done, &finish), "ro730_motion_done()") && done != 1) {
    record_.moving = 1;  // still moving from before: watched as if started here
  }
}

// --- showing and collecting the record ---

void CBasicOperationDlg::UpdateControls() {
  // Shows the record and repairs it on the way: r refers to record_ itself, so a corrected value
  // is also what gets sent to the card and stored later.
  AxisMotionParams& r = record_;
  Item<ui::ComboBox>(kIdcBasicHomeMode)->SetCurSel(r.homeMode);
  const int modes[] = {kIdcBasicPointToPoint, kIdcBasicConti, kIdcBasicMpg, kIdcBasicReciprocation};
  const int profiles[] = {kIdcBasicConst, kIdcBasicTCurve, kIdcBasicSCurve};
  // The range test protects the array access; a record with an unknown profile leaves the buttons
  // as they are.
  if (r.profile >= 0 && r.profile < 3) CheckRadioButton(kIdcBasicConst, kIdcBasicSCurve, profiles[r.profile]);
  CheckRadioButton(kIdcBasicSym, kIdcBasicAsym, r.asymmetric != 0 ? kIdcBasicAsym : kIdcBasicSym);
  if (r.drivingMode >= 0 && r.drivingMode < 4) {
    CheckRadioButton(kIdcBasicPointToPoint, kIdcBasicReciprocation, modes[r.drivingMode]);
  }
  // A value outside its limits goes to the minimum, not to the nearest limit: with limits 1 and
  // 4000, a stored 5000 becomes 1. The limits come with the axis's own record.
  if (!InUnsignedRange(r.startVelocity, r.speedMin, r.speedMax)) r.startVelocity = r.speedMin;
  if (!InUnsignedRange(r.driveVelocity, r.speedMin, r.speedMax)) r.driveVelocity = r.speedMin;
  if (!InUnsignedRange(r.homeSpeed, r.speedMin, r.speedMax)) r.homeSpeed = r.speedMin;
  if (!InUnsignedRange(r.acceleration, r.accelMin, r.accelMax)) r.acceleration = r.accelMin;
  if (!InUnsignedRange(r.deceleration, r.accelMin, r.accelMax)) r.deceleration = r.accelMin;
  if (!InUnsignedRange(r.jerk, r.jerkMin, r.jerkMax)) r.jerk = r.jerkMin;
  if (!InUnsignedRange(r.decelRate, r.jerkMin, r.jerkMax)) r.decelRate = r.jerkMin;
  if (r.outputPulse < 1) r.outputPulse = 1;  // a move always has a distance
  ShowFields();
  ShowServo();
}

// Writing an edit raises the same change notification as typing. While writing_ is set,
// OnFieldChange() ignores it, so a half-filled page is not checked against the record.
void CBasicOperationDlg::ShowFields() {
  writing_ = true;
  const AxisMotionParams& r = record_;
  SetDlgItemInt(kIdcBasicSv, r.startVelocity);
  SetDlgItemInt(kIdcBasicA, r.acceleration);
  SetDlgItemInt(kIdcBasicD, r.deceleration);
  SetDlgItemInt(kIdcBasicK, r.jerk);
  SetDlgItemInt(kIdcBasicL, r.decelRate);
  SetDlgItemInt(kIdcBasicP, r.outputPulse);
  SetDlgItemInt(kIdcBasicAo, r.offsetPulse);
  SetDlgItemInt(kIdcBasicHv, r.homeSpeed);
  SetDlgItemInt(kIdcBasicMpgSpeed, r.mpgOutputSpeed);
  SetDlgItemInt(kIdcBasicMpgRatio, r.mpgPulseRatio);
  // Cleared before ShowVField(), which sets and clears the flag itself. It is a plain flag and not
  // a counter, so guarded sections must not be nested.
  writing_ = false;
  ShowVField();
}

// One edit serves two record fields: the velocity of the MPG mode and that of the other modes. It
// has to be rewritten after each change of drivingMode, otherwise CollectFields() would put the
// old mode's number into the new mode's field.
void CBasicOperationDlg::ShowVField() {
  writing_ = true;
  SetDlgItemInt(kIdcBasicV, record_.drivingMode == kModeMpg ? record_.mpgVelocity : record_.driveVelocity);
  writing_ = false;
}

// Reads the edits back without checking ranges; that is left to OnFieldChange(), which judges each
// entry as it changes. The driving mode decides which velocity receives the V field.
void CBasicOperationDlg::CollectFields() {
  AxisMotionParams& r = record_;
  r.startVelocity = GetDlgItemInt(kIdcBasicSv);
  (r.drivingMode == kModeMpg ? r.mpgVelocity : r.driveVelocity) = GetDlgItemInt(kIdcBasicV);
  r.acceleration = GetDlgItemInt(kIdcBasicA);
  r.deceleration = GetDlgItemInt(kIdcBasicD);
  r.jerk = GetDlgItemInt(kIdcBasicK);
  r.decelRate = GetDlgItemInt(kIdcBasicL);
  r.outputPulse = GetDlgItemInt(kIdcBasicP);
  // The record holds 16 bits, and the cast would wrap a larger number: 40000 would turn into
  // -25536. OnFieldChange() replaces entries outside -32768 to 32767 with the recorded value.
  r.offsetPulse = static_cast<std::int16_t>(GetDlgItemInt(kIdcBasicAo));
  r.homeSpeed = GetDlgItemInt(kIdcBasicHv);
  r.mpgOutputSpeed = GetDlgItemInt(kIdcBasicMpgSpeed);
  r.mpgPulseRatio = GetDlgItemInt(kIdcBasicMpgRatio);
}

// The lamp is lit when the output status reads 0 and dark for other values. A failed read leaves
// it unchanged.
void CBasicOperationDlg::ShowServo() {
  if (!HasAxis()) return;
  std::uint8_t out = 0;
  if (!Report(api_.ro730_get_out1_status(Card(), Axis(), &out), "ro730_get_out1_status()")) return;
  SetLamp(kIdcBasicServo, kRed, out == 0);
}

void CBasicOperationDlg::SetLamp(int id, std::uint32_t colour, bool lit) {
  auto* picture = Item<ui::Picture>(id);
  if (picture == nullptr) return;
  picture->SetImage(resources::MakeLamp(QColor::fromRgb(colour), lit, 16));
  // Keeps the state on the control itself, where it can be read without examining the image.
  picture->setProperty("lit", lit);
}

// --- field checks ---

void CBasicOperationDlg::OnFieldChange(int id) {
  if (writing_) return;  // the page's own writes are not checked again
  AxisMotionParams& r = record_;
  bool ok = false;
  // The text is read twice, signed and unsigned, because the fields differ in what they accept.
  // The parsed flag belongs to the unsigned reading.
  const int value = GetDlgItemInt(id, nullptr, true);
  bool parsed = false;
  const unsigned uvalue = static_cast<unsigned>(GetDlgItemInt(id, &parsed, false));
  std::int32_t* target = nullptr;
  switch (id) {
    case kIdcBasicSv:
    case kIdcBasicHv:
      ok = InUnsignedRange(value, r.speedMin, r.speedMax);
      target = id == kIdcBasicSv ? &r.startVelocity : &r.homeSpeed;
      break;
    case kIdcBasicV:
      ok = InUnsignedRange(value, r.speedMin, r.speedMax) &&
           (r.drivingMode != kModeMpg || static_cast<std::uint32_t>(value) >= static_cast<std::uint32_t>(r.mpgVelocity));
      // In MPG mode the field shows the hand wheel's velocity, and that is what it changes.
      target = r.drivingMode == kModeMpg ? &r.mpgVelocity : &r.driveVelocity;
      break;
    case kIdcBasicA:
    case kIdcBasicD:
      ok = InUnsignedRange(value, r.accelMin, r.accelMax);
      target = id == kIdcBasicA ? &r.acceleration : &r.deceleration;
      break;
    case kIdcBasicK:
    case kIdcBasicL:
      // Judged on the unsigned reading, so entries above 2147483647 can pass if the limits allow
      // them. They are stored as the same 32 bits: 3000000000 is kept as -1294967296.
      ok = parsed && InUnsignedRange(static_cast<std::int32_t>(uvalue), r.jerkMin, r.jerkMax);
      target = id == kIdcBasicK ? &r.jerk : &r.decelRate;
      break;
    case kIdcBasicP:
      // The upper bound is the largest value the signed field can hold, and its negative fits as
      // well, which StartMove() needs for the reverse direction. Zero is refused because it would
      // be a move without distance.
      ok = parsed && uvalue >= 1 && uvalue <= 2147483647u;
      target = &r.outputPulse;
      break;
    // Handled apart from the others because it may be negative and its record field has 16 bits,
    // so it cannot go through the 32-bit target pointer. A good value returns here, a bad one
    // falls through to the beep.
    case kIdcBasicAo: {
      ok = false;
      int signed_value = 0;
      bool signed_parsed = false;
      signed_value = GetDlgItemInt(id, &signed_parsed, true);
      if (signed_parsed && signed_value >= -32768 && signed_value <= 32767) {
        r.offsetPulse = static_cast<std::int16_t>(signed_value);
        return;
      }
      break;
    }
    case kIdcBasicMpgSpeed:
      if (parsed && uvalue >= 10 && uvalue <= 5000) {
        // Accepted from 10 to 5000, both included. The velocity shown in MPG mode is set along
        // with it, so the two start out equal when that mode is entered.
        r.mpgOutputSpeed = r.mpgVelocity = static_cast<std::int32_t>(uvalue);
        return;
      }
      break;
    case kIdcBasicMpgRatio:
      if (parsed && uvalue >= 1 && uvalue <= 10000) {
        r.mpgPulseRatio = static_cast<std::int32_t>(uvalue);
        // A new ratio also takes the MPG velocity back to the output speed, dropping a value
        // entered separately.
        r.mpgVelocity = r.mpgOutputSpeed;
        return;
      }
      break;
    default:
      return;
  }
  if (ok && target != nullptr) {
    *target = (id == kIdcBasicK || id == kIdcBasicL || id == kIdcBasicP) ? static_cast<std::int32_t>(uvalue) : value;
    return;
  }
  // Reached by refused entries only: the record still has the last accepted value, and the field
  // goes back to that. The writing_ flag keeps this rewrite from being checked in turn.
  ui::MessageBeep();
  // Rewrite the field from the record.
  writing_ = true;
  long long shown = 0;
  switch (id) {
    case kIdcBasicSv: shown = r.startVelocity; break;
    case kIdcBasicV: shown = r.drivingMode == kModeMpg ? r.mpgVelocity : r.driveVelocity; break;
    case kIdcBasicA: shown = r.acceleration; break;
    case kIdcBasicD: shown = r.deceleration; break;
    case kIdcBasicK: shown = r.jerk; break;
    case kIdcBasicL: shown = r.decelRate; break;
    case kIdcBasicP: shown = r.outputPulse; break;
    case kIdcBasicAo: shown = r.offsetPulse; break;
    case kIdcBasicHv: shown = r.homeSpeed; break;
    case kIdcBasicMpgSpeed: shown = r.mpgOutputSpeed; break;
    case kIdcBasicMpgRatio: shown = r.mpgPulseRatio; break;
    default: break;
  }
  SetDlgItemInt(id, shown);
  writing_ = false;
}

// The combo position is stored as it is, since the entries were added in the order of kHomeModes.
// Without a selection the record keeps its mode.
void CBasicOperationDlg::OnHomeModeChange() {
  auto* combo = Item<ui::ComboBox>(kIdcBasicHomeMode);
  const int index = combo->GetCurSel();
  if (index >= 0 && combo->GetCount() > 1) record_.homeMode = index;
}

// --- operations ---

void CBasicOperationDlg::StartMove(bool forward) {
  // Starts a move from what the fields show now. The driving mode and the speed profile choose the
  // library call, and an accepted call sets the moving flag, which makes the timer watch the axis
  // and the enable rules lock the start buttons.
  if (!HasAxis()) return;
  CollectFields();
  status_->ClearStatusPanes();
  const AxisMotionParams& r = record_;
  // The direction of a fixed-distance move lies in the sign: an output pulse of 500 gives 500
  // forward and -500 in reverse.
  const std::int32_t distance = forward ? r.outputPulse : -r.outputPulse;
  const auto sv = static_cast<std::uint32_t>(r.startVelocity), v = static_cast<std::uint32_t>(r.driveVelocity);
  std::int16_t rc = 0;
  const char* text = nullptr;
  switch (r.drivingMode) {
    case kModePointToPoint:
    case kModeReciprocation:
      if (r.profile == kProfileConst) {
        rc = api_.ro730_const_move(Card(), Axis(), v, distance);
        text = "ro730_const_move()";
      } else if (r.profile == kProfileT) {
        const auto a = static_cast<std::uint32_t>(r.acceleration);
        // In symmetric mode the deceleration field is ignored: with A = 1000 and D = 400 the card
        // gets 1000 for both. The 400 stays in the record for a return to asymmetric mode.
        const auto d = r.asymmetric != 0 ? static_cast<std::uint32_t>(r.deceleration) : a;
        rc = api_.ro730_t_move(Card(), Axis(), sv, v, a, d, distance);
        text = "ro730_t_move()";
      } else {
        // The S-curve takes K and L where the T-profile takes A and D, and L follows K in the same
        // way when symmetric.
        const auto k = static_cast<std::uint32_t>(r.jerk);
        const auto l = r.asymmetric != 0 ? static_cast<std::uint32_t>(r.decelRate) : k;
        rc = api_.ro730_s_move(Card(), Axis(), sv, v, k, l, distance);
        text = "ro730_s_move()";
      }
      // The timer reads these two flags at the end of the move to decide whether to start another
      // one and in which direction.
      if (r.drivingMode == kModeReciprocation) {
        record_.reciprocating = 1;
        record_.lastForward = forward ? 1 : 0;
      }
      break;
    case kModeConti:
      // A continuous move has no distance, so the direction goes as a separate argument, 1 for
      // forward. The acceleration is sent whichever profile is chosen.
      rc = api_.ro730_velocity_move(Card(), Axis(), sv, v, static_cast<std::uint32_t>(r.acceleration), forward ? 1 : 0);
      text = "ro730_velocity_move()";
      break;
    default:
      return;  // MPG: the hand wheel drives the axis
  }
  if (Report(rc, text)) record_.moving = 1;
}

// A home search takes two steps: first the mode and the sensor levels are set on the card, then
// the search starts with the speeds from the fields. The moving flag is set if the start is
// accepted, so the timer reports the end as for other moves.
void CBasicOperationDlg::OnHome() {
  if (!HasAxis()) return;
  CollectFields();
  status_->ClearStatusPanes();
  const AxisMotionParams& r = record_;
  // A stored mode outside 0 to 5 uses the first row instead of reading past the table.
  const HomeModeRow& mode = kHomeModes[r.homeMode >= 0 && r.homeMode < 6 ? r.homeMode : 0];
  // The levels come from the I/O record loaded with the axis. Each is sent as 1 only if it is
  // exactly 1; other stored values count as 0.
  const std::int16_t cfg = api_.ro730_set_home_cfg(Card(), Axis(), io_.homeLogic == 1 ? 1 : 0,
                                                   io_.nearHomeLogic == 1 ? 1 : 0, io_.indexLogic == 1 ? 1 : 0,
                                                   mode.code, 0);
  // A search with the card's previous mode or sensor levels could run the wrong way or miss its sensor.
  if (!Report(cfg, "ro730_set_home_cfg()")) return;
  const auto a = static_cast<std::uint32_t>(r.acceleration);
  const auto d = r.asymmetric != 0 ? static_cast<std::uint32_t>(r.deceleration) : a;
  if (Report(api_.ro730_home_start(Card(), Axis(), static_cast<std::uint32_t>(r.startVelocity), a, d,
                                   static_cast<std::uint32_t>(r.driveVelocity), static_cast<std::uint32_t>(r.homeSpeed),
                                   mode.direction),
             "ro730_home_start()")) {
    record_.moving = 1;
  }
}

// The cycle flag is cleared so that the timer does not answer the end of this move with a new one.
// The moving flag stays set, because the axis may still be slowing down; the timer clears it once
// the card reports the move done. After a failed stop the cycle goes on.
void CBasicOperationDlg::OnStop() {
  if (!HasAxis()) return;
  if (Report(api_.ro730_stop_move(Card(), Axis(), 0), "ro730_stop_move()")) record_.reciprocating = 0;
}

void CBasicOperationDlg::OnResetDsp() {
  if (!HasAxis()) return;
  ui::StatusBar* bar = status_->Bar();
  bar->SetText(0, "");
  bar->SetText(1, "Command message");
  bar->SetText(2, "Please wait to reset DSP!!");
  // The reset call runs on the user-interface thread, so a normal update would wait until it
  // returns. Repainting at once makes the message visible during the wait.
  bar->repaint();
  // After a failure the store and the lamp are left alone, and the error stays in the status bar.
  if (!Report(api_.ro730_reset(Card()), "ro730_reset()")) return;
  if (CMainDlg* main = MainWindow()) main->Store().ResetAxisIoRecords(active_card_);
  std::uint8_t out = 0;
  // The servo output is read again because the reset may have changed it.
  if (Report(api_.ro730_get_out1_status(Card(), Axis(), &out), "ro730_get_out1_status()")) {
    SetLamp(kIdcBasicServo, kRed, out == 0);
  }
  bar->SetText(1, "");
  bar->SetText(2, "");
  bar->repaint();
}

// Takes the number straight from the field and sends it to the running move; the rest of the
// record is not collected. The enable rules offer the button only during a move, outside MPG mode
// and for profiles other than the S-curve.
void CBasicOperationDlg::OnChangeV() {
  if (!HasAxis()) return;
  const int v = GetDlgItemInt(kIdcBasicV);
  Report(api_.ro730_t_change_v(Card(), Axis(), static_cast<std::uint32_t>(v), 0), "ro730_t_change_v()");
}

void CBasicOperationDlg::OnChangeP() {
  if (!HasAxis()) return;
  const int p = GetDlgItemInt(kIdcBasicP);
  Report(api_.ro730_change_p(Card(), Axis(), p, 1), "ro730_change_p()");
}

// Sets the command and the encoder counter to 0 separately, so a failure of the first does not
// prevent the second. The displays follow at the next timer tick.
void CBasicOperationDlg::OnClear() {
  if (!HasAxis()) return;
  Report(api_.ro730_set_cmdcounter(Card(), Axis(), 0), "ro730_set_cmdcounter()");
  Report(api_.ro730_set_enccounter(Card(), Axis(), 0), "ro730_set_enccounter()");
}

// Handles a click on one of the mode buttons. Entering or leaving MPG mode involves the card,
// while changes among the other three modes only alter the record and the V field.
void CBasicOperationDlg::OnDrivingMode(int mode) {
  const int modes[] = {kIdcBasicPointToPoint, kIdcBasicConti, kIdcBasicMpg, kIdcBasicReciprocation};
  if (mode != kModeMpg) {
    if (record_.drivingMode == kModeMpg && HasAxis()) {
      if (Report(api_.ro730_set_mpg(Card(), Axis(), 0, 0, 0, 0.0f), "ro730_set_mpg()")) {
        status_->ClearStatusPanes();
        record_.drivingMode = mode;
        ShowVField();
      }
    }
    record_.drivingMode = mode;
    ShowVField();
    return;
  }
  // Entering MPG mode twice would repeat the card setup, and without an axis there is nothing to
  // set up.
  if (record_.drivingMode == kModeMpg || !HasAxis()) return;
  api_.ro730_mpg_config(Card(), 2, 8, 2, Axis(), 1);
  const std::int16_t rc = api_.ro730_set_mpg(Card(), Axis(), 1, static_cast<std::uint32_t>(record_.mpgOutputSpeed), 0,
                                             static_cast<float>(record_.mpgPulseRatio));
  // The record takes the new mode only once the card has accepted it, since the enable rules lock
  // the move buttons by this value.
  if (rc == SUCCESS_NO_ERROR) {
    last_result_ = rc;
    status_->ClearStatusPanes();
    record_.drivingMode = kModeMpg;
    ShowVField();
    return;
  }
  // The click has already moved the radio mark, so after a refusal it goes back to the mode still
  // in force.
  if (record_.drivingMode >= 0 && record_.drivingMode < 4) {
    CheckRadioButton(kIdcBasicPointToPoint, kIdcBasicReciprocation, modes[record_.drivingMode]);
  }
  ShowVField();
  Report(rc, "ro730_set_mpg()");
}

// Opens the monitor window with a scale estimated from the recorded distance and velocity, not
// from a measured move.
void CBasicOperationDlg::OnProfile() {
  if (!HasAxis()) return;
  const double p = std::fabs(static_cast<double>(record_.outputPulse));
  // Going through the unsigned type keeps a velocity above 2147483647 from becoming negative.
  const double v = static_cast<double>(static_cast<std::uint32_t>(record_.driveVelocity));
  // One and a half times the time the distance takes at full velocity, leaving room for the ramps:
  // 10000 pulses at 2000 PPS take 5 seconds, so the width is 7.5. A zero velocity gives infinity
  // instead of a division by zero.
  const double width = v > 0 ? p * 1.5 / v : std::numeric_limits<double>::infinity();  // the monitor falls back
  // Scaled to the larger of the two numbers so that both position and speed fit: with 10000 and
  // 2000 the height is 24000.
  const double height = 2.4 * std::max(p, v);
  auto* window = new CProfileDlg(api_, active_card_, active_axis_, width, height);
  if (!window->Create(this)) {
    ui::MessageBox(this, "Error creating Dialog");
    window->deleteLater();  // never shown: there is no window to show
    return;
  }
  window->ShowWindow();
  profile_ = window;
}

// --- polling ---

void CBasicOperationDlg::OnTimer(int id) {
  if (id == kBasicStatusTimer) OnStatusTimer();
}

void CBasicOperationDlg::OnStatusTimer() {
  // One polling round. The motion state comes first, as it may start the next half of a cycle;
  // then the counters and lamps are refreshed whether or not the axis moves.
  if (!HasAxis()) return;
  // These stay 0 when no move is watched, so the speed and acceleration displays fall back to 0
  // after a move.
  std::int32_t speed = 0, acc = 0;
  if (record_.moving == 1) {
    Report(api_.ro730_get_speed(Card(), Axis(), &speed), "ro730_get_speed()");
    Report(api_.ro730_get_acc(Card(), Axis(), &acc), "ro730_get_acc()");
    std::uint8_t done = 0;
    std::uint16_t finish = 0;
    if (Report(api_.ro730_motion_done(Card(), Axis(), &done, &finish), "ro730_motion_done()") && done == 1) {
      status_->ShowDriveFinish(finish);
      // Cleared before the turn-around below: a newly accepted move sets the flag again, and
      // clearing it afterwards would leave that move unwatched.
      record_.moving = 0;
      // The cycle turns around only after a move that reached its end, and only while the mode is still
      // reciprocation.
      if (record_.reciprocating == 1) {
        // A finish word of 0x0008 shares no bit with the mask and lets the cycle continue; 0x2000
        // is in the mask and ends it.
        if (record_.drivingMode != kModeReciprocation || (finish & kAbnormalFinish) != 0) {
          record_.reciprocating = 0;
        } else if (record_.lastForward == 1) {
          OnReverse();
        } else {
          OnForward();
        }
      }
    }
  }
  SetDlgItemInt(kIdcBasicSpeed, speed);
  SetDlgItemInt(kIdcBasicAcc, acc);
  std::int32_t enc = 0, cmd = 0;
  // Each counter is written only after a good read, so a failed call leaves the last known
  // position on display.
  if (Report(api_.ro730_get_enccounter(Card(), Axis(), &enc), "ro730_get_enccounter()")) {
    SetDlgItemInt(kIdcBasicEncoderPos, enc);
  }
  if (Report(api_.ro730_get_cmdcounter(Card(), Axis(), &cmd), "ro730_get_cmdcounter()")) {
    SetDlgItemInt(kIdcBasicLogicPos, cmd);
  }
  std::uint16_t bits = 0;
  // After a failed read the lamps keep what they showed.
  if (Report(api_.ro730_get_mdi_status(Card(), Axis(), &bits), "ro730_get_di_status()")) {
    for (const LampRow& lamp : kLamps) SetLamp(lamp.id, lamp.colour, (bits & lamp.bit) != 0);
  }
  std::uint16_t err = 0;
  Report(api_.ro730_get_error_status(Card(), Axis(), &err), "ro730_get_error_status()");
}

// --- enable rules ---

void CBasicOperationDlg::BindEnableRules() {
  // The conditions sit in one table and are evaluated against the live record, so code that
  // changes the mode, the profile or the moving flag need not touch the controls. The lambdas
  // capture nothing, which lets them be stored as plain function pointers.
  struct Rule {
    int id;
    bool (*enabled)(const AxisMotionParams& r);
  };
  static constexpr Rule kRules[] = {
      {kIdcBasicAo, [](const AxisMotionParams& r) { return r.drivingMode == kModePointToPoint; }},
      {kIdcBasicP,
       [](const AxisMotionParams& r) {
         return r.drivingMode == kModePointToPoint || r.drivingMode == kModeReciprocation;
       }},
      {kIdcBasicSv, [](const AxisMotionParams& r) { return r.drivingMode != kModeMpg && r.profile != kProfileConst; }},
      {kIdcBasicA, [](const AxisMotionParams& r) { return r.drivingMode != kModeMpg && r.profile == kProfileT; }},
      {kIdcBasicD,
       [](const AxisMotionParams& r) {
         return r.drivingMode != kModeMpg && r.profile == kProfileT && r.asymmetric != 0;
       }},
      {kIdcBasicK, [](const AxisMotionParams& r) { return r.drivingMode != kModeMpg && r.profile == kProfileS; }},
      {kIdcBasicL,
       [](const AxisMotionParams& r) {
         return r.drivingMode != kModeMpg && r.profile == kProfileS && r.asymmetric != 0;
       }},
      // The S-curve uses the symmetry as well (L := K when symmetric).
      {kIdcBasicSym, [](const AxisMotionParams& r) { return r.drivingMode != kModeMpg && r.profile != kProfileConst; }},
      {kIdcBasicAsym, [](const AxisMotionParams& r) { return r.drivingMode != kModeMpg && r.profile != kProfileConst; }},
      {kIdcBasicConst, [](const AxisMotionParams& r) { return r.drivingMode != kModeMpg; }},
      {kIdcBasicTCurve, [](const AxisMotionParams& r) { return r.drivingMode != kModeMpg; }},
      {kIdcBasicSCurve, [](const AxisMotionParams& r) { return r.drivingMode != kModeMpg; }},
      {kIdcBasicChangeP,
       [](const AxisMotionParams& r) { return r.moving == 1 && r.drivingMode == kModePointToPoint; }},
      {kIdcBasicChangeV,
       [](const AxisMotionParams& r) {
         return r.moving == 1 && r.drivingMode != kModeMpg && r.profile != kProfileS;
       }},
      {kIdcBasicForward, [](const AxisMotionParams& r) { return r.moving != 1 && r.drivingMode != kModeMpg; }},
      {kIdcBasicReverse, [](const AxisMotionParams& r) { return r.moving != 1 && r.drivingMode != kModeMpg; }},
      {kIdcBasicHome, [](const AxisMotionParams& r) { return r.moving != 1 && r.drivingMode != kModeMpg; }},
      {kIdcBasicMpgSpeed, [](const AxisMotionParams& r) { return r.drivingMode != kModeMpg; }},
      {kIdcBasicMpgRatio, [](const AxisMotionParams& r) { return r.drivingMode != kModeMpg; }},
  };
  for (const Rule& rule : kRules) {
    auto enabled = rule.enabled;
    // The function pointer is copied into the handler, while record_ is read through the page at
    // each update and not frozen at binding time.
    BindUpdateUi(rule.id, [this, enabled](ui::CmdUi& ui) { ui.Enable(enabled(record_)); });
  }
}

// --- closing ---

void CBasicOperationDlg::OnDestroy() { ClosePage(); }

// May be reached from the caller, from OnDestroy() and from the destructor; closed_ makes the
// later calls do nothing. A page whose controls were not built has loaded no record, and storing
// would overwrite the axis's settings with unloaded values.
void CBasicOperationDlg::ClosePage() {
  if (closed_ || !IsBuilt()) return;
  closed_ = true;
  StoreRecord();
  // The value -1 means that no timer is running, either because it did not start or because it was
  // already stopped.
  if (timer_ != -1) {
    KillTimer(timer_);
    timer_ = -1;
  }
}

int RunBasicOperationPage(MotionApi& api, PageContext& context) {
  CBasicOperationDlg page(api, context.card, context.axis);
  const int result = page.DoModal();
  // Closes the page here, so that the store holds the edited record before the caller goes on to
  // the next page.
  page.ClosePage();
  // Hands back the selection the page ended with. Both values are -1 if no axis was selected,
  // which another page opened from this context has to accept.
  context.card = page.ActiveCard();
  context.axis = page.ActiveAxis();
  return result;
}

}  // namespace ro730::op
