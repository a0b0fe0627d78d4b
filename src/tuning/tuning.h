// tuning.h: the self-tuning tournament of evaluation parameter sets: the
// judged engine-versus-engine game, the mutation of a set, the round of games
// and how it is played (in this process, on worker processes, or on the
// ranks of an MPI job), and the tournament's steps, which the console command
// "test" and the halvore-tune tool share.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "eval/eval_params.h"

struct Engine;

// One participant of the tournament: its own parameter set and its points in
// the current iteration. The set lives on the heap, so reordering
// participants moves sets instead of copying whole sets each time.
struct TuningEngine {
  std::unique_ptr<EvalParams> params;
  std::int32_t score = 0;
};

inline bool operator<(const TuningEngine& a, const TuningEngine& b) { return a.score < b.score; }

// Gives a participant its own copy of `source`: the set it holds is released
// first, then a copy is allocated. A null source, or a copy the machine
// cannot allocate, leaves the participant without a set.
void give_params(TuningEngine& participant, const EvalParams* source);

// The start text that stands for the standard initial position.
inline constexpr const char* TUNING_START_POSITION = "NONE";

// The file the k-th best set of an iteration is saved under (k = 1 for the
// best), which the console's "load k" reads: "autotuning\best_conf_k.txt".
inline std::string best_set_file_name(std::uint64_t k) { return "autotuning\\best_conf_" + std::to_string(k) + ".txt"; }

// Game rules.
constexpr int TUNING_MOVE_PAIRS = 20;
constexpr std::uint32_t TUNING_ENGINE_DEPTH = 2;
constexpr std::uint32_t TUNING_JUDGE_DEPTH = 1;
constexpr int TUNING_JUDGE_EVERY = 5;  // move pairs 0, 5, 10, 15 are always judged
constexpr std::int32_t TUNING_WIN_POINTS = 10;
constexpr std::int32_t TUNING_DRAW_POINTS = 5;

// The points a game gives its two engines.
struct GameResult {
  std::int32_t first_points = 0;
  std::int32_t second_points = 0;
  friend bool operator==(const GameResult&, const GameResult&) = default;
};

// Plays one judged game from `start` ("NONE": the initial position, else a
// FEN text) and returns its points. The first engine moves first; the
// judge's score is always taken from the first engine's side, so a mate is
// credited to the side that gave it. An engine without a set (null) plays no
// game: the other side scores a win, and two set-less engines score nothing.
// Every search of the game starts from an empty table and fresh move-ordering
// tables and the board is set up anew, so the result depends only on the two
// sets, the start text, the judge and the margin, never on earlier games.
GameResult play_tuning_game(Engine& engine, const std::string& start, const EvalParams* first, const EvalParams* second,
                            const EvalParams& judge, std::int32_t margin);

// Adds a random offset to every tunable field of `target`, the half-widths
// taken from `ranges` field by field, and rebuilds the derived tables.
void mutate_params(const EvalParams& ranges, EvalParams& target);

// Participants and games of one iteration for P privileged engines with C
// clones each: J = (C + 1) P + 1 and G = J * J (G only meaningful for the J
// the tournament accepts).
struct TournamentSize {
  std::uint64_t engines;
  std::uint64_t games;
};
TournamentSize tournament_size(std::uint32_t privileged, std::uint32_t clones);
constexpr std::uint64_t MAX_TUNING_ENGINES = 65535;

// The size exponent of the transposition table during a tournament: every
// process that plays its games uses a table of 2^16 slots.
constexpr std::int64_t TOURNAMENT_HASH_EXPONENT = 16;

// The texts of the tournament's number lines, each in the stream's default
// floating-point format whatever the state of std::cout.
std::string progress_text(std::uint64_t game, std::uint64_t games);       // «10/6241 (0.160231%)»
std::string draw_score_text(std::uint64_t engines, std::uint64_t games);  // «79»
std::string points_text(std::int32_t score);                              // 855 -> «85.5»

