/*
 * Finds the two resistor networks and the capacitor network that give a timer its requested high
 * and low times. searchTiming checks the network budget, has TimingSearch build the sorted lists,
 * ranks candidates through its run method and turns each one into a Result with timingResult. For
 * each capacitor the walk chooses the low-time network first, because in the astable circuit that
 * resistance is also part of the high time. Candidates hold indices and not networks, so they mean
 * something only together with the lists of the search that produced them.
 */
#include "compcalc/search/timing.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <optional>

#include "compcalc/model/network.hpp"
#include "compcalc/model/worst_case.hpp"
#include "compcalc/search/part_tally.hpp"
#include "compcalc/search/seeding.hpp"
#include "compcalc/search/windowed_walk.hpp"

namespace compcalc {

namespace {

// As a bound on the worst error this is no limit: run starts from it when no `top` is given, and
// searchTiming accepts any error with it when it looks for the nearest candidate.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A choice of the high-time resistor network (R1, or RA of the 555), the low-time one (R0, RB) and
// C; the candidates' indices are in that order.
class TimingSearch {
 public:
  // TimingSearch - builds the networks; throws DeadlinePassed once the deadline of `cutoff` has passed.
  TimingSearch(const TimingRequest& request, Cutoff& cutoff)
      : request_(request),
        cutoff_(cutoff),
        highs_(buildNetworks(request.highParts(), listThreads(request.highParts()), &cutoff)),
        ownLows_(
            sameNetworks(request.highParts(), request.lowParts())
                ? std::nullopt
                : std::optional(buildNetworks(request.lowParts(), listThreads(request.lowParts()), &cutoff))),
        capacitors_(buildNetworks(request.capacitors, listThreads(request.capacitors), &cutoff)),
        tolerances_{request.resistors.tolerance, request.capacitors.tolerance},
        capacitorFacts_(partFacts(capacitors_, request.prefer)),
        impedanceTarget_(timingImpedanceTarget(request)) {
    // tolerances_ holds a single resistor tolerance that is applied to both networks, and
    // sameNetworks does not compare tolerances, so both part sets must agree with
    // request.resistors here.
    assert(request.highParts().tolerance == request.resistors.tolerance &&
           request.lowParts().tolerance == request.resistors.tolerance);
    // With a shared list ownLowFacts_ stays empty, and walk then reads the low network's facts
    // from highFacts_.
    if (ownLows_) {
      auto [high, low] = legPartFacts(highs_, *ownLows_, request.prefer);
      highFacts_ = std::move(high);
      ownLowFacts_ = std::move(low);
    } else {
      highFacts_ = partFacts(highs_, request.prefer);
    }
  }

  // run - the `top` best by `order` with a worst error up to `accepted` (no limit but the accuracy).
  std::vector<Candidate> run(RankOrder order, std::optional<std::size_t> top, double accepted) const {
    // The capacitors are the outer loop of the walk, so they are the items shared out among the
    // threads.
    const int threads = threadsFor(capacitors_.size(), outersPerThread(kCapacitorsPerThread, top));
    // Every order but the simple one walks all part counts at once, hence the class 0. With a
    // `top`, the seeded bound is worked out before the threads start; without one every accepted
    // candidate is wanted, and there is no top-th error to prune by.
    if (order != RankOrder::simple) {
      const NetworkClass highs(highs_, 0);
      const NetworkClass lows(this->lows(), 0);
      const NetworkClass caps(capacitors_, 0);
      return rankInThreads(
          threads, order, top, accepted, top ? seededBound(*top) : kInfinity, cutoff_,
          [&](Ranking& ranking, WalkShare share) { walk(ranking, highs, lows, caps, 0, share); });
    }
    // The simple order ranks fewer parts first, R and C parts together: the choices of each total
    // part count in turn, until the list is full of choices with fewer parts than the next count.
    const int maxHigh = request_.highParts().maxParts;
    const int maxLow = request_.lowParts().maxParts;
    const int maxC = request_.capacitors.maxParts;
    NetworkClasses highClasses(highs_);
    std::optional<NetworkClasses> ownLowClasses;
    if (ownLows_) ownLowClasses.emplace(*ownLows_);
    // A shared list also shares its classes, so lowClasses may refer to the same object as
    // highClasses.
    auto& lowClasses = ownLowClasses ? *ownLowClasses : highClasses;
    NetworkClasses c(capacitors_);
    // Totals run from 3, one part in each of the three networks, to the sum of the three maxima:
    // with at most 2, 2 and 1 parts, the totals are 3, 4 and 5.
    return rankFewestPartsFirst(
        threads, top, accepted, 3, maxHigh + maxLow + maxC, cutoff_,
        [&](Ranking& ranking, WalkShare share, int total) {
          for (int capParts = 1; capParts <= maxC; ++capParts) {
            // What the capacitors leave of the total is split between the resistor networks: a
            // total of 5 with 2 capacitors leaves 3 resistors, as 1+2 and 2+1 when each network
            // may have two.
            for (const auto& [highParts, lowParts] : partCountsSplitting(total - capParts, maxHigh, maxLow))
              walk(ranking, highClasses.of(highParts), lowClasses.of(lowParts), c.of(capParts), total, share);
          }
        });
  }

