#include "compcalc/search/divider.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "compcalc/model/worst_case.hpp"
#include "compcalc/search/seeding.hpp"
#include "compcalc/search/windowed_walk.hpp"

namespace compcalc {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

Tolerances tolerancesOf(const DividerRequest& request) {
  return Tolerances{request.supplyTolerance, request.resistors.tolerance, 0};
}

Span outputSpan(const DividerRequest& request, double upper, double lower) {
  return request.circuit == FeedbackCircuit::divider
             ? dividerSpan(request.supply, upper, lower, request.load.value_or(0), tolerancesOf(request))
             : regulatorSpan(request.supply, upper, lower, request.adjustCurrent, tolerancesOf(request));
}

// The nominal operating point: output, current and the largest single-part dissipation.
struct OperatingPoint {
  double vout;
  double current;
  double power;
};

OperatingPoint operatingPoint(const DividerRequest& request, const NetworkList& list, const Network& upper,
                              const Network& lower) {
  const double upperPower = largestPartPowerPerVoltSquared(list, upper);
  const double lowerPower = largestPartPowerPerVoltSquared(list, lower);
  OperatingPoint point{};
  if (request.circuit == FeedbackCircuit::divider) {
    point.vout = dividerOutput(request.supply, upper.value, lower.value, request.load.value_or(0));
    // The input feeds the upper network; its current then splits between the lower network and the load.
    const double upperVolts = request.supply - point.vout;
    point.current = upperVolts / upper.value;
    point.power = std::max(upperVolts * upperVolts * upperPower, point.vout * point.vout * lowerPower);
  } else {
    point.vout = regulatorOutput(request.supply, upper.value, lower.value, request.adjustCurrent);
    // The bottom network holds Vref; the top one the rest, carrying Iadj besides.
    const double upperVolts = point.vout - request.supply;
    point.current = upperVolts / upper.value;
    point.power =
        std::max(upperVolts * upperVolts * upperPower, request.supply * request.supply * lowerPower);
  }
  return point;
}

// What stands in the way of a pair, beside the accuracy.
struct LimitCheck {
  bool power;
  bool current;
  bool total;
  bool passes() const { return power && current && total; }
};

LimitCheck checkLimits(const DividerRequest& request, const OperatingPoint& point, double upper,
                       double lower) {
  return LimitCheck{
      !request.powerMax || point.power <= *request.powerMax,
      !request.currentMax || std::fabs(point.current) <= *request.currentMax,
      !request.total || (upper + lower >= request.total->min && upper + lower <= request.total->max)};
}

// The lower network values whose worst case can stay within `bound` of the target, per upper
// value: the monotone outputs solved for the lower network (before the slack). Everything that
// depends on the bound alone is worked out once; a window then costs a few products and at most
// two divisions, which matters at 1.5 million upper networks.
class LowerWindow {
 public:
  LowerWindow(const DividerRequest& request, double bound) : request_(&request), bound_(bound) {
    const double t = request.resistors.tolerance;
    const double target = request.target;
    const double supplyLow = request.supply * (1 - request.supplyTolerance);
    const double supplyHigh = request.supply * (1 + request.supplyTolerance);
    if (request.circuit == FeedbackCircuit::divider) {
      // Rl'/(Ru + Rl') = q needs Rl' = q·Ru/(1 - q); Rl' is Rl || load.
      load_ = request.load.value_or(0);
      const double qLow = target * lowestOutputFraction(bound) / supplyLow;
      const double qHigh = target * (1 + bound) / supplyHigh;
      empty_ = qLow >= 1 || qHigh <= 0;
      minPerUpper_ = qLow > 0 ? qLow * (1 + t) / (1 - qLow) : 0;
      maxPerUpper_ = qHigh < 1 ? qHigh * (1 - t) / (1 - qHigh) : kInfinity;
    } else {
      // Vref'·(1 + Ru'/Rl') + Iadj·Ru' against the window's ends: Ru'/Rl' = a - b·Ru.
      lowRatio_ = target * lowestOutputFraction(bound) / supplyLow - 1;
      lowRatioPerUpper_ = request.adjustCurrent * (1 - t) / supplyLow;
      highRatio_ = target * (1 + bound) / supplyHigh - 1;
      highRatioPerUpper_ = request.adjustCurrent * (1 + t) / supplyHigh;
    }
    lowScale_ = 1 / (1 - t);
    highScale_ = 1 / (1 + t);
  }

  double bound() const { return bound_; }

