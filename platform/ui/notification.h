// Notifications a control sends to its dialog. What raises them follows the rules the dialog code was
// written for:
//   kClicked    a button, check box or radio button clicked by the user (also by Button::Click()); a
//               check set in code does not notify.
//   kChange     an edit's text changed, by the user or in code (SetWindowText included).
//   kSelChange  a combo or list box selection changed by the user; SetCurSel in code does not notify.
//   kSelChanged a tree's selection changed, by the user or in code, delivered synchronously.
//   kScroll     a slider moved by the user; SetPos in code does not notify.
//   kDeltaPos   a spin box value changed by the user; SetPos in code does not notify.
//   kSetFocus / kKillFocus  the control gained or lost the keyboard focus.
//   kDoubleClick  a list box or tree item double-clicked.
// Owner-drawn controls may send any of these, or their own codes from kUser on.
#pragma once

namespace ro730::ui {

enum class Notify : int {
  kClicked,
  kChange,
  kSelChange,
  kSelChanged,
  kScroll,
  kDeltaPos,
  kSetFocus,
  kKillFocus,
  kDoubleClick,
  kUser = 1000,
};

}  // namespace ro730::ui
