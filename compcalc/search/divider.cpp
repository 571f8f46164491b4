#include "compcalc/search/divider.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "compcalc/model/worst_case.hpp"
#include "compcalc/search/part_tally.hpp"
#include "compcalc/search/seeding.hpp"
#include "compcalc/search/windowed_walk.hpp"

namespace compcalc {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

RegulatorCircuit regulatorCircuit(const DividerRequest& request) {
  return RegulatorCircuit{regulatorKind(request.circuit), request.supply, request.adjustCurrent,
                          request.upperResistors.tolerance, request.lowerResistors.tolerance};
}

// The nominal voltages across the two networks at the output `vout`: a divider's upper one holds
// Vin − Vout, a feedback regulator's Vout − Vref, a three-terminal one's Vref; the lower one the rest.
struct LegVolts {
  double upper;
  double lower;
};

LegVolts legVolts(FeedbackCircuit circuit, double supply, double vout) {
  switch (circuit) {
    case FeedbackCircuit::divider:
      return {supply - vout, vout};
    case FeedbackCircuit::feedbackRegulator:
      return {vout - supply, supply};
    case FeedbackCircuit::threeTerminalRegulator:
      break;
  }
  return {supply, vout - supply};
}

}  // namespace

bool isRegulator(FeedbackCircuit circuit) {
  return circuit != FeedbackCircuit::divider;
}

RegulatorKind regulatorKind(FeedbackCircuit circuit) {
  assert(isRegulator(circuit));
  return circuit == FeedbackCircuit::feedbackRegulator ? RegulatorKind::feedback
                                                       : RegulatorKind::threeTerminal;
}

const char* circuitName(FeedbackCircuit circuit) {
  return circuit == FeedbackCircuit::threeTerminalRegulator ? "three-terminal" : "feedback";
}

double leastTopCurrent(const DividerRequest& request, double top) {
  return leastTopCurrent(regulatorCircuit(request), top);
}

Span outputSpan(const DividerRequest& request, double upper, double lower) {
  const double tu = request.upperResistors.tolerance;
  const double tl = request.lowerResistors.tolerance;
  return request.circuit == FeedbackCircuit::divider
             ? dividerSpan(DividerCircuit{request.supply, request.load, tu, tl}, upper, lower)
             : regulatorSpan(regulatorCircuit(request), upper, lower);
}

