// tournament.cpp: the self-tuning tournament behind the console command
// "test" and the halvore-tune tool.
//
// P privileged engines (the best sets so far) are cloned C times each, every
// clone is mutated, and the clones, the privileged engines and one unchanged
// copy of the starting set (the initial engine) all play judged games against
// each other: every ordered pair once, J * J games with J = (C + 1) P + 1.
// The ranking by points gives the privileged engines of the next iteration,
// and the best P sets are saved as autotuning/best_conf_<k>.txt after every
// iteration. The tournament runs until the process is ended; it returns to
// the console only when its input files are missing, its EPD file gives no
// usable position, or the replies ask for too many engines.
//
// A run is a row of steps (ask the plan, load the inputs, start; then per
// iteration: make the clones, play the round, rank, save), so that the
// console and halvore-tune share everything but the questions. Only the
// round's games are handed to a RoundPlayer, which may play them on other
// processes; everything else, the random draws of the mutations included,
// happens here, in this process, in a fixed order. The error lines go to the
// run's error stream: standard output for the console, where they have
// always stood among the other lines, and the tool's own error stream for
// halvore-tune. A run may be stopped between two of its steps by a caught
// interrupt (the tools' catch_interrupts); the iteration under way is then
// dropped before any of its files is in place.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "board/engine.h"
#include "board/fen.h"
#include "common/text.h"
#include "epd/epd.h"
#include "params/param_file.h"
#include "platform/platform.h"
#include "platform/workers.h"
#include "search/hash.h"
#include "search/random.h"
#include "tuning/tuning.h"

