/*
 * Builds a small dialog from the table row of the asked page kind, runs it modally and returns the
 * result that closed it. The constructor lays out the controls from the row and binds the extra
 * button; OnInitDialog fills in the selection line once the controls exist.
 */
#include "operator/placeholder_page.h"

namespace ro730::op {
namespace {

struct PlaceholderRow {
  PageKind kind;
  const char* caption;
  const char* first_text;   // the first way on with result 1, or nullptr
  bool to_interpolation;    // "To Interplation" with result 6
};

constexpr PlaceholderRow kPlaceholders[] = {
    {PageKind::kAxisConfiguration, "Axis Configuration", "To Basic Operation", true},
    {PageKind::kBasicOperation, "Basic Operation", "To Config", false},
    {PageKind::kInterpolation, "Interpolation Move", "To Config", false},
    {PageKind::kDivodIo, "Divod I/O", nullptr, false},
};

// An unlisted kind falls back to the first row, so the reference is valid for whatever is passed.
const PlaceholderRow& RowOf(PageKind kind) {
  for (const PlaceholderRow& row : kPlaceholders) {
    if (row.kind == kind) return row;
  }
  return kPlaceholders[0];
}

ui::DialogTemplate PlaceholderTemplate(PageKind kind) {
  const PlaceholderRow& row = RowOf(kind);
  ui::DialogTemplate t;
  t.caption = row.caption;
  t.width = 260;
  t.height = 90;
  t.controls.push_back({kIdcPlaceholderText, ui::ControlClass::kLabel,
                        QStringLiteral("The %1 page is not part of this version of the program.").arg(row.caption), 10, 10,
                        240, 20});
  t.controls.push_back({kIdcPlaceholderSelection, ui::ControlClass::kLabel, "", 10, 32, 240, 12});
  // The first button spans 10 to 85; the second then starts at 92 and ends at 167, clear of Return
  // at 175.
  int x = 10;
  if (row.first_text != nullptr) {
    t.controls.push_back({ui::kIdOk, ui::ControlClass::kPushButton, row.first_text, x, 60, 75, 20});
    x += 82;
  }
  if (row.to_interpolation) {
    t.controls.push_back({kPageResultToInterpolation, ui::ControlClass::kPushButton, "To Interplation", x, 60, 75, 20});
  }
  t.controls.push_back({ui::kIdCancel, ui::ControlClass::kPushButton, "Return", 175, 60, 75, 20, ui::kDefault});
  return t;
}

}  // namespace

CPlaceholderPage::CPlaceholderPage(PageKind kind, const PageContext& context, QWidget* parent)
    : Dialog(PlaceholderTemplate(kind), parent), kind_(kind), context_(context) {
  if (RowOf(kind).to_interpolation) {
    // The button's control id doubles as the dialog's result, which RunPage hands on unchanged.
    Bind(kPageResultToInterpolation, ui::Notify::kClicked, [this] { EndDialog(kPageResultToInterpolation); });
  }
}

bool CPlaceholderPage::OnInitDialog() {
  // Negative values read as none; an axis mask of 4 shows as 4, not as an axis index.
  auto text = [](int value) { return value < 0 ? QStringLiteral("none") : QString::number(value); };
  SetDlgItemText(kIdcPlaceholderSelection,
                 QStringLiteral("Card: %1    Axis mask: %2").arg(text(context_.card), text(context_.axis)));
  return true;
}

int PlaceholderPages::RunPage(PageKind kind, PageContext& context) {
  CPlaceholderPage page(kind, context);
  return page.DoModal();
}

}  // namespace ro730::op