namespace {

// The nominal operating point: output, current, the largest single-part dissipation and the
// output resistance.
struct OperatingPoint {
  double vout;
  double current;
  double power;
  double rout;
};

OperatingPoint operatingPoint(const DividerRequest& request, const NetworkList& upperList,
                              const Network& upper, const NetworkList& lowerList, const Network& lower) {
  const double upperPower = largestPartPowerPerVoltSquared(upperList, upper);
  const double lowerPower = largestPartPowerPerVoltSquared(lowerList, lower);
  const double supply = request.supply.nominal;
  const bool divider = request.circuit == FeedbackCircuit::divider;
  OperatingPoint point{};
  point.vout = divider
                   ? dividerOutput(supply, upper.value, lower.value, request.load ? request.load->nominal : 0)
                   : regulatorOutput(regulatorKind(request.circuit), supply, upper.value, lower.value,
                                     request.adjustCurrent.nominal);
  // The source feeds the upper network: a divider's current then splits between the lower network
  // and the load, a regulator's pin current joins or leaves it at the tap.
  const LegVolts volts = legVolts(request.circuit, supply, point.vout);
  point.current = volts.upper / upper.value;
  point.power = std::max(volts.upper * volts.upper * upperPower, volts.lower * volts.lower * lowerPower);
  // What a regulator's pin sees: the regulator holds the output, so both networks end at a source.
  point.rout = dividerOutputResistance(upper.value, lower.value, divider ? request.load : std::nullopt);
  return point;
}

// What stands in the way of a pair, beside the accuracy (hasLimits tells whether anything can).
struct LimitCheck {
  bool power;
  bool currentMin;
  bool currentMax;
  bool rout;
  bool total;
  bool topCurrent;
  bool passes() const { return power && currentMin && currentMax && rout && total && topCurrent; }
};

LimitCheck checkLimits(const DividerRequest& request, const OperatingPoint& point, double upper,
                       double lower) {
  return LimitCheck{
      !request.powerMax || point.power <= *request.powerMax,
      !request.currentMin || std::fabs(point.current) >= *request.currentMin,
      !request.currentMax || std::fabs(point.current) <= *request.currentMax,
      !request.routMax || point.rout <= *request.routMax,
      !request.total || (upper + lower >= request.total->min && upper + lower <= request.total->max),
      !request.topCurrentMin || leastTopCurrent(request, upper) >= *request.topCurrentMin};
}

// The lower network whose parallel with `load` (0: none) is `loaded`; none reaches the load itself.
double lowerFor(double loaded, double load) {
  if (load <= 0) return loaded;
  return loaded >= load ? kInfinity : loaded * load / (load - loaded);
}

// The lower network values whose worst case can stay within `bound` of the target, per upper
// value: the outputs at the two worst corners solved for the lower network (before the slack).
//
// Why a window is sound: each corner fixes the supply (Vin or Vref), the load and Iadj at one end
// of their ranges and scales each network by one end of its tolerance; at a fixed corner the
// output is monotone in each network value (a divider's rises with the lower network and falls
// with the upper one, Rl || load rising with Rl; a feedback regulator's rises with the top network
// and falls with the bottom one, a three-terminal one's the reverse: regulatorSpan). So for one
// upper value, the lower values whose low corner reaches the window's low end form a ray, those
// whose high corner stays under its high end another, and the window is their intersection: no
// pair outside it can pass.
//
// Everything that depends on the bound alone is worked out once; a window then costs a few
// products and at most two divisions, which matters at 1.5 million upper networks.
class LowerWindow {
 public:
  LowerWindow(const DividerRequest& request, double bound) : request_(&request), bound_(bound) {
    const double tu = request.upperResistors.tolerance;
    const double tl = request.lowerResistors.tolerance;
    const double target = request.target;
    const Spread& supply = request.supply;
    if (request.circuit == FeedbackCircuit::divider) {
      // Rl'/(Ru + Rl') = q needs Rl' = q·Ru/(1 - q); Rl' is Rl || load at the corner's load.
      if (request.load) {
        lowLoad_ = request.load->low;
        highLoad_ = request.load->high;
      }
      const double qLow = target * lowestOutputFraction(bound) / supply.low;
      const double qHigh = target * (1 + bound) / supply.high;
      empty_ = qLow >= 1 || qHigh <= 0;
      minPerUpper_ = qLow > 0 ? qLow * (1 + tu) / (1 - qLow) : 0;
      maxPerUpper_ = qHigh < 1 ? qHigh * (1 - tu) / (1 - qHigh) : kInfinity;
    } else if (request.circuit == FeedbackCircuit::threeTerminalRegulator) {
      // Vref' + Rb'·(Vref'/Rt' + Iadj') against the window's ends: Rb' = excess / (Vref'/Rt' + Iadj').
      assert(supply.low > 0 && request.adjustCurrent.low >= 0);  // what makes the ends rise
      lowExcess_ = target * lowestOutputFraction(bound) - supply.low;
      highExcess_ = target * (1 + bound) - supply.high;
    } else {
      // Vref'·(1 + Ru'/Rl') + Iadj'·Ru' against the window's ends: Ru'/Rl' = a - b·Ru.
      lowRatio_ = target * lowestOutputFraction(bound) / supply.low - 1;
      lowRatioPerUpper_ = request.adjustCurrent.low * (1 - tu) / supply.low;
      highRatio_ = target * (1 + bound) / supply.high - 1;
      highRatioPerUpper_ = request.adjustCurrent.high * (1 + tu) / supply.high;
    }
    lowScale_ = 1 / (1 - tl);
    highScale_ = 1 / (1 + tl);
  }

  double bound() const { return bound_; }

  // endsRiseWithUpper - whether both ends of the window never fall as the upper value rises, as
  // worked out in floating point: each step rounds monotonically, so the computed ends are as
  // monotone as the exact ones. A divider's are (Rl || load = q·Ru/(1 - q) solved for Rl); a
  // feedback regulator's are while Iadj is not negative, the top network then lowering
  // Ru'/Rl' = a - b·Ru; a three-terminal one's are, the top network lowering Vref'/Rt' + Iadj'.
  bool endsRiseWithUpper() const {
    return request_->circuit != FeedbackCircuit::feedbackRegulator ||
           (lowRatioPerUpper_ >= 0 && highRatioPerUpper_ >= 0);
  }

