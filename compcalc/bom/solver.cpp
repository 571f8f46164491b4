#include "compcalc/bom/solver.hpp"

#include <glpk.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "compcalc/bom/dominance.hpp"

namespace compcalc {
namespace {

using Problem = std::unique_ptr<glp_prob, decltype(&glp_delete_prob)>;

// Column numbers of the program (GLPK counts from 1): one binary per shared value ("used") and
// one per offer ("taken").
struct BoardProgram {
  Problem problem{glp_create_prob(), &glp_delete_prob};
  std::map<PartValue, int> valueColumn;  // shared value -> column
  std::vector<BomOffer> offers;
  std::vector<int> offerColumn;  // parallel to offers
};

void addRow(glp_prob* problem, const std::vector<int>& columns, const std::vector<double>& coefficients,
            int bound, double value) {
  assert(columns.size() == coefficients.size());
  const int row = glp_add_rows(problem, 1);
  glp_set_row_bnds(problem, row, bound, value, value);
  // GLPK reads both arrays from index 1.
  std::vector<int> indices{0};
  std::vector<double> values{0};
  indices.insert(indices.end(), columns.begin(), columns.end());
  values.insert(values.end(), coefficients.begin(), coefficients.end());
  glp_set_mat_row(problem, row, static_cast<int>(columns.size()), indices.data(), values.data());
}

int addBinary(glp_prob* problem) {
  const int column = glp_add_cols(problem, 1);
  glp_set_col_kind(problem, column, GLP_BV);
  return column;
}

// Each requirement takes exactly one offer; a shared value is used when a taken offer needs it.
// The offers of one requirement exclude each other, so the row "the offers of this requirement
// that need v, together, at most y(v)" is valid, and its relaxation is far tighter than one row
// per offer and value (measured: 20 times fewer branch-and-bound steps on 8 dividers).
BoardProgram buildProgram(const BomModel& model, const Deadline& deadline) {
  BoardProgram program;
  glp_prob* problem = program.problem.get();
  glp_set_obj_dir(problem, GLP_MIN);
  program.offers = offeredChoices(model, deadline);
  std::size_t next = 0;
  for (std::size_t r = 0; r < model.requirements.size(); ++r) {
    std::vector<int> takenColumns;
    std::map<int, std::vector<int>> takersOfValue;  // value column -> the taken columns needing it
    for (; next < program.offers.size() && program.offers[next].requirement == r; ++next) {
      const int taken = addBinary(problem);
      program.offerColumn.push_back(taken);
      takenColumns.push_back(taken);
      for (const PartValue& value : program.offers[next].sharedValues) {
        auto [entry, added] = program.valueColumn.try_emplace(value, 0);
        if (added) entry->second = addBinary(problem);
        takersOfValue[entry->second].push_back(taken);
      }
    }
    assert(!takenColumns.empty());
    for (auto& [used, takers] : takersOfValue) {
      std::vector<double> coefficients(takers.size(), 1);
      takers.push_back(used);
      coefficients.push_back(-1);
      addRow(problem, takers, coefficients, GLP_UP, 0);
    }
    addRow(problem, takenColumns, std::vector<double>(takenColumns.size(), 1), GLP_FX, 1);
  }
  return program;
}

// The four objectives, in order, as a coefficient per column (index 0 unused). Private values
// count on the offers that need them.
std::vector<std::vector<double>> stageObjectives(const BomModel& model, const BoardProgram& program) {
  const int columns = glp_get_num_cols(program.problem.get());
  std::vector<std::vector<double>> stages(4, std::vector<double>(static_cast<std::size_t>(columns) + 1, 0));
  for (const auto& [value, column] : program.valueColumn) {
    stages[value.kind == ComponentKind::resistor ? 0 : 1][static_cast<std::size_t>(column)] = 1;
  }
  for (std::size_t i = 0; i < program.offers.size(); ++i) {
    const BomOffer& offer = program.offers[i];
    const BomChoice& choice = model.requirements[offer.requirement].choices[offer.choice];
    const auto column = static_cast<std::size_t>(program.offerColumn[i]);
    stages[0][column] = offer.privateResistorValues;
    stages[1][column] = offer.privateCapacitorValues;
    stages[2][column] = choice.partCount;
    // In parts per million: GLPK's objective tolerance is a fraction of (1 + |objective|), so at
    // this scale it is about a ten-millionth of the sum, whatever the sum is.
    stages[3][column] = choice.worstError * 1e6;
  }
  return stages;
}

// A feasible point to start from: every requirement's first offer and its shared values.
std::vector<double> firstOffers(const BomModel& model, const BoardProgram& program) {
  std::vector<double> point(static_cast<std::size_t>(glp_get_num_cols(program.problem.get())) + 1, 0);
  std::vector<bool> served(model.requirements.size(), false);
  for (std::size_t i = 0; i < program.offers.size(); ++i) {
    const BomOffer& offer = program.offers[i];
    if (served[offer.requirement]) continue;
    served[offer.requirement] = true;
    point[static_cast<std::size_t>(program.offerColumn[i])] = 1;
    for (const PartValue& value : offer.sharedValues) {
      point[static_cast<std::size_t>(program.valueColumn.at(value))] = 1;
    }
  }
  return point;
}

// Every branch and bound starts from the best point known (the optimum of the stages before is
// feasible in the next), so it only has to prove or improve it.
struct KnownPoint {
  const std::vector<double>* point;
  double countLowerBound = 0;  // no point of the stage has a smaller count
  const Deadline* deadline;
  bool offered = false;
  bool calledOff = false;  // the run's cancel flag stopped the branch and bound
};

// GLPK reads its time limit once, at the start: a run called off (a served search whose client
// left) is stopped from the callback, which GLPK calls at every step of its tree.
void offerKnownPoint(glp_tree* tree, void* info) {
  auto* known = static_cast<KnownPoint*>(info);
  if (known->deadline->cancelled()) {
    known->calledOff = true;
    glp_ios_terminate(tree);
    return;
  }
  if (glp_ios_reason(tree) != GLP_IHEUR || known->offered) return;
  known->offered = true;
  glp_ios_heur_sol(tree, known->point->data());
}

// A count is whole, so once no open branch can reach one less than the best count found, that
// count is the optimum. GLPK itself prunes a branch only when its bound reaches the best count, and
// would go on through every branch whose bound lies between the two (measured: that was half the
// time of the benchmark board).
void searchCount(glp_tree* tree, void* info) {
  offerKnownPoint(tree, info);
  if (static_cast<KnownPoint*>(info)->calledOff) return;
  glp_prob* problem = glp_ios_get_prob(tree);
  const int bestNode = glp_ios_best_node(tree);
  if (bestNode == 0 || glp_mip_status(problem) != GLP_FEAS) return;
  const double bound = std::max(std::ceil(glp_ios_node_bound(tree, bestNode) - 1e-6),
                                static_cast<KnownPoint*>(info)->countLowerBound);
  if (bound >= glp_mip_obj_val(problem) - 1e-6) glp_ios_terminate(tree);
}

void setObjective(glp_prob* problem, const std::vector<double>& objective) {
  for (std::size_t column = 1; column < objective.size(); ++column) {
    glp_set_obj_coef(problem, static_cast<int>(column), objective[column]);
  }
}

double objectiveAt(const std::vector<double>& objective, const std::vector<double>& point) {
  double value = 0;
  for (std::size_t column = 1; column < objective.size(); ++column)
    value += objective[column] * point[column];
  return value;
}

// How a stage of the program ended.
enum class StageEnd { optimal, outOfTime, failed };

// Runs GLPK's branch and bound from a fresh relaxation, from `point`, within `deadline`. Whatever
// the end, `point` holds the best point found, never worse than the one it started from (GLPK is
// handed that one as its first incumbent). A program that always has a point can still fail in
// GLPK (numerical trouble): `failed`, and the caller keeps the point.
StageEnd branchAndBound(glp_prob* problem, void (*callback)(glp_tree*, void*), std::vector<double>& point,
                        double countLowerBound, const Deadline& deadline) {
  if (deadline.passed()) return StageEnd::outOfTime;
  glp_smcp simplex;
  glp_init_smcp(&simplex);
  simplex.msg_lev = GLP_MSG_OFF;
  simplex.tm_lim = deadline.millisecondsLeft();
  const int relaxed = glp_simplex(problem, &simplex);
  if (relaxed == GLP_ETMLIM) return StageEnd::outOfTime;
  if (relaxed != 0 || glp_get_status(problem) != GLP_OPT) return StageEnd::failed;
  glp_iocp integer;
  glp_init_iocp(&integer);
  integer.msg_lev = GLP_MSG_OFF;
  // Measured on the benchmark board: branching on the last fractional variable is ten times faster
  // than GLPK's hybrid pseudo-cost rule and twice as fast as its Driebeck-Tomlin rule. No cut family
  // helped (Gomory cuts made it four times slower), nor did the MIP presolver.
  integer.br_tech = GLP_BR_LFV;
  KnownPoint known{&point, countLowerBound, &deadline};
  integer.cb_func = callback;
  integer.cb_info = &known;
  integer.tm_lim = deadline.millisecondsLeft();
  const int result = glp_intopt(problem, &integer);
  const int status = glp_mip_status(problem);
  const bool timedOut = result == GLP_ETMLIM || known.calledOff;
  const bool stopped = result == GLP_ESTOP && status == GLP_FEAS && !known.calledOff;
  const bool failed = !timedOut && !stopped && (result != 0 || status != GLP_OPT);
  // Before its first incumbent GLPK has no point better than ours; a failed run's may be partial.
  if (failed) return StageEnd::failed;
  if (status != GLP_FEAS && status != GLP_OPT) return StageEnd::outOfTime;
  for (std::size_t column = 1; column < point.size(); ++column) {
    point[column] = std::round(glp_mip_col_val(problem, static_cast<int>(column)));
  }
  return timedOut ? StageEnd::outOfTime : StageEnd::optimal;
}

// Minimises a count from `point`, then holds it at its optimum for the stages that follow.
StageEnd minimiseCount(glp_prob* problem, const std::vector<double>& objective, std::vector<double>& point,
                       double lowerBound, const Deadline& deadline) {
  std::vector<int> columns;
  std::vector<double> coefficients;
  for (std::size_t column = 1; column < objective.size(); ++column) {
    if (objective[column] == 0) continue;
    columns.push_back(static_cast<int>(column));
    coefficients.push_back(objective[column]);
  }
  if (columns.empty()) return StageEnd::optimal;
  setObjective(problem, objective);
  const StageEnd end = branchAndBound(problem, searchCount, point, lowerBound, deadline);
  if (end == StageEnd::optimal) addRow(problem, columns, coefficients, GLP_UP, objectiveAt(objective, point));
  return end;
}

// Minimises the error sum from `point`.
StageEnd minimiseErrorSum(glp_prob* problem, const std::vector<double>& objective, std::vector<double>& point,
                          const Deadline& deadline) {
  setObjective(problem, objective);
  return branchAndBound(problem, offerKnownPoint, point, 0, deadline);
}

}  // namespace

void requireBomSolver() {}  // GLPK is linked in

BomSolution solveBom(const BomModel& model, const Deadline& deadline) {
  assert(std::all_of(model.requirements.begin(), model.requirements.end(),
                     [](const BomRequirement& requirement) { return !requirement.choices.empty(); }));
  glp_term_out(GLP_OFF);
  BoardProgram program = buildProgram(model, deadline);
  const std::vector<std::vector<double>> stages = stageObjectives(model, program);
  std::vector<double> point = firstOffers(model, program);
  StageEnd end = StageEnd::optimal;
  for (std::size_t stage = 0; stage + 1 < stages.size() && end == StageEnd::optimal; ++stage)
    end = minimiseCount(program.problem.get(), stages[stage], point,
                        stage == 0 ? model.resistorValueLowerBound : 0, deadline);
  if (end == StageEnd::optimal) end = minimiseErrorSum(program.problem.get(), stages.back(), point, deadline);
  BomSolution solution;
  solution.proven = end == StageEnd::optimal;
  solution.failed = end == StageEnd::failed;
  solution.choiceOf.assign(model.requirements.size(), 0);
  for (std::size_t i = 0; i < program.offers.size(); ++i) {
    if (point[static_cast<std::size_t>(program.offerColumn[i])] == 1) {
      solution.choiceOf[program.offers[i].requirement] = program.offers[i].choice;
    }
  }
  return solution;
}

}  // namespace compcalc
