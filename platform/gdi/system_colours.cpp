#include "platform/gdi/system_colours.h"

#include <array>

namespace ro730::gdi {
namespace {

constexpr std::array<Colour, kSystemColourCount> kTable = {
    MakeColour(200, 200, 200),  // scroll bar
    MakeColour(0, 0, 0),        // desktop
    MakeColour(153, 180, 209),  // active caption
    MakeColour(191, 205, 219),  // inactive caption
    MakeColour(240, 240, 240),  // menu
    MakeColour(255, 255, 255),  // window
    MakeColour(100, 100, 100),  // window frame
    MakeColour(0, 0, 0),        // menu text
    MakeColour(0, 0, 0),        // window text
    MakeColour(0, 0, 0),        // caption text
    MakeColour(180, 180, 180),  // active border
    MakeColour(244, 247, 252),  // inactive border
    MakeColour(171, 171, 171),  // application workspace
    MakeColour(51, 153, 255),   // highlight
    MakeColour(255, 255, 255),  // highlight text
    MakeColour(240, 240, 240),  // button face
    MakeColour(160, 160, 160),  // button shadow
    MakeColour(109, 109, 109),  // grey text
    MakeColour(0, 0, 0),        // button text
    MakeColour(67, 78, 84),     // inactive caption text
    MakeColour(255, 255, 255),  // button highlight
    MakeColour(105, 105, 105),  // 3D dark shadow
    MakeColour(227, 227, 227),  // 3D light
    MakeColour(0, 0, 0),        // tooltip text
    MakeColour(255, 255, 225),  // tooltip background
    MakeColour(0, 0, 0),        // (unused slot)
    MakeColour(0, 102, 204),    // hot light
    MakeColour(185, 209, 234),  // gradient active caption
    MakeColour(215, 228, 242),  // gradient inactive caption
    MakeColour(51, 153, 255),   // menu highlight
    MakeColour(240, 240, 240),  // menu bar
};

}  // namespace

Colour SysColour(int index) {
  if (index < 0 || index >= kSystemColourCount) return 0;
  return kTable[static_cast<std::size_t>(index)];
}

}  // namespace ro730::gdi