  ValueRange operator()(double upper) const {
    constexpr ValueRange kNone{kInfinity, kInfinity};
    const double tu = request_->upperResistors.tolerance;
    ValueRange window{0, kInfinity};
    if (request_->circuit == FeedbackCircuit::divider) {
      if (empty_) return kNone;
      window.min = lowerFor(minPerUpper_ * upper, lowLoad_) * lowScale_;
      window.max = lowerFor(maxPerUpper_ * upper, highLoad_) * highScale_;
    } else if (request_->circuit == FeedbackCircuit::threeTerminalRegulator) {
      if (highExcess_ <= 0) return kNone;
      const Spread& supply = request_->supply;
      const Spread& iadj = request_->adjustCurrent;
      window.max = highExcess_ / (supply.high / (upper * (1 - tu)) + iadj.high) * highScale_;
      if (lowExcess_ > 0) window.min = lowExcess_ / (supply.low / (upper * (1 + tu)) + iadj.low) * lowScale_;
    } else {
      const double ratioLow = lowRatio_ - lowRatioPerUpper_ * upper;
      if (ratioLow > 0) window.max = upper * (1 - tu) / ratioLow * highScale_;
      const double ratioHigh = highRatio_ - highRatioPerUpper_ * upper;
      if (ratioHigh <= 0) return kNone;
      if (std::isfinite(ratioHigh)) window.min = upper * (1 + tu) / ratioHigh * lowScale_;
    }
    return window;
  }

 private:
  const DividerRequest* request_;
  double bound_;
  bool empty_ = false;
  double lowLoad_ = 0;
  double highLoad_ = 0;
  double minPerUpper_ = 0;
  double maxPerUpper_ = kInfinity;
  double lowRatio_ = 0;
  double lowRatioPerUpper_ = 0;
  double highRatio_ = 0;
  double highRatioPerUpper_ = 0;
  double lowExcess_ = 0;
  double highExcess_ = 0;
  double lowScale_ = 1;
  double highScale_ = 1;
};

}  // namespace

bool hasLimits(const DividerRequest& request) {
  return request.powerMax || request.currentMin || request.currentMax || request.routMax || request.total ||
         request.topCurrentMin;
}

bool passesLimits(const DividerRequest& request, const NetworkList& upperList, const Network& upper,
                  const NetworkList& lowerList, const Network& lower) {
  return checkLimits(request, operatingPoint(request, upperList, upper, lowerList, lower), upper.value,
                     lower.value)
      .passes();
}

