#include "operator/program_pages.h"

#include "operator/axis_config_page.h"
#include "operator/placeholder_page.h"

namespace ro730::op {
namespace {

struct PageRow {
  PageKind kind;
  PageFunction run;  // nullptr: the placeholder runs in its place
};

// One row per page of the main dialog.
constexpr PageRow kPages[] = {
    {PageKind::kAxisConfiguration, RunAxisConfigPage},
    {PageKind::kBasicOperation, nullptr},
    {PageKind::kInterpolation, nullptr},
    {PageKind::kDivodIo, nullptr},
};

}  // namespace

int ProgramPages::RunPage(PageKind kind, PageContext& context) {
  for (const PageRow& row : kPages) {
    if (row.kind == kind && row.run != nullptr) return row.run(api_, context);
  }
  return PlaceholderPages().RunPage(kind, context);
}

}  // namespace ro730::op
