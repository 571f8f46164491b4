#include "compcalc/solve/search.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <tuple>

#include "compcalc/cli/usage_error.hpp"
#include "compcalc/model/deadline.hpp"
#include "compcalc/model/worst_case.hpp"
#include "compcalc/search/ranked_list.hpp"
#include "compcalc/search/sorted_search.hpp"
#include "compcalc/solve/evaluation.hpp"

namespace compcalc::solve {

namespace {

// The worst error in steps of 0.001 percentage points, as the output rounds it; worst errors are
// below 1e9 (the search gives up widening beyond), so the count fits easily.
long long shownSteps(double worstError) {
  return std::llround(worstError * 1e5);
}

// A network within its tolerance: series and parallel networks scale with their parts, so every
// part at one end puts the network at the same end. Each end takes two steps out: one for the
// rounding of 1 ± t, one for the product's.
Interval toleranceBox(double value, double tolerance) {
  return {down(down(value * (1 - tolerance))), up(up(value * (1 + tolerance)))};
}

std::vector<Interval> reachBox(const SolveRequest& request) {
  std::vector<Interval> box;
  for (const Quantity& q : request.quantities) {
    if (q.variable) {
      const NetworkList& list = *q.networks;
      box.push_back(hull(toleranceBox(list.value(0), q.parts.tolerance),
                         toleranceBox(list.value(list.size() - 1), q.parts.tolerance)));
    } else {
      box.push_back({q.min, q.max});
    }
  }
  return box;
}

// The formula or bound a node belongs to: the first whose root is at or after it.
std::string ownerOf(const SolveRequest& request, int node) {
  for (const Formula& formula : request.expressions.formulas) {
    if (formula.root >= node) return "formula " + formula.name;
  }
  for (const Bound& bound : request.bounds) {
    if (bound.node >= node) return "bound \"" + bound.text + "\"";
  }
  return "a formula";
}

// The nodes whose ranges the search takes: the targets', the bounds' and the shown formulas'.
std::vector<int> rangedNodes(const SolveRequest& request) {
  std::vector<int> nodes;
  const auto root = [&](int formula) {
    return request.expressions.formulas[static_cast<std::size_t>(formula)].root;
  };
  for (const Target& target : request.targets) nodes.push_back(root(target.formula));
  for (const Bound& bound : request.bounds) nodes.push_back(bound.node);
  for (const int formula : request.shown) nodes.push_back(root(formula));
  return nodes;
}

// The analysis over every box a candidate can have; a UsageError where a formula or bound can be
// undefined or overflow there, naming the subexpression.
BoxAnalysis analyseReach(const SolveRequest& request, const Deadline* deadline = nullptr) {
  BoxAnalysis reach;
  try {
    reach.analyse(request.expressions, reachBox(request), rangedNodes(request), deadline);
  } catch (const DomainError& error) {
    throw UsageError{fmt::format("{}: in \"{}\", {} is possible where the parts and constants reach",
                                 ownerOf(request, error.node), request.expressions.writtenText(error.node),
                                 error.what)};
  }
  return reach;
}

// Evaluates choices of networks: nominal values first, since most fail there; then the worst case,
// from the directions the reach's analysis proves or, where it proves none, the candidate's own box.
class Assessor {
 public:
  // `reach` is the analysis over every box a candidate can have: where it shows a node monotone in
  // every quantity, each candidate's box (inside the reach) shows the same, and needs no analysis.
  // A candidate's analysis cut by `deadline` (when given) leaves its ranges the interval bounds.
  Assessor(const SolveRequest& request, const BoxAnalysis& reach, const Deadline* deadline = nullptr)
      : request_(request), rangedNodes_(rangedNodes(request)), reach_(reach), deadline_(deadline) {
    for (const Quantity& quantity : request.quantities) nominal_.push_back(quantity.nominal);
    variableQuantities_ = variableOrder(request);
    box_.resize(nominal_.size());
    corner_.resize(nominal_.size());
  }

  // The variables' quantity indices, in order.
  const std::vector<std::size_t>& variableQuantities() const { return variableQuantities_; }

  void setNominal(std::size_t quantity, double value) { nominal_[quantity] = value; }

  // The formula set's evaluations so far, at a point or over a candidate's box.
  std::uint64_t evaluations() const { return evaluations_; }

  // nominalValue - the node's value at the nominal values set.
  double nominalValue(int node) {
    run(nominal_, values_);
    return values_[static_cast<std::size_t>(node)];
  }