namespace {

// The range of lower networks that --total, --current-min, --current-max, --rout-max, --power and
// --top-current-min can leave (before the slack; every pair is still checked in full). Without it a
// limit that removes nearly every pair, and no accuracy to narrow the windows, would have the search
// try all of them. Neither end rises as the upper value rises, as worked out in floating point too.
ValueRange limitWindow(const DividerRequest& request, double upper) {
  ValueRange window{0, kInfinity};
  const auto atLeast = [&](double floor) { window.min = std::max(window.min, floor); };
  const auto atMost = [&](double ceiling) { window.max = std::min(window.max, ceiling); };
  const double supply = request.supply.nominal;
  if (request.total) {
    atLeast(request.total->min - upper);
    atMost(request.total->max - upper);
  }
  const double load = request.load ? request.load->nominal : 0;
  if (request.routMax && upper > *request.routMax) {
    // Ru || Rl' <= Rmax needs 1/Rl' >= 1/Rmax - 1/Ru, positive here; Rl' = Rl || load (or the
    // bottom network alone) rises with Rl.
    atMost(lowerFor(1 / (1 / *request.routMax - 1 / upper), load));
  }
  if (request.circuit == FeedbackCircuit::divider) {
    // The current Vin/(Ru + Rl') with Rl' = Rl || load <= Rl, so Ru + Rl >= Vin/Imax; it falls as
    // Rl rises, so Imin caps Rl' at Vin/Imin - Ru.
    if (request.currentMax) atLeast(supply / *request.currentMax - upper);
    if (request.currentMin) {
      const double loaded = supply / *request.currentMin - upper;
      atMost(loaded > 0 ? lowerFor(loaded, load) : 0);
    }
    // The resistors (not the load) dissipate Vin²·(Ru + Rl'²/Rl)/(Ru + Rl')², which falls as
    // Rl' = Rl || load rises towards Rl: at least Vin²/(Ru + Rl), their share without a load. The
    // hottest part takes at least its share of that among the parts of both networks.
    if (request.powerMax) {
      const double parts = request.upperResistors.maxParts + request.lowerResistors.maxParts;
      atLeast(supply * supply / (parts * *request.powerMax) - upper);
    }
  } else if (request.circuit == FeedbackCircuit::threeTerminalRegulator) {
    // The top network carries Vref/Ru, whichever the bottom one: a top too large for a least
    // current pairs with none, and larger ones neither. The limits that a top too small fails
    // (--current-max, the top's power) would make the window's end rise, and the bottom's power,
    // Rb·(Vref/Ru + Iadj)², caps Rb ever higher as Ru rises: those are left to each pair's check.
    const bool tooLittle =
        (request.currentMin && supply / upper < *request.currentMin) ||
        (request.topCurrentMin && leastTopCurrent(request, upper) < *request.topCurrentMin);
    if (tooLittle) atMost(-kInfinity);  // empty, as the walk's skipping tells
  } else {
    // The lower network carries Vref/Rl (the upper one Iadj more) and dissipates Vref²/Rl.
    const double iadj = request.adjustCurrent.nominal;
    if (request.currentMax) {
      const double lowerCurrent = *request.currentMax - iadj;
      atLeast(lowerCurrent > 0 ? supply / lowerCurrent : kInfinity);
    }
    if (request.currentMin && *request.currentMin > iadj) atMost(supply / (*request.currentMin - iadj));
    if (request.powerMax) atLeast(supply * supply / (request.lowerResistors.maxParts * *request.powerMax));
  }
  return window;
}

// A bound from seed pairs: every `stride`-th upper network with the lower networks on either side
// of its ideal one, each offered only when it meets every limit (for the meetRequest goal). Checked
// best seed first instead, a limit that most seeds fail (the power of a regulator's small top
// networks) had the seeding walk the whole list again and again with ever more seeds kept: 23 % of
// a regulator's run at 10 % tolerance, E24 with three parts.
double seededBound(const DividerRequest& request, const LegNetworks& lists, const NetworkClass& uppers,
                   const NetworkClass& lowers, std::size_t top, Goal goal, Cutoff& cutoff) {
  DividerRequest exact = request;
  exact.upperResistors.tolerance = 0;
  exact.lowerResistors.tolerance = 0;
  exact.supply = spreadAround(request.supply.nominal, 0);
  exact.adjustCurrent = spreadAround(request.adjustCurrent.nominal, 0);
  if (request.load) exact.load = spreadAround(request.load->nominal, 0);
  const LowerWindow idealLower(exact, 0);
  const bool applyLimits = goal == Goal::meetRequest;
  const auto offerSeeds = [&](std::size_t stride, const auto& offer, CutoffWatch& watch) {
    std::size_t hint = 0;
    for (std::size_t u = 0; u < uppers.size() && !watch.passed(); u += stride) {
      const double upper = uppers.value(u);
      const auto [first, last] = nearestIndices(lowers, hint, idealLower(upper).min, 1);
      for (std::size_t l = first; l < last; ++l) {
        const double lower = lowers.value(l);
        const Span span = outputSpan(request, upper, lower);
        if (lostInRounding(span, request.target)) continue;
        if (applyLimits &&
            !passesLimits(request, lists.upper, uppers.network(u), lists.lower(), lowers.network(l)))
          continue;
        offer(Seed{worstError(span, request.target),
                   {static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(l), 0}});
      }
    }
  };
  return compcalc::seededBound(
      uppers.size(), top, offerSeeds, [](const Seed&) { return true; }, cutoff);
}

// The ranking key of a pair, from its span at nominal and worst case.
class DividerKey {
 public:
  DividerKey(const DividerRequest& request, const LegNetworks& lists)
      : request_(&request), goal_(impedanceGoal(request)) {
    if (lists.ownLower) {
      auto [upper, lower] = legPartFacts(lists.upper, *lists.ownLower, request.prefer);
      upperFacts_ = std::move(upper);
      ownLowerFacts_ = std::move(lower);
    } else {
      upperFacts_ = partFacts(lists.upper, request.prefer);
    }
  }

  RankKey operator()(const Network& upper, const Network& lower, const Span& span, double worst) const {
    RankKey key;
    key.worstError = worst;
    key.errorStep = errorStep(key.worstError);
    tallyParts(key, {{&upper, &upperFacts_}, {&lower, ownLowerFacts_ ? &*ownLowerFacts_ : &upperFacts_}});
    key.impedanceStep = impedanceStep(figure(upper.value, lower.value, span.nominal), goal_.target);
    key.values = {upper.value, lower.value, 0};
    return key;
  }

 private:
  double figure(double upper, double lower, double vout) const {
    switch (goal_.figure) {
      case ImpedanceGoal::Figure::level:
        return std::sqrt(upper * lower);
      case ImpedanceGoal::Figure::outputResistance: {
        const double load =
            request_->circuit == FeedbackCircuit::divider && request_->load ? request_->load->nominal : 0;
        const double loaded = load > 0 ? lower * load / (lower + load) : lower;
        return upper * loaded / (upper + loaded);
      }
      case ImpedanceGoal::Figure::current:
        break;
    }
    return std::fabs(legVolts(request_->circuit, request_->supply.nominal, vout).upper) / upper;
  }

