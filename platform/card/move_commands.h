// Handlers of the motion commands of the DSP's command table (commands.cpp): two-slot line and velocity
// moves, stops, hold and drive start, and speed changes on the fly.
#pragma once

namespace ro730::card {

class Dsp;
struct Command;

struct MoveCommands {
  static int LineMove(Dsp& d, Command& c);      // 0x1095 / 0x1096 relative, 0x1091 / 0x1092 absolute
  static int VelocityMove(Dsp& d, Command& c);  // 0x1099 / 0x109A
  static int ArcMove(Dsp& d, Command& c);       // 0x109D / 0x109E relative, 0x109B / 0x109C absolute
  static int HelixMove(Dsp& d, Command& c);     // 0x1097 / 0x1098 relative, 0x1093 / 0x1094 absolute
  static int StopDecelerating(Dsp& d, Command& c);  // 0x10E4
  static int StopImmediate(Dsp& d, Command& c);     // 0x10E5
  static int Hold(Dsp& d, Command& c);              // 0x10E2
  static int DriveStart(Dsp& d, Command& c);        // 0x10E3
  static int ChangeSpeed(Dsp& d, Command& c);       // 0x1086
  static int ChangePosition(Dsp& d, Command& c);    // 0x1087
};

}  // namespace ro730::card

namespace ro730::card {

struct PathCommands {
  static int ContiConfig(Dsp& d, Command& c);  // 0x10E7
  static int ContiEnd(Dsp& d, Command& c);     // 0x10E8
  static int Record(Dsp& d, Command& c);       // 0x10D7, 0x10D8, 0x10D9
};

// Data buffers, flash programming and the remote-I/O rescan (dsp_buffer.cpp).
struct BufferCommands {
  static int Initial(Dsp& d, Command& c);   // 0x10C1
  static int Continue(Dsp& d, Command& c);  // 0x10C2
  static int Reinit(Dsp& d, Command& c);    // 0x10C3
  static int Release(Dsp& d, Command& c);   // 0x10C4
  static int Pause(Dsp& d, Command& c);     // 0x10C5
  static int Start(Dsp& d, Command& c);     // 0x10C6
  static int RunAll(Dsp& d, Command& c);    // 0x10C7
  static int Rescan(Dsp& d, Command& c);    // 0x1061
};

struct HomingCommands {
  static int SetHomeConfig(Dsp& d, Command& c);  // 0x1072
  static int HomeStart(Dsp& d, Command& c);      // 0x1073
};

}  // namespace ro730::card
