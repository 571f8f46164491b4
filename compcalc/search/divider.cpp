#include "compcalc/search/divider.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "compcalc/model/si_format.hpp"
#include "compcalc/model/worst_case.hpp"
#include "compcalc/search/ranked_list.hpp"
#include "compcalc/search/sorted_search.hpp"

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
      const double qLow = target * (1 - bound) / supplyLow;
      const double qHigh = target * (1 + bound) / supplyHigh;
      empty_ = qLow >= 1 || qHigh <= 0;
      minPerUpper_ = qLow > 0 ? qLow * (1 + t) / (1 - qLow) : 0;
      maxPerUpper_ = qHigh < 1 ? qHigh * (1 - t) / (1 - qHigh) : kInfinity;
    } else {
      // Vref'·(1 + Ru'/Rl') + Iadj·Ru' against the window's ends: Ru'/Rl' = a - b·Ru.
      lowRatio_ = target * (1 - bound) / supplyLow - 1;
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

// A pair as the search ranks it, before it becomes a Result.
struct Candidate {
  double worstError;
  double nominalError;
  int partCount;
  int outsidePreferred;
  double upperValue;
  double lowerValue;
  std::uint32_t upper;
  std::uint32_t lower;
};

struct CandidateBefore {
  bool operator()(const Candidate& a, const Candidate& b) const {
    return std::tie(a.worstError, a.nominalError, a.partCount, a.outsidePreferred, a.upperValue,
                    a.lowerValue) < std::tie(b.worstError, b.nominalError, b.partCount, b.outsidePreferred,
                                             b.upperValue, b.lowerValue);
  }
};

// Why pairs inside the accuracy were removed, for the shortfall.
struct Removals {
  long power = 0;
  long current = 0;
  long total = 0;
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

// The worst error of the top-th best among seed pairs: upper networks, every `stride`-th, each
// with the lower network nearest above its ideal one. No result can be worse, and any passing
// pairs give a valid bound. Without it the windows of the first upper networks would span every
// lower one until `top` pairs pass, which under a power limit that removes all small networks
// means nearly every pair. A stride keeps the seeds to about 64 per result (seeding every upper
// network took a sixth of an E24 three-part run); when too few seeds pass the limits, the stride
// shrinks and then more seeds are kept. The limits are checked best seed first.
double seededBound(const DividerRequest& request, const NetworkList& list, const std::vector<double>& values,
                   std::size_t top, bool applyLimits) {
  if (top == 0) return kInfinity;
  DividerRequest exact = request;
  exact.resistors.tolerance = 0;
  exact.supplyTolerance = 0;
  const LowerWindow idealLower(exact, 0);
  struct Seed {
    double worstError;
    std::uint32_t upper;
    std::uint32_t lower;
  };
  const auto better = [](const Seed& x, const Seed& y) { return x.worstError < y.worstError; };
  std::size_t stride = std::max<std::size_t>(1, values.size() / (64 * top));
  for (std::size_t keep = 4 * top;;) {
    RankedList<Seed, decltype(better)> best(keep, better);
    std::size_t seedCount = 0;
    std::size_t hint = 0;
    for (std::size_t u = 0; u < values.size(); u += stride) {
      const double ideal = idealLower(values[u]).min;
      if (!std::isfinite(ideal)) continue;
      hint = gallopingBound(values, hint, ideal, false);
      if (hint == values.size()) continue;
      best.offer(Seed{worstError(outputSpan(request, values[u], values[hint]), request.target),
                      static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(hint)});
      ++seedCount;
    }
    std::size_t passed = 0;
    for (const Seed& seed : std::move(best).sorted()) {
      if (applyLimits && !passesLimits(request, list, list.networks[seed.upper], list.networks[seed.lower])) {
        continue;
      }
      if (++passed == top) return seed.worstError;
    }
    if (stride > 1) {
      stride = std::max<std::size_t>(1, stride / 16);
    } else if (seedCount > keep) {
      keep *= 16;
    } else {
      return kInfinity;
    }
  }
}

struct SearchRun {
  std::vector<Candidate> ranked;
  Removals removed;
};

SearchRun runSearch(const DividerRequest& request, const NetworkList& list, std::optional<std::size_t> top,
                    bool applyLimits) {
  std::vector<double> values(list.networks.size());
  std::transform(list.networks.begin(), list.networks.end(), values.begin(),
                 [](const Network& n) { return n.value; });
  std::vector<bool> preferred(list.partValues.size());
  for (std::size_t i = 0; i < preferred.size(); ++i)
    preferred[i] = request.prefer.contains(list.partValues[i]);

  RankedList<Candidate, CandidateBefore> kept(top, CandidateBefore{});
  const double accuracy = request.accuracy ? acceptedWorstError(*request.accuracy) : kInfinity;
  const double seeded =
      top ? std::min(accuracy, seededBound(request, list, values, *top, applyLimits)) : accuracy;
  SearchRun run;
  // The windows of consecutive upper networks lie close together; each search starts at the last.
  std::size_t firstHint = 0;
  std::size_t lastHint = 0;
  LowerWindow windowOf(request, seeded);
  for (std::uint32_t u = 0; u < list.networks.size(); ++u) {
    const Network& upper = list.networks[u];
    const double bound = kept.full() ? std::min(seeded, kept.worst().worstError) : seeded;
    if (bound != windowOf.bound()) windowOf = LowerWindow(request, bound);
    ValueRange window = windowOf(upper.value);
    if (applyLimits) {
      window.min = std::max(window.min, limitFloor(request, upper.value));
      if (request.total) window.max = std::min(window.max, request.total->max - upper.value);
    }
    // Widened before the emptiness check: at the best reachable bound the window is one point,
    // whose rounded ends may cross.
    window.min *= 1 - kWindowSlack;
    window.max *= 1 + kWindowSlack;
    if (!(window.min <= window.max)) continue;
    firstHint = gallopingBound(values, firstHint, window.min, false);
    lastHint = gallopingBound(values, std::max(firstHint, lastHint), window.max, true);
    for (std::size_t at = firstHint; at < lastHint; ++at) {
      const auto l = static_cast<std::uint32_t>(at);
      const Network& lower = list.networks[l];
      const Span span = outputSpan(request, upper.value, lower.value);
      const double worst = worstError(span, request.target);
      if (!(worst <= accuracy)) continue;
      const Candidate candidate{worst,
                                std::fabs(relativeError(span.nominal, request.target)),
                                partCount(upper.shape) + partCount(lower.shape),
                                partsOutsidePreferred({&upper, &lower}, preferred),
                                upper.value,
                                lower.value,
                                u,
                                l};
      // A pair that cannot enter the list needs no limit check; the removal counts matter only when
      // the list stays empty, and then every pair inside the accuracy is checked.
      if (kept.full() && !CandidateBefore{}(candidate, kept.worst())) continue;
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
      kept.offer(candidate);
    }
  }
  run.ranked = std::move(kept).sorted();
  return run;
}

// What stopped every pair: the best worst case reachable and the limits that removed the rest.
std::string shortfallOf(const DividerRequest& request, const NetworkList& list, const Removals& removed) {
  DividerRequest unlimited = request;
  unlimited.accuracy.reset();
  const SearchRun best = runSearch(unlimited, list, 1, false);
  if (best.ranked.empty()) return "No pair of these networks gives an output.";
  std::string text = reachableText(best.ranked.front().worstError, request.accuracy);
  std::vector<std::string> removals;
  if (removed.power > 0) removals.push_back(fmt::format("{} by --power", removed.power));
  if (removed.current > 0) removals.push_back(fmt::format("{} by --current-max", removed.current));
  if (removed.total > 0) removals.push_back(fmt::format("{} by --total", removed.total));
  std::vector<std::string> limits;
  if (request.powerMax) limits.push_back("--power " + formatSi(*request.powerMax, Unit::watt));
  if (request.currentMax) limits.push_back("--current-max " + formatSi(*request.currentMax, Unit::ampere));
  if (request.total) {
    limits.push_back("--total " + formatSi(request.total->min, Unit::ohm) + ".." +
                     formatSi(request.total->max, Unit::ohm));
  }
  if (!removals.empty()) {
    text += fmt::format(" Pairs {}removed: {}.", request.accuracy ? "inside the accuracy " : "",
                        fmt::join(removals, ", "));
  } else if (!limits.empty()) {
    // The limits cut every window before any pair was tried.
    text += fmt::format(" No pair of these parts meets {}.", fmt::join(limits, " and "));
  }
  text += " Parts: " + describeParts(request.resistors) + ".";
  return text;
}

}  // namespace

const ResultLayout& dividerLayout(bool ratioOnly) {
  static const ResultLayout volts{{"upper", "lower"},
                                  {{"vout", "Vout", Unit::volt, false},
                                   {"error", "error", Unit::fraction, true},
                                   {"vout_min", "Vout min", Unit::volt, false},
                                   {"vout_max", "Vout max", Unit::volt, false},
                                   {"worst_error", "worst", Unit::fraction, false},
                                   {"current", "current", Unit::ampere, false},
                                   {"power", "power", Unit::watt, false}}};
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

bool passesDividerLimits(const DividerRequest& request, const Result& result) {
  const double upper = result.networks[0].value;
  const double lower = result.networks[1].value;
  const OperatingPoint point{result.quantity("vout"), result.quantity("current"), result.quantity("power")};
  return (!request.accuracy || result.worstError <= acceptedWorstError(*request.accuracy)) &&
         checkLimits(request, point, upper, lower).passes();
}

SearchOutcome searchDivider(const DividerRequest& request, std::optional<std::size_t> top) {
  const NetworkList list = buildNetworks(request.resistors);
  const SearchRun run = runSearch(request, list, top, true);
  SearchOutcome outcome;
  for (const Candidate& candidate : run.ranked) {
    outcome.results.push_back(
        dividerResult(request, list, list.networks[candidate.upper], list.networks[candidate.lower]));
  }
  if (outcome.results.empty()) outcome.shortfall = shortfallOf(request, list, run.removed);
  return outcome;
}

}  // namespace compcalc
