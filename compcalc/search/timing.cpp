#include "compcalc/search/timing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "compcalc/model/network.hpp"
#include "compcalc/model/si_format.hpp"
#include "compcalc/model/worst_case.hpp"
#include "compcalc/search/ranked_list.hpp"
#include "compcalc/search/sorted_search.hpp"

namespace compcalc {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A choice of the high-time resistor network (R1, or RA of the 555), the low-time one (R0, RB) and C.
struct Candidate {
  double worstError;
  double nominalError;
  int partCount;
  int outsidePreferred;
  double highValue;
  double lowValue;
  double capacitorValue;
  std::uint32_t high;
  std::uint32_t low;
  std::uint32_t capacitor;
};

struct CandidateBefore {
  bool operator()(const Candidate& a, const Candidate& b) const {
    return std::tie(a.worstError, a.nominalError, a.partCount, a.outsidePreferred, a.highValue, a.lowValue,
                    a.capacitorValue) < std::tie(b.worstError, b.nominalError, b.partCount,
                                                 b.outsidePreferred, b.highValue, b.lowValue,
                                                 b.capacitorValue);
  }
};

class TimingSearch {
 public:
  explicit TimingSearch(const TimingRequest& request)
      : request_(request),
        resistors_(buildNetworks(request.resistors)),
        capacitors_(buildNetworks(request.capacitors)),
        tolerances_{0, request.resistors.tolerance, request.capacitors.tolerance},
        accepted_(request.accuracy ? acceptedWorstError(*request.accuracy) : kInfinity) {
    for (const Network& n : resistors_.networks) values_.push_back(n.value);
    for (const double v : resistors_.partValues) preferredResistor_.push_back(request.prefer.contains(v));
    for (const double v : capacitors_.partValues) preferredCapacitor_.push_back(request.prefer.contains(v));
  }

  std::vector<Candidate> run(std::optional<std::size_t> top) {
    double bound = accepted_;
    if (top) bound = std::min(bound, seededBound(*top));
    RankedList<Candidate, CandidateBefore> kept(top, CandidateBefore{});
    for (std::uint32_t c = 0; c < capacitors_.networks.size(); ++c) {
      const auto current = [&] { return kept.full() ? std::min(bound, kept.worst().worstError) : bound; };
      visitWindow(c, current, [&](const Candidate& candidate) { kept.offer(candidate); });
    }
    return std::move(kept).sorted();
  }

  // From now on every candidate counts, whatever its worst case: for the nearest one when nothing
  // meets the accuracy, on the networks already built.
  void dropAccuracy() { accepted_ = kInfinity; }

  const NetworkList& resistors() const { return resistors_; }
  const NetworkList& capacitors() const { return capacitors_; }

 private:
  // The resistor network values k·R·C can take for `target` within `bound` (before the slack).
  ValueRange resistanceWindow(double target, double capacitance, double bound) const {
    const double low =
        target * (1 - bound) /
        (request_.factor * capacitance * (1 - tolerances_.resistor) * (1 - tolerances_.capacitor));
    const double high =
        target * (1 + bound) /
        (request_.factor * capacitance * (1 + tolerances_.resistor) * (1 + tolerances_.capacitor));
    return ValueRange{std::max(low, 0.0), high};
  }

  // The indices of resistor networks with values in `window` shifted down by `offset` (RB, for RA).
  std::pair<std::size_t, std::size_t> indicesIn(const ValueRange& window, double offset) const {
    // Widened before the emptiness check, as in the divider search: a one-point window's rounded
    // ends may cross. The slack is taken of the whole resistance, before RB comes off.
    const double min = window.min * (1 - kWindowSlack) - offset;
    const double max = window.max * (1 + kWindowSlack) - offset;
    if (!(min <= max) || max <= 0) return {0, 0};
    const auto first = std::lower_bound(values_.begin(), values_.end(), min);
    const auto last = std::upper_bound(first, values_.end(), max);
    return {static_cast<std::size_t>(first - values_.begin()),
            static_cast<std::size_t>(last - values_.begin())};
  }

  bool isAstable() const { return request_.circuit == TimerCircuit::astable; }

  // Evaluates every candidate with capacitor `c` whose windows fit the bound current() gives, and
  // hands the ones inside the accuracy to `take`.
  template <class Bound, class Take>
  void visitWindow(std::uint32_t c, Bound current, Take take) const {
    const double capacitance = capacitors_.networks[c].value;
    const auto [lowFirst, lowLast] = indicesIn(resistanceWindow(request_.low, capacitance, current()), 0);
    for (std::size_t low = lowFirst; low < lowLast; ++low) {
      const Span lowSpan = rcTimeSpan(request_.factor, values_[low], capacitance, tolerances_);
      const double lowWorst = worstError(lowSpan, request_.low);
      if (!(lowWorst <= current())) continue;
      // The 555 charges through RA + RB, so RA's window is the high time's window less RB.
      const double offset = isAstable() ? values_[low] : 0;
      const auto [highFirst, highLast] =
          indicesIn(resistanceWindow(request_.high, capacitance, current()), offset);
      for (std::size_t high = highFirst; high < highLast; ++high) {
        const Span highSpan = rcTimeSpan(request_.factor, values_[high] + offset, capacitance, tolerances_);
        const double worst = std::max(worstError(highSpan, request_.high), lowWorst);
        if (!(worst <= accepted_)) continue;
        const double nominal = std::max(std::fabs(relativeError(highSpan.nominal, request_.high)),
                                        std::fabs(relativeError(lowSpan.nominal, request_.low)));
        const Network& h = resistors_.networks[high];
        const Network& l = resistors_.networks[low];
        const Network& cap = capacitors_.networks[c];
        take(Candidate{worst, nominal, partCount(h.shape) + partCount(l.shape) + partCount(cap.shape),
                       partsOutsidePreferred({&h, &l}, preferredResistor_) +
                           partsOutsidePreferred({&cap}, preferredCapacitor_),
                       h.value, l.value, cap.value, static_cast<std::uint32_t>(high),
                       static_cast<std::uint32_t>(low), c});
      }
    }
  }