  ValueRange operator()(double upper) const {
    constexpr ValueRange kNone{kInfinity, kInfinity};
    const double t = request_->resistors.tolerance;
    ValueRange window{0, kInfinity};
    if (request_->circuit == FeedbackCircuit::divider) {
      if (empty_) return kNone;
      window.min = lowerFor(minPerUpper_ * upper) * lowScale_;
      window.max = lowerFor(maxPerUpper_ * upper) * highScale_;
    } else {
      const double ratioLow = lowRatio_ - lowRatioPerUpper_ * upper;
      if (ratioLow > 0) window.max = upper * (1 - t) / ratioLow * highScale_;
      const double ratioHigh = highRatio_ - highRatioPerUpper_ * upper;
      if (ratioHigh <= 0) return kNone;
      if (std::isfinite(ratioHigh)) window.min = upper * (1 + t) / ratioHigh * lowScale_;
    }
    return window;
  }

 private:
  // The lower network whose parallel with the load is `loaded`; none reaches the load itself.
  double lowerFor(double loaded) const {
    if (load_ <= 0) return loaded;
    return loaded >= load_ ? kInfinity : loaded * load_ / (load_ - loaded);
  }

  const DividerRequest* request_;
  double bound_;
  bool empty_ = false;
  double load_ = 0;
  double minPerUpper_ = 0;
  double maxPerUpper_ = kInfinity;
  double lowRatio_ = 0;
  double lowRatioPerUpper_ = 0;
  double highRatio_ = 0;
  double highRatioPerUpper_ = 0;
  double lowScale_ = 1;
  double highScale_ = 1;
};

bool passesLimits(const DividerRequest& request, const NetworkList& list, const Network& upper,
                  const Network& lower) {
  return checkLimits(request, operatingPoint(request, list, upper, lower), upper.value, lower.value).passes();
}

// The smallest lower network that --total, --current-max and --power can leave (before the slack;
// every pair is still checked in full). Without it a limit that removes nearly every pair, and
// no accuracy to narrow the windows, would have the search try all of them.
double limitFloor(const DividerRequest& request, double upper) {
  double floor = 0;
  if (request.total) floor = std::max(floor, request.total->min - upper);
  const double maxParts = 2.0 * request.resistors.maxParts;
  if (request.circuit == FeedbackCircuit::divider) {
    // The current Vin/(Ru + Rl') with Rl' = Rl || load <= Rl, so Ru + Rl >= Vin/Imax.
    if (request.currentMax) floor = std::max(floor, request.supply / *request.currentMax - upper);
    // The resistors (not the load) dissipate Vin²·(Ru + Rl'²/Rl)/(Ru + Rl')², which falls as
    // Rl' = Rl || load rises towards Rl: at least Vin²/(Ru + Rl), their share without a load. The
    // hottest part takes at least its share of that among the (at most 2·maxParts) parts.
    if (request.powerMax) {
      floor = std::max(floor, request.supply * request.supply / (maxParts * *request.powerMax) - upper);
    }
  } else {
    // The lower network carries Vref/Rl (the upper one Iadj more) and dissipates Vref²/Rl.
    if (request.currentMax) {
      const double lowerCurrent = *request.currentMax - request.adjustCurrent;
      floor = std::max(floor, lowerCurrent > 0 ? request.supply / lowerCurrent : kInfinity);
    }
    if (request.powerMax) {
      floor =
          std::max(floor, request.supply * request.supply / (request.resistors.maxParts * *request.powerMax));
    }
  }
  return floor;
}

// A bound from seed pairs: every `stride`-th upper network with the lower networks on either side
// of its ideal one. The limits are checked best seed first, for the meetRequest goal only.
double seededBound(const DividerRequest& request, const NetworkList& list, const std::vector<double>& values,
                   std::size_t top, Goal goal) {
  DividerRequest exact = request;
  exact.resistors.tolerance = 0;
  exact.supplyTolerance = 0;
  const LowerWindow idealLower(exact, 0);
  const auto offerSeeds = [&](std::size_t stride, const auto& offer) {
    std::size_t hint = 0;
    for (std::size_t u = 0; u < values.size(); u += stride) {
      const auto [first, last] = nearestIndices(values, hint, idealLower(values[u]).min, 1);
      for (std::size_t l = first; l < last; ++l) {
        const Span span = outputSpan(request, values[u], values[l]);
        if (lostInRounding(span, request.target)) continue;
        offer(Seed{worstError(span, request.target),
                   {static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(l), 0}});
      }
    }
  };
  const auto passes = [&](const Seed& seed) {
    return goal == Goal::nearest ||
           passesLimits(request, list, list.networks[seed.index[0]], list.networks[seed.index[1]]);
  };
  return compcalc::seededBound(values.size(), top, offerSeeds, passes);
}

struct SearchRun {
  std::vector<Candidate> ranked;
  LimitRemovals removed;
};

SearchRun runSearch(const DividerRequest& request, const NetworkList& list, std::optional<std::size_t> top,
                    Goal goal) {
  const std::vector<double> values = networkValues(list.networks);
  std::vector<bool> preferred(list.partValues.size());
  for (std::size_t i = 0; i < preferred.size(); ++i)
    preferred[i] = request.prefer.contains(list.partValues[i]);
  const bool applyLimits = goal == Goal::meetRequest;
  const double accepted = applyLimits && request.accuracy ? acceptedWorstError(*request.accuracy) : kInfinity;
  Ranking ranking(top, accepted, top ? seededBound(request, list, values, *top, goal) : kInfinity);
  SearchRun run;
  WindowCursor cursor(values);
  LowerWindow windowOf(request, ranking.bound());
  for (std::uint32_t u = 0; u < list.networks.size(); ++u) {
    const Network& upper = list.networks[u];
    if (ranking.bound() != windowOf.bound()) windowOf = LowerWindow(request, ranking.bound());
    ValueRange window = windowOf(upper.value);
    if (applyLimits) {
      window.min = std::max(window.min, limitFloor(request, upper.value));
      if (request.total) window.max = std::min(window.max, request.total->max - upper.value);
    }
    const auto [first, last] = cursor.indicesIn(window);
    for (std::size_t at = first; at < last; ++at) {
      const auto l = static_cast<std::uint32_t>(at);
      const Network& lower = list.networks[l];
      const Span span = outputSpan(request, upper.value, lower.value);
      if (lostInRounding(span, request.target)) continue;
      const Candidate candidate{{worstError(span, request.target),
                                 std::fabs(relativeError(span.nominal, request.target)),
                                 partCount(upper.shape) + partCount(lower.shape),
                                 partsOutsidePreferred({&upper, &lower}, preferred),
                                 {upper.value, lower.value, 0}},
                                {u, l, 0}};
      // A pair that cannot enter the list needs no limit check; the removal counts matter only when
      // the list stays empty, and then every pair inside the accuracy is checked.
      if (!ranking.admits(candidate.key)) continue;
      if (applyLimits) {
        const LimitCheck limits =
            checkLimits(request, operatingPoint(request, list, upper, lower), upper.value, lower.value);
        if (!limits.passes()) {
          run.removed.power += !limits.power;
          run.removed.current += !limits.current;
          run.removed.total += !limits.total;
          continue;
        }
      }
      ranking.offer(candidate);
    }
  }
  run.ranked = std::move(ranking).sorted();
  return run;
}

}  // namespace

