/*
 * Moves values between controls and members, one field per call, in the direction the DataExchange
 * was made with. Each Ddx function starts with Begin, which skips it once the pass has failed and
 * otherwise records its control id; a Ddv check reports against that id, so it must directly
 * follow the Ddx call of its field. Numbers go through the parsers here, which write to their
 * output only on success.
 */
#include "platform/ui/data_exchange.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include <QButtonGroup>

#include "platform/ui/dialog.h"
#include "platform/ui/message_service.h"

namespace ro730::ui {
namespace {

// Texts of the exchange's own messages.
const char* const kEnterInteger = "Enter a whole number.";
const char* const kEnterNumber = "Enter a number.";
const char* const kEnterRange = "Enter a number from %1 to %2.";
const char* const kTooLong = "Enter no more than %1 characters.";

bool Begin(DataExchange& dx, int id) {
  if (dx.Failed()) return false;
  dx.SetLastId(id);
  return true;
}

}  // namespace

void DataExchange::Fail(int id, const QString& message) {
  // Only the first failure of a pass shows a message and moves the focus.
  if (failed_) return;
  failed_ = true;
  failed_id_ = id;
  MessageBox(&dialog_, message, dialog_.windowTitle(), kMbOk | kMbIconWarning);
  if (QWidget* w = dialog_.GetDlgItem(id)) {
    w->setFocus();
    // With the whole text selected, typing replaces the wrong entry.
    if (auto* e = dynamic_cast<QLineEdit*>(w)) e->selectAll();
  }
}

bool ParseInt(const QString& text, int* value) {
  QByteArray t = text.trimmed().toLatin1();
  if (t.isEmpty()) return false;
  // strtoll sets errno on overflow but never clears it, so an old ERANGE would look like a
  // failure.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(t.constData(), &end, 10);
  // "12a" stops at the "a" and fails. 3000000000 fits a long long but exceeds INT_MAX, so it fails
  // too.
  if (*end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

bool ParseUnsigned(const QString& text, unsigned* value) {
  QByteArray t = text.trimmed().toLatin1();
  // strtoull accepts a minus sign and wraps: "-18446744073709551615" would be read as 1.
  if (t.isEmpty() || t[0] == '-') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(t.constData(), &end, 10);
  if (*end != '\0' || errno == ERANGE || v > UINT_MAX) return false;
  *value = static_cast<unsigned>(v);
  return true;
}

bool ParseDouble(const QString& text, double* value) {
  QByteArray t = text.trimmed().toLatin1();
  if (t.isEmpty() || t.contains('x') || t.contains('X')) return false;  // no hexadecimal forms
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(t.constData(), &end);
  // strtod also reads "inf" and "nan", which the finite check refuses; "1e999" overflows and sets
  // ERANGE.
  if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// 15 digits show 0.1 as "0.1", but a value such as 1.0/3 does not come back exactly when the text
// is saved.
QString FormatDouble(double value) { return QString::number(value, 'g', 15); }

void DdxText(DataExchange& dx, int id, QString& value) {
  if (!Begin(dx, id)) return;
  if (dx.Saving()) value = dx.Owner().GetDlgItemText(id);
  else dx.Owner().SetDlgItemText(id, value);
}

void DdxText(DataExchange& dx, int id, int& value) {
  if (!Begin(dx, id)) return;
  if (!dx.Saving()) {
    dx.Owner().SetDlgItemText(id, QString::number(value));
    return;
  }
  int v = 0;
  // `value` is assigned only after a successful parse, so bad text leaves the member as it was.
  if (ParseInt(dx.Owner().GetDlgItemText(id), &v)) value = v;
  else dx.Fail(id, QString::fromLatin1(kEnterInteger));
}

void DdxText(DataExchange& dx, int id, unsigned& value) {
  if (!Begin(dx, id)) return;
  if (!dx.Saving()) {
    dx.Owner().SetDlgItemText(id, QString::number(value));
    return;
  }
  unsigned v = 0;
  if (ParseUnsigned(dx.Owner().GetDlgItemText(id), &v)) value = v;
  else dx.Fail(id, QString::fromLatin1(kEnterInteger));
}

void DdxText(DataExchange& dx, int id, double& value) {
  if (!Begin(dx, id)) return;
  if (!dx.Saving()) {
    dx.Owner().SetDlgItemText(id, FormatDouble(value));
    return;
  }
  double v = 0;
  if (ParseDouble(dx.Owner().GetDlgItemText(id), &v)) value = v;
  else dx.Fail(id, QString::fromLatin1(kEnterNumber));
}

void DdxCheck(DataExchange& dx, int id, int& value) {
  if (!Begin(dx, id)) return;
  if (dx.Saving()) value = dx.Owner().IsDlgButtonChecked(id);
  else dx.Owner().CheckDlgButton(id, value);
}

void DdxRadio(DataExchange& dx, int first_id, int& index) {
  if (!Begin(dx, first_id)) return;
  auto* first = dx.Owner().Item<RadioButton>(first_id);
  if (!first) return;
  QButtonGroup* group = first->group();
  // The index is the position in the group's own button list, not an id offset. A button without a
  // group counts as a list of one, giving 0 or -1.
  QList<QAbstractButton*> buttons = group ? group->buttons() : QList<QAbstractButton*>{first};
  if (dx.Saving()) {
    index = -1;
    for (int i = 0; i < buttons.size(); ++i)
      if (buttons[i]->isChecked()) index = i;
  } else {
    // With index -1 every button is unchecked, which relies on RadioButton::SetCheck lifting the
    // exclusive rule.
    for (int i = 0; i < buttons.size(); ++i)
      if (auto* r = dynamic_cast<RadioButton*>(buttons[i])) r->SetCheck(i == index);
  }
}

void DdxCurSel(DataExchange& dx, int id, int& index) {
  if (!Begin(dx, id)) return;
  // The control may be either kind, so both are tried. When loading, an index out of range just
  // clears the selection.
  if (auto* c = dx.Owner().Item<ComboBox>(id)) {
    if (dx.Saving()) index = c->GetCurSel();
    else c->SetCurSel(index);
  } else if (auto* l = dx.Owner().Item<ListBox>(id)) {
    if (dx.Saving()) index = l->GetCurSel();
    else l->SetCurSel(index);
  }
}

void DdvMinMax(DataExchange& dx, double value, double min, double max) {
  if (dx.Failed() || !dx.Saving()) return;
  // Written as a negated "inside" test so that NaN, for which every comparison is false, fails
  // too.
  if (!(value >= min && value <= max))
    dx.Fail(dx.LastId(), QString::fromLatin1(kEnterRange).arg(FormatDouble(min), FormatDouble(max)));
}

void DdvMinMax(DataExchange& dx, int value, int min, int max) {
  // Checks run only when saving; values being loaded are shown even if out of range.
  if (dx.Failed() || !dx.Saving()) return;
  if (value < min || value > max)
    dx.Fail(dx.LastId(), QString::fromLatin1(kEnterRange).arg(min).arg(max));
}

void DdvMaxChars(DataExchange& dx, const QString& value, int max_chars) {
  if (dx.Failed()) return;
  if (!dx.Saving()) {
    // Loading sets the limit on the edit field, which stops longer typing and cuts text already
    // loaded beyond it.
    if (auto* e = dx.Owner().Item<QLineEdit>(dx.LastId())) e->setMaxLength(max_chars);
    return;
  }
  if (value.size() > max_chars) dx.Fail(dx.LastId(), QString::fromLatin1(kTooLong).arg(max_chars));
}

}  // namespace ro730::ui
