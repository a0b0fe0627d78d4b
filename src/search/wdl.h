// wdl.h: the win/draw/loss estimate of a score ("info ... wdl W D L" under
// the UCI_ShowWDL option). The shares of a win and of a loss are logistic
// curves in the score, shifted by a and stretched by b:
//
//   win  = 1 / (1 + exp(-( s - a) / b))
//   loss = 1 / (1 + exp(-(-s - a) / b))
//   draw = 1 - win - loss
//
// where s is the score in the engine's own units from the side to move's
// view, and a, b are cubic polynomials in the material left on the board
// (WDL_MATERIAL_*). The constants are fitted on the engine's own self-play
// games by halvore-wdl-fit (docs/tuning.md, "The win/draw/loss model").
#pragma once

#include <cstdint>
#include <string>

#include "search/search.h"

struct Board;

// The estimate in per mille, each 0 .. 1000, summing to exactly 1000.
struct Wdl {
  std::int32_t win = 0;
  std::int32_t draw = 0;
  std::int32_t loss = 0;
  friend bool operator==(const Wdl&, const Wdl&) = default;
};

// Certain results: a mate, or a result known for sure (an endgame table).
inline constexpr Wdl WDL_WIN{1000, 0, 0};
inline constexpr Wdl WDL_DRAW{0, 1000, 0};
inline constexpr Wdl WDL_LOSS{0, 0, 1000};

// Scores at or beyond this bound, either way, are certain: the mates
// (MATE_THRESHOLD and beyond) and the band just below them, where a result
// known for sure (a won table position, say) is scored. No evaluation comes
// near it.
constexpr std::int32_t WDL_CERTAIN_SCORE = MATE_THRESHOLD - 10000;

// The material measure: pawns count 1, knights and bishops 3, rooks 5,
// queens 9, both sides together (the initial position: 78), kept within
// WDL_MATERIAL_MIN .. WDL_MATERIAL_MAX. The polynomials run in
// x = (material - WDL_MATERIAL_CENTRE) / WDL_MATERIAL_SCALE.
constexpr int WDL_MATERIAL_MIN = 10;
constexpr int WDL_MATERIAL_MAX = 78;
constexpr double WDL_MATERIAL_CENTRE = 44;
constexpr double WDL_MATERIAL_SCALE = 34;
int wdl_material(const Board& board);

// The model's constants: a(x) = a[0] + a[1] x + a[2] x^2 + a[3] x^3, and b
// alike, both in the engine's score units.
struct WdlModel {
  double a[4];
  double b[4];
};
// a and b are kept at least this large, so that the draw share never falls
// below 0 and the curves never become steps.
constexpr double WDL_MIN_A = 1;
constexpr double WDL_MIN_B = 1;

// The engine's model (wdl.cpp), fitted with halvore-wdl-fit.
extern const WdlModel WDL_MODEL;

// The shares of a win and of a loss (0 .. 1, their sum below 1) for the
// score `s` at the material measure (clamped as wdl_material does).
struct WdlShares {
  double win;
  double loss;
};
WdlShares wdl_shares(const WdlModel& model, double s, int material);

// The estimate of a search score for the side to move at the material
// measure: certain for scores at or beyond WDL_CERTAIN_SCORE, the model's
// shares rounded to per mille otherwise (the draw share takes what the
// rounding leaves). Monotonic in the score, and symmetric: -score swaps
// win and loss.
Wdl wdl_of_score(std::int32_t score, int material, const WdlModel& model = WDL_MODEL);

// "wdl W D L", as UCI score lines carry it.
std::string wdl_text(const Wdl& wdl);
