// match_games.h: the games of halvore-match and the guard's check matches,
// and the start positions of a match that asks for more pairs than its
// openings file has lines.
//
// A game follows the check game's rules (tuning.h): both sides move by the
// engine's search with output off, from a fresh board and fresh tables every
// move (a set that keeps its tables searches on an engine and table of its
// own, kept through the game), until the rules of chess end it, both searches see one side
// CHECK_WIN_SCORE centipawns ahead for CHECK_WIN_PLIES plies, or
// CHECK_PLY_CAP plies are played. Its moves are limited either by nodes (a
// game then depends on nothing but its sets, its opening and the limit) or
// by a clock for each side: the wall time of every move is taken off the
// mover's clock and the increment added after it, every search gets the
// engine's usual budget from the clock (as "go wtime btime winc binc"), and a
// side whose clock runs out during its move loses on time, or draws when the
// other side has a bare king.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "eval/eval_params.h"
#include "moves/move.h"
#include "tuning/tuning.h"

struct Engine;

// How the moves of a match game are limited.
struct MatchLimits {
  std::uint32_t nodes = 0;         // nodes a move, when there is no clock
  std::uint32_t base_ms = 0;       // each side's clock at the start; 0: no clock
  std::uint32_t increment_ms = 0;  // added to the mover's clock after each move
  bool timed() const { return base_ms > 0; }
};

// Which side of a game ran out of time, if one did.
enum class TimeLoss { none, first, second };

// How a match game ended: by the rules of chess, by the match's own rules
// (adjudication, the ply cap) or on time. no_move: the search gave no move
// in a position that has one, counted as a draw.
enum class MatchEnding {
  checkmate,
  stalemate,
  repetition,
  fifty_moves,
  insufficient_material,
  adjudication,
  ply_limit,
  time_forfeit,
  no_move,
};

struct MatchGame {
  GameResult result;  // the points of the side that moved first, then the other's
  TimeLoss time_loss = TimeLoss::none;
  MatchEnding ending = MatchEnding::ply_limit;
  // The moves played from the opening, in order; a move made after the
  // mover's flag fell is not among them.
  std::vector<const Move*> moves;
};

// Plays one game from the FEN text `opening`; the first set moves first.
MatchGame play_match_game(Engine& engine, const std::string& opening, const EvalParams& first, const EvalParams& second,
                          const MatchLimits& limits);

// What a game's record (PGN) shows of a game played from `opening`: the
// opening as a whole FEN text (six fields, as the engine writes the
// position, with the opening's move number) and the moves in SAN.
struct MatchRecord {
  std::string fen;
  std::vector<std::string> moves;
};
MatchRecord match_record(Engine& engine, const std::string& opening, const MatchGame& game);

// Made openings: pair k, past the last line of the file, starts from line
// k mod n of the file (n lines) with MADE_OPENING_PLIES random legal plies
// played on it, drawn from game_generator(seed, k). A try is kept when its
// position is new (no earlier pair's, no line of the file: the four FEN
// fields compared) and a search of MADE_OPENING_NODES nodes with the
// engine's default set, from fresh tables, scores it within
// MADE_OPENING_BALANCE centipawns. After MADE_OPENING_TRIES tries without
// one, the most balanced new position tried stands.
constexpr int MADE_OPENING_PLIES = 3;
constexpr std::int32_t MADE_OPENING_BALANCE = 100;
constexpr std::uint32_t MADE_OPENING_NODES = 5000;
constexpr int MADE_OPENING_TRIES = 100;

// The start positions of a match's pairs, made in pair order: the openings
// depend only on the file's lines, the seed and the pair number, never on
// who plays the games.
class MatchOpenings {
 public:
  MatchOpenings(Engine& engine, std::vector<std::string> file_openings, std::uint64_t seed);

  // Makes the openings of the pairs before `pairs`. Stops early, true, at a
  // caught interrupt (interrupt_requested), with fewer made. False, with
  // the reason in `problem`, when no new position comes from a line of the
  // file (it has too few moves to play).
  bool prepare(std::uint64_t pairs, std::string& problem);

  std::uint64_t prepared() const { return openings_.size(); }
  const std::string& operator[](std::uint64_t pair) const { return openings_[pair]; }
  std::uint64_t file_count() const { return file_.size(); }

 private:
  // The opening of pair k past the file, or false.
  bool make(std::uint64_t k, std::string& fen);

  Engine& engine_;
  std::vector<std::string> file_;
  std::uint64_t seed_;
  std::vector<std::string> openings_;
  std::unordered_set<std::string> used_;  // four FEN fields of every position handed out, and the file's
};