  // nominalPasses - whether every target's nominal value lies within its window (widened by
  // `scale`), which its worst case needs.
  bool nominalPasses(double scale) {
    run(nominal_, values_);
    for (const Target& target : request_.targets) {
      const double error = relativeError(values_[static_cast<std::size_t>(root(target))], target.value);
      if (!(std::fabs(error) <= acceptedWorstError(accuracy(target, scale)))) return false;
    }
    return true;
  }

  // assess - the choice whose nominal values are set, or nothing when it fails.
  std::optional<SolveResult> assess(const std::vector<const Network*>& choice, double scale) {
    run(nominal_, nominalValues_);
    const std::vector<double>& nominalValues = nominalValues_;
    analysed_ = false;
    SolveResult result;
    for (const Target& target : request_.targets) {
      TargetOutcome outcome;
      outcome.value = nominalValues[static_cast<std::size_t>(root(target))];
      outcome.error = relativeError(outcome.value, target.value);
      // Either end beyond these fails the target: there the extremes need not be found closely.
      const double margin =
          (acceptedWorstError(accuracy(target, scale)) + kWindowSlack) * std::fabs(target.value);
      const Ends ends = range(root(target), kResolution * std::fabs(target.value), target.value - margin,
                              target.value + margin);
      outcome.min = ends.min;
      outcome.max = ends.max;
      outcome.exact = ends.minExact && ends.maxExact;
      outcome.worstError = worstError(Span{outcome.value, outcome.min, outcome.max}, target.value);
      if (!(outcome.worstError <= acceptedWorstError(accuracy(target, scale)))) return std::nullopt;
      result.worstError = std::max(result.worstError, outcome.worstError);
      result.targets.push_back(outcome);
    }
    for (const Bound& bound : request_.bounds) {
      // Only the worst end counts; the other is not looked for.
      const double infinity = std::numeric_limits<double>::infinity();
      const Ends ends = bound.atMost ? range(bound.node, 0, infinity, bound.limit)
                                     : range(bound.node, 0, bound.limit, -infinity);
      const double worst = bound.atMost ? ends.max : ends.min;
      if (!(bound.atMost ? worst <= bound.limit : worst >= bound.limit)) return std::nullopt;
      result.bounds.push_back(BoundOutcome{worst, bound.atMost ? ends.maxExact : ends.minExact});
    }
    for (const int formula : request_.shown) {
      const int node = request_.expressions.formulas[static_cast<std::size_t>(formula)].root;
      TargetOutcome outcome;
      outcome.value = nominalValues[static_cast<std::size_t>(node)];
      const Ends ends = range(node);
      outcome.min = ends.min;
      outcome.max = ends.max;
      outcome.exact = ends.minExact && ends.maxExact;
      result.shown.push_back(outcome);
    }
    std::vector<double> resistors;
    std::vector<double> capacitors;
    for (std::size_t v = 0; v < choice.size(); ++v) {
      const Quantity& quantity = request_.quantities[variableQuantities_[v]];
      const NetworkList& list = *quantity.networks;
      std::vector<double> parts = networkParts(list, *choice[v]);
      auto& distinct = list.kind() == ComponentKind::resistor ? resistors : capacitors;
      distinct.insert(distinct.end(), parts.begin(), parts.end());
      result.partCount += static_cast<int>(parts.size());
      result.variables.push_back(placeNetwork(quantity.name, list.kind(), choice[v]->value, std::move(parts),
                                              networkText(list, *choice[v])));
    }
    for (auto* distinct : {&resistors, &capacitors}) {
      std::sort(distinct->begin(), distinct->end());
      distinct->erase(std::unique(distinct->begin(), distinct->end()), distinct->end());
      for (const double value : *distinct) result.outsidePreferred += !request_.prefer.contains(value);
    }
    return result;
  }

  // exactRange - the node's least and largest value over the tolerance box of the nominal values
  // set, when the reach's analysis shows it monotone in every quantity.
  std::pair<double, double> exactRange(int node) {
    const Ends ends = range(node);
    assert(ends.minExact && ends.maxExact);
    return {ends.min, ends.max};
  }

 private:
  void run(std::span<const double> quantities, std::vector<double>& values) {
    evaluate(request_.expressions, quantities, values);
    ++evaluations_;
  }

  int root(const Target& target) const {
    return request_.expressions.formulas[static_cast<std::size_t>(target.formula)].root;
  }

  static double accuracy(const Target& target, double scale) { return scale > 0 ? scale : target.accuracy; }

  // The ends of a node's range over the candidate's box, each flagged exact when it is the true
  // end or within the resolution of it.
  struct Ends {
    double min = 0;
    double max = 0;
    bool minExact = true;
    bool maxExact = true;
  };

  // The extremes are found to within a step of the 0.001 percentage points the worst error is shown
  // in, relative to the target (or to the value, for the others): the figure shown is then the true
  // one or the step above, and a design the true worst case passes by a step passes.
  static constexpr double kResolution = 1e-5;