namespace {

constexpr const char* RANGES_FILE = "autotuning//mutation_ranges_eval.txt";
constexpr const char* JUDGE_FILE = "autotuning//judge_eval.txt";
constexpr const char* EPD_FILE = "autotuning//autotuning_positions.epd";
constexpr std::uint64_t PROGRESS_EVERY = 10;  // a progress line every 10 games

// A number in the default floating-point format of a fresh stream, so that
// no format setting of std::cout can change these lines.
template <typename Number>
std::string default_format(Number value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

bool board_has_both_kings(Engine& engine) {
  return king_square(engine.board, 0) != nullptr && king_square(engine.board, 1) != nullptr;
}

// Sets up a position from text without the FEN reader's messages.
void read_fen_quietly(Engine& engine, const std::string& text) {
  std::ostream silent(nullptr);  // no buffer: everything written is dropped
  read_fen(engine, text, silent);
}

}  // namespace

TournamentSize tournament_size(std::uint32_t privileged, std::uint32_t clones) {
  // At most (2^32) (2^32 - 1) + 1, which fits 64 bits.
  const std::uint64_t engines = (std::uint64_t{clones} + 1) * privileged + 1;
  return TournamentSize{engines, engines * engines};
}

std::string progress_text(std::uint64_t game, std::uint64_t games) {
  const double share = static_cast<double>(static_cast<float>(game)) / static_cast<double>(static_cast<float>(games));
  const float percent = static_cast<float>(share * 100.0);
  return std::to_string(game) + "/" + std::to_string(games) + " (" + default_format(percent) + "%)";
}

std::string draw_score_text(std::uint64_t engines, std::uint64_t games) {
  const double score = static_cast<double>(static_cast<float>(games)) / static_cast<double>(engines) * 0.5 * 2;
  return default_format(score);
}

std::string points_text(std::int32_t score) {
  return default_format(static_cast<double>(static_cast<float>(score)) / 10);
}

void shuffle_epd_records() {
  // The standard library's old random shuffle, written out: C++20 no longer
  // has it, and this order is the one a given number of records always gets.
  for (std::size_t k = 1; k < epd_records.size(); ++k) {
    const std::size_t r = static_cast<std::size_t>(std::rand()) % (k + 1);
    std::swap(epd_records[k], epd_records[r]);
  }
}

std::ostream& Tournament::error_stream() const { return errors ? *errors : std::cout; }

std::vector<std::string> playable_start_texts(Engine& engine) {
  // The evaluation needs both kings, so a record that does not give them (an
  // empty last line of the file, a broken position text) is skipped.
  std::vector<std::string> texts;
  for (const EpdRecord& record : epd_records) {
    read_fen_quietly(engine, record.fen);
    if (board_has_both_kings(engine)) texts.push_back(record.fen);
  }
  return texts;
}

namespace {

// The clock in seconds: the seed of a run started from the console.
std::uint64_t clock_seed() { return static_cast<std::uint64_t>(std::time(nullptr)); }

}  // namespace

TournamentPlan ask_tournament_plan(std::istream& in) {
  TournamentPlan plan;
  std::cout << "enter number of priveleged engines :" << std::endl;
  read_unsigned_word(in, plan.privileged);
  std::cout << "enter number of clones per engine :" << std::endl;
  read_unsigned_word(in, plan.clones);
  std::cout << "enter margin (in centipawns) for declaring win/loose in the games" << std::endl;
  read_signed_word(in, plan.margin);
  std::cout << "do you want use custom initial positions (each one per iteration)? type 'y' for accept" << std::endl;
  std::string reply;
  in >> reply;
  plan.custom_positions = reply == "y";
  return plan;
}

bool load_tournament_inputs(Engine& engine, Tournament& tournament) {
  // Every participant plays every other twice and itself once, so the work
  // grows with J squared; refuse before anything is read or allocated.
  std::ostream& errors = tournament.error_stream();
  const TournamentSize size = tournament_size(tournament.plan.privileged, tournament.plan.clones);
  if (size.engines > MAX_TUNING_ENGINES) {
    errors << "Error: too many engines for one iteration" << std::endl;
    return false;
  }
  tournament.engines = size.engines;
  tournament.games = size.games;

  // The half-widths of the mutations and the set that judges the games; keys
  // missing from a file would leave defaults, so a partial file is refused.
  if (!read_param_file(tournament.ranges, RANGES_FILE, errors)) {
    errors << "Error: can't load file for mutation ranges at " << RANGES_FILE << std::endl;
    return false;
  }
  if (!read_param_file(tournament.judge, JUDGE_FILE, errors)) {
    errors << "Error: can't load file for judge evaluation at " << JUDGE_FILE << std::endl;
    return false;
  }

  if (tournament.plan.custom_positions) {
    std::cout << "loading EPD file " << EPD_FILE << " for initial positions" << std::endl;
    if (load_epd_positions(EPD_FILE, errors)) {
      shuffle_epd_records();
      const std::string board_text = write_fen(engine);
      tournament.start_texts = playable_start_texts(engine);
      if (tournament.start_texts.empty()) read_fen_quietly(engine, board_text);  // back to the console's position
    }
    if (tournament.start_texts.empty()) {
      errors << "Error: EPD file " << EPD_FILE << " can't be loaded" << std::endl;
      return false;
    }
  }
  return true;
}

void start_tournament(Engine& engine, Tournament& tournament) {
  std::cout << std::endl;
  std::cout << "each iteration will participate " << tournament.engines << " engines" << std::endl;
  std::cout << "each iteration " << tournament.games << " games will accure between those engines" << std::endl;
  std::cout << "if all games will be draws, each engine will score "
            << draw_score_text(tournament.engines, tournament.games) << std::endl;
  std::cout << "the more games the longer each iteration will" << std::endl;
  std::cout << std::endl;

  std::cout << "changing hash size for short controls" << std::endl;
  if (!resize_hash(engine, TOURNAMENT_HASH_EXPONENT)) std::exit(1);

  std::cout << "allocating memory for engines" << std::endl;
  tournament.participants = std::vector<TuningEngine>(tournament.engines);

  std::cout << "first initialize of privileged engines" << std::endl;
  tournament.snapshot = engine.params;  // the initial engine of every iteration
  for (std::uint64_t i = 0; i < tournament.plan.privileged; ++i)
    give_params(tournament.participants[i], &tournament.snapshot);
}

void make_clones(Tournament& tournament) {
  ++tournament.iteration;
  std::cout << " starting iteration " << tournament.iteration << std::endl;
  const std::vector<std::string>& texts = tournament.start_texts;
  tournament.start =
      texts.empty() ? std::string(TUNING_START_POSITION) : texts[(tournament.iteration - 1) % texts.size()];

  std::cout << "creating mutations from privileged engines" << std::endl;
  std::vector<TuningEngine>& participants = tournament.participants;
  const std::uint64_t privileged = tournament.plan.privileged;
  const std::uint64_t clones = tournament.plan.clones;
  for (std::uint64_t i = 0; i < privileged; ++i) {
    for (std::uint64_t w = 0; w < clones; ++w) {
      TuningEngine& clone = participants[privileged + i * clones + w];
      give_params(clone, participants[i].params.get());
      if (clone.params) mutate_params(tournament.ranges, *clone.params);
    }
  }
  give_params(participants[tournament.engines - 1], &tournament.snapshot);  // the initial engine

  for (TuningEngine& participant : participants) {
    if (!participant.params)
      tournament.error_stream() << "Error: engine was'nt initialized for some reason" << std::endl;
    participant.score = 0;
  }
}

RoundEnd play_round(Tournament& tournament, const RoundPlayer& player, const RoundWatcher& watcher) {
  Round round;
  for (const TuningEngine& participant : tournament.participants) round.sets.push_back(participant.params.get());
  round.start = tournament.start;
  round.judge = &tournament.judge;
  round.margin = tournament.plan.margin;
  const std::uint64_t engines = tournament.engines;
  const std::uint64_t games = tournament.games;
  auto clear = [&watcher] {
    if (watcher.clear) watcher.clear();
  };

  std::cout << "starting playing between engines" << std::endl;
  std::cout << progress_text(0, games) << std::endl;
  if (watcher.begin) watcher.begin("iteration " + std::to_string(tournament.iteration), games);
  // The records arrive in game order. The line of game g (every tenth game)
  // follows the record of game g - 1: it is printed once every game before g
  // is done, as a run that plays the games itself prints it just before
  // playing game g.
  auto collect = [&](std::uint64_t game, const GameRecord& record) {
    tournament.participants[game / engines].score += record.result.first_points;
    tournament.participants[game % engines].score += record.result.second_points;
    const std::uint64_t next = game + 1;
    const bool progress_line = next < games && next % PROGRESS_EVERY == 0;
    if (!record.output.empty() || progress_line) clear();
    if (!record.output.empty()) std::cout << record.output << std::flush;
    if (progress_line) std::cout << progress_text(next, games) << std::endl;
    if (watcher.show) watcher.show(next, games);
  };
  std::string failure;
  const bool played = player(round, collect, failure);
  clear();
  if (!played) {
    if (failure == INTERRUPTED_TASKS) return RoundEnd::interrupted;
    tournament.error_stream() << "Error: the games of iteration " << tournament.iteration << " could not be finished ("
                              << failure << "); its best sets were not saved" << std::endl;
    return RoundEnd::failed;
  }
  tournament.initial_score = tournament.participants[engines - 1].score;
  return RoundEnd::played;
}

void rank_participants(Tournament& tournament) {
  std::vector<TuningEngine>& participants = tournament.participants;
  // Best first; among equal scores the later participant leads.
  std::cout << std::endl << "sorting to get best engines" << std::endl;
  std::stable_sort(participants.begin(), participants.end());
  std::reverse(participants.begin(), participants.end());

  const std::uint64_t privileged = tournament.plan.privileged;
  std::cout << "----- result -----" << std::endl;
  for (std::uint64_t k = 1; k <= privileged; ++k)
    std::cout << "engine " << k << ": " << points_text(participants[k - 1].score) << std::endl;
  if (privileged < tournament.engines)
    std::cout << " the next in the row engine scored " << points_text(participants[privileged].score) << std::endl;
  std::cout << " the weaker engine scored " << points_text(participants[tournament.engines - 1].score) << std::endl;
}

void save_best_sets(Tournament& tournament) {
  std::cout << "saving best engines parameters to autotuning// " << std::endl;
  // Every set goes to a temporary file first; only when all are written are
  // they renamed into place, with interrupts held, so an interrupted run
  // leaves the files of one whole iteration. A set that cannot be written is
  // reported and its old file kept.
  std::ostream& errors = tournament.error_stream();
  if (const EvalParams* first = tournament.participants.empty() ? nullptr : tournament.participants[0].params.get())
    tournament.best = std::make_unique<EvalParams>(*first);
  for (std::uint64_t k = 1; k <= tournament.plan.privileged; ++k) {
    const EvalParams* best = tournament.participants[k - 1].params.get();
    if (!best) continue;
    const std::string name = best_set_file_name(k);
    const std::string path = native_path(name);
    const std::string temporary = path + ".tmp";
    bool ok = false;
    {
      // Binary, as write_param_file writes: the same bytes on every system.
      std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
      if (out.is_open()) {
        write_param_text(*best, out);
        out.close();
        ok = !out.fail();
      }
    }
    if (ok) {
      tournament.pending.push_back(PendingFile{name, path, temporary});
    } else {
      std::remove(temporary.c_str());
      errors << "IO error! Can't generate file " << name << std::endl;
    }
  }
  if (!tournament.hold_files) commit_iteration_files(tournament);

  if (tournament.participants[0].score == tournament.initial_score) {
    std::cout << std::endl;
    std::cout << "pay attention!!! Initial eval returned to the top? Mutation not effective?" << std::endl;
  }
}

void commit_iteration_files(Tournament& tournament) {
  hold_interrupts();
  std::vector<std::string> not_renamed;
  for (const PendingFile& file : tournament.pending) {
    if (replace_file(file.temporary, file.path)) continue;
    std::remove(file.temporary.c_str());
    not_renamed.push_back(file.name);
  }
  release_interrupts();
  tournament.pending.clear();
  for (const std::string& name : not_renamed)
    tournament.error_stream() << "IO error! Can't generate file " << name << std::endl;
}

void discard_iteration_files(Tournament& tournament) {
  for (const PendingFile& file : tournament.pending) std::remove(file.temporary.c_str());
  tournament.pending.clear();
}

TournamentEnd run_tournament(Engine& engine, const TournamentPlan& plan, const TournamentRun& run) {
  seed_random(run.seed);
  // Three parameter sets of 20 KB each: on the heap, not the stack.
  const auto tournament = std::make_unique<Tournament>();
  tournament->plan = plan;
  tournament->errors = run.errors;
  if (!load_tournament_inputs(engine, *tournament)) return TournamentEnd::refused;
  // The guard, when asked for: its champion is the anchor, or the set the
  // privileged engines start with.
  std::unique_ptr<Guard> guard;
  if (run.guard.check_games > 0) {
    guard = std::make_unique<Guard>();
    guard->plan = run.guard;
    if (!load_guard_inputs(*guard, engine.params, tournament->error_stream())) return TournamentEnd::refused;
  }
  if (run.before_start && !run.before_start(*tournament, guard.get())) return TournamentEnd::refused;
  start_tournament(engine, *tournament);
  tournament->hold_files = guard != nullptr;
  if (run.restore) run.restore(*tournament, guard.get());
  const RoundPlayer player = run.player ? run.player : local_round_player(engine, 1);
  auto ended = [](RoundEnd end) {
    return end == RoundEnd::interrupted ? TournamentEnd::interrupted : TournamentEnd::failed;
  };
  while (tournament->iteration < run.iterations) {
    // An interrupt caught between two iterations stops the run before the
    // next one begins (it takes no draw of the generator).
    if (interrupt_requested()) return TournamentEnd::interrupted;
    const auto began = std::chrono::steady_clock::now();
    make_clones(*tournament);
    if (const RoundEnd end = play_round(*tournament, player, run.watcher); end != RoundEnd::played) return ended(end);
    rank_participants(*tournament);
    save_best_sets(*tournament);
    if (guard) {
      if (const RoundEnd end = run_check(*tournament, *guard, player, run.watcher); end != RoundEnd::played) {
        discard_iteration_files(*tournament);
        return ended(end);
      }
      commit_iteration_files(*tournament);
    }
    tournament->iteration_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (run.after_iteration) run.after_iteration(*tournament, guard.get());
  }
  return TournamentEnd::finished;
}

void run_tuning_tournament(Engine& engine) {
  TournamentRun run;
  run.seed = clock_seed();
  run.player = local_round_player(engine, available_cores());
  const TournamentPlan plan = ask_tournament_plan(std::cin);
  if (run_tournament(engine, plan, run) == TournamentEnd::failed) std::exit(1);
}

TournamentEnd run_tuning_tournament(Engine& engine, std::uint64_t iterations, unsigned jobs) {
  TournamentRun run;
  run.seed = clock_seed();
  run.iterations = iterations;
  run.player = local_round_player(engine, jobs);
  const TournamentPlan plan = ask_tournament_plan(std::cin);
  return run_tournament(engine, plan, run);
}