  const DividerRequest* request_;
  ImpedanceGoal goal_;
  PartFacts upperFacts_;
  std::optional<PartFacts> ownLowerFacts_;  // when the lower leg has parts of its own
};

// The walks of one request over its networks, every candidate's limits checked against the
// request when the goal is to meet it.
class DividerWalk {
 public:
  DividerWalk(const DividerRequest& request, const LegNetworks& lists, Goal goal, Cutoff& cutoff)
      : request_(request), lists_(lists), goal_(goal), cutoff_(cutoff), keyOf_(request, lists) {}

  // run - the `top` best by `order` with a worst error up to `accepted`.
  std::vector<Candidate> run(RankOrder order, std::optional<std::size_t> top, double accepted) {
    const int threads = threadsFor(lists_.upper.size(), outersPerThread(kUppersPerThread, top));
    std::vector<LimitRemovals> removed(static_cast<std::size_t>(threads));
    std::vector<Candidate> ranked;
    if (order != RankOrder::simple) {
      const NetworkClass uppers(lists_.upper, 0);
      const NetworkClass lowers(lists_.lower(), 0);
      const double seeded =
          top ? seededBound(request_, lists_, uppers, lowers, *top, goal_, cutoff_) : kInfinity;
      ranked = rankInThreads(
          threads, order, top, accepted, seeded, cutoff_, [&](Ranking& ranking, WalkShare share) {
            walk(ranking, uppers, lowers, 0, share, removed[static_cast<std::size_t>(share.thread)]);
          });
    } else {
      // The simple order ranks fewer parts first: the pairs of each total part count in turn, until
      // the list is full of pairs with fewer parts than the next count.
      const int maxUpper = request_.upperResistors.maxParts;
      const int maxLower = request_.lowerResistors.maxParts;
      NetworkClasses upperClasses(lists_.upper);
      std::optional<NetworkClasses> ownLowerClasses;
      if (lists_.ownLower) ownLowerClasses.emplace(*lists_.ownLower);
      auto& lowerClasses = ownLowerClasses ? *ownLowerClasses : upperClasses;
      ranked = rankFewestPartsFirst(
          threads, top, accepted, 2, maxUpper + maxLower, cutoff_,
          [&](Ranking& ranking, WalkShare share, int total) {
            for (const auto& [upperParts, lowerParts] : partCountsSplitting(total, maxUpper, maxLower)) {
              walk(ranking, upperClasses.of(upperParts), lowerClasses.of(lowerParts), total, share,
                   removed[static_cast<std::size_t>(share.thread)]);
            }
          });
    }
    // The counts tell why nothing passed; once a list holds a candidate, its threads' windows are
    // cut to each other's bounds as they come, and what the limits met on the way is no figure.
    removed_ = {};
    if (!ranked.empty()) return ranked;
    for (const LimitRemovals& some : removed) {
      removed_.power += some.power;
      removed_.currentMin += some.currentMin;
      removed_.currentMax += some.currentMax;
      removed_.rout += some.rout;
      removed_.total += some.total;
      removed_.topCurrent += some.topCurrent;
    }
    return ranked;
  }

  // removed - what the limits removed in the last run, when it kept no candidate (else none).
  const LimitRemovals& removed() const { return removed_; }