  // range - exact from two corners where the node is monotone in every quantity over the
  // candidate's box; else each end by an ExtremeSearch to `resolution` (0: kResolution of the
  // node's magnitude), whose least end may stop once proven below `lowest` and largest once above
  // `highest`, as the candidate then fails; an end past which nothing can fail (a least end with
  // `lowest` +∞) is not looked for and is the interval bound.
  Ends range(int node, double resolution = 0, double lowest = -std::numeric_limits<double>::infinity(),
             double highest = std::numeric_limits<double>::infinity()) {
    const auto monotone = [&](const BoxAnalysis& analysis) {
      for (std::size_t q = 0; q < nominal_.size(); ++q) {
        if (analysis.direction(node, static_cast<int>(q)) == Direction::unknown) return false;
      }
      return true;
    };
    const BoxAnalysis* analysis = &reach_;
    if (!monotone(reach_)) {
      if (!analysed_) {
        for (std::size_t q = 0; q < nominal_.size(); ++q) {
          const Quantity& quantity = request_.quantities[q];
          box_[q] = quantity.variable ? toleranceBox(nominal_[q], quantity.parts.tolerance)
                                      : Interval{quantity.min, quantity.max};
        }
        analysis_.analyse(request_.expressions, box_, rangedNodes_, deadline_);
        ++evaluations_;
        analysed_ = true;
      }
      analysis = &analysis_;
      if (!monotone(analysis_)) {
        const Interval bound = analysis_.value(node);
        if (resolution == 0) {
          resolution = kResolution * std::max({std::fabs(bound.lo), std::fabs(bound.hi),
                                               std::numeric_limits<double>::min()});
        }
        Ends ends{bound.lo, bound.hi, false, false};
        const auto search = [&](bool largest, double giveUp) {
          const std::uint64_t before = extremes_.analyses();
          const Extreme extreme =
              extremes_.find(request_.expressions, box_, node, largest, resolution, giveUp, deadline_);
          evaluations_ += extremes_.analyses() - before;
          return extreme;
        };
        if (lowest != std::numeric_limits<double>::infinity()) {
          const Extreme least = search(false, lowest);
          ends.min = std::max(ends.min, least.value);
          ends.minExact = least.tight;
        }
        if (highest != -std::numeric_limits<double>::infinity()) {
          const Extreme largest = search(true, highest);
          ends.max = std::min(ends.max, largest.value);
          ends.maxExact = largest.tight;
        }
        return ends;
      }
    }
    double ends[2];
    for (const bool high : {false, true}) {
      for (std::size_t q = 0; q < nominal_.size(); ++q) {
        const Quantity& quantity = request_.quantities[q];
        const double lo = quantity.variable ? nominal_[q] * (1 - quantity.parts.tolerance) : quantity.min;
        const double hi = quantity.variable ? nominal_[q] * (1 + quantity.parts.tolerance) : quantity.max;
        const Direction direction = analysis->direction(node, static_cast<int>(q));
        corner_[q] = direction == Direction::unaffected             ? nominal_[q]
                     : (direction == Direction::increasing) == high ? hi
                                                                    : lo;
      }
      run(corner_, values_);
      ends[high] = values_[static_cast<std::size_t>(node)];
    }
    return {ends[0], ends[1], true, true};
  }

