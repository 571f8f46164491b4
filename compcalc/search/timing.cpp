#include "compcalc/search/timing.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "compcalc/model/network.hpp"
#include "compcalc/model/worst_case.hpp"
#include "compcalc/search/preferred_count.hpp"
#include "compcalc/search/seeding.hpp"
#include "compcalc/search/windowed_walk.hpp"

namespace compcalc {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A choice of the high-time resistor network (R1, or RA of the 555), the low-time one (R0, RB) and
// C; the candidates' indices are in that order.
class TimingSearch {
 public:
  explicit TimingSearch(const TimingRequest& request)
      : request_(request),
        highs_(buildNetworks(request.highParts())),
        ownLows_(sameNetworks(request.highParts(), request.lowParts())
                     ? std::nullopt
                     : std::optional(buildNetworks(request.lowParts()))),
        capacitors_(buildNetworks(request.capacitors)),
        tolerances_{request.resistors.tolerance, request.capacitors.tolerance},
        highValues_(networkValues(highs_.networks)),
        ownLowValues_(ownLows_ ? networkValues(ownLows_->networks) : std::vector<double>{}),
        preferredResistors_(request.prefer, highs_, ownLows_ ? &*ownLows_ : nullptr) {
    assert(request.highParts().tolerance == request.resistors.tolerance &&
           request.lowParts().tolerance == request.resistors.tolerance);
    for (const double v : capacitors_.partValues) preferredCapacitor_.push_back(request.prefer.contains(v));
  }

  std::vector<Candidate> run(std::optional<std::size_t> top, Goal goal) const {
    const double accepted =
        goal == Goal::meetRequest && request_.accuracy ? acceptedWorstError(*request_.accuracy) : kInfinity;
    Ranking ranking(top, accepted, top ? seededBound(*top) : kInfinity);
    const std::vector<double>& lowValues = this->lowValues();
    WindowCursor lowCursor(lowValues);
    WindowCursor highCursor(highValues_);
    for (std::uint32_t c = 0; c < capacitors_.networks.size(); ++c) {
      const double capacitance = capacitors_.networks[c].value;
      const auto [lowFirst, lowLast] =
          lowCursor.indicesIn(resistanceWindow(request_.low, capacitance, ranking.bound()));
      // No high-time network fits, whatever the low one: every low one would be tried in vain.
      if (lowFirst == lowLast ||
          !holdsAny(
              highValues_, resistanceWindow(request_.high, capacitance, ranking.bound()),
              isAstable() ? ValueRange{lowValues[lowFirst], lowValues[lowLast - 1]} : ValueRange{0, 0})) {
        continue;
      }
      for (std::size_t low = lowFirst; low < lowLast; ++low) {
        const Span lowSpan = rcTimeSpan(request_.factor, lowValues[low], capacitance, tolerances_);
        const double lowWorst = worstError(lowSpan, request_.low);
        if (lostInRounding(lowSpan, request_.low) || !(lowWorst <= ranking.bound())) continue;
        // The 555 charges through RA + RB, so RA's window is the high time's window less RB.
        const double offset = isAstable() ? lowValues[low] : 0;
        const auto [highFirst, highLast] =
            highCursor.indicesIn(resistanceWindow(request_.high, capacitance, ranking.bound()), offset);
        for (std::size_t high = highFirst; high < highLast; ++high) {
          const Span highSpan =
              rcTimeSpan(request_.factor, highValues_[high] + offset, capacitance, tolerances_);
          if (lostInRounding(highSpan, request_.high)) continue;
          const Network& h = highs_.networks[high];
          const Network& l = lows().networks[low];
          const Network& cap = capacitors_.networks[c];
          const Candidate candidate{
              {std::max(worstError(highSpan, request_.high), lowWorst),
               std::max(std::fabs(relativeError(highSpan.nominal, request_.high)),
                        std::fabs(relativeError(lowSpan.nominal, request_.low))),
               partCount(h.shape) + partCount(l.shape) + partCount(cap.shape),
               preferredResistors_(h, l) + partsOutsidePreferred({&cap}, preferredCapacitor_),
               {h.value, l.value, cap.value}},
              {static_cast<std::uint32_t>(high), static_cast<std::uint32_t>(low), c}};
          if (ranking.admits(candidate.key)) ranking.offer(candidate);
        }
      }
    }
    return std::move(ranking).sorted();
  }

  const NetworkList& highs() const { return highs_; }
  const NetworkList& lows() const { return ownLows_ ? *ownLows_ : highs_; }
  const NetworkList& capacitors() const { return capacitors_; }

 private:
  // The resistor network values k·R·C can take for `target` within `bound` (before the slack),
  // from the lowest time that can be told from nothing.
  ValueRange resistanceWindow(double target, double capacitance, double bound) const {
    const double low =
        target * lowestOutputFraction(bound) /
        (request_.factor * capacitance * (1 - tolerances_.resistor) * (1 - tolerances_.capacitor));
    const double high =
        target * (1 + bound) /
        (request_.factor * capacitance * (1 + tolerances_.resistor) * (1 + tolerances_.capacitor));
    return ValueRange{low, high};
  }

  bool isAstable() const { return request_.circuit == TimerCircuit::astable; }

  const std::vector<double>& lowValues() const { return ownLows_ ? ownLowValues_ : highValues_; }

  static bool sameNetworks(const PartsSet& a, const PartsSet& b) {
    return a.maxParts == b.maxParts && a.values == b.values;
  }