 private:
  // walk - offers every pair of an upper network of `uppers` in `share` and a lower one of `lowers`
  // that can enter, `partCount` parts each (0 for any count); counts what the limits remove.
  void walk(Ranking& ranking, const NetworkClass& uppers, const NetworkClass& lowers, int partCount,
            WalkShare share, LimitRemovals& removed) const {
    const bool applyLimits = goal_ == Goal::meetRequest;
    WindowCursor cursor(lowers);
    LowerWindow windowOf(request_, ranking.bound(partCount));
    share.forEachChunk(uppers.size(), [&](std::size_t begin, std::size_t end) {
      bool lastEmpty = true;
      for (std::size_t at = begin; at < end && !ranking.timeUp(); ++at) {
        if (ranking.bound(partCount) != windowOf.bound())
          windowOf = LowerWindow(request_, ranking.bound(partCount));
        // Where one upper network's window is empty, its neighbours' often are too (all below the
        // one range of uppers that a load or Iadj opens): skipped at a few windows each.
        if (lastEmpty) at = firstWithWindow(windowOf, uppers, at, end);
        if (at == end) break;
        if (!uppers.holds(at)) continue;
        const double upperValue = uppers.value(at);
        const ValueRange window = windowFor(windowOf, upperValue, upperValue);
        const ValueRange wide = widened(window);
        lastEmpty = !(wide.min <= wide.max);
        const auto [first, last] = cursor.indicesIn(window);
        if (first == last) continue;
        const std::uint32_t u = uppers.indexAt(at);
        const Network upper = uppers.network(at);
        // When the walk is sure to keep a candidate the removal counts will not be shown, and an
        // upper network too hot with every lower one may go untried.
        if (applyLimits && ranking.willHoldAny() && overPowerWithAnyLower(upper, ranking.bound(partCount)))
          continue;
        for (std::size_t in = first; in < last && !ranking.timeUp(); ++in) {
          if (!lowers.holds(in)) continue;
          const double lowerValue = lowers.value(in);
          const Span span = outputSpan(request_, upper.value, lowerValue);
          if (lostInRounding(span, request_.target)) continue;
          // Most pairs of a window fail on the worst error alone, before the lower network's parts
          // are read and the rest of the key is built.
          const double worst = worstError(span, request_.target);
          if (!(worst <= ranking.bound(partCount))) continue;
          const std::uint32_t l = lowers.indexAt(in);
          const Network lower = lowers.network(in);
          const Candidate candidate{keyOf_(upper, lower, span, worst), {u, l, 0}};
          // A pair that cannot enter the list needs no limit check; the removal counts matter only
          // when the list stays empty, and then every pair inside the accuracy is checked.
          if (!ranking.admits(candidate.key)) continue;
          if (applyLimits) {
            const LimitCheck limits =
                checkLimits(request_, operatingPoint(request_, lists_.upper, upper, lists_.lower(), lower),
                            upper.value, lower.value);
            if (!limits.passes()) {
              removed.power += !limits.power;
              removed.currentMin += !limits.currentMin;
              removed.currentMax += !limits.currentMax;
              removed.rout += !limits.rout;
              removed.total += !limits.total;
              removed.topCurrent += !limits.topCurrent;
              continue;
            }
          }
          ranking.offer(candidate);
        }
      }
    });
  }

  // windowFor - the lower networks an upper network from `lowest` to `highest` can pair with: the
  // accuracy's window of the one, the limits' of the other, as the walk applies them. The accuracy's
  // ends rise with the upper value, the limits' fall, so for one value this is its window and for a
  // range of values a window that holds the windows of every value in it.
  ValueRange windowFor(const LowerWindow& windowOf, double lowest, double highest) const {
    const bool one = lowest == highest;
    const ValueRange low = windowOf(lowest);
    ValueRange window{low.min, one ? low.max : windowOf(highest).max};
    if (goal_ == Goal::meetRequest) {
      const ValueRange limitsLow = limitWindow(request_, lowest);
      window.min = std::max(window.min, one ? limitsLow.min : limitWindow(request_, highest).min);
      window.max = std::min(window.max, limitsLow.max);
    }
    return window;
  }

  // firstWithWindow - the first position of [at, end) of `uppers` whose window, widened as the
  // cursor widens it, may hold a lower network; `end` for none. The ranges of positions that no
  // window can reach are found by doubling steps and a bisection, each range bounded by the cells of
  // its end networks' keys, so no exact value is worked out.
  std::size_t firstWithWindow(const LowerWindow& windowOf, const NetworkClass& uppers, std::size_t at,
                              std::size_t end) const {
    if (!windowOf.endsRiseWithUpper()) return at;
    const auto noneReach = [&](std::size_t from, std::size_t to) {
      const ValueRange wide =
          widened(windowFor(windowOf, uppers.valueFloor(from), uppers.valueCeiling(to - 1)));
      return !(wide.min <= wide.max);
    };
    std::size_t step = 1;
    for (; at < end; step *= 2) {
      const std::size_t next = std::min(end, at + step);
      if (!noneReach(at, next)) break;
      at = next;
    }
    // [at, at + step) holds the first position a window may reach, unless at is end.
    while (step > 1 && at < end) {
      step /= 2;
      const std::size_t next = std::min(end, at + step);
      if (noneReach(at, next)) at = next;
    }
    return at;
  }