  const SolveRequest& request_;
  std::vector<int> rangedNodes_;
  std::vector<std::size_t> variableQuantities_;
  std::vector<double> nominal_;
  std::vector<double> corner_;
  std::vector<Interval> box_;
  std::vector<double> values_;
  std::vector<double> nominalValues_;
  const BoxAnalysis& reach_;
  const Deadline* deadline_;
  BoxAnalysis analysis_;    // of the candidate's box, when the reach's is not enough
  ExtremeSearch extremes_;  // where the candidate's is not enough either
  bool analysed_ = false;
  std::uint64_t evaluations_ = 0;
};

// The variable to solve for: one with more than one network in which at least one target is
// monotone over the whole reach; of those the one with the most networks. -1 when none.
int solvedVariable(const SolveRequest& request, const BoxAnalysis& reach,
                   const std::vector<std::size_t>& variables,
                   std::vector<std::pair<const Target*, Direction>>& monotoneTargets) {
  int best = -1;
  std::size_t bestSize = 1;
  for (std::size_t v = 0; v < variables.size(); ++v) {
    const std::size_t size = request.quantities[variables[v]].networks->size();
    if (size <= bestSize) continue;
    for (const Target& target : request.targets) {
      const Direction d =
          reach.direction(request.expressions.formulas[static_cast<std::size_t>(target.formula)].root,
                          static_cast<int>(variables[v]));
      if (d == Direction::increasing || d == Direction::decreasing) {
        best = static_cast<int>(v);
        bestSize = size;
        break;
      }
    }
  }
  monotoneTargets.clear();
  if (best < 0) return best;
  for (const Target& target : request.targets) {
    const Direction d =
        reach.direction(request.expressions.formulas[static_cast<std::size_t>(target.formula)].root,
                        static_cast<int>(variables[static_cast<std::size_t>(best)]));
    if (d == Direction::increasing || d == Direction::decreasing) monotoneTargets.emplace_back(&target, d);
  }
  return best;
}

// The worst case by bisection over the solved variable's networks, for one combination of the
// others: which networks can pass, and the least worst error, in O(log n) evaluations instead of
// one per network.
//
// It holds where every target and every bound is monotone over the whole reach in every quantity,
// so that each candidate's range comes exact from two corners chosen by the reach's directions.
// All networks of a variable share its parts set's one tolerance t (0 <= t < 1), whatever their
// part count, so a corner puts the solved variable at v·(1 ± t), which moves with the network's
// value v one way: each corner, and so each end of a range, moves monotonically with v. A target's
// worst error, the larger of max − target and target − min, is then the larger of a part rising
// with v and a part falling with it: the networks keeping each part within the accuracy are a
// prefix and a suffix of a sorted list. Over the targets the largest rising part still rises and
// the largest falling one still falls, and the least of their larger lies where they cross. A
// bound's end moves one way too, so the networks meeting it are a prefix or a suffix.
class WorstCaseBisection {
 public:
  // applies - whether the request meets the conditions above for the quantity `solved`.
  static bool applies(const SolveRequest& request, const BoxAnalysis& reach, std::size_t solved) {
    const double tolerance = request.quantities[solved].parts.tolerance;
    if (!(tolerance >= 0 && tolerance < 1)) return false;
    const auto monotone = [&](int node) {
      for (std::size_t q = 0; q < request.quantities.size(); ++q) {
        if (reach.direction(node, static_cast<int>(q)) == Direction::unknown) return false;
      }
      return true;
    };
    for (const Target& target : request.targets) {
      if (!monotone(request.expressions.formulas[static_cast<std::size_t>(target.formula)].root))
        return false;
    }
    for (const Bound& bound : request.bounds) {
      if (!monotone(bound.node)) return false;
    }
    return true;
  }

  WorstCaseBisection(const SolveRequest& request, const BoxAnalysis& reach, Assessor& assessor,
                     std::size_t solved)
      : request_(request), assessor_(assessor), solved_(solved) {
    for (const Target& target : request.targets) {
      const int root = request.expressions.formulas[static_cast<std::size_t>(target.formula)].root;
      targetDirections_.push_back(reach.direction(root, static_cast<int>(solved)));
    }
    for (const Bound& bound : request.bounds)
      boundDirections_.push_back(reach.direction(bound.node, static_cast<int>(solved)));
  }

  // passing - the networks in [first, last) of `networks` (ascending, of the solved variable) whose
  // worst case can meet every target's accuracy (or `scale` for all, when above 0), with the other
  // variables' nominal values set; widened by a few networks at each end, which the full
  // assessment then decides.
  std::pair<std::size_t, std::size_t> passing(const std::vector<Network>& networks, std::size_t first,
                                              std::size_t last, double scale) {
    const std::size_t begin = first;
    const std::size_t end = last;
    for (std::size_t t = 0; t < request_.targets.size() && first < last; ++t) {
      const Target& target = request_.targets[t];
      const double accepted = acceptedWorstError(scale > 0 ? scale : target.accuracy);
      const Direction direction = targetDirections_[t];
      if (direction == Direction::unaffected) {
        if (!(errors(networks, t, first).worst() <= accepted)) first = last;
        continue;
      }
      const bool increasing = direction == Direction::increasing;
      last = partitionPoint(first, last, [&](std::size_t i) {
        const Errors e = errors(networks, t, i);
        return (increasing ? e.above : e.below) <= accepted;
      });
      first = partitionPoint(first, last, [&](std::size_t i) {
        const Errors e = errors(networks, t, i);
        return !((increasing ? e.below : e.above) <= accepted);
      });
    }
    return {first - std::min(first - begin, kNeighbours), std::min(end, last + kNeighbours)};
  }

