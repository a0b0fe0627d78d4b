// wdl.cpp: the win/draw/loss estimate of a score (see wdl.h).
#include "search/wdl.h"

#include <algorithm>
#include <cmath>

#include "board/board.h"

// Fitted by
//   build/halvore-wdl-fit --data build/wdl/positions.epd --eval autotuning/tuned.txt --depth 4 --jobs 4
// on the positions of 60000 self-play games of the profile autotuning/tuned.txt
// (build/halvore-datagen --games 60000 --eval autotuning/tuned.txt --seed 11
// --out build/wdl/positions.epd); the tool prints this definition, and
// docs/tuning.md keeps the figures of the fit.
const WdlModel WDL_MODEL = {{48.7332, -15.3104, 72.2658, -78.367}, {163.073, 58.4745, 7.00587, -63.3043}};

int wdl_material(const Board& board) {
  // By piece type: none, pawn, knight, bishop, rook, queen, king.
  constexpr int WEIGHT[8] = {0, 1, 3, 3, 5, 9, 0, 0};
  int material = 0;
  for (const Cell& cell : board.cells)
    if (cell.piece) material += WEIGHT[type_of(cell.piece->code)];
  return material;
}

namespace {

double polynomial(const double (&c)[4], double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; }

double logistic(double u) { return 1 / (1 + std::exp(-u)); }

}  // namespace

WdlShares wdl_shares(const WdlModel& model, double s, int material) {
  const int m = std::clamp(material, WDL_MATERIAL_MIN, WDL_MATERIAL_MAX);
  const double x = (m - WDL_MATERIAL_CENTRE) / WDL_MATERIAL_SCALE;
  const double a = std::max(polynomial(model.a, x), WDL_MIN_A);
  const double b = std::max(polynomial(model.b, x), WDL_MIN_B);
  return WdlShares{logistic((s - a) / b), logistic((-s - a) / b)};
}

Wdl wdl_of_score(std::int32_t score, int material, const WdlModel& model) {
  if (score >= WDL_CERTAIN_SCORE) return WDL_WIN;
  if (score <= -WDL_CERTAIN_SCORE) return WDL_LOSS;
  const WdlShares shares = wdl_shares(model, score, material);
  // Each share rounds on its own, so that the estimate of -score is that of
  // score with win and loss swapped. With a > 0 the two shares sum to less
  // than 1, and their per mille, each rounded up by less than one half,
  // to at most 1000.
  const auto per_mille = [](double share) { return static_cast<std::int32_t>(std::lround(share * 1000)); };
  Wdl wdl;
  wdl.win = std::clamp(per_mille(shares.win), 0, 1000);
  wdl.loss = std::clamp(per_mille(shares.loss), 0, 1000 - wdl.win);
  wdl.draw = 1000 - wdl.win - wdl.loss;
  return wdl;
}

std::string wdl_text(const Wdl& wdl) {
  return "wdl " + std::to_string(wdl.win) + " " + std::to_string(wdl.draw) + " " + std::to_string(wdl.loss);
}
