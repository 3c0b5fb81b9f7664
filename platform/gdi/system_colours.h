// The fixed table of system colours. The values do not follow any desktop theme, so pages and
// screenshots look the same everywhere.
#pragma once

#include "platform/gdi/colour.h"

namespace ro730::gdi {

// Index values are the ones the dialog code passes to SysColour().
enum SystemColour : int {
  kColourScrollBar = 0,
  kColourBackground = 1,
  kColourActiveCaption = 2,
  kColourInactiveCaption = 3,
  kColourMenu = 4,
  kColourWindow = 5,
  kColourWindowFrame = 6,
  kColourMenuText = 7,
  kColourWindowText = 8,
  kColourCaptionText = 9,
  kColourActiveBorder = 10,
  kColourInactiveBorder = 11,
  kColourAppWorkspace = 12,
  kColourHighlight = 13,
  kColourHighlightText = 14,
  kColourButtonFace = 15,  // also the 3D face
  kColourButtonShadow = 16,  // also the 3D shadow
  kColourGrayText = 17,
  kColourButtonText = 18,
  kColourInactiveCaptionText = 19,
  kColourButtonHighlight = 20,  // also the 3D highlight
  kColour3dDarkShadow = 21,
  kColour3dLight = 22,
  kColourInfoText = 23,
  kColourInfoBackground = 24,
  kColourHotLight = 26,
  kColourGradientActiveCaption = 27,
  kColourGradientInactiveCaption = 28,
  kColourMenuHighlight = 29,
  kColourMenuBar = 30,
  kSystemColourCount = 31,
};

// The colour of `index`; an index outside the table gives black.
Colour SysColour(int index);

}  // namespace ro730::gdi