  // least - the least worst error over `networks` (ascending, of the solved variable) meeting every
  // bound, with the other variables' nominal values set; nothing when none meets them.
  std::optional<double> least(const std::vector<Network>& networks) {
    std::size_t first = 0;
    std::size_t last = networks.size();
    for (std::size_t b = 0; b < request_.bounds.size() && first < last; ++b) {
      const Bound& bound = request_.bounds[b];
      const auto meets = [&](std::size_t i) {
        assessor_.setNominal(solved_, networks[i].value);
        const auto [min, max] = assessor_.exactRange(bound.node);
        return bound.atMost ? max <= bound.limit : min >= bound.limit;
      };
      const Direction direction = boundDirections_[b];
      if (direction == Direction::unaffected) {
        if (!meets(first)) return std::nullopt;
      } else if ((direction == Direction::increasing) == bound.atMost) {
        last = partitionPoint(first, last, meets);  // its end rises towards the limit: a prefix meets
      } else {
        first = partitionPoint(first, last, [&](std::size_t i) { return !meets(i); });
      }
    }
    if (first == last) return std::nullopt;
    // The crossing: the first network whose rising part reaches its falling part.
    const std::size_t crossing = partitionPoint(first, last, [&](std::size_t i) {
      const Parts parts = split(networks, i);
      return parts.rising < parts.falling;
    });
    const std::size_t from = crossing - std::min(crossing - first, kNeighbours + 1);
    const std::size_t to = std::min(last, crossing + kNeighbours + 1);
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = from; i < to; ++i) best = std::min(best, split(networks, i).worst());
    return best;
  }

 private:
  // Rounding can bend the monotone parts by a few units in the last place, so the networks next to
  // where a bisection ends are looked at too.
  static constexpr std::size_t kNeighbours = 2;

  // A target's worst case against it, relative: worstError is the larger of the two, and dividing
  // each by the same positive number keeps the larger exactly.
  struct Errors {
    double above = 0;  // (max − target) / |target|
    double below = 0;  // (target − min) / |target|
    double worst() const { return std::max(above, below); }
  };

  Errors errors(const std::vector<Network>& networks, std::size_t t, std::size_t i) {
    assessor_.setNominal(solved_, networks[i].value);
    const Target& target = request_.targets[t];
    const auto [min, max] =
        assessor_.exactRange(request_.expressions.formulas[static_cast<std::size_t>(target.formula)].root);
    return {(max - target.value) / std::fabs(target.value), (target.value - min) / std::fabs(target.value)};
  }

  // A candidate's worst error over the targets, split by how it moves with the solved variable.
  struct Parts {
    double rising = -std::numeric_limits<double>::infinity();
    double falling = -std::numeric_limits<double>::infinity();
    double fixed = -std::numeric_limits<double>::infinity();  // of the targets unaffected by it
    double worst() const { return std::max({rising, falling, fixed}); }
  };

  Parts split(const std::vector<Network>& networks, std::size_t i) {
    Parts parts;
    for (std::size_t t = 0; t < request_.targets.size(); ++t) {
      const Errors e = errors(networks, t, i);
      switch (targetDirections_[t]) {
        case Direction::increasing:
          parts.rising = std::max(parts.rising, e.above);
          parts.falling = std::max(parts.falling, e.below);
          break;
        case Direction::decreasing:
          parts.rising = std::max(parts.rising, e.below);
          parts.falling = std::max(parts.falling, e.above);
          break;
        default:
          parts.fixed = std::max(parts.fixed, e.worst());
      }
    }
    return parts;
  }

  // The first index in [first, last) where `before` is false; it is true on a prefix.
  template <class Before>
  static std::size_t partitionPoint(std::size_t first, std::size_t last, Before before) {
    while (first < last) {
      const std::size_t middle = first + (last - first) / 2;
      if (before(middle)) {
        first = middle + 1;
      } else {
        last = middle;
      }
    }
    return first;
  }