  const NetworkList& highs() const { return highs_; }
  // The low index of a candidate counts in this list, so look it up here and not in highs(), which
  // is a different list when the low-time network has parts of its own.
  const NetworkList& lows() const { return ownLows_ ? *ownLows_ : highs_; }
  const NetworkList& capacitors() const { return capacitors_; }

 private:
  // walk - offers every choice of a high-time network of `highs`, a low-time one of `lows` and a
  // capacitor network of `caps` that can enter, of `partCount` parts each (0 for any count).
  void walk(Ranking& ranking, const NetworkClass& highs, const NetworkClass& lows, const NetworkClass& caps,
            int partCount, WalkShare share) const {
    // The cursors are local to one call, so threads do not share them, and they live across the
    // capacitors of that call.
    WindowCursor lowCursor(lows);
    WindowCursor highCursor(highs);
    share.forEachOuter(caps.size(), [&](std::size_t at) {
      if (ranking.timeUp() || !caps.holds(at)) return;
      const std::uint32_t c = caps.indexAt(at);
      const Network cap = caps.network(at);
      const double capacitance = cap.value;
      const double bound = ranking.bound(partCount);
      // The low time depends on the low network and the capacitor alone, so its window needs no
      // high network. The test below must compare lowFirst with lowLast before it reads
      // lows.value(lowLast - 1), since an empty window has no last value.
      const auto [lowFirst, lowLast] =
          lowCursor.indicesIn(resistanceWindow(request_.low, capacitance, bound));
      // No high-time network fits, whatever the low one: every low one would be tried in vain.
      if (lowFirst == lowLast ||
          !holdsAny(
              highs, resistanceWindow(request_.high, capacitance, bound),
              isAstable() ? ValueRange{lows.value(lowFirst), lows.value(lowLast - 1)} : ValueRange{0, 0})) {
        return;
      }
      for (std::size_t low = lowFirst; low < lowLast && !ranking.timeUp(); ++low) {
        if (!lows.holds(low)) continue;
        const Network l = lows.network(low);
        const Span lowSpan = rcTimeSpan(request_.factor, l.value, capacitance, tolerances_);
        const double lowWorst = worstError(lowSpan, request_.low);
        // The worst error of a choice is the larger of its two times' errors, so no high-time
        // network can make up for a low one beyond the bound. The negated comparison also drops an
        // error that is not a number.
        if (lostInRounding(lowSpan, request_.low) || !(lowWorst <= ranking.bound(partCount))) continue;
        // The 555 charges through RA + RB, so RA's window is the high time's window less RB.
        const double offset = isAstable() ? l.value : 0;
        // The bound is read again because candidates offered meanwhile may have tightened it. The
        // offset moves the window down: if RA + RB may be 9k to 11k and RB is 4k, RA may be 5k to
        // 7k.
        const auto [highFirst, highLast] = highCursor.indicesIn(
            resistanceWindow(request_.high, capacitance, ranking.bound(partCount)), offset);
        for (std::size_t high = highFirst; high < highLast && !ranking.timeUp(); ++high) {
          if (!highs.holds(high)) continue;
          const Network h = highs.network(high);
          const Span highSpan = rcTimeSpan(request_.factor, h.value + offset, capacitance, tolerances_);
          if (lostInRounding(highSpan, request_.high)) continue;
          const std::uint32_t hi = highs.indexAt(high);
          const std::uint32_t lo = lows.indexAt(low);
          RankKey key;
          // A high time off by 3 % with a low time off by 5 % counts as 5 %.
          key.worstError = std::max(worstError(highSpan, request_.high), lowWorst);
          // Checked before the tally and the impedance, so that the rest of the key is worked out
          // only for choices still within the bound.
          if (!(key.worstError <= ranking.bound(partCount))) continue;
          key.errorStep = errorStep(key.worstError);
          tallyParts(key, {{&h, &highFacts_}, {&l, ownLowFacts_ ? &*ownLowFacts_ : &highFacts_}});
          tallyParts(key, {{&cap, &capacitorFacts_}});
          // The geometric mean of the two networks, 10k for 1k and 100k, is compared with the
          // target. In the astable circuit too it uses RA itself, not RA + RB.
          key.impedanceStep = impedanceStep(std::sqrt(h.value * l.value), impedanceTarget_);
          key.values = {h.value, l.value, cap.value};
          const Candidate candidate{key, {hi, lo, c}};
          // The bound covers the worst error alone; admits judges the whole key.
          if (ranking.admits(candidate.key)) ranking.offer(candidate);
        }
      }
    });
  }