// Shuffles epd_records once with the C library's never-seeded rand(): for
// k = 1 .. n - 1, record k is exchanged with record rand() % (k + 1).
void shuffle_epd_records();
// The fen texts of epd_records that set up a board with both kings, in list
// order. Each text is tried on the board with the FEN reader's messages kept
// quiet, so the board is left holding the last text tried.
std::vector<std::string> playable_start_texts(Engine& engine);

// ---------------------------------------------------------------------------
// The round: the games of one iteration

// Everything a round's games need. A tournament round: every ordered pair
// of the participants' sets plays once, game g = i J + j putting set i first
// and set j second. A check match (openings given): sets[0], the candidate,
// plays sets[1], the champion, from each opening twice; game g starts from
// openings[g / 2], the candidate moving first in the even games and the
// champion in the odd ones.
struct Round {
  std::vector<const EvalParams*> sets;  // by participant; null for one without a set
  std::string start;
  const EvalParams* judge = nullptr;
  std::int32_t margin = 0;
  std::vector<std::string> openings;  // a check match's start positions; empty in a tournament round
  std::uint32_t node_limit = 0;       // a check match's nodes per move
  bool check_match() const { return !openings.empty(); }
  std::uint64_t games() const {
    return check_match() ? 2 * std::uint64_t{openings.size()} : std::uint64_t{sets.size()} * sets.size();
  }
};

// A played game: its points and whatever the game wrote to standard output
// (the FEN reader's complaints about a start text, for instance), which the
// tournament prints in game order.
struct GameRecord {
  GameResult result;
  std::string output;
};

// Plays game `game` of a round with its output kept, packed as bytes for a
// worker's reply; unpack_game_record reads them back (a short text gives a
// game without points).
std::string play_packed_game(Engine& engine, const Round& round, std::uint64_t game);
GameRecord unpack_game_record(const std::string& bytes);

// Receives the records of a round's games, in game order.
using GameCollector = std::function<void(std::uint64_t game, const GameRecord& record)>;
// Plays every game of a round and hands each record to `collect` in game
// order. False, with the reason in `failure`, when a game could not be
// played to its end (a worker died); later games are then not collected.
using RoundPlayer = std::function<bool(const Round& round, const GameCollector& collect, std::string& failure)>;

// Plays the games on `jobs` worker processes of this machine (in this
// process when `jobs` is 1, or where the system has no worker processes).
RoundPlayer local_round_player(Engine& engine, unsigned jobs);
// The number of cores of this machine, at least 1.
unsigned available_cores();

// Watches a round as its games are collected, for a live display: `begin`
// when the round starts, with what the round is ("iteration 3", "check 3"),
// `show` after each game with the number of games done, `clear` before the
// tournament writes a line of its own during the round and when the round
// is over. Any of them may be empty.
struct RoundWatcher {
  std::function<void(const std::string& round, std::uint64_t games)> begin;
  std::function<void(std::uint64_t done, std::uint64_t games)> show;
  std::function<void()> clear;
};

// ---------------------------------------------------------------------------
// The tournament and its steps

// The four settings of a run, as "test" asks for them.
struct TournamentPlan {
  std::uint32_t privileged = 3;  // P
  std::uint32_t clones = 25;     // C
  std::int32_t margin = 400;     // centipawns
  bool custom_positions = false;
};

// The guard of a run (halvore-tune's --check-games and the options beside
// it): after every iteration the best set plays a match of real games
// against the champion, the anchor at first; a set that passes becomes the
// champion, and after a row of failed checks the privileged engines go back
// to the champion. No check games: no guard, and the run is the plain one.
struct GuardPlan {
  std::uint32_t check_games = 0;  // even; 0: no guard
  std::uint32_t check_nodes = 2000;
  std::uint32_t max_failed_checks = 3;
  std::string anchor_file;    // empty: the set the run starts from
  std::string openings_file;  // empty: autotuning/openings.fen
};

struct Tournament;
struct Guard;