  const SolveRequest& request_;
  Assessor& assessor_;
  std::size_t solved_;
  std::vector<Direction> targetDirections_;
  std::vector<Direction> boundDirections_;
};

struct Walk {
  const SolveRequest& request;
  Assessor& assessor;
  const Deadline& deadline;
  int solved;  // the variable solved for, or -1
  std::vector<std::pair<const Target*, Direction>> monotoneTargets;
  // Per variable, its networks of 1, 2 and 3 parts, each ascending: the walk goes through the part
  // counts in the order the ranking puts them, so it can stop once no more can rank.
  std::vector<std::array<std::vector<Network>, 3>> byParts;
  std::optional<WorstCaseBisection> bisection;  // where it applies to the solved variable
  std::uint32_t sinceCheck = 0;                 // combinations since the deadline was looked at
  bool cut = false;                             // the deadline has passed: every walk ends
};

// A combination costs a binary search over the solved variable (or one evaluation), and each
// network of the solved variable's window an assessment, so looking at the clock (about 20 ns) once
// every 64 of either costs well under 1 % and the deadline is overrun by 64 of them at most.
constexpr std::uint32_t kCombinationsPerCheck = 64;

// outOfTime - whether the walk must end: the deadline, looked at every kCombinationsPerCheck calls.
bool outOfTime(Walk& w) {
  if (w.cut) return true;
  if (++w.sinceCheck < kCombinationsPerCheck) return false;
  w.sinceCheck = 0;
  w.cut = w.deadline.passed();
  return w.cut;
}

Walk makeWalk(const SolveRequest& request, Assessor& assessor, const BoxAnalysis& reach,
              const Deadline& deadline) {
  Walk w{request, assessor, deadline, -1, {}, {}, {}};
  w.solved = solvedVariable(request, reach, assessor.variableQuantities(), w.monotoneTargets);
  if (w.solved >= 0) {
    const std::size_t solved = assessor.variableQuantities()[static_cast<std::size_t>(w.solved)];
    if (WorstCaseBisection::applies(request, reach, solved))
      w.bisection.emplace(request, reach, assessor, solved);
  }
  for (const std::size_t q : assessor.variableQuantities()) {
    std::array<std::vector<Network>, 3>& levels = w.byParts.emplace_back();
    const NetworkList& list = *request.quantities[q].networks;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Network network = list.network(i);
      levels[static_cast<std::size_t>(partCount(network.shape) - 1)].push_back(network);
    }
  }
  return w;
}

// Every candidate from one list per variable passing the nominal windows of one scale (0: the
// targets' own accuracies; else one accuracy for all), offered to `offer`.
template <class Offer>
void walkLists(Walk& w, const std::vector<const std::vector<Network>*>& lists, const double& scale,
               Offer& offer) {
  const std::vector<std::size_t>& variables = w.assessor.variableQuantities();
  const std::size_t count = variables.size();
  const auto list = [&](std::size_t v) -> const std::vector<Network>& { return *lists[v]; };
  std::vector<std::size_t> index(count, 0);
  std::vector<const Network*> choice(count);
  const auto solved = static_cast<std::size_t>(w.solved);
  for (;;) {
    for (std::size_t v = 0; v < count; ++v) {
      if (w.solved >= 0 && v == solved) continue;
      choice[v] = &list(v)[index[v]];
      w.assessor.setNominal(variables[v], choice[v]->value);
    }
    std::size_t first = 0;
    std::size_t last = 1;
    if (w.solved >= 0) {
      const std::vector<Network>& networks = list(solved);
      first = 0;
      last = networks.size();
      for (const auto& [target, direction] : w.monotoneTargets) {
        // The nominal value must lie in the target's window; widened by kWindowSlack, the window's
        // ends cannot cut off a network by a rounding step of the evaluation.
        const double accuracy = scale > 0 ? scale : target->accuracy;
        const double slack = (acceptedWorstError(accuracy) + kWindowSlack) * std::fabs(target->value);
        const double lo = target->value - slack;
        const double hi = target->value + slack;
        const int root = w.request.expressions.formulas[static_cast<std::size_t>(target->formula)].root;
        const auto valueAt = [&](std::size_t i) {
          w.assessor.setNominal(variables[solved], networks[i].value);
          return w.assessor.nominalValue(root);
        };
        const bool rising = direction == Direction::increasing;
        const auto bound = [&](std::size_t begin, std::size_t end, auto before) {
          while (begin < end) {
            const std::size_t middle = begin + (end - begin) / 2;
            if (before(valueAt(middle))) {
              begin = middle + 1;
            } else {
              end = middle;
            }
          }
          return begin;
        };
        first = bound(first, last, [&](double f) { return rising ? f < lo : f > hi; });
        last = bound(first, last, [&](double f) { return rising ? f <= hi : f >= lo; });
      }
      if (w.bisection) std::tie(first, last) = w.bisection->passing(networks, first, last, scale);
    }
    for (std::size_t i = first; i < last; ++i) {
      if (w.solved >= 0) {
        choice[solved] = &list(solved)[i];
        w.assessor.setNominal(variables[solved], choice[solved]->value);
      }
      if (w.assessor.nominalPasses(scale)) offer(choice);
      // A window can hold every network of the solved variable.
      if (w.solved >= 0 && outOfTime(w)) return;
    }
    if (outOfTime(w)) return;
    // The next combination of the enumerated variables.
    std::size_t v = 0;
    for (; v < count; ++v) {
      if (w.solved >= 0 && v == solved) continue;
      if (++index[v] < list(v).size()) break;
      index[v] = 0;
    }
    if (v == count) return;
  }
}

