// The ranked search for a rectangular signal: the high time T1 and the low time T0 from resistor
// networks and one capacitor network.
#pragma once

#include <cstddef>
#include <optional>

#include "compcalc/model/deadline.hpp"
#include "compcalc/model/network.hpp"
#include "compcalc/model/parts_set.hpp"
#include "compcalc/search/ranking.hpp"
#include "compcalc/search/result.hpp"

namespace compcalc {

enum class TimerCircuit {
  steered,  // T1 = k·R1·C, T0 = k·R0·C: a diode-steered astable, any duty
  astable,  // the 555: T1 = ln 2·(RA + RB)·C, T0 = ln 2·RB·C, duty above 50 % only
};

struct TimingRequest {
  TimerCircuit circuit = TimerCircuit::steered;
  double high = 0;                     // T1, seconds
  double low = 0;                      // T0, seconds
  double factor = 0.6931471805599453;  // k of the steered circuit; ln 2 for the 555
  std::optional<double> accuracy;
  PartsSet resistors;  // every resistor network's parts, unless its own are given below
  // The high-time (R1, RA) and low-time (R0, RB) networks' own parts; every resistor keeps the
  // tolerance of `resistors`.
  std::optional<PartsSet> highResistors;
  std::optional<PartsSet> lowResistors;
  PartsSet capacitors;

  const PartsSet& highParts() const { return highResistors ? *highResistors : resistors; }
  const PartsSet& lowParts() const { return lowResistors ? *lowResistors : resistors; }
  PreferredValues prefer;
  RankOrder rank = RankOrder::simple;
};

// The result columns: r1, r0, c (ra, rb, c for the 555); t1, t1_error, t0, t0_error, worst_error,
// frequency, duty.
const ResultLayout& timingLayout(TimerCircuit circuit);

// timingResult - the full result of one choice of networks (high: R1 or RA of `highs`, low: R0 or
// RB of `lows`), the accuracy ignored.
Result timingResult(const TimingRequest& request, const NetworkList& highs, const NetworkList& lows,
                    const NetworkList& capacitors, const Network& high, const Network& low,
                    const Network& capacitor);

// timingImpedanceTarget - what the impedance key aims the two resistor networks' geometric mean at:
// the geometric middle of the resistor values of both networks.
double timingImpedanceTarget(const TimingRequest& request);

// searchTiming - the `top` best by request.rank, the worst error the larger of T1's and T0's and the
// impedance the geometric mean of the two resistor networks against timingImpedanceTarget; every passing one
// when `top` is empty; inside the accuracy or else the acceptance window. Exact: for each capacitor network
// the resistor windows that can pass are binary-searched, seeded (for the error order) with a bound from the
// nearest networks. Ends soon after `deadline` with the best found by then (timeLimitReached).
Findings searchTiming(const TimingRequest& request, std::optional<std::size_t> top, const Deadline& deadline);

}  // namespace compcalc
