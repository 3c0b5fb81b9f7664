// CPlaceholderPage: a page of the operator program that is not built yet. It names the page and the card
// and axis it was opened on, and offers the ways out the real page has ("To Basic Operation" 1, "To
// Interplation" 6, "To Config" 1), always ending with "Return" (2). It leaves the context as it was given.
#pragma once

#include "operator/pages.h"
#include "platform/ui/dialog.h"

namespace ro730::op {

inline constexpr int kIdcPlaceholderText = 1200;
inline constexpr int kIdcPlaceholderSelection = 1201;

class CPlaceholderPage : public ui::Dialog {
 public:
  CPlaceholderPage(PageKind kind, const PageContext& context, QWidget* parent = nullptr);

  PageKind Kind() const { return kind_; }

 protected:
  bool OnInitDialog() override;

 private:
  PageKind kind_;
  PageContext context_;
};

// Runs every page as its placeholder.
class PlaceholderPages : public PageRunner {
 public:
  int RunPage(PageKind kind, PageContext& context) override;
};

}  // namespace ro730::op