  // Below this many capacitor networks a thread's start costs more than its share saves.
  static constexpr std::size_t kCapacitorsPerThread = 256;

  // The resistor network values k·R·C can take for `target` within `bound` (before the slack),
  // from the lowest time that can be told from nothing.
  ValueRange resistanceWindow(double target, double capacitance, double bound) const {
    // The lower end assumes both parts at the bottom of their tolerances, as even then the time
    // must not fall below the lowest allowed one. The nominal resistance therefore has to be
    // higher than the target alone would ask.
    const double low =
        target * lowestOutputFraction(bound) /
        (request_.factor * capacitance * (1 - tolerances_.resistor) * (1 - tolerances_.capacitor));
    // The upper end assumes both parts at the top of their tolerances. For 1 ms with a factor of
    // 1, 1 µF, a bound of 10 %, 1 % resistors and 5 % capacitors it is 1100 / (1.01 · 1.05), about
    // 1037 Ω. An infinite bound makes this end infinite.
    const double high =
        target * (1 + bound) /
        (request_.factor * capacitance * (1 + tolerances_.resistor) * (1 + tolerances_.capacitor));
    return ValueRange{low, high};
  }

  // Decides whether the low-time resistance is added to the high-time one; in the other circuit
  // each time depends on its own network and the offset is 0.
  bool isAstable() const { return request_.circuit == TimerCircuit::astable; }

  // Equal sets let one list serve both places, which saves building and storing it twice.
  static bool sameNetworks(const PartsSet& a, const PartsSet& b) {
    return a.maxParts == b.maxParts && a.values == b.values;
  }

  // A bound from a few candidates per seeded capacitor: the resistor networks nearest to the ideal
  // values, about sqrt(top) on each side of each.
  double seededBound(std::size_t top) const {
    // For a top of 10 this is 4 + 1 = 5, so a seeded capacitor gives up to 10 low networks with up
    // to 10 high ones each, 100 seeds at most.
    const auto side = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(top)))) + 1;
    const auto offerSeeds = [&](std::size_t stride, const auto& offer, CutoffWatch& watch) {
      const NetworkClass lowValues(lows(), 0);
      const NetworkClass highValues(highs_, 0);
      std::size_t lowHint = 0;
      std::size_t highHint = 0;
      // With 10,000 capacitors and a top of 10, the first pass takes every 15th one (10,000 /
      // 640). If it yields too few seeds, the next pass has stride 1 and starts again with fresh
      // hints.
      for (std::size_t c = 0; c < capacitors_.size() && !watch.passed(); c += stride) {
        const double capacitance = capacitors_.value(c);
        const auto [lowFirst, lowLast] =
            nearestIndices(lowValues, lowHint, request_.low / (request_.factor * capacitance), side);
        for (std::size_t low = lowFirst; low < lowLast && !watch.passed(); ++low) {
          const double lowValue = lowValues.value(low);
          const Span lowSpan = rcTimeSpan(request_.factor, lowValue, capacitance, tolerances_);
          const double offset = isAstable() ? lowValue : 0;
          const double idealHigh = request_.high / (request_.factor * capacitance) - offset;
          // In the astable circuit RB alone may already use up the high time: if RA + RB should be
          // 10k and RB is 12k, RA would have to be -2k. Times lost in rounding are skipped as in
          // walk, because a seed that walk rejects could make the bound too tight and lose
          // results.
          if (idealHigh <= 0 || lostInRounding(lowSpan, request_.low)) continue;
          const auto [highFirst, highLast] = nearestIndices(highValues, highHint, idealHigh, side);
          for (std::size_t high = highFirst; high < highLast && !watch.passed(); ++high) {
            const Span highSpan =
                rcTimeSpan(request_.factor, highValues.value(high) + offset, capacitance, tolerances_);
            if (lostInRounding(highSpan, request_.high)) continue;
            // The error must be formed exactly as the key's worstError in walk, or the bound would
            // not hold for the walk's candidates.
            offer(Seed{std::max(worstError(lowSpan, request_.low), worstError(highSpan, request_.high)),
                       {static_cast<std::uint32_t>(high), static_cast<std::uint32_t>(low),
                        static_cast<std::uint32_t>(c)}});
          }
        }
      }
    };
    // The qualified name is needed because this member hides the free function. Each seed passes,
    // as the walk sets no limit on a choice beyond the checks already made while seeding.
    return compcalc::seededBound(
        capacitors_.size(), top, offerSeeds, [](const Seed&) { return true; }, cutoff_);
  }

  // The request and the cutoff are held by reference and must outlive the search. Members are
  // initialised in the order declared here, so capacitorFacts_ has to stay below capacitors_, from
  // which it is made.
  const TimingRequest& request_;
  Cutoff& cutoff_;
  NetworkList highs_;
  std::optional<NetworkList> ownLows_;  // when the low-time network has parts of its own
  NetworkList capacitors_;
  Tolerances tolerances_;
  PartFacts highFacts_;
  std::optional<PartFacts> ownLowFacts_;  // when the low-time network has parts of its own
  PartFacts capacitorFacts_;
  double impedanceTarget_;  // the geometric middle of the resistor values, for the two networks' mean
};

