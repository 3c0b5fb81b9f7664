// The DSP data-buffer routines with behaviour of their own, the data-buffer rows of the one-command pattern
// and the raw command.
//
// Contract:
// - Axis words are taken by AxisMaskToIndex (0 answers kAxisNotAssigned, 64 and above kInvalidAxis); every
//   refusal of these routines comes before the reservation, so a refused request leaves the mailbox as it was.
// - A routine that posts answers {mode, slot} (mode 1; BUFFER_START of type 2 mode 4) or, for BUFFER_CONTINUE,
//   {2, outstanding slot mask (bits 0..23), wait flag}.
// - BUFFER_CONTINUE takes 1..5 values and BUFFER_START (types other than 5) a length below 16384; anything else
//   is refused with kInvalidAxis, nothing copied or posted.
// - BUFFER_INITIAL and BUFFER_REINIT begin a new stream of pieces: they forget the outstanding slot mask of the
//   previous one, so that its bits never make a later wait examine slots now used by other commands.
// - BUFFER_GET_LATCH reads a slot the DSP has answered into; a slot number above 23 answers kInvalidAxis.
#pragma once

#include <cstdint>

#include "sources/driver/card_context.h"
#include "sources/driver/dispatch_table.h"
#include "sources/driver/one_command_routine.h"

namespace ro730::driver {

// A data-buffer routine of the one-command pattern whose P1 is the axis index of params[1] (P0 the buffer type,
// the other words as sent). BUFFER_INITIAL and BUFFER_REINIT forget the outstanding slot mask once posted.
std::uint16_t RunBufferCommand(CardContext& card, const OneCommandRoutine& routine, const RequestWords& words,
                               Answer* answer);

// Any code in `selector` with the fourteen words params[0..13]; no checks (the raw command of the library).
std::uint16_t RtcCommandSet(Request& request, Answer* answer);
std::uint16_t BufferContinue(Request& request, Answer* answer);
std::uint16_t BufferStart(Request& request, Answer* answer);
std::uint16_t BufferGetLatch(Request& request, Answer* answer);

inline constexpr int kMaxPieceValues = 5;
inline constexpr std::uint16_t kMaxStartLength = 16383;  // 4 x length must fit the 16-bit length word

}  // namespace ro730::driver
