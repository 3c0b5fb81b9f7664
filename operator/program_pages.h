// The program's pages: the main dialog asks this runner for a page by its kind, and the runner opens that
// page (or its placeholder, for a page this build does not have).
//
// Contract: the MotionApi outlives the runner; RunPage runs on the user-interface thread, modally.
#pragma once

#include "operator/motion_api.h"
#include "operator/pages.h"

namespace ro730::op {

// Runs one page modally and returns its end result.
using PageFunction = int (*)(MotionApi& api, PageContext& context);

class ProgramPages : public PageRunner {
 public:
  explicit ProgramPages(MotionApi& api) : api_(api) {}
  int RunPage(PageKind kind, PageContext& context) override;

 private:
  MotionApi& api_;
};

}  // namespace ro730::op
