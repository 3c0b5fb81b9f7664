// The request blocks of the interpolated moves and the one pass of the command frame they share; the
// continuous-interpolation exports and the feeder build their moves and waits from the same operations.
//
// Contract:
// - FillLineBlock() zeroes the block and writes the line layout: mask, profile, start, driving and end
//   (= start) speed, acceleration, deceleration, the value of each axis of the mask in ascending axis order
//   from params[12], one direction word per axis 0..5 from `values` (1 above 0, 0 below, 0xFF at 0; NaN
//   counts as 0), and the queue flag at params[30]. Values of axes outside bits 0..5 are never read.
// - RunPostedMove() is steps 5 to 8 of the frame for a move that posted: send, translate a refusal with
//   `mask`, wait with the three answer words, finish notice (mask, command number) when done.
// The profile words are kProfileTCurve and kProfileSCurve of ro730.h.
#pragma once

#include <cstdint>

#include "library/frame.h"

namespace ro730::library {

void FillLineBlock(RequestBlock& block, std::uint16_t mask, std::uint16_t profile, std::uint32_t startSpeed,
                   std::uint32_t drivingSpeed, std::uint32_t accel, std::uint32_t decel, const float values[6],
                   std::uint16_t queueFlag);

std::int16_t RunPostedMove(std::uint8_t card, std::uint32_t code, RequestBlock& block, std::uint16_t mask,
                           std::uint16_t finishCommand, std::int16_t failureCode);

// The speed checks of a move: the start-speed rule of `function`, then the range of both speeds over the
// axes of the mask. 0 when they pass.
std::int16_t CheckMoveSpeeds(std::uint8_t card, std::uint32_t function, std::uint16_t mask, std::uint32_t startSpeed,
                             std::uint32_t drivingSpeed);

}  // namespace ro730::library
