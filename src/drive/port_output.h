// The lowest layer of the drive: the phase tables, the port byte, one half-step of one
// motor or both, the step delay, and the probe of the printer ports. This is the only code
// that writes the data register.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "core/system.h"

namespace altaz::drive {

// One delay unit of the speed values: 100 microseconds of wall time.
constexpr std::int64_t kDelayUnitNs = 100'000;
// The byte the port search writes and reads back.
constexpr std::uint8_t kTestByte = 0xAA;

// The half-step sequences, phases 1..8, as 4-bit values.
inline constexpr std::uint8_t kPlainPhases[9] = {0, 0x9, 0x8, 0xA, 0x2, 0x6, 0x4, 0x5, 0x1};
inline constexpr std::uint8_t kInvertingPhases[9] = {0, 0x7, 0x3, 0xB, 0x9, 0xD, 0xC, 0xE, 0x6};

void BuildPhasePatterns(System& sys);
// All windings off: 0x00, or 0xFF for inverting driver electronics.
std::uint8_t IdleByte(const System& sys);
// The byte that holds both motors in their present phases.
std::uint8_t PhaseByte(const System& sys);
// The one write of the data register, timed for the step delay that follows it.
void WritePort(System& sys, std::uint8_t value);
// Energise both motors where they stand, or switch all windings off. The callers set
// motors_off.
void Energise(System& sys);
void Deenergise(System& sys);

// Work a caller does between a step's write and its wait (the counted position and the
// panel of a slew), so that its time is inside the step delay, not added to it. While it
// runs, mount.step_delay_end_ns says when the delay ends; work that stops before then never
// holds up the next step.
using DuringDelay = std::function<void()>;

// A step writes the move marker beside POSITION.DAT first when it is the first since the
// position was saved (core::MarkMoveBegun), so every kind of move is covered.
// One half-step of the axis's motor in its dir, or of both motors in one write.
void Step(System& sys, Axis axis, const DuringDelay& during_delay = {});
void StepBoth(System& sys, const DuringDelay& during_delay = {});
// Waits until n delay units after the last port write; at once for n <= 0. A late step
// is never made up by shortening the next one.
void StepDelay(System& sys, int n);

// The port search's probe: the test byte written to the data register of LPT1..LPT3 in
// turn and read back. Index 1..3: true for a port that answered.
using PortsAnswering = std::array<bool, 4>;
PortsAnswering ProbePrinterPorts(System& sys);
// Whether LPT `lpt` (1..3) reads the test byte back now.
bool PortAnswers(System& sys, int lpt);

}  // namespace altaz::drive
