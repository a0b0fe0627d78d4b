// selfplay.h: self-play games that label positions with their results, the
// material for fitting the evaluation (the halvore-datagen tool). Both sides
// move by the engine's search under one parameter set; a game ends by the
// rules of chess or by adjudication, and a few quiet positions of it are
// kept with the game's result.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "eval/eval_params.h"
#include "moves/move.h"

struct Engine;

// How a game ended.
enum class GameEnding {
  checkmate,
  stalemate,
  repetition,             // the third occurrence of a position
  fifty_moves,            // a hundred half-moves without a capture or pawn move
  insufficient_material,  // bare kings, or a king and one minor piece against a king
  adjudicated,            // one side's advantage held for ADJUDICATION_PLIES plies
  ply_limit,              // MAX_GAME_PLIES plies played without a decision
};

// The result from White's side: "1-0", "0-1" or "1/2-1/2".
enum class GameScore { white_wins, black_wins, draw };
const char* score_text(GameScore score);

// The settings of every game of a run.
struct SelfPlaySettings {
  std::uint32_t nodes = 5000;  // node limit of every move's search (used when depth is 0)
  std::uint32_t depth = 0;     // fixed search depth instead of a node limit; 0: none
  std::uint64_t seed = 0;
  // The start positions as FEN or EPD texts, used in turn by game number;
  // none: every game starts from random plies out of the initial position.
  std::vector<std::string> openings;
};

// Generated openings: this many random legal plies from the initial
// position, kept when a search of the result scores it within the balance.
constexpr int OPENING_PLIES = 8;
constexpr std::int32_t OPENING_BALANCE = 100;
// Positions of the first plies a game plays are not kept.
constexpr int SKIPPED_PLIES = 8;
// At most this many positions are kept from one game.
constexpr std::size_t POSITIONS_PER_GAME = 10;
// Adjudication: a score of at least this many centipawns for the same side
// on this many plies in a row wins; this many plies in all draw.
constexpr std::int32_t ADJUDICATION_SCORE = 1000;
constexpr int ADJUDICATION_PLIES = 4;
constexpr int MAX_GAME_PLIES = 400;

// The positions a game has passed through, for the threefold repetition.
// The board's position is recorded by `start` and by `played` after each
// move; `ending` tells whether the board's position ends the game.
class GameRecordKeeper {
 public:
  explicit GameRecordKeeper(Engine& engine) : engine(engine) {}
  // A new game from the board's position.
  void start();
  // A move has just been played on the board from the position whose key
  // (compute_key) was `key_before`: records the new position and keeps the
  // search's own list of the game's positions (engine.game_keys) as a
  // "position ... moves" line would.
  void played(std::uint64_t key_before);
  // The rule that ends the game in the board's position, if one does:
  // checkmate, stalemate, repetition, the fifty-move rule, insufficient
  // material, in that order.
  std::optional<GameEnding> ending() const;

 private:
  Engine& engine;
  std::vector<std::uint64_t> positions_;  // since the start of the game, the board's last
};

// Neither side can mate: bare kings, or a king and one knight or bishop
// against a bare king.
bool insufficient_material(Engine& engine);
// Whether the board position is quiet: the side to move is not in check and
// the quiescence search finds nothing better than the static evaluation.
bool is_quiet_position(Engine& engine);

// The generator of game `game` of a run with seed `seed`: the same for the
// same pair, whoever plays the game.
std::mt19937_64 game_generator(std::uint64_t seed, std::uint64_t game);

// One played game: how it ended, its result, the plies played after the
// opening, and the kept positions (four FEN fields each) in game order.
struct SelfPlayGame {
  GameEnding ending = GameEnding::ply_limit;
  GameScore score = GameScore::draw;
  int plies = 0;
  std::vector<std::string> positions;
};

// Plays the game from the board's position with the live parameters,
// drawing on `random` for the choice of positions kept.
SelfPlayGame play_from_board(Engine& engine, const SelfPlaySettings& settings, std::mt19937_64& random);
// Plays game `game` of a run: sets up its opening, then play_from_board.
SelfPlayGame play_selfplay_game(Engine& engine, const SelfPlaySettings& settings, const EvalParams& params,
                                std::uint64_t game);

// A game's kept positions as EPD lines ("<fen> c9 \"1-0\";"), one a line.
std::string game_lines(const SelfPlayGame& game);