// walk - walkLists over every choice of part counts, fewest parts in total first; after each total,
// `done(total)` may end the walk, and so may the deadline (w.cut).
template <class Offer, class Done>
void walk(Walk& w, const double& scale, Offer offer, Done done) {
  // Each variable's part counts that it has networks of; one with a single one (a fixed part, say)
  // takes no turn in the choices, so the choices are as many as the combinations of the variables
  // with several, not 3 to the power of every variable.
  const std::size_t count = w.byParts.size();
  std::vector<std::vector<std::size_t>> levels(count);
  std::size_t fewest = 0;
  std::size_t most = 0;
  std::vector<std::size_t> turning;  // the variables with several part counts
  for (std::size_t v = 0; v < count; ++v) {
    for (std::size_t level = 0; level < 3; ++level) {
      if (!w.byParts[v][level].empty()) levels[v].push_back(level + 1);
    }
    assert(!levels[v].empty());  // a parts set makes at least one network
    fewest += levels[v].front();
    most += levels[v].back();
    if (levels[v].size() > 1) turning.push_back(v);
  }
  std::vector<const std::vector<Network>*> lists(count);
  std::vector<std::size_t> at(count, 0);  // per variable, its choice in levels
  for (std::size_t total = fewest; total <= most; ++total) {
    std::fill(at.begin(), at.end(), 0);
    for (;;) {
      std::size_t parts = 0;
      for (std::size_t v = 0; v < count; ++v) {
        parts += levels[v][at[v]];
        lists[v] = &w.byParts[v][levels[v][at[v]] - 1];
      }
      if (parts == total) walkLists(w, lists, scale, offer);
      if (outOfTime(w)) return;
      std::size_t t = 0;
      for (; t < turning.size(); ++t) {
        if (++at[turning[t]] < levels[turning[t]].size()) break;
        at[turning[t]] = 0;
      }
      if (t == turning.size()) break;
    }
    if (done(total)) return;
  }
}

// bestReachableByBisection - the least worst error over every combination meeting the bounds:
// each combination of the variables other than `solved` (a quantity index) with the solved
// variable's best network; over those walked when the deadline passes first.
std::optional<double> bestReachableByBisection(Walk& w, WorstCaseBisection& bisection, std::size_t solved) {
  const SolveRequest& request = w.request;
  Assessor& assessor = w.assessor;
  std::vector<std::size_t> others;
  for (const std::size_t q : assessor.variableQuantities()) {
    if (q != solved) others.push_back(q);
  }
  const auto networks = [&](std::size_t q) -> const NetworkList& { return *request.quantities[q].networks; };
  // The bisection reads the solved variable's networks many times over: decoded once.
  std::vector<Network> solvedNetworks(networks(solved).size());
  for (std::size_t i = 0; i < solvedNetworks.size(); ++i) solvedNetworks[i] = networks(solved).network(i);
  std::vector<std::size_t> index(others.size(), 0);
  std::optional<double> best;
  for (;;) {
    for (std::size_t v = 0; v < others.size(); ++v)
      assessor.setNominal(others[v], networks(others[v]).value(index[v]));
    if (const std::optional<double> least = bisection.least(solvedNetworks))
      best = std::min(best.value_or(*least), *least);
    if (outOfTime(w)) return best;
    std::size_t v = 0;
    for (; v < others.size(); ++v) {
      if (++index[v] < networks(others[v]).size()) break;
      index[v] = 0;
    }
    if (v == others.size()) return best;
  }
}

}  // namespace

std::vector<std::size_t> variableOrder(const SolveRequest& request) {
  // Names as runs of digits and of other characters; a digit run (no leading zeros in names such as
  // R10) sorts by its length first, which orders it by its number.
  const auto key = [&](std::size_t q) {
    const std::string& name = request.quantities[q].name;
    std::vector<std::tuple<bool, std::size_t, std::string>> runs;
    for (std::size_t i = 0; i < name.size();) {
      const bool digits = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
      std::size_t j = i;
      while (j < name.size() && (std::isdigit(static_cast<unsigned char>(name[j])) != 0) == digits) ++j;
      runs.emplace_back(digits, digits ? j - i : 0, name.substr(i, j - i));
      i = j;
    }
    return runs;
  };
  std::vector<std::size_t> order;
  for (std::size_t q = 0; q < request.quantities.size(); ++q) {
    if (request.quantities[q].variable) order.push_back(q);
  }
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  return order;
}

bool rankBefore(const SolveResult& a, const SolveResult& b) {
  const auto key = [](const SolveResult& r) {
    std::vector<double> values;
    for (const PlacedNetwork& network : r.variables) values.push_back(network.value);
    return std::tuple(r.partCount, shownSteps(r.worstError), r.outsidePreferred, values);
  };
  return key(a) < key(b);
}