// Called once an iteration is over: its best sets saved and, with a guard,
// its check played and the champion saved. The tournament's participants
// are ranked (their scores are the iteration's points; with a guard whose
// check sent the privileged engines back, the first P hold the champion by
// then; Tournament::best keeps the iteration's best set) and `guard` is null
// when the run has none; its `checks` end with this iteration's check.
using IterationHook = std::function<void(const Tournament& tournament, const Guard* guard)>;

// How a run goes on: the generator's seed, the number of iterations, how the
// games are played (empty: in this process), who watches them, the guard,
// where the error lines go, and who is told about its steps (any may be
// empty):
// - `before_start` once the input files are read, before anything of the run
//   is printed; false stops the run as refused (a tool checks its output
//   files there, and that a saved run fits the inputs).
// - `restore` once the participants exist, before the first iteration: a
//   tool that resumes a saved run puts its iteration, its sets, the
//   generator's state and the guard's state back there.
// - `after_iteration` after every whole iteration.
constexpr std::uint64_t ENDLESS = UINT64_MAX;
struct TournamentRun {
  std::uint64_t seed = 0;
  std::uint64_t iterations = ENDLESS;
  RoundPlayer player;
  RoundWatcher watcher;
  GuardPlan guard;
  std::ostream* errors = nullptr;  // null: standard output, as the console prints them
  std::function<bool(const Tournament& tournament, const Guard* guard)> before_start;
  std::function<void(Tournament& tournament, Guard* guard)> restore;
  IterationHook after_iteration;
};

// A file of an iteration written under its temporary name and not yet
// renamed into place: `name` as the messages give it.
struct PendingFile {
  std::string name;
  std::string path;
  std::string temporary;
};

// The state of a running tournament: what it read once, the participants,
// and the iteration under way.
struct Tournament {
  TournamentPlan plan;
  std::ostream* errors = nullptr;        // where error lines go; null: standard output
  std::uint64_t engines = 0;             // J
  std::uint64_t games = 0;               // G
  EvalParams ranges;                     // half-widths of the mutations
  EvalParams judge;                      // the set that decides the games
  std::vector<std::string> start_texts;  // custom positions; empty: the initial position
  EvalParams snapshot;                   // the starting set: the initial engine of every iteration
  std::vector<TuningEngine> participants;
  std::uint64_t iteration = 0;
  std::string start;                 // this iteration's start text
  std::int32_t initial_score = 0;    // the initial engine's points before the ranking
  std::unique_ptr<EvalParams> best;  // the best set of the last ranked iteration (best_conf_1.txt)
  double iteration_seconds = 0;      // what the last whole iteration took, its check included
  // With a guard the best sets are renamed into place only after the check,
  // together with the champion, so that an iteration whose check is cut
  // short leaves the files of the one before; until then they wait here.
  bool hold_files = false;
  std::vector<PendingFile> pending;
  std::ostream& error_stream() const;
};

// How a run ended.
enum class TournamentEnd {
  refused,      // an early failure: missing or unreadable files, too many engines
  finished,     // the iterations asked for are done
  failed,       // a round could not be played to its end; the files of the
                // iteration under way were not written
  interrupted,  // an interrupt was caught (catch_interrupts in platform.h):
                // the iteration under way was dropped, its files not written
};

// How a round of games ended.
enum class RoundEnd {
  played,
  failed,       // a worker died; the reason has been printed
  interrupted,  // a caught interrupt stopped the games; nothing printed
};