  // overPowerWithAnyLower - whether a part of `upper` dissipates more than --power with every lower
  // network whose pair has a worst error up to `bound`. A divider's pair has a nominal output at
  // most the top of its span, target·(1 + bound); with a load L it is also below Vin·L/(Ru + L), as
  // the lower network in parallel with L is below L. So its upper network holds at least Vin less
  // the smaller of those. A feedback regulator's top network holds Vout less Vref, Vout at least the
  // bottom of the span, target·lowestOutputFraction(bound); a three-terminal one's holds Vref. The
  // hottest part takes at least that voltage squared times its share per square volt. The margin of
  // 1e-6 covers the rounding of the operating point that checkLimits works out.
  //
  // Without it the best reachable walk of a regulator tried every pair of the top networks too
  // small for the power limit inside the seeds' bound: Vref 0.8 V to 12 V, E24 with three parts at
  // 10 % took 83 s on one thread, as the 0.125 W limit leaves no top network below 1 kΩ.
  bool overPowerWithAnyLower(const Network& upper, double bound) const {
    if (!request_.powerMax) return false;
    const double supply = request_.supply.nominal;
    double upperVolts = 0;
    if (request_.circuit == FeedbackCircuit::divider) {
      upperVolts = supply - request_.target * (1 + bound);
      if (request_.load) {
        const double load = request_.load->nominal;
        upperVolts = std::max(upperVolts, supply * upper.value / (upper.value + load));
      }
    } else if (request_.circuit == FeedbackCircuit::feedbackRegulator) {
      upperVolts = request_.target * lowestOutputFraction(bound) - supply;
    } else {
      upperVolts = supply;
    }
    if (!(upperVolts > 0)) return false;
    const double least = upperVolts * upperVolts * largestPartPowerPerVoltSquared(lists_.upper, upper);
    return least * (1 - 1e-6) > *request_.powerMax;
  }

  // Below this many upper networks a thread's start costs more than its share saves.
  static constexpr std::size_t kUppersPerThread = 16384;

  const DividerRequest& request_;
  const LegNetworks& lists_;
  Goal goal_;
  Cutoff& cutoff_;
  DividerKey keyOf_;
  LimitRemovals removed_;
};

}  // namespace

bool legsShareNetworks(const DividerRequest& request) {
  const PartsSet& upper = request.upperResistors;
  const PartsSet& lower = request.lowerResistors;
  return upper.kind == lower.kind && upper.maxParts == lower.maxParts && upper.values == lower.values;
}

LegNetworks legNetworks(const DividerRequest& request, Cutoff* cutoff) {
  LegNetworks lists;
  if (legsShareNetworks(request)) {
    lists.upper = buildNetworks(request.upperResistors, listThreads(request.upperResistors), cutoff);
  } else {
    requireNetworkBudget({&request.upperResistors, &request.lowerResistors});
    lists.upper = buildNetworks(request.upperResistors, listThreads(request.upperResistors), cutoff);
    lists.ownLower = buildNetworks(request.lowerResistors, listThreads(request.lowerResistors), cutoff);
  }
  return lists;
}

ImpedanceGoal impedanceGoal(const DividerRequest& request) {
  using Figure = ImpedanceGoal::Figure;
  if (request.impedanceTarget) return {Figure::outputResistance, *request.impedanceTarget};
  if (request.currentTarget) return {Figure::current, *request.currentTarget};
  const std::vector<double>& uppers = request.upperResistors.values;
  const std::vector<double>& lowers = request.lowerResistors.values;
  double low = std::min(uppers.front(), lowers.front());
  const double high = std::max(uppers.back(), lowers.back());
  if (request.powerMax) {
    const LegVolts legs = legVolts(request.circuit, request.supply.nominal, request.target);
    const double volts = std::max(std::fabs(legs.upper), legs.lower);
    low = std::max(low, volts * volts / *request.powerMax);
  }
  return {Figure::level, std::sqrt(low * std::max(low, high))};
}

