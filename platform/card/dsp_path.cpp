// Continuous interpolation: a group's path buffer holds the commands of its queued segments; each runs when
// the one before it has ended (back to back, each with its own profile words, so the speed is continuous when
// every end speed is the next start speed).
#include "platform/card/dsp.h"

namespace ro730::card {

void Dsp::PathNext(int g) {
  GroupState& grp = groups_[g];
  if (!grp.conti || grp.aborted) return;
  while (!grp.path.empty()) {
    if (grp.held) return;  // a held group only collects
    Command c = grp.path.front();
    grp.path.pop_front();
    c.from_path = true;
    if (Execute(c) < 0) {
      AbortPath(g, 0x20);  // path error
      return;
    }
    if (grp.motion.active) return;
  }
  if (grp.end_received) {
    LeavePathMode(g);
    return;
  }
  // Ran dry without END: the host decides whether more segments follow.
  grp.status1 = static_cast<std::uint16_t>(grp.status1 | 1);
  grp.status2 = 1;
  RaiseInterrupt({1, {0x0001, static_cast<std::uint16_t>(1u << g), 0, 0, 0, 0}});
}

void Dsp::AbortPath(int g, std::uint8_t reason) {
  GroupState& grp = groups_[g];
  if (!grp.conti || grp.aborted) return;
  grp.path.clear();
  grp.aborted = true;
  grp.mode = static_cast<std::uint16_t>(grp.mode | 4);
  grp.status1 = static_cast<std::uint16_t>(grp.status1 | 1);
  grp.status2 = static_cast<std::uint16_t>(1 | (reason << 8));
  RaiseInterrupt({1, {0x0001, static_cast<std::uint16_t>(1u << g), reason, 0, 0, 0}});
}

void Dsp::LeavePathMode(int g) {
  GroupState& grp = groups_[g];
  grp.conti = grp.end_received = grp.aborted = false;
  grp.path.clear();
  grp.mode = 0;
  grp.status1 = grp.status2 = 0;
}

}  // namespace ro730::card