// The steps of a run, in order:
// 1. Asks the four questions on standard output and reads the replies; a
//    reply without a number keeps the default, only "y" means yes.
TournamentPlan ask_tournament_plan(std::istream& in);
// 2. Checks the size and reads the ranges, the judge and (when asked for)
//    the start positions, printing any error; false when the run cannot go on.
bool load_tournament_inputs(Engine& engine, Tournament& tournament);
// 3. Prints the plan, shrinks the transposition table (ending the process
//    with status 1 if that fails), creates the participants and gives the
//    privileged ones the starting set.
void start_tournament(Engine& engine, Tournament& tournament);
// 4. Starts the next iteration: its start text, the mutated clones of every
//    privileged engine (clone w of engine i at position P + i C + w), the
//    initial engine at position J - 1, all scores reset.
void make_clones(Tournament& tournament);
// 5. Plays every game of the iteration with `player` and adds up the points,
//    printing the progress lines (and the games' own output) in game order.
RoundEnd play_round(Tournament& tournament, const RoundPlayer& player, const RoundWatcher& watcher);
// 6. Ranks the participants, best first (among equal scores the later
//    participant leads), and prints the results.
void rank_participants(Tournament& tournament);
// 7. Saves the best P sets as autotuning/best_conf_<k>.txt: all are written
//    under temporary names first, then renamed into place with interrupts
//    held, so the files on disk always come from one finished iteration
//    (with `hold_files`, the renames wait for commit_iteration_files), and
//    keeps the best set in `best`.
void save_best_sets(Tournament& tournament);
// Renames the iteration's pending files into place, with interrupts held;
// a file that cannot be renamed is reported and its old file kept.
void commit_iteration_files(Tournament& tournament);
// Removes the pending files of an iteration that is dropped.
void discard_iteration_files(Tournament& tournament);

// A whole run: seeds the generator, then steps 2 to 7, iteration after
// iteration, each followed by the guard's check when the run has a guard.
TournamentEnd run_tournament(Engine& engine, const TournamentPlan& plan, const TournamentRun& run);

// The tournament behind "test": seeds the generator from the clock, asks
// the four questions on standard input and plays on every core of the
// machine for ever. Returns only after an early failure; a round that cannot
// be finished ends the process with status 1.
void run_tuning_tournament(Engine& engine);
// The same with the questions, at most `iterations` iterations before
// returning (0: the preparation only) and `jobs` local workers; for tests.
TournamentEnd run_tuning_tournament(Engine& engine, std::uint64_t iterations, unsigned jobs = 1);

// ---------------------------------------------------------------------------
// The guard: check matches of real games between the best set and the champion

// A check game's rules: both sides move by the engine's search with output
// off and a node limit, from a fresh board and fresh tables every move, until
// checkmate, stalemate, threefold repetition, the fifty-move rule or
// insufficient material; a side that both searches have seen at least
// CHECK_WIN_SCORE centipawns ahead for CHECK_WIN_PLIES plies in a row wins,
// and CHECK_PLY_CAP plies without an end are a draw.
constexpr std::int32_t CHECK_WIN_SCORE = 1000;
constexpr int CHECK_WIN_PLIES = 4;
constexpr int CHECK_PLY_CAP = 400;
constexpr std::uint32_t CHECK_SEARCH_DEPTH = 40;  // the node limit ends every search long before

// Plays one check game from the FEN text `opening`: the first set moves
// first. The points are those of a tournament game: win, draw or nothing.
GameResult play_check_game(Engine& engine, const std::string& opening, const EvalParams& first,
                           const EvalParams& second, std::uint32_t node_limit);

// A check match's games from the candidate's side.
struct MatchScore {
  std::uint64_t wins = 0;
  std::uint64_t draws = 0;
  std::uint64_t losses = 0;
  std::uint64_t games() const { return wins + draws + losses; }
  // Counts game `game` of a check match (the candidate moves first in the
  // even games).
  void add(std::uint64_t game, const GameResult& result);
};

// The Elo difference the match's score gives, and its interval at `level`
// (95 % unless said) from the normal approximation over the per-game results
// (1, 1/2, 0). A score of all or nothing is taken as 0.1 % short of it, so
// the figures stay finite.
struct EloEstimate {
  double elo = 0;
  double lower = 0;
  double upper = 0;
};
EloEstimate estimate_elo(const MatchScore& score, double level = 0.95);