  // A bound from a few candidates per seeded capacitor: the resistor networks nearest to the ideal
  // values, about sqrt(top) on each side of each.
  double seededBound(std::size_t top) const {
    const auto side = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(top)))) + 1;
    const auto offerSeeds = [&](std::size_t stride, const auto& offer) {
      const std::vector<double>& lowValues = this->lowValues();
      std::size_t lowHint = 0;
      std::size_t highHint = 0;
      for (std::size_t c = 0; c < capacitors_.networks.size(); c += stride) {
        const double capacitance = capacitors_.networks[c].value;
        const auto [lowFirst, lowLast] =
            nearestIndices(lowValues, lowHint, request_.low / (request_.factor * capacitance), side);
        for (std::size_t low = lowFirst; low < lowLast; ++low) {
          const Span lowSpan = rcTimeSpan(request_.factor, lowValues[low], capacitance, tolerances_);
          const double offset = isAstable() ? lowValues[low] : 0;
          const double idealHigh = request_.high / (request_.factor * capacitance) - offset;
          if (idealHigh <= 0 || lostInRounding(lowSpan, request_.low)) continue;
          const auto [highFirst, highLast] = nearestIndices(highValues_, highHint, idealHigh, side);
          for (std::size_t high = highFirst; high < highLast; ++high) {
            const Span highSpan =
                rcTimeSpan(request_.factor, highValues_[high] + offset, capacitance, tolerances_);
            if (lostInRounding(highSpan, request_.high)) continue;
            offer(Seed{std::max(worstError(lowSpan, request_.low), worstError(highSpan, request_.high)),
                       {static_cast<std::uint32_t>(high), static_cast<std::uint32_t>(low),
                        static_cast<std::uint32_t>(c)}});
          }
        }
      }
    };
    return compcalc::seededBound(capacitors_.networks.size(), top, offerSeeds,
                                 [](const Seed&) { return true; });
  }

  const TimingRequest& request_;
  NetworkList highs_;
  std::optional<NetworkList> ownLows_;  // when the low-time network has parts of its own
  NetworkList capacitors_;
  Tolerances tolerances_;
  std::vector<double> highValues_;
  std::vector<double> ownLowValues_;
  PreferredCount preferredResistors_;
  std::vector<bool> preferredCapacitor_;
};

ResultLayout makeTimingLayout(const std::string& high, const std::string& low) {
  return ResultLayout{{high, low, "c"},
                      {{"t1", "T1", Unit::second, false},
                       {"t1_error", "T1 error", Unit::fraction, true},
                       {"t0", "T0", Unit::second, false},
                       {"t0_error", "T0 error", Unit::fraction, true},
                       {"worst_error", "worst", Unit::fraction, false},
                       {"frequency", "frequency", Unit::hertz, false},
                       {"duty", "duty", Unit::fraction, false}},
                      // Each time is what its own network sets; frequency and duty follow from them.
                      {"worst_error", "t1", "t0", "frequency", "duty", "t1_error", "t0_error"}};
}

}  // namespace

Result timingResult(const TimingRequest& request, const NetworkList& highs, const NetworkList& lows,
                    const NetworkList& c, const Network& high, const Network& low, const Network& capacitor) {
  Result result;
  result.layout = &timingLayout(request.circuit);
  result.networks = {placeNetwork(result.layout->networkRoles[0], ComponentKind::resistor, high.value,
                                  networkParts(highs, high), networkText(highs, high)),
                     placeNetwork(result.layout->networkRoles[1], ComponentKind::resistor, low.value,
                                  networkParts(lows, low), networkText(lows, low)),
                     placeNetwork("c", ComponentKind::capacitor, capacitor.value, networkParts(c, capacitor),
                                  networkText(c, capacitor))};
  const Tolerances tolerances{request.resistors.tolerance, request.capacitors.tolerance};
  const double highResistance =
      request.circuit == TimerCircuit::astable ? high.value + low.value : high.value;
  const Span t1 = rcTimeSpan(request.factor, highResistance, capacitor.value, tolerances);
  const Span t0 = rcTimeSpan(request.factor, low.value, capacitor.value, tolerances);
  const double e1 = relativeError(t1.nominal, request.high);
  const double e0 = relativeError(t0.nominal, request.low);
  result.worstError = std::max(worstError(t1, request.high), worstError(t0, request.low));
  result.nominalError = std::max(std::fabs(e1), std::fabs(e0));
  result.quantities = {t1.nominal,
                       e1,
                       t0.nominal,
                       e0,
                       result.worstError,
                       1 / (t1.nominal + t0.nominal),
                       t1.nominal / (t1.nominal + t0.nominal)};
  finishResult(result, request.prefer);
  return result;
}

const ResultLayout& timingLayout(TimerCircuit circuit) {
  static const ResultLayout steered = makeTimingLayout("r1", "r0");
  static const ResultLayout astable = makeTimingLayout("ra", "rb");
  return circuit == TimerCircuit::astable ? astable : steered;
}

Findings searchTiming(const TimingRequest& request, std::optional<std::size_t> top) {
  std::vector<const PartsSet*> sets{&request.highParts(), &request.capacitors};
  if (request.highResistors || request.lowResistors) sets.push_back(&request.lowParts());
  requireNetworkBudget(sets);
  const TimingSearch search(request);
  Findings found;
  for (const Candidate& candidate : search.run(top, Goal::meetRequest)) {
    found.results.push_back(timingResult(request, search.highs(), search.lows(), search.capacitors(),
                                         search.highs().networks[candidate.index[0]],
                                         search.lows().networks[candidate.index[1]],
                                         search.capacitors().networks[candidate.index[2]]));
  }
  if (found.results.empty()) {
    const std::vector<Candidate> nearest = search.run(1, Goal::nearest);
    if (!nearest.empty()) found.nearestWorstError = nearest.front().key.worstError;
  }
  return found;
}

}  // namespace compcalc
