// The four pages the main dialog runs, what it hands each page and reads back, and the seam through which
// it runs them (the program's pages, or a test's).
#pragma once

namespace ro730::op {

enum class PageKind { kAxisConfiguration, kBasicOperation, kInterpolation, kDivodIo };

// Page end results besides the framework's 1 (OK) and 2 (Cancel, "Return").
inline constexpr int kPageResultToInterpolation = 6;

// The operator's last selection: the values a page opens on and leaves behind. -1 = none yet.
struct PageContext {
  int card = -1;
  int axis = -1;          // axis mask
  int inputModule = -1;   // remote-I/O input module
  int outputGroup = -1;   // remote-I/O output group
};

class PageRunner {
 public:
  virtual ~PageRunner() = default;
  // Runs the page modally with `context` (the page may change it) and returns its end result.
  virtual int RunPage(PageKind kind, PageContext& context) = 0;
};

}  // namespace ro730::op