  // The worst error of the top-th best among a few candidates per capacitor (the networks nearest
  // to the ideal values), for every `stride`-th capacitor: no result can be worse, so it bounds
  // the windows from the start. The stride keeps the seeds to about 64 capacitors per result; a
  // seed list of every E24 three-part capacitor took 2 GB. Too few seeds: a smaller stride.
  double seededBound(std::size_t top) const {
    if (top == 0) return kInfinity;
    const auto side = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(top)))) + 1;
    const std::size_t count = capacitors_.networks.size();
    for (std::size_t stride = std::max<std::size_t>(1, count / (64 * top));;
         stride = std::max<std::size_t>(1, stride / 16)) {
      RankedList<double, std::less<double>> best(top, std::less<double>{});
      for (std::size_t c = 0; c < count; c += stride) {
        const double capacitance = capacitors_.networks[c].value;
        const double idealLow = request_.low / (request_.factor * capacitance);
        for (const std::size_t low : nearest(idealLow, side)) {
          const double offset = isAstable() ? values_[low] : 0;
          const double idealHigh = request_.high / (request_.factor * capacitance) - offset;
          if (idealHigh <= 0) continue;
          const double lowWorst =
              worstError(rcTimeSpan(request_.factor, values_[low], capacitance, tolerances_), request_.low);
          for (const std::size_t high : nearest(idealHigh, side)) {
            const Span highSpan =
                rcTimeSpan(request_.factor, values_[high] + offset, capacitance, tolerances_);
            best.offer(std::max(lowWorst, worstError(highSpan, request_.high)));
          }
        }
      }
      if (best.full()) return best.worst();
      if (stride == 1) return kInfinity;
    }
  }

  // The indices of up to `count` networks on each side of `ideal`.
  std::vector<std::size_t> nearest(double ideal, std::size_t count) const {
    const auto at =
        static_cast<std::size_t>(std::lower_bound(values_.begin(), values_.end(), ideal) - values_.begin());
    std::vector<std::size_t> indices;
    for (std::size_t i = at >= count ? at - count : 0; i < std::min(values_.size(), at + count); ++i)
      indices.push_back(i);
    return indices;
  }

  const TimingRequest& request_;
  NetworkList resistors_;
  NetworkList capacitors_;
  Tolerances tolerances_;
  std::vector<double> values_;
  std::vector<bool> preferredResistor_;
  std::vector<bool> preferredCapacitor_;
  double accepted_;  // the largest worst case that passes
};

ResultLayout makeTimingLayout(const std::string& high, const std::string& low) {
  return ResultLayout{{high, low, "c"},
                      {{"t1", "T1", Unit::second, false},
                       {"t1_error", "T1 error", Unit::fraction, true},
                       {"t0", "T0", Unit::second, false},
                       {"t0_error", "T0 error", Unit::fraction, true},
                       {"worst_error", "worst", Unit::fraction, false},
                       {"frequency", "frequency", Unit::hertz, false},
                       {"duty", "duty", Unit::fraction, false}}};
}

}  // namespace

Result timingResult(const TimingRequest& request, const NetworkList& r, const NetworkList& c,
                    const Network& high, const Network& low, const Network& capacitor) {
  Result result;
  result.layout = &timingLayout(request.circuit);
  result.networks = {placeNetwork(result.layout->networkRoles[0], ComponentKind::resistor, high.value,
                                  networkParts(r, high), networkText(r, high)),
                     placeNetwork(result.layout->networkRoles[1], ComponentKind::resistor, low.value,
                                  networkParts(r, low), networkText(r, low)),
                     placeNetwork("c", ComponentKind::capacitor, capacitor.value, networkParts(c, capacitor),
                                  networkText(c, capacitor))};
  const Tolerances tolerances{0, request.resistors.tolerance, request.capacitors.tolerance};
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

SearchOutcome searchTiming(const TimingRequest& request, std::optional<std::size_t> top) {
  TimingSearch search(request);
  SearchOutcome outcome;
  for (const Candidate& candidate : search.run(top)) {
    outcome.results.push_back(timingResult(
        request, search.resistors(), search.capacitors(), search.resistors().networks[candidate.high],
        search.resistors().networks[candidate.low], search.capacitors().networks[candidate.capacitor]));
  }
  if (outcome.results.empty()) {
    search.dropAccuracy();
    const std::vector<Candidate> nearest = search.run(1);
    if (nearest.empty()) {
      outcome.shortfall = "No choice of these parts gives both times.";
    } else {
      outcome.shortfall =
          fmt::format("{} Parts: {}; {}.", reachableText(nearest.front().worstError, request.accuracy),
                      describeParts(request.resistors), describeParts(request.capacitors));
    }
  }
  return outcome;
}

}  // namespace compcalc