// The chance, summed over all the checks of a run, that a check passes a set
// no stronger than the champion: 5 % on the side that matters of two-sided
// intervals that leave out 10 % in all.
inline constexpr double CHECK_ERROR_BUDGET = 0.1;
// The confidence level of the check after iteration k (the run's k-th
// check): 1 - 0.1 / (k (k + 1)), so 95 % for the first, 98.3 % for the
// second, 99.5 % for the fourth, 99.976 % for the twentieth. The parts left
// out add up to 0.1 (0.1 / (k (k + 1)) = 0.1 / k - 0.1 / (k + 1)).
double check_level(std::uint64_t iteration);
// A level as the report writes it: "95 %", "98.3 %", "99.976 %".
std::string level_text(double level);
// The pass rule: the lower end of the interval at the check's level lies
// above 0 Elo.
bool check_passes(const MatchScore& score, std::uint64_t iteration);

// The drift rule's count of failed checks in a row. A pass clears it; the
// failure that brings it to `limit` asks for the privileged engines to go
// back to the champion (true) and starts the count again.
struct DriftCount {
  std::uint32_t failed_in_row = 0;
  bool note(bool passed, std::uint32_t limit);
};

// A match's estimate with its distance down to the lower end of the
// interval at `level`, and its games: «+65.9 ± 64.4 Elo (W 25, D 26, L 13 of 64)».
std::string match_text(const MatchScore& score, double level = 0.95);
// The line a check prints, with the estimate and its distance down to the
// lower end of the interval at the check's level (so "passed" goes with an
// estimate above it):
// «check 3: best set vs champion +65.9 ± 64.4 Elo (W 25, D 26, L 13 of 64): passed»
std::string check_line(std::uint64_t iteration, const MatchScore& score, bool passed);

// The openings of a file, one FEN or EPD record a line (an EPD record's
// operations are left out); blank lines and lines starting with '#' are
// skipped. False, with the reason in `problem`, when the file cannot be read,
// a line is no sound position, or no opening is left.
bool read_openings(const std::string& file_name, std::vector<std::string>& openings, std::string& problem);
// The problems of read_openings other than a line's ("line N: reason").
inline constexpr const char* OPENINGS_UNREADABLE = "can't open the file";
inline constexpr const char* OPENINGS_EMPTY = "no opening in the file";

// What one check found: the match from the best set's side, its Elo
// estimate, whether the best set became the champion, and whether the check
// ended a row of failures that sent the privileged engines back to the
// champion.
struct CheckRecord {
  std::uint64_t iteration = 0;
  MatchScore score;
  EloEstimate elo;
  bool passed = false;
  bool drift_reset = false;
  double level = 0.95;  // the confidence level of `elo`'s interval (check_level)
};

// The guard's state during a run: its plan, the champion, the openings and
// where the next check starts in them, the failed checks in a row, and the
// record of every check so far, in order.
struct Guard {
  GuardPlan plan;
  EvalParams champion;
  std::vector<std::string> openings;
  std::uint64_t next_opening = 0;
  DriftCount drift;
  std::vector<CheckRecord> checks;
};

// The file that always holds the champion, and the openings used when the
// run names none.
inline constexpr const char* CHAMPION_FILE = "autotuning/champion.txt";
inline constexpr const char* DEFAULT_OPENINGS_FILE = "autotuning/openings.fen";

// Reads the openings and the anchor (the champion to begin with; without an
// anchor file, `start_set`), printing any error on `errors`; false when the
// run cannot go on.
bool load_guard_inputs(Guard& guard, const EvalParams& start_set, std::ostream& errors);
// The check after an iteration: the best set (the first participant after
// the ranking) plays the champion on `player`, the line is printed, a set
// that passes becomes the champion, the champion is written whole to
// CHAMPION_FILE (renamed into place at once, or with the iteration's other
// files when the tournament holds them), and a row of failed checks sends
// the privileged engines back to the champion; the check's record is
// appended to guard.checks. When the games could not be finished nothing of
// that happens (a failure is printed first).
RoundEnd run_check(Tournament& tournament, Guard& guard, const RoundPlayer& player, const RoundWatcher& watcher);
