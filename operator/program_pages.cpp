#include "operator/program_pages.h"

#include "operator/axis_config_page.h"
#include "operator/basic_operation_page.h"
#include "operator/divod_io_page.h"
#include "operator/interpolation_page.h"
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
    {PageKind::kBasicOperation, RunBasicOperationPage},
    {PageKind::kInterpolation, RunInterpolationPage},
    {PageKind::kDivodIo, RunDivodIoPage},
};

}  // namespace

int ProgramPages::RunPage(PageKind kind, PageContext& context) {
  for (const PageRow& row : kPages) {
    if (row.kind == kind && row.run != nullptr) return row.run(api_, context);
  }
  return PlaceholderPages().RunPage(kind, context);
}

}  // namespace ro730::op