const ResultLayout& dividerLayout(bool ratioOnly) {
  static const ResultLayout volts{
      {"upper", "lower"},
      {{"vout", "Vout", Unit::volt, false},
       {"error", "error", Unit::fraction, true},
       {"vout_min", "Vout min", Unit::volt, false},
       {"vout_max", "Vout max", Unit::volt, false},
       {"worst_error", "worst", Unit::fraction, false},
       {"current", "current", Unit::ampere, false},
       {"power", "power", Unit::watt, false}},
      // What the output does over the tolerances comes first; current and power are checks of
      // the design that a narrower table leaves to --wide.
      {"worst_error", "vout", "vout_min", "vout_max", "current", "power", "error"}};
  static const ResultLayout ratios = [] {
    ResultLayout layout = volts;
    for (QuantityColumn& column : layout.quantities) {
      if (column.unit == Unit::volt) column.unit = Unit::number;
    }
    return layout;
  }();
  return ratioOnly ? ratios : volts;
}

Result dividerResult(const DividerRequest& request, const NetworkList& list, const Network& upper,
                     const Network& lower) {
  Result result;
  result.layout = &dividerLayout(request.ratioOnly);
  result.networks.push_back(placeNetwork("upper", ComponentKind::resistor, upper.value,
                                         networkParts(list, upper), networkText(list, upper)));
  result.networks.push_back(placeNetwork("lower", ComponentKind::resistor, lower.value,
                                         networkParts(list, lower), networkText(list, lower)));
  const Span span = outputSpan(request, upper.value, lower.value);
  const OperatingPoint point = operatingPoint(request, list, upper, lower);
  const double error = relativeError(span.nominal, request.target);
  result.worstError = worstError(span, request.target);
  result.nominalError = std::fabs(error);
  result.quantities = {span.nominal,      error,         span.min,   span.max,
                       result.worstError, point.current, point.power};
  finishResult(result, request.prefer);
  return result;
}

DividerFindings searchDivider(const DividerRequest& request, std::optional<std::size_t> top) {
  const NetworkList list = buildNetworks(request.resistors);
  const SearchRun run = runSearch(request, list, top, Goal::meetRequest);
  DividerFindings findings;
  for (const Candidate& candidate : run.ranked) {
    findings.found.results.push_back(
        dividerResult(request, list, list.networks[candidate.index[0]], list.networks[candidate.index[1]]));
  }
  if (findings.found.results.empty()) {
    findings.removed = run.removed;
    const SearchRun nearest = runSearch(request, list, 1, Goal::nearest);
    if (!nearest.ranked.empty()) findings.found.nearestWorstError = nearest.ranked.front().key.worstError;
  }
  return findings;
}

}  // namespace compcalc