const ResultLayout& dividerLayout(FeedbackCircuit circuit, bool ratioOnly) {
  static const ResultLayout volts{
      {"upper", "lower"},
      {{"vout", "Vout", Unit::volt, false},
       {"error", "error", Unit::fraction, true},
       {"vout_min", "Vout min", Unit::volt, false},
       {"vout_max", "Vout max", Unit::volt, false},
       {"worst_error", "worst", Unit::fraction, false},
       {"current", "current", Unit::ampere, false},
       {"power", "power", Unit::watt, false},
       {"rout", "Rout", Unit::ohm, false}},
      // What the output does over the tolerances comes first, then the output resistance that an
      // ADC or a load sees; current and power are checks of the design a narrower table leaves to
      // --wide.
      {"worst_error", "vout", "vout_min", "vout_max", "rout", "current", "power", "error"}};
  static const ResultLayout ratios = [] {
    ResultLayout layout = volts;
    for (QuantityColumn& column : layout.quantities) {
      if (column.unit == Unit::volt) column.unit = Unit::number;
    }
    return layout;
  }();
  const auto regulator = [&](FeedbackCircuit kind) {
    ResultLayout layout = volts;
    layout.csvConstants = {{"circuit", circuitName(kind)}};
    return layout;
  };
  static const ResultLayout feedback = regulator(FeedbackCircuit::feedbackRegulator);
  static const ResultLayout threeTerminal = regulator(FeedbackCircuit::threeTerminalRegulator);
  switch (circuit) {
    case FeedbackCircuit::divider:
      break;
    case FeedbackCircuit::feedbackRegulator:
      return feedback;
    case FeedbackCircuit::threeTerminalRegulator:
      return threeTerminal;
  }
  return ratioOnly ? ratios : volts;
}

Result dividerResult(const DividerRequest& request, const LegNetworks& lists, const Network& upper,
                     const Network& lower) {
  return dividerResult(request, lists.upper, upper, lists.lower(), lower);
}

Result dividerResult(const DividerRequest& request, const NetworkList& upperList, const Network& upper,
                     const NetworkList& lowerList, const Network& lower) {
  Result result;
  result.layout = &dividerLayout(request.circuit, request.ratioOnly);
  result.networks.push_back(placeNetwork("upper", ComponentKind::resistor, upper.value,
                                         networkParts(upperList, upper), networkText(upperList, upper)));
  result.networks.push_back(placeNetwork("lower", ComponentKind::resistor, lower.value,
                                         networkParts(lowerList, lower), networkText(lowerList, lower)));
  const Span span = outputSpan(request, upper.value, lower.value);
  const OperatingPoint point = operatingPoint(request, upperList, upper, lowerList, lower);
  const double error = relativeError(span.nominal, request.target);
  result.worstError = worstError(span, request.target);
  result.nominalError = std::fabs(error);
  result.quantities = {span.nominal,      error,         span.min,    span.max,
                       result.worstError, point.current, point.power, point.rout};
  finishResult(result, request.prefer);
  return result;
}

DividerFindings searchDivider(const DividerRequest& request, std::optional<std::size_t> top,
                              const Deadline& deadline) {
  Cutoff cutoff(deadline);
  DividerFindings findings;
  LegNetworks lists;
  try {
    lists = legNetworks(request, &cutoff);
  } catch (const DeadlinePassed&) {
    findings.found.timeLimitReached = true;
    return findings;
  }
  DividerWalk walk(request, lists, Goal::meetRequest, cutoff);
  const auto windowOf = [&](const Candidate& best) {
    AcceptanceWindow window{best.key.worstError,
                            std::max(request.upperResistors.tolerance, request.lowerResistors.tolerance)};
    // The output follows Vin and Vref in proportion (Iadj's share aside), so each brings its spread.
    const Spread& supply = request.supply;
    window.supply = (supply.high - supply.low) / (2 * supply.nominal);
    if (request.load) {
      const double upper = lists.upper.value(best.index[0]);
      const double lower = lists.lower().value(best.index[1]);
      const double vin = supply.nominal;
      window.load = (dividerOutput(vin, upper, lower, request.load->high) -
                     dividerOutput(vin, upper, lower, request.load->low)) /
                    (2 * request.target);
    }
    return window;
  };
  const WindowedRanking run =
      rankInsideWindowOf(request.accuracy, windowOf, request.rank, top, cutoff,
                         [&](RankOrder order, std::optional<std::size_t> n, double accepted) {
                           return walk.run(order, n, accepted);
                         });
  findings.found.window = run.window;
  for (const Candidate& candidate : run.ranked) {
    findings.found.results.push_back(dividerResult(request, lists, lists.upper.network(candidate.index[0]),
                                                   lists.lower().network(candidate.index[1])));
  }
  if (findings.found.results.empty() && !cutoff.reached()) {
    findings.removed = walk.removed();
    DividerWalk nearest(request, lists, Goal::nearest, cutoff);
    const std::vector<Candidate> best = nearest.run(RankOrder::reachable, 1, kInfinity);
    if (!best.empty()) findings.found.nearestWorstError = best.front().key.worstError;
  }
  findings.found.timeLimitReached = cutoff.reached();
  if (findings.found.timeLimitReached) findings.found.nearestWorstError.reset();
  return findings;
}

}  // namespace compcalc
