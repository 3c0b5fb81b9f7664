// Dialog templates as tables: one row per control, positions and sizes in dialog units of the
// template's font. A page declares its template as a constant and hands it to Dialog.
#pragma once

#include <vector>

#include <QString>

namespace ro730::ui {

// Standard command ids.
enum StandardId : int {
  kIdOk = 1,
  kIdCancel = 2,
  kIdAbort = 3,
  kIdRetry = 4,
  kIdIgnore = 5,
  kIdYes = 6,
  kIdNo = 7,
  kIdStatic = -1,  // controls nobody looks up
};

enum class ControlClass {
  kPushButton,
  kCheckBox,
  kRadioButton,
  kGroupBox,
  kLabel,      // static text
  kPicture,    // static showing an icon (or with kBitmapImage a bitmap); the text column holds its id ("139")
  kEtchedLine, // horizontal etched separator
  kEdit,
  kComboBox,
  kListBox,
  kTree,
  kSlider,
  kSpin,       // spin box with its own number field
  kProgress,
  kTab,        // a row of tabs; pages are child dialogs placed in its client rectangle
  kCustom,     // a registered class, named in the text column as "Class" or "Class|text"
};

// Style bits; the ones that make no sense for a class are ignored.
enum ControlStyle : unsigned {
  kStyleNone = 0,
  kDefault = 1u << 0,      // push button: the default button (Enter)
  kGroup = 1u << 1,        // starts a new group (radio buttons)
  kDisabled = 1u << 2,
  kHidden = 1u << 3,
  kCentre = 1u << 4,       // text centred (labels, edits)
  kRight = 1u << 5,        // text right-aligned (labels, edits)
  kReadOnly = 1u << 6,     // edit
  kNumber = 1u << 7,       // edit: digits only
  kPassword = 1u << 8,     // edit
  kDropDownList = 1u << 9, // combo box without an edit field
  kSunken = 1u << 10,      // client edge (labels, pictures, trees, lists)
  kVertical = 1u << 11,    // slider and progress bar
  kTicks = 1u << 12,       // slider tick marks
  kNoTabStop = 1u << 13,
  kPushLike = 1u << 14,    // check box or radio drawn as a push button
  kOwnerDraw = 1u << 15,   // the page replaces the control with an owner-drawn one
  kTreeLines = 1u << 16,   // tree: lines and buttons at the root
  kSort = 1u << 17,        // list box and combo box keep items sorted
  kCentreImage = 1u << 18, // picture: image centred instead of at the top left
  kBitmapImage = 1u << 19, // picture: the id names a bitmap (else an icon)
};

struct ControlSpec {
  int id = kIdStatic;
  ControlClass kind = ControlClass::kLabel;
  QString text;
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  unsigned style = kStyleNone;
};

struct DialogTemplate {
  QString caption;
  int width = 0, height = 0;               // client size, dialog units
  QString font_face = QStringLiteral("MS Shell Dlg");
  int font_points = 8;
  std::vector<ControlSpec> controls;
};

}  // namespace ro730::ui