// timingResult fills Result::quantities by position in the order of the quantities listed here, so
// a column added, removed or moved must change in both places.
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

// Works the times out again from the network values, with the same spans as walk. Each list must
// be the one its network came from, because the parts and the text are looked up in it.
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
  // The nominal errors keep their sign for the two error columns; nominalError takes the larger
  // magnitude.
  const double e1 = relativeError(t1.nominal, request.high);
  const double e0 = relativeError(t0.nominal, request.low);
  result.worstError = std::max(worstError(t1, request.high), worstError(t0, request.low));
  result.nominalError = std::max(std::fabs(e1), std::fabs(e0));
  // Frequency and duty come from the nominal times: 0.6 ms high and 0.4 ms low give 1 kHz and a
  // duty of 60 %.
  result.quantities = {t1.nominal,
                       e1,
                       t0.nominal,
                       e0,
                       result.worstError,
                       1 / (t1.nominal + t0.nominal),
                       t1.nominal / (t1.nominal + t0.nominal)};
  // Counts the parts from result.networks, so the networks must be in place by now.
  finishResult(result, request.prefer);
  return result;
}

// The layouts are statics because each Result keeps a pointer to one, which must stay valid after
// the search has gone.
const ResultLayout& timingLayout(TimerCircuit circuit) {
  static const ResultLayout steered = makeTimingLayout("r1", "r0");
  static const ResultLayout astable = makeTimingLayout("ra", "rb");
  return circuit == TimerCircuit::astable ? astable : steered;
}

// Relies on both value lists being non-empty and ascending, since front and back stand for the
// smallest and the largest. Values from 1k to 1M give a target of about 31.6k.
double timingImpedanceTarget(const TimingRequest& request) {
  const std::vector<double>& highs = request.highParts().values;
  const std::vector<double>& lows = request.lowParts().values;
  return std::sqrt(std::min(highs.front(), lows.front()) * std::max(highs.back(), lows.back()));
}

Findings searchTiming(const TimingRequest& request, std::optional<std::size_t> top,
                      const Deadline& deadline) {
  std::vector<const PartsSet*> sets{&request.highParts(), &request.capacitors};
  if (request.highResistors || request.lowResistors) sets.push_back(&request.lowParts());
  // Checked before TimingSearch is constructed, because its constructor builds all the lists. The
  // low set is counted separately when the request has resistors of its own for either time.
  requireNetworkBudget(sets);
  Cutoff cutoff(deadline);
  Findings found;
  // Optional so that the search can be constructed inside the try block and still be used after
  // it.
  std::optional<TimingSearch> built;
  try {
    built.emplace(request, cutoff);
  } catch (const DeadlinePassed&) {
    found.timeLimitReached = true;
    return found;
  }
  const TimingSearch& search = *built;
  // The larger of the two tolerances is passed on for the acceptance window: 1 % resistors with 5
  // % capacitors give 5 %.
  const WindowedRanking run = rankInsideWindow(
      request.accuracy, std::max(request.resistors.tolerance, request.capacitors.tolerance), request.rank,
      top, cutoff, [&](RankOrder order, std::optional<std::size_t> n, double accepted) {
        return search.run(order, n, accepted);
      });
  found.window = run.window;
  for (const Candidate& candidate : run.ranked) {
    found.results.push_back(timingResult(request, search.highs(), search.lows(), search.capacitors(),
                                         search.highs().network(candidate.index[0]),
                                         search.lows().network(candidate.index[1]),
                                         search.capacitors().network(candidate.index[2])));
  }
  // A second run, with no limit on the error, tells how near the request can be met. It is made
  // only when nothing was found and time is left.
  if (found.results.empty() && !cutoff.reached()) {
    const std::vector<Candidate> nearest = search.run(RankOrder::reachable, 1, kInfinity);
    if (!nearest.empty()) found.nearestWorstError = nearest.front().key.worstError;
  }
  found.timeLimitReached = cutoff.reached();
  // The second run can itself be cut short, and the best it had by then need not be the nearest
  // candidate, so its error is dropped.
  if (found.timeLimitReached) found.nearestWorstError.reset();
  return found;
}

}  // namespace compcalc
