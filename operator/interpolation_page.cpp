/*
 * Runs a modal page that edits one interpolation record and starts line and arc moves from it.
 * Control handlers write their choices into record_, idle rules read it to enable the controls,
 * and OnInterpolationMove picks the library call from it. The timer polls positions and, while
 * record_.moving is 1, waits for the main axis to finish. The record is swapped through the
 * settings store when the card changes and saved when the page closes. active_axis_ holds the main
 * axis mask and has to follow record_.mainAxis whenever that changes. Axes are one-bit masks, with
 * 0 for none.
 */
#include "operator/interpolation_page.h"

#include <algorithm>
#include <climits>
#include <functional>

#include "operator/main_dlg.h"
#include "operator/widgets/styled_label.h"
#include "operator/widgets/textured_button.h"
#include "platform/ui/message_service.h"
#include "resources/project_resources.h"

namespace ro730::op {
namespace {

using D = CInterpolationMoveDlg;
using ui::ControlClass;

constexpr int kCardIcon = 232;
// BuildCardTree writes this prefix and CardNumberOf strips it again, so the card number survives
// only in the item's text. Both must use the same constant.
constexpr char kCardPrefix[] = "RIZU-RO730 ID:";
// The range of the edits marked kLimited. kLimitMin is also what UpdateControls puts in place of a
// stored value outside the range.
constexpr std::int32_t kLimitMin = 0;
constexpr std::int32_t kLimitMax = 10000000;

enum Caption : int {
  kCapMode = 1046, kCapAcc = 1047, kCapAxes = 1048, kCapParams = 1049, kCapArc = 1050, kCapServo = 1051,
  kCapPoints = 1052, kCapStatus = 1053, kCapSym = 1054,
};

struct CaptionRow {
  int id;
  const char* text;
};
// The template leaves these labels empty; OnInitDialog replaces them with styled labels and takes
// their texts from here.
constexpr CaptionRow kCaptions[] = {
    {kCapMode, " Interpolation Mode "}, {kCapAcc, " Acc Mode "}, {kCapAxes, " Axis Dispostion "},
    {kCapParams, " Parameters "}, {kCapArc, " Arc Mode "}, {kCapServo, " Servo on/off "},
    {kCapSym, " Acc/Dec Sym "}, {kCapPoints, " Finish Ponits / Center Points Settins "},
    {kCapStatus, " Position Status "},
};

struct ButtonRow {
  int id;
  int icon;
  bool flat_focus;
};
constexpr ButtonRow kButtons[] = {
    {ui::kIdCancel, 149, true}, {D::kIdcMove, 151, false}, {D::kIdcStop, 147, false},
    {D::kIdcReset, 162, true},  {D::kIdcClear, 153, true}, {ui::kIdOk, 150, true},
};

// The six mode radios in mode order, and which modes draw an arc or take a third axis.
constexpr int kModeRadios[] = {D::kIdcLinear2, D::kIdcLinear3, D::kIdcCircular,
                               D::kIdcAbsLinear2, D::kIdcAbsLinear3, D::kIdcAbsCircular};
// The position in this table is the value of accelMode: 0 constant speed, 1 T-curve, 2 S-curve.
constexpr int kProfileRadios[] = {D::kIdcConst, D::kIdcTCurve, D::kIdcSCurve};
// Modes 3 to 5 repeat the shapes of 0 to 2 through the library's abs calls, so a shape test has to
// name both members of a pair.
bool Circular(int mode) { return mode == 2 || mode == 5; }
bool ThreeAxes(int mode) { return mode == 1 || mode == 4; }

// The first radio of the mode, profile, arc direction and symmetry sets carries kGroup, which
// marks where a set begins. The AO edit is hidden but still belongs to kEdits, so its value is
// shown and collected with the others.
ui::DialogTemplate PageTemplate() {
  using namespace ui;
  DialogTemplate t;
  t.caption = "Interpolation Move";
  t.width = 360;
  t.height = 300;
  t.font_face = "Tahoma";
  t.font_points = 10;
  // The finish and centre point edits do not use this style but kRight alone, because their values
  // may be negative and a minus sign has to be typed.
  const unsigned num = kNumber | kRight;
  t.controls = {
      {D::kIdcTree, ControlClass::kTree, "", 7, 7, 80, 250, kTreeLines | kSunken},
      // Interpolation mode.
      {1284, ControlClass::kGroupBox, "", 92, 10, 144, 47},
      {kCapMode, ControlClass::kLabel, "", 92, 7, 144, 8},
      {D::kIdcLinear2, ControlClass::kRadioButton, "Linear 2D", 98, 21, 41, 9, kGroup},
      {D::kIdcLinear3, ControlClass::kRadioButton, "Linear 3D", 98, 31, 41, 9},
      {D::kIdcCircular, ControlClass::kRadioButton, "Circular", 98, 41, 41, 9},
      {D::kIdcAbsLinear2, ControlClass::kRadioButton, "Abs. Linear 2D", 161, 21, 62, 9},
      {D::kIdcAbsLinear3, ControlClass::kRadioButton, "Abs. Linear 3D", 161, 31, 62, 9},
      {D::kIdcAbsCircular, ControlClass::kRadioButton, "Abs. Circular", 161, 41, 62, 9},
      // Acceleration mode.
      {1273, ControlClass::kGroupBox, "", 237, 10, 48, 47},
      {kCapAcc, ControlClass::kLabel, "", 237, 7, 48, 8},
      {D::kIdcConst, ControlClass::kRadioButton, "Const", 241, 21, 39, 9, kGroup},
      {D::kIdcTCurve, ControlClass::kRadioButton, "T-Curve", 241, 31, 39, 9},
      {D::kIdcSCurve, ControlClass::kRadioButton, "S-Curve", 241, 41, 39, 9},
      // Axes.
      {1274, ControlClass::kGroupBox, "", 286, 10, 66, 47},
      {kCapAxes, ControlClass::kLabel, "", 286, 7, 66, 8},
      {kIdStatic, ControlClass::kLabel, "Main", 292, 17, 17, 8},
      {kIdStatic, ControlClass::kLabel, "2nd", 292, 30, 17, 8},
      {kIdStatic, ControlClass::kLabel, "3rd", 292, 43, 17, 8},
      {D::kIdcMainAxis, ControlClass::kComboBox, "", 312, 15, 37, 59, kDropDownList},
      {D::kIdcSecondAxis, ControlClass::kComboBox, "", 312, 28, 37, 57, kDropDownList},
      {D::kIdcThirdAxis, ControlClass::kComboBox, "", 312, 41, 37, 61, kDropDownList},
      // Parameters.
      {1275, ControlClass::kGroupBox, "", 92, 61, 193, 100},
      {kCapParams, ControlClass::kLabel, "", 92, 58, 193, 8},
      {kIdStatic, ControlClass::kLabel, "Start Velocity (SV)", 99, 70, 60, 8},
      {kIdStatic, ControlClass::kLabel, "Drive Velocity (V)", 99, 83, 60, 8},
      {kIdStatic, ControlClass::kLabel, "Acceleration (A)", 99, 96, 60, 8},
      {kIdStatic, ControlClass::kLabel, "Deceleration (D)", 99, 109, 60, 8},
      {kIdStatic, ControlClass::kLabel, "Jerk (K)", 99, 122, 60, 8},
      {kIdStatic, ControlClass::kLabel, "Decelerating Rate (L)", 99, 135, 60, 8},
      {D::kIdcSv, ControlClass::kEdit, "", 165, 68, 37, 12, num},
      {D::kIdcV, ControlClass::kEdit, "", 165, 81, 37, 12, num},
      {D::kIdcA, ControlClass::kEdit, "", 165, 94, 37, 12, num},
      {D::kIdcD, ControlClass::kEdit, "", 165, 107, 37, 12, num},
      {D::kIdcK, ControlClass::kEdit, "", 165, 120, 37, 12, num},
      {D::kIdcL, ControlClass::kEdit, "", 165, 133, 37, 12, num},
      {D::kIdcAo, ControlClass::kEdit, "", 165, 146, 37, 12, num | kHidden},
      {kIdStatic, ControlClass::kLabel, "Offset Pulse (AO)", 99, 148, 60, 8, kHidden},
      {kIdStatic, ControlClass::kLabel, "PPS", 212, 70, 46, 8},
      {kIdStatic, ControlClass::kLabel, "PPS", 212, 83, 46, 8},
      {kIdStatic, ControlClass::kLabel, "PPS/Sec", 212, 96, 46, 8},
      {kIdStatic, ControlClass::kLabel, "PPS/Sec", 212, 109, 46, 8},
      {kIdStatic, ControlClass::kLabel, "PPS/Sec^2", 212, 122, 46, 8},
      {kIdStatic, ControlClass::kLabel, "PPS/Sec^2", 212, 135, 46, 8},
      // Arc direction.
      {1285, ControlClass::kGroupBox, "", 286, 61, 66, 26},
      {kCapArc, ControlClass::kLabel, "", 286, 58, 66, 8},
      {D::kIdcCw, ControlClass::kRadioButton, "CW", 292, 67, 41, 9, kGroup},
      {D::kIdcCcw, ControlClass::kRadioButton, "CCW", 292, 77, 41, 9},
      // Servo lamps.
      {kIdStatic, ControlClass::kGroupBox, "", 286, 91, 66, 38},
      {kCapServo, ControlClass::kLabel, "", 286, 88, 66, 8},
      {kIdStatic, ControlClass::kLabel, "Axis1  Axis2  Axis3", 288, 101, 64, 9},
      {D::kIdcLamp1, ControlClass::kPicture, "", 288, 109, 20, 20, kCentreImage},
      {D::kIdcLamp2, ControlClass::kPicture, "", 310, 109, 20, 20, kCentreImage},
      {D::kIdcLamp3, ControlClass::kPicture, "", 332, 109, 20, 20, kCentreImage},
      // Symmetry.
      {1278, ControlClass::kGroupBox, "", 286, 133, 66, 28},
      {kCapSym, ControlClass::kLabel, "", 286, 130, 66, 8},
      {D::kIdcSym, ControlClass::kRadioButton, "Sym", 292, 140, 41, 9, kGroup},
      {D::kIdcAsym, ControlClass::kRadioButton, "Asym", 292, 150, 41, 9},
      // Finish and centre points.
      {kIdStatic, ControlClass::kGroupBox, "", 92, 165, 260, 35},
      {kCapPoints, ControlClass::kLabel, "", 92, 162, 260, 8},
      {kIdStatic, ControlClass::kLabel, "Output Pulse :", 99, 174, 48, 8},
      {kIdStatic, ControlClass::kLabel, "FP1", 148, 174, 14, 8},
      {kIdStatic, ControlClass::kLabel, "FP2", 203, 174, 14, 8},
      {kIdStatic, ControlClass::kLabel, "FP3", 259, 174, 14, 8},
      {D::kIdcFp1, ControlClass::kEdit, "", 163, 171, 36, 13, kRight},
      {D::kIdcFp2, ControlClass::kEdit, "", 218, 171, 36, 13, kRight},
      {D::kIdcFp3, ControlClass::kEdit, "", 273, 171, 36, 13, kRight},
      {kIdStatic, ControlClass::kLabel, "Center Point :", 99, 188, 48, 8},
      {kIdStatic, ControlClass::kLabel, "CP1", 148, 188, 14, 8},
      {kIdStatic, ControlClass::kLabel, "CP2", 203, 188, 14, 8},
      {D::kIdcCp1, ControlClass::kEdit, "", 163, 186, 36, 13, kRight},
      {D::kIdcCp2, ControlClass::kEdit, "", 218, 186, 36, 13, kRight},
      // Position status.
      {1286, ControlClass::kGroupBox, "", 92, 203, 260, 53},
      {kCapStatus, ControlClass::kLabel, "", 92, 200, 260, 8},
      {kIdStatic, ControlClass::kLabel, "Axis1", 170, 207, 30, 8},
      {kIdStatic, ControlClass::kLabel, "Axis2", 212, 207, 30, 8},
      {kIdStatic, ControlClass::kLabel, "Axis3", 255, 207, 30, 8},
      {kIdStatic, ControlClass::kLabel, "Current Speed :", 99, 219, 60, 8},
      {kIdStatic, ControlClass::kLabel, "Logic Position :", 99, 231, 60, 8},
      {kIdStatic, ControlClass::kLabel, "Encoder Posit. :", 99, 243, 60, 8},
      {D::kIdcSpeed1, ControlClass::kEdit, "", 162, 217, 36, 12, kReadOnly | kRight},
      {D::kIdcSpeed2, ControlClass::kEdit, "", 204, 217, 36, 12, kReadOnly | kRight},
      {D::kIdcSpeed3, ControlClass::kEdit, "", 247, 217, 36, 12, kReadOnly | kRight},
      {D::kIdcLogic1, ControlClass::kEdit, "", 162, 229, 36, 12, kReadOnly | kRight},
      {D::kIdcLogic2, ControlClass::kEdit, "", 204, 229, 36, 12, kReadOnly | kRight},
      {D::kIdcLogic3, ControlClass::kEdit, "", 247, 229, 36, 12, kReadOnly | kRight},
      {D::kIdcEncoder1, ControlClass::kEdit, "", 162, 241, 36, 12, kReadOnly | kRight},
      {D::kIdcEncoder2, ControlClass::kEdit, "", 204, 241, 36, 12, kReadOnly | kRight},
      {D::kIdcEncoder3, ControlClass::kEdit, "", 247, 241, 36, 12, kReadOnly | kRight},
      {D::kIdcClear, ControlClass::kPushButton, "Clear", 290, 222, 36, 22},
      // Buttons.
      {kIdStatic, ControlClass::kEtchedLine, "", 7, 256, 346, 1},
      {kIdOk, ControlClass::kPushButton, "To Config", 7, 262, 48, 22},
      {D::kIdcReset, ControlClass::kPushButton, "Reset", 56, 262, 48, 22},
      {D::kIdcStop, ControlClass::kPushButton, "Stop", 105, 262, 48, 22},
      {D::kIdcMove, ControlClass::kPushButton, "Interpolation Move", 228, 262, 72, 22},
      {kIdCancel, ControlClass::kPushButton, "Return", 301, 262, 48, 22},
  };
  return t;
}

// The card number after "RIZU-RO730 ID:" in a tree item's text, -1 when there is none.
int CardNumberOf(const QString& text) {
  // An item ending in "ID:3" gives 3. sizeof counts the terminating zero, so one is taken off to
  // skip just the prefix; text after the number makes the conversion fail and gives -1.
  if (!text.startsWith(QLatin1String(kCardPrefix))) return -1;
  bool ok = false;
  const int number = text.mid(static_cast<int>(sizeof(kCardPrefix) - 1)).toInt(&ok);
  return ok ? number : -1;
}

QString AxisName(int index) { return QStringLiteral("Axis-%1").arg(index); }

// The axis mask an item of an axis combo stands for ("Axis-3" gives 8), 0 for "None".
int MaskOfItem(const QString& text) {
  // The length test comes first because at(5) must not be reached on a shorter text such as
  // "None".
  if (text.size() < 6 || !text.startsWith(QLatin1String("Axis-"))) return 0;
  // One digit is read, which is enough only while axis numbers stay below 10. A character that is
  // no digit gives -1 and so mask 0.
  const int digit = text.at(5).digitValue();
  return digit >= 0 && digit < kAxesPerCard ? 1 << digit : 0;
}

}  // namespace

// One validated edit: the field it shows and how its text is checked.
struct CInterpolationMoveDlg::EditField {
  // kLimited takes 0 to 10000000, kOffset the signed 16-bit range, and kPoint any int except
  // INT_MIN. OnEditChanged applies these checks to each change of the text.
  enum Kind { kLimited, kOffset, kPoint };
  int id;
  Kind kind;
  // Gives the address of the edit's value inside the record passed in, so one table serves both
  // showing and storing. The pointer is good only as long as that record.
  std::int32_t* (*field)(InterpParams&);
};

namespace {

using Field = CInterpolationMoveDlg::EditField;

// The twelve edits in the order the page shows and collects them.
const Field kEdits[] = {
    {D::kIdcSv, Field::kLimited, [](InterpParams& r) { return &r.startVelocity; }},
    {D::kIdcV, Field::kLimited, [](InterpParams& r) { return &r.velocity; }},
    {D::kIdcA, Field::kLimited, [](InterpParams& r) { return &r.acceleration; }},
    {D::kIdcD, Field::kLimited, [](InterpParams& r) { return &r.deceleration; }},
    {D::kIdcK, Field::kLimited, [](InterpParams& r) { return &r.jerk; }},
    {D::kIdcL, Field::kLimited, [](InterpParams& r) { return &r.decelRate; }},
    {D::kIdcFp1, Field::kPoint, [](InterpParams& r) { return &r.finishPoint[0]; }},
    {D::kIdcFp2, Field::kPoint, [](InterpParams& r) { return &r.finishPoint[1]; }},
    {D::kIdcFp3, Field::kPoint, [](InterpParams& r) { return &r.finishPoint[2]; }},
    {D::kIdcCp1, Field::kPoint, [](InterpParams& r) { return &r.centrePoint[0]; }},
    {D::kIdcCp2, Field::kPoint, [](InterpParams& r) { return &r.centrePoint[1]; }},
    {D::kIdcAo, Field::kOffset, [](InterpParams& r) { return &r.offsetPulse; }},
};

// Enabling rules of the idle update.
struct EnableRow {
  int id;
  // Gets the main axis mask besides the record; 0 means no main axis is chosen.
  bool (*enabled)(const InterpParams& r, int active_axis);
};
// These rules only enable and disable; they do not change the record. Handlers that make a choice
// invalid must correct record_ themselves, as OnModeRadio does. For a symmetric S-curve with a
// main axis, for example, the jerk edit is on, while acceleration, deceleration and decelerating
// rate are off.
const EnableRow kEnableRules[] = {
    {D::kIdcMainAxis, [](const InterpParams&, int) { return true; }},
    {D::kIdcSecondAxis, [](const InterpParams& r, int) { return r.mainAxis != 0; }},
    {D::kIdcThirdAxis,
     [](const InterpParams& r, int) { return r.mainAxis != 0 && r.secondAxis != 0 && ThreeAxes(r.mode); }},
    {D::kIdcSCurve, [](const InterpParams& r, int) { return !Circular(r.mode); }},
    {D::kIdcCw, [](const InterpParams& r, int) { return Circular(r.mode); }},
    {D::kIdcCcw, [](const InterpParams& r, int) { return Circular(r.mode); }},
    {D::kIdcSym, [](const InterpParams& r, int) { return !Circular(r.mode) && r.accelMode != 0; }},
    {D::kIdcAsym, [](const InterpParams& r, int) { return !Circular(r.mode) && r.accelMode != 0; }},
    {D::kIdcFp1, [](const InterpParams&, int a) { return a != 0; }},
    {D::kIdcFp2, [](const InterpParams&, int a) { return a != 0; }},
    {D::kIdcV, [](const InterpParams&, int a) { return a != 0; }},
    {D::kIdcAo, [](const InterpParams&, int a) { return a != 0; }},
    {D::kIdcFp3, [](const InterpParams& r, int a) { return a != 0 && ThreeAxes(r.mode); }},
    {D::kIdcCp1, [](const InterpParams& r, int a) { return a != 0 && Circular(r.mode); }},
    {D::kIdcCp2, [](const InterpParams& r, int a) { return a != 0 && Circular(r.mode); }},
    {D::kIdcSv, [](const InterpParams& r, int a) { return a != 0 && r.accelMode != 0; }},
    {D::kIdcA, [](const InterpParams& r, int a) { return a != 0 && r.accelMode == 1; }},
    {D::kIdcD, [](const InterpParams& r, int a) { return a != 0 && r.accelMode == 1 && r.asymmetric == 1; }},
    {D::kIdcK, [](const InterpParams& r, int a) { return a != 0 && r.accelMode == 2; }},
    {D::kIdcL, [](const InterpParams& r, int a) { return a != 0 && r.accelMode == 2 && r.asymmetric == 1; }},
    {D::kIdcMove,
     [](const InterpParams& r, int a) {
       // A running move blocks a second one until OnTimer clears the flag. A third axis is
       // demanded only by the 3D modes: mode 4 with main mask 1, second mask 2 and third mask 0
       // keeps the button off, while mode 3 with the same axes turns it on.
       return r.moving == 0 && a != 0 && r.secondAxis != 0 && (!ThreeAxes(r.mode) || r.thirdAxis != 0);
     }},
};

// The columns of the position status: logic position, encoder position, speed.
constexpr int kStatusColumns[3][3] = {
    {D::kIdcLogic1, D::kIdcEncoder1, D::kIdcSpeed1},
    {D::kIdcLogic2, D::kIdcEncoder2, D::kIdcSpeed2},
    {D::kIdcLogic3, D::kIdcEncoder3, D::kIdcSpeed3},
};
constexpr int kLampIds[3] = {D::kIdcLamp1, D::kIdcLamp2, D::kIdcLamp3};

}  // namespace

// The record starts from the defaults, so the page has values to work on even without a main
// window to load stored ones from. A card of -1 leaves the choice to BuildCardTree.
CInterpolationMoveDlg::CInterpolationMoveDlg(MotionApi& api, int card, QWidget* parent)
    : Dialog(PageTemplate(), parent), api_(api), active_card_(card), record_(DefaultInterpParams()) {
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // ShowLamp indexes these images by the numeric value of Lamp, so their order must match that
  // enumeration.
  lamp_images_[0] = resources::MakeLamp(QColor(0x90, 0x90, 0x90), false, 16);
  lamp_images_[1] = resources::MakeLamp(QColor(0xE0, 0x20, 0x20), false, 16);
  lamp_images_[2] = resources::MakeLamp(QColor(0xFF, 0x30, 0x30), true, 16);
  BindControls();
}

CInterpolationMoveDlg::~CInterpolationMoveDlg() = default;

void CInterpolationMoveDlg::BindControls() {
  // The mode is captured by value, since the loop variable is gone when the click arrives. The
  // same holds for the profile and column loops below.
  for (int mode = 0; mode < 6; ++mode) {
    Dialog::Bind(kModeRadios[mode], ui::Notify::kClicked, [this, mode] { OnModeRadio(mode); });
  }
  for (int profile = 0; profile < 3; ++profile) {
    Dialog::Bind(kProfileRadios[profile], ui::Notify::kClicked, [this, profile] { record_.accelMode = profile; });
  }
  Dialog::Bind(kIdcSym, ui::Notify::kClicked, [this] { record_.asymmetric = 0; });
  Dialog::Bind(kIdcAsym, ui::Notify::kClicked, [this] { record_.asymmetric = 1; });
  Dialog::Bind(kIdcCw, ui::Notify::kClicked, [this] { record_.direction = 0; });
  Dialog::Bind(kIdcCcw, ui::Notify::kClicked, [this] { record_.direction = 1; });
  // Capturing the row by reference works because it is an element of a static table, which
  // outlives the page. The enabling rules below rely on the same.
  for (const EditField& field : kEdits) {
    Dialog::Bind(field.id, ui::Notify::kChange, [this, &field] { OnEditChanged(field); });
  }
  Dialog::Bind(kIdcMainAxis, ui::Notify::kSelChange, [this] { OnMainAxisChanged(); });
  Dialog::Bind(kIdcSecondAxis, ui::Notify::kSelChange, [this] { OnSecondAxisChanged(); });
  Dialog::Bind(kIdcThirdAxis, ui::Notify::kSelChange, [this] { OnThirdAxisChanged(); });
  Dialog::Bind(kIdcTree, ui::Notify::kSelChanged, [this] { OnTreeSelChanged(); });
  Dialog::Bind(kIdcMove, ui::Notify::kClicked, [this] { OnInterpolationMove(); });
  Dialog::Bind(kIdcReset, ui::Notify::kClicked, [this] { OnResetDsp(); });
  Dialog::Bind(kIdcStop, ui::Notify::kClicked, [this] { OnStop(); });
  Dialog::Bind(kIdcClear, ui::Notify::kClicked, [this] { OnClearCounters(); });
  for (const EnableRow& rule : kEnableRules) {
    BindUpdateUi(rule.id, [this, &rule](ui::CmdUi& cmd) { cmd.Enable(rule.enabled(record_, active_axis_)); });
  }
  // The lamps use the idle update for drawing instead of enabling, so a new axis choice reaches
  // them without a call from the combo handlers.
  for (int column = 0; column < 3; ++column) {
    BindUpdateUi(kLampIds[column], [this, column](ui::CmdUi&) {
      const int axes[3] = {active_axis_, record_.secondAxis, record_.thirdAxis};
      ShowLamp(column, LampOf(axes[column]));
    });
  }
}

// Returns true only for result 0. The result is kept on success as well, so last_result_ belongs
// to the latest call passed through here. On failure status_ is used, which is why OnInitDialog
// creates the bar before its first library call.
bool CInterpolationMoveDlg::Call(std::int16_t result, const char* text) {
  last_result_ = result;
  if (result == 0) return true;
  status_->ReportApiError(last_result_, text);
  return false;
}

// The order matters: the status bar must exist before library calls can fail, the tree may settle
// which card is active, and the record is then loaded for that card. Output states and controls
// come after it because they depend on the card and the record.
bool CInterpolationMoveDlg::OnInitDialog() {
  for (const CaptionRow& row : kCaptions) {
    auto* label = new widgets::CStyledLabel;
    if (!SubclassControl(row.id, label)) continue;
    label->SetTextColor(0xFFFFFF);
    label->SetFont("Arial", 16, 700, true);
    label->SetText(row.text);
    label->SetBkColor(0x7C00, 0xA600, 1);
  }
  status_ = std::make_unique<PageStatusBar>(*this, kInterpolationTexts);
  for (const ButtonRow& row : kButtons) {
    auto* button = new widgets::CTexturedButton;
    if (!SubclassControl(row.id, button)) continue;
    button->BuildShadeTextures(4, 8, 20, 5, 0xFF3737);
    button->SetIconIds(row.icon, 0);
    if (row.flat_focus) button->SetFocusInFlatLook(true, true);
  }
  auto* main = Item<ui::ComboBox>(kIdcMainAxis);
  main->AddString("None");
  for (int axis = 0; axis < kAxesPerCard; ++axis) main->AddString(AxisName(axis));
  // The second and third lists hold only "None" until an axis above them is chosen. Their handlers
  // ignore a list with fewer than two items.
  Item<ui::ComboBox>(kIdcSecondAxis)->AddString("None");
  Item<ui::ComboBox>(kIdcThirdAxis)->AddString("None");

  CMainDlg* owner = MainWindow();
  if (owner != nullptr) owner->Store().GetCardList(&card_count_, nullptr);
  BuildCardTree();
  if (owner != nullptr) owner->Store().GetInterpParams(active_card_, &record_);
  // UpdateControls leaves the edits alone while active_axis_ is 0, so the mask has to be taken
  // from the loaded record first.
  active_axis_ = record_.mainAxis;
  // The lamps show the card's outputs from the start, not only after a change of card or a reset.
  ReadOutputStates();
  UpdateControls();
  FillAxisCombos();
  // timer_ is set only if the timer really started, so that ClosePage stops nothing that is not
  // running.
  if (SetTimer(kTimer, kTimerPeriodMs)) timer_ = kTimer;
  return true;
}

// Lists the cards and selects the one the page was opened on. The list index i asks for a card,
// but the number the library returns is what the tree shows and active_card_ holds; the two need
// not agree.
void CInterpolationMoveDlg::BuildCardTree() {
  auto* tree = Item<ui::TreeControl>(kIdcTree);
  ui::ImageList images(16, 16);
  images.AddIcon(kCardIcon);
  tree->SetImageList(images);
  for (int i = 0; i < card_count_; ++i) {
    std::uint8_t card = 0;
    if (!Call(api_.ro730_get_cardinfo(static_cast<std::uint16_t>(i), &card, nullptr, nullptr),
              "ro730_get_cardinfo()")) {
      // The first failure ends the listing; cards already inserted stay in the tree.
      break;
    }
    tree->InsertItem(QStringLiteral("%1%2").arg(kCardPrefix).arg(card), 0, 0);
  }
  ui::TreeItem first = tree->GetRootItem();
  if (first == nullptr) return;
  // No card was asked for, so the first one is taken. OnTreeSelChanged turns its text into the
  // card number.
  if (active_card_ == -1) {
    tree->SelectItem(first);
    return;
  }
  for (ui::TreeItem item = first; item != nullptr; item = tree->GetNextSiblingItem(item)) {
    if (CardNumberOf(tree->GetItemText(item)) == active_card_) {
      tree->SelectItem(item);
      return;
    }
  }
  // Reached when no item carries the requested number. Nothing is selected and active_card_ keeps
  // the number it was opened with.
  ui::MessageBox(this, "Incorrect m_ActiveCardID or m_ActiveAxis");
}

// Moves the page to the card selected in the tree: the old card's record is put away, the new one
// loaded, and everything derived from it is refreshed.
void CInterpolationMoveDlg::OnTreeSelChanged() {
  auto* tree = Item<ui::TreeControl>(kIdcTree);
  ui::TreeItem item = tree->GetSelectedItem();
  if (item == nullptr) return;
  const int previous = active_card_;
  active_card_ = CardNumberOf(tree->GetItemText(item));
  // A previous card of -1 means this is the opening selection. OnInitDialog loads the record
  // itself after the tree is built, so nothing is saved or loaded here; otherwise the defaults
  // would be stored under card -1.
  if (active_card_ == previous || previous == -1) return;
  if (CMainDlg* owner = MainWindow()) {
    // record_ still holds the old card's values at this point. Saving must come before loading, or
    // the edits made for that card would be lost.
    owner->Store().SetInterpParams(previous, record_);
    owner->Store().GetInterpParams(active_card_, &record_);
  }
  active_axis_ = record_.mainAxis;
  ReadOutputStates();
  UpdateControls();
  FillAxisCombos();
  status_->ClearStatusPanes();
  std::uint8_t done = 0;
  std::uint16_t finish = 0;
  if (Call(api_.ro730_motion_done(static_cast<std::uint8_t>(active_card_), static_cast<std::uint16_t>(active_axis_),
                                  &done, &finish),
           "ro730_motion_done()")) {
    // A main axis still moving on the card is watched, so its stop reason is shown when it ends and no
    // second move is started over it.
    if (done != 1) record_.moving = 1;
  }
}

// Reads three output groups for the axes of the active card into out_states_, which LampOf uses.
// The table holds pointers to the library's function objects, so the objects are not copied.
void CInterpolationMoveDlg::ReadOutputStates() {
  struct Group {
    std::function<std::int16_t(std::uint8_t, std::uint16_t, std::uint8_t*)>* read;
    const char* text;
  };
  const Group groups[3] = {{&api_.ro730_get_out1_status, "ro730_get_out1_status()"},
                           {&api_.ro730_get_out2_status, "ro730_get_out2_status()"},
                           {&api_.ro730_get_out3_status, "ro730_get_out3_status()"}};
  for (int g = 0; g < 3; ++g) {
    std::int16_t failure = 0;
    for (int axis = 0; axis < kAxesPerCard; ++axis) {
      // The variable starts with the last known state, and the array is written only on success,
      // so a failed read leaves the old state in place.
      std::uint8_t value = out_states_[axis][g];
      // The library is asked by mask, the array is indexed by axis number: axis 2 is asked for as
      // mask 4 and stored in row 2.
      const std::int16_t rc = (*groups[g].read)(static_cast<std::uint8_t>(active_card_),
                                                static_cast<std::uint16_t>(1u << axis), &value);
      if (rc == 0) out_states_[axis][g] = value;
      // Only the first failure of a group is kept, which limits the reports to one per group
      // instead of one per axis.
      if (rc != 0 && failure == 0) failure = rc;
    }
    // A failure of any read of the group is shown, not only one of the last axis.
    if (failure != 0) Call(failure, groups[g].text);
  }
}

// Copies the record to the radios and edits. The axis combos are not touched; FillAxisCombos does
// those.
void CInterpolationMoveDlg::UpdateControls() {
  for (int mode = 0; mode < 6; ++mode) CheckDlgButton(kModeRadios[mode], record_.mode == mode ? 1 : 0);
  for (int profile = 0; profile < 3; ++profile) {
    CheckDlgButton(kProfileRadios[profile], record_.accelMode == profile ? 1 : 0);
  }
  CheckDlgButton(kIdcSym, record_.asymmetric == 0 ? 1 : 0);
  CheckDlgButton(kIdcAsym, record_.asymmetric == 1 ? 1 : 0);
  CheckDlgButton(kIdcCw, record_.direction == 0 ? 1 : 0);
  CheckDlgButton(kIdcCcw, record_.direction == 1 ? 1 : 0);
  // Without a main axis the rules disable all the edits, so their texts are left as they are.
  // Choosing an axis calls this method again and fills them.
  if (active_axis_ == 0) return;
  // Relies on the first six rows of kEdits being the kLimited ones; a row inserted among them
  // would bring a signed value under this range check.
  for (int i = 0; i < 6; ++i) {
    std::int32_t* value = kEdits[i].field(record_);
    // As unsigned, a negative value becomes very large and fails the upper test: -1 turns into
    // 4294967295. A value out of range is replaced by 0, not by the nearest limit, so 10000001
    // becomes 0 too.
    const auto u = static_cast<std::uint32_t>(*value);
    if (u < static_cast<std::uint32_t>(kLimitMin) || u > static_cast<std::uint32_t>(kLimitMax)) *value = kLimitMin;
  }
  ExchangeFields(true);
}

// Moves the edits in one direction: true writes the record to the page, false reads the page into
// the record. Both use the signed form.
void CInterpolationMoveDlg::ExchangeFields(bool show) {
  for (const EditField& field : kEdits) {
    std::int32_t* value = field.field(record_);
    if (show) {
      SetDlgItemInt(field.id, *value, true);
    } else {
      *value = GetDlgItemInt(field.id, nullptr, true);
    }
  }
}

// Checks the text after each change. A valid value goes straight into the record; otherwise the
// edit is put back to the stored value, so the record keeps the last accepted number.
void CInterpolationMoveDlg::OnEditChanged(const EditField& field) {
  // The page writing a stored value back itself: the field keeps that value.
  if (restoring_) return;
  std::int32_t* stored = field.field(record_);
  bool translated = false;
  bool valid = false;
  std::int32_t value = 0;
  switch (field.kind) {
    case EditField::kLimited: {
      // The text is read as unsigned here, so one comparison with the upper limit does the work:
      // 10000000 is accepted and 10000001 refused.
      const auto u = static_cast<std::uint32_t>(GetDlgItemInt(field.id, &translated, false));
      valid = translated && u >= static_cast<std::uint32_t>(kLimitMin) && u <= static_cast<std::uint32_t>(kLimitMax);
      value = static_cast<std::int32_t>(u);
      break;
    }
    case EditField::kOffset:
      value = GetDlgItemInt(field.id, &translated, true);
      // The offset has to fit a signed 16-bit number, so 32767 passes and 32768 is refused.
      valid = translated && value >= -32768 && value <= 32767;
      break;
    case EditField::kPoint:
      value = GetDlgItemInt(field.id, &translated, true);
      valid = translated && value != INT_MIN;
      break;
  }
  if (valid) {
    *stored = value;
    return;
  }
  // A minus sign alone in a signed edit is the start of a negative number: kept, neither stored nor refused.
  if (field.kind != EditField::kLimited && GetDlgItemText(field.id) == QLatin1String("-")) return;
  ui::MessageBeep();
  // Writing the edit may raise another change notification. The flag makes that nested call return
  // at once instead of checking the page's own text.
  restoring_ = true;
  SetDlgItemInt(field.id, *stored, true);
  restoring_ = false;
}

// Offers the axes other than the main one. The gap shifts the positions: with Axis-1 as main axis,
// item 2 is "Axis-2" but item 1 is "Axis-0". The second axis is therefore found by its text and
// not by its position.
void CInterpolationMoveDlg::FillSecondCombo() {
  auto* second = Item<ui::ComboBox>(kIdcSecondAxis);
  second->ResetContent();
  second->AddString("None");
  for (int axis = 0; axis < kAxesPerCard; ++axis) {
    if ((1 << axis) != record_.mainAxis) second->AddString(AxisName(axis));
  }
}

// Builds on the second list, which already lacks the main axis, and leaves out the second axis as
// well. FillSecondCombo must have run for the current main axis first. With Axis-0 and Axis-1
// taken, the list goes from "None" straight to "Axis-2".
void CInterpolationMoveDlg::FillThirdCombo() {
  auto* second = Item<ui::ComboBox>(kIdcSecondAxis);
  auto* third = Item<ui::ComboBox>(kIdcThirdAxis);
  third->ResetContent();
  third->AddString("None");
  // Starts at 1 because item 0 is "None", which has been added already.
  for (int i = 1; i < second->GetCount(); ++i) {
    if (MaskOfItem(second->GetLBText(i)) != record_.secondAxis) third->AddString(second->GetLBText(i));
  }
}

// Sets the three lists from a loaded record, main axis first, since each later list depends on the
// choice before it. The change handlers are not used for this, as they would reset the dependent
// axes.
void CInterpolationMoveDlg::FillAxisCombos() {
  auto* main = Item<ui::ComboBox>(kIdcMainAxis);
  auto* second = Item<ui::ComboBox>(kIdcSecondAxis);
  auto* third = Item<ui::ComboBox>(kIdcThirdAxis);
  const int main_index = SettingsStore::AxisIndexFromMask(record_.mainAxis);
  // This list has no gaps, so an axis sits one place after its number because of "None": mask 4 is
  // axis 2 and item 3.
  main->SetCurSel(main_index + 1);
  if (record_.mainAxis != 0) {
    FillSecondCombo();
    if (record_.secondAxis != 0) {
      FillThirdCombo();
      second->SetCurSel(second->FindStringExact(AxisName(SettingsStore::AxisIndexFromMask(record_.secondAxis))));
    } else {
      second->SetCurSel(0);
      third->setEnabled(false);
    }
  }
  const int third_index = SettingsStore::AxisIndexFromMask(record_.thirdAxis);
  // A third axis that is not in the list makes the search negative, and max() then falls back to
  // "None".
  third->SetCurSel(third_index < 0 ? 0 : std::max(0, third->FindStringExact(AxisName(third_index))));
}

// Takes the new main axis and resets what depends on it. The second and third axes were chosen
// from lists that leave out the old main axis, so they cannot be kept.
void CInterpolationMoveDlg::OnMainAxisChanged() {
  auto* main = Item<ui::ComboBox>(kIdcMainAxis);
  const int sel = main->GetCurSel();
  if (sel < 0 || main->GetCount() < 2) return;
  auto* second = Item<ui::ComboBox>(kIdcSecondAxis);
  auto* third = Item<ui::ComboBox>(kIdcThirdAxis);
  if (sel == 0) {
    // An interpolation needs its main axis first, so "None" here drops the other two as well.
    record_.mainAxis = record_.secondAxis = record_.thirdAxis = 0;
    second->SetCurSel(0);
    third->SetCurSel(0);
  } else if (const int mask = 1 << (sel - 1); mask != record_.mainAxis) {
    // The mask must be stored before the list is rebuilt, because FillSecondCombo reads it from
    // the record. Item 3 gives mask 4. Choosing the present main axis again skips this branch and
    // keeps the other two.
    record_.mainAxis = mask;
    FillSecondCombo();
    second->SetCurSel(0);
    third->SetCurSel(0);
    record_.secondAxis = record_.thirdAxis = 0;
  }
  if (active_axis_ != record_.mainAxis) {
    active_axis_ = record_.mainAxis;
    // The edits may still be blank from the time without an axis, so they are filled from the
    // record now.
    if (active_axis_ != 0) UpdateControls();
  }
}

// Works like the main axis handler one level down: a new second axis rebuilds the third list and
// clears the third axis.
void CInterpolationMoveDlg::OnSecondAxisChanged() {
  auto* second = Item<ui::ComboBox>(kIdcSecondAxis);
  const int sel = second->GetCurSel();
  if (sel < 0 || second->GetCount() < 2) return;
  auto* third = Item<ui::ComboBox>(kIdcThirdAxis);
  if (sel == 0) {
    record_.secondAxis = record_.thirdAxis = 0;
    third->SetCurSel(0);
    return;
  }
  const int mask = MaskOfItem(second->GetLBText(sel));
  if (mask != record_.secondAxis) {
    // FillThirdCombo reads the second axis from the record, so it has to be stored first.
    record_.secondAxis = mask;
    FillThirdCombo();
    third->SetCurSel(0);
    record_.thirdAxis = 0;
  }
}

void CInterpolationMoveDlg::OnThirdAxisChanged() {
  auto* third = Item<ui::ComboBox>(kIdcThirdAxis);
  const int sel = third->GetCurSel();
  if (sel < 0 || third->GetCount() < 2) return;
  record_.thirdAxis = sel == 0 ? 0 : MaskOfItem(third->GetLBText(sel));
}

// Stores the mode and, for arcs, corrects settings that arcs do not take. Switching from 3D to 2D
// keeps thirdAxis in the record; the 2D calls simply do not pass it.
void CInterpolationMoveDlg::OnModeRadio(int mode) {
  record_.mode = mode;
  if (!Circular(mode)) return;
  // The rules disable the S-curve radio for arcs but would leave it checked, so profile 2 is
  // changed to constant speed and the radios are set to match.
  if (record_.accelMode == 2) {
    record_.accelMode = 0;
    for (int profile = 0; profile < 3; ++profile) CheckDlgButton(kProfileRadios[profile], profile == 0 ? 1 : 0);
  }
  // Arcs are symmetric only, so an asymmetric choice goes back to 0 along with its radios.
  if (record_.asymmetric != 0) {
    record_.asymmetric = 0;
    CheckDlgButton(kIdcSym, 1);
    CheckDlgButton(kIdcAsym, 0);
  }
}

// Turns the record into one library call. The profile picks the speeds and rates, the mode picks
// the function, and an accepted move raises the moving flag.
void CInterpolationMoveDlg::OnInterpolationMove() {
  // Brings the record up to the texts on the page before its values are used below.
  ExchangeFields(false);
  status_->ClearStatusPanes();
  const InterpParams& r = record_;
  const auto card = static_cast<std::uint8_t>(active_card_);
  const auto a1 = static_cast<std::uint16_t>(active_axis_);
  const auto a2 = static_cast<std::uint16_t>(r.secondAxis);
  const auto a3 = static_cast<std::uint16_t>(r.thirdAxis);
  // Speeds and rates by profile and symmetry.
  const bool constant = r.accelMode == 0;
  const bool s_curve = r.accelMode == 2;
  // At constant speed the move starts at its driving speed, so there is no ramp: V 5000 with SV
  // 100 starts at 5000.
  const auto start = static_cast<std::uint32_t>(constant ? r.velocity : r.startVelocity);
  const auto drive = static_cast<std::uint32_t>(r.velocity);
  const auto rate = static_cast<std::uint32_t>(s_curve ? r.jerk : r.acceleration);
  // The second rate equals the first unless the profile is asymmetric. A T-curve with A 2000 and D
  // 1000 sends 2000 and 1000 when asymmetric, but 2000 twice when symmetric.
  std::uint32_t rate2 = rate;
  if (!constant && r.asymmetric == 1) rate2 = static_cast<std::uint32_t>(s_curve ? r.decelRate : r.deceleration);
  const auto& fp = r.finishPoint;
  std::int16_t rc = 0;
  const char* text = "";
  switch (r.mode) {
    case 0:
    case 3: {
      const bool abs = r.mode == 3;
      // The reference binds to the library's function object itself. The message text is chosen by
      // the same two conditions, and the two selections must be kept in step.
      auto& call = s_curve ? (abs ? api_.ro730_abs_s_line2_move : api_.ro730_s_line2_move)
                           : (abs ? api_.ro730_abs_t_line2_move : api_.ro730_t_line2_move);
      text = s_curve ? (abs ? "ro730_abs_s_line2_move()" : "ro730_s_line2_move()")
                     : (abs ? "ro730_abs_t_line2_move()" : "ro730_t_line2_move()");
      rc = call(card, a1, a2, start, drive, rate, rate2, fp[0], fp[1], 0);
      break;
    }
    case 1:
    case 4: {
      const bool abs = r.mode == 4;
      auto& call = s_curve ? (abs ? api_.ro730_abs_s_line3_move : api_.ro730_s_line3_move)
                           : (abs ? api_.ro730_abs_t_line3_move : api_.ro730_t_line3_move);
      text = s_curve ? (abs ? "ro730_abs_s_line3_move()" : "ro730_s_line3_move()")
                     : (abs ? "ro730_abs_t_line3_move()" : "ro730_t_line3_move()");
      // The 3D calls differ from the 2D ones by the third axis mask after the second and the third
      // finish point after the second.
      rc = call(card, a1, a2, a3, start, drive, rate, rate2, fp[0], fp[1], fp[2], 0);
      break;
    }
    // Takes modes 2 and 5, the two circular ones.
    default: {
      // Arcs take the T-curve row's start speed, driving speed and acceleration.
      const bool abs = r.mode == 5;
      auto& call = abs ? api_.ro730_abs_t_arc2_move : api_.ro730_t_arc2_move;
      text = abs ? "ro730_abs_t_arc2_move()" : "ro730_t_arc2_move()";
      // The acceleration is passed directly, since OnModeRadio has ruled out the S-curve for arcs.
      // The centre point goes before the finish point.
      rc = call(card, a1, a2, start, drive, static_cast<std::uint32_t>(r.acceleration),
                static_cast<std::uint16_t>(r.direction), r.centrePoint[0], r.centrePoint[1], fp[0], fp[1], 0);
      break;
    }
  }
  // Only an accepted move sets the flag. It switches the Move button off through the enabling rule
  // and makes OnTimer ask for the end of the move.
  if (Call(rc, text)) record_.moving = 1;
}

void CInterpolationMoveDlg::OnTimer(int id) {
  if (id != kTimer) return;
  const auto card = static_cast<std::uint8_t>(active_card_);
  const int axes[3] = {active_axis_, record_.secondAxis, record_.thirdAxis};
  for (int column = 0; column < 3; ++column) {
    // A column without an axis is skipped and keeps the texts it last showed.
    if (axes[column] == 0) continue;
    const auto axis = static_cast<std::uint16_t>(axes[column]);
    // The values start at 0 so that something defined is shown if a read fails.
    std::int32_t logic = 0, encoder = 0, speed = 0;
    Call(api_.ro730_get_cmdcounter(card, axis, &logic), "ro730_get_cmdcounter()");
    Call(api_.ro730_get_enccounter(card, axis, &encoder), "ro730_get_enccounter()");
    Call(api_.ro730_get_speed(card, axis, &speed), "ro730_get_speed()");
    SetDlgItemText(kStatusColumns[column][0], QString::number(logic));
    SetDlgItemText(kStatusColumns[column][1], QString::number(encoder));
    SetDlgItemText(kStatusColumns[column][2], QString::number(speed));
  }
  // The end of a move is judged by the main axis alone. If the query fails or the axis is not
  // done, the flag stays at 1 and the next tick asks again.
  if (record_.moving == 1) {
    std::uint8_t done = 0;
    std::uint16_t finish = 0;
    if (Call(api_.ro730_motion_done(card, static_cast<std::uint16_t>(active_axis_), &done, &finish),
             "ro730_motion_done()") &&
        done == 1) {
      // The stop reason is shown once, because clearing the flag ends the polling. It also lets
      // the Move button come back.
      status_->ShowDriveFinish(finish);
      record_.moving = 0;
    }
  }
}

// Resets the active card and brings the stored records, output states and lamps back in line with
// it.
void CInterpolationMoveDlg::OnResetDsp() {
  ui::StatusBar* bar = status_->Bar();
  const QString texts[] = {"", "Command message", "Please wait to reset DSP!!"};
  for (int pane = 0; pane < 3; ++pane) bar->SetText(pane, texts[pane]);
  // The event loop cannot paint until this handler returns, so the waiting message is drawn at
  // once, before the reset call.
  bar->repaint();
  // On failure the store and the lamps are left as they were, and the reported error stays in the
  // bar.
  if (!Call(api_.ro730_reset(static_cast<std::uint8_t>(active_card_)), "ro730_reset()")) return;
  if (CMainDlg* owner = MainWindow()) owner->Store().ResetAxisIoRecords(active_card_);
  // The states held here date from before the reset, so they are read again before the lamps are
  // drawn from them.
  ReadOutputStates();
  UpdateLamps();
  bar->SetText(1, "");
  bar->SetText(2, "");
  bar->repaint();
}

// Does not clear the moving flag: OnTimer sees the axis come to rest, shows the stop reason and
// clears it then.
void CInterpolationMoveDlg::OnStop() {
  Call(api_.ro730_stop_move(static_cast<std::uint8_t>(active_card_), static_cast<std::uint16_t>(active_axis_), 0),
       "ro730_stop_move()");
}

void CInterpolationMoveDlg::OnClearCounters() {
  const auto card = static_cast<std::uint8_t>(active_card_);
  // Both counters of each chosen axis are set to 0. The page's position fields follow at the next
  // timer tick, not here.
  for (int mask : {active_axis_, record_.secondAxis, record_.thirdAxis}) {
    if (mask == 0) continue;
    Call(api_.ro730_set_cmdcounter(card, static_cast<std::uint16_t>(mask), 0), "ro730_set_cmdcounter()");
    Call(api_.ro730_set_enccounter(card, static_cast<std::uint16_t>(mask), 0), "ro730_set_enccounter()");
  }
}

CInterpolationMoveDlg::Lamp CInterpolationMoveDlg::LampOf(int axis_mask) const {
  const int index = SettingsStore::AxisIndexFromMask(axis_mask);
  // The test keeps a missing axis from indexing the array.
  if (index < 0) return Lamp::kNoAxis;
  // The first output group is active at 0, so a state of 0 lights the lamp and any other value
  // turns it off.
  return out_states_[index][0] == 0 ? Lamp::kOn : Lamp::kOff;
}

void CInterpolationMoveDlg::ShowLamp(int column, Lamp lamp) {
  auto* picture = Item<ui::Picture>(kLampIds[column]);
  if (picture == nullptr) return;
  // Idle updates come often, so an unchanged lamp is not drawn again. The test for an empty
  // picture lets the first call through even if the remembered state happens to match.
  if (lamps_[column] == lamp && !picture->pixmap().isNull()) return;
  lamps_[column] = lamp;
  picture->SetImage(lamp_images_[static_cast<int>(lamp)]);
}

// Draws the lamps at once for a caller that should not wait for the idle update. The axis order
// must match the one in BindControls.
void CInterpolationMoveDlg::UpdateLamps() {
  const int axes[3] = {active_axis_, record_.secondAxis, record_.thirdAxis};
  for (int column = 0; column < 3; ++column) ShowLamp(column, LampOf(axes[column]));
}

// Saves the record under the active card and stops the timer. The closed_ flag makes a second call
// return without saving again.
void CInterpolationMoveDlg::ClosePage() {
  if (closed_) return;
  closed_ = true;
  if (CMainDlg* owner = MainWindow()) owner->Store().SetInterpParams(active_card_, record_);
  if (timer_ != -1) {
    KillTimer(timer_);
    timer_ = -1;
  }
}

void CInterpolationMoveDlg::OnDestroy() { ClosePage(); }

// Runs the page until it closes and returns its result. The page object is still alive after
// DoModal(), so the card last selected can be read from it; only the card goes back to the
// context, while the axes are saved with the record.
int RunInterpolationPage(MotionApi& api, PageContext& context) {
  CInterpolationMoveDlg page(api, context.card);
  const int result = page.DoModal();
  context.card = page.ActiveCardId();
  return result;
}

}  // namespace ro730::op