void checkDomain(const SolveRequest& request) {
  analyseReach(request);
}

std::optional<SolveResult> assess(const SolveRequest& request, const std::vector<const Network*>& choice) {
  const BoxAnalysis reach = analyseReach(request);
  Assessor assessor(request, reach);
  for (std::size_t v = 0; v < choice.size(); ++v)
    assessor.setNominal(assessor.variableQuantities()[v], choice[v]->value);
  return assessor.assess(choice, 0);
}

SolveOutcome searchSolve(const SolveRequest& request, std::size_t top, const Deadline& deadline) {
  const BoxAnalysis reach = analyseReach(request, &deadline);
  SolveOutcome outcome;
  // Its slopes take the formulas' operations times their quantities, which a formula of thousands
  // of quantities makes seconds; cut short, they prove nothing to search by.
  if (reach.cut()) {
    outcome.method = "cut short by the time limit while the formulas were analysed";
    outcome.timeLimitReached = true;
    return outcome;
  }
  Assessor assessor(request, reach, &deadline);
  const std::vector<std::size_t>& variables = assessor.variableQuantities();
  Walk w = makeWalk(request, assessor, reach, deadline);

  double combinations = 1;
  for (std::size_t v = 0; v < variables.size(); ++v) {
    if (static_cast<int>(v) != w.solved)
      combinations *= static_cast<double>(request.quantities[variables[v]].networks->size());
  }
  if (w.solved >= 0) {
    outcome.method = fmt::format(
        "{} solved by binary search, the others enumerated: at most {} combination{}, fewest parts first",
        request.quantities[variables[static_cast<std::size_t>(w.solved)]].name, combinations,
        combinations == 1 ? "" : "s");
  } else {
    outcome.method = fmt::format(
        "every combination evaluated (no variable is provably monotone): at most {} combination{}",
        combinations, combinations == 1 ? "" : "s");
  }
  if (combinations > kMaxCombinations) {
    throw UsageError{fmt::format(
        "solve: {:.3g} combinations to walk, more than the limit of {:.0f} million; narrow the ranges, lower "
        "--parts or fix a variable with --var NAME=VALUE",
        combinations, kMaxCombinations / 1e6)};
  }

  const auto before = [](const SolveResult& a, const SolveResult& b) { return rankBefore(a, b); };
  RankedList<SolveResult, decltype(before)> ranked(top, before);
  walk(
      w, 0,
      [&](const std::vector<const Network*>& choice) {
        if (std::optional<SolveResult> result = assessor.assess(choice, 0)) ranked.offer(*result);
      },
      // The part count ranks first: once the list is full, more parts cannot rank.
      [&](std::size_t total) {
        return ranked.full() && static_cast<std::size_t>(ranked.worst().partCount) <= total;
      });
  outcome.results = std::move(ranked).sorted();
  outcome.evaluations = assessor.evaluations();
  outcome.timeLimitReached = w.cut;
  if (!outcome.results.empty() || w.cut) return outcome;

  // Nothing passes: the least worst error anywhere.
  if (w.bisection) {
    outcome.bestReachable =
        bestReachableByBisection(w, *w.bisection, variables[static_cast<std::size_t>(w.solved)]);
  } else {
    // One window for every target, narrowed to each find, so the walk soon tests only what could
    // beat it. With a variable to solve for, the window starts near the accuracy and widens until
    // something meets it, since the bisection keeps each narrow walk cheap; with none, every walk
    // evaluates every combination, so there is one walk, which keeps to kMaxCombinations.
    double largest = 0;
    for (const Target& target : request.targets) largest = std::max(largest, target.accuracy);
    for (double widened = w.solved >= 0 ? std::max(largest, 1e-6) * 2 : kWidestReachable;
         widened <= kWidestReachable && !outcome.bestReachable && !w.cut; widened *= 2) {
      double scale = widened;
      walk(
          w, scale,
          [&](const std::vector<const Network*>& choice) {
            if (std::optional<SolveResult> result = assessor.assess(choice, scale)) {
              outcome.bestReachable =
                  std::min(outcome.bestReachable.value_or(result->worstError), result->worstError);
              scale = *outcome.bestReachable;
            }
          },
          [](std::size_t) { return false; });
    }
  }
  // Worse is not worth telling (and may be no longer finite: a huge value against a tiny target).
  if (outcome.bestReachable && !(*outcome.bestReachable <= kWidestReachable)) outcome.bestReachable.reset();
  outcome.evaluations = assessor.evaluations();
  outcome.timeLimitReached = w.cut;
  return outcome;
}

}  // namespace compcalc::solve
