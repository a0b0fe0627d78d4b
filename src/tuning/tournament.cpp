// tournament.cpp: the self-tuning tournament behind the console command
// "test".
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
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "board/engine.h"
#include "board/fen.h"
#include "epd/epd.h"
#include "params/param_file.h"
#include "search/hash.h"
#include "search/random.h"
#include "common/text.h"
#include "tuning/tuning.h"

namespace {

constexpr const char* RANGES_FILE = "autotuning//mutation_ranges_eval.txt";
constexpr const char* JUDGE_FILE = "autotuning//judge_eval.txt";
constexpr const char* EPD_FILE = "autotuning//autotuning_positions.epd";
constexpr const char* START_POSITION = "NONE";
constexpr std::int64_t TOURNAMENT_HASH_EXPONENT = 16;  // short searches need a small table

// Reply defaults.
constexpr std::uint32_t DEFAULT_PRIVILEGED = 3;
constexpr std::uint32_t DEFAULT_CLONES = 25;
constexpr std::int32_t DEFAULT_MARGIN = 400;

// A stream buffer that swallows everything written to it.
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// Keeps std::cout quiet while it lives.
class QuietOutput {
 public:
  QuietOutput() : previous_(std::cout.rdbuf(&sink_)) {}
  ~QuietOutput() { std::cout.rdbuf(previous_); }
  QuietOutput(const QuietOutput&) = delete;
  QuietOutput& operator=(const QuietOutput&) = delete;

 private:
  NullBuffer sink_;
  std::streambuf* previous_;
};

// A number in the default floating-point format of a fresh stream, so that
// no format setting of std::cout can change these lines.
template <typename Number>
std::string default_format(Number value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

bool board_has_both_kings() {
  return king_square(engine.board, 0) != nullptr && king_square(engine.board, 1) != nullptr;
}

// Sets up a position from text without the FEN reader's messages.
void read_fen_quietly(const std::string& text) {
  QuietOutput quiet;
  read_fen(text);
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

std::vector<std::string> playable_start_texts() {
  // The evaluation needs both kings, so a record that does not give them (an
  // empty last line of the file, a broken position text) is skipped.
  std::vector<std::string> texts;
  for (const EpdRecord& record : epd_records) {
    read_fen_quietly(record.fen);
    if (board_has_both_kings()) texts.push_back(record.fen);
  }
  return texts;
}

namespace {

// The whole tournament: preparation, then `iterations` iterations, or
// iterations for ever when `for_ever` is set.
void run_tournament(std::uint64_t iterations, bool for_ever) {
  seed_random(static_cast<std::uint64_t>(std::time(nullptr)));

  // The four questions; a reply without a number keeps the default.
  std::uint32_t privileged = DEFAULT_PRIVILEGED;
  std::uint32_t clones = DEFAULT_CLONES;
  std::int32_t margin = DEFAULT_MARGIN;
  std::cout << "enter number of priveleged engines :" << std::endl;
  read_unsigned_word(std::cin, privileged);
  std::cout << "enter number of clones per engine :" << std::endl;
  read_unsigned_word(std::cin, clones);
  std::cout << "enter margin (in centipawns) for declaring win/loose in the games" << std::endl;
  read_signed_word(std::cin, margin);
  std::cout << "do you want use custom initial positions (each one per iteration)? type 'y' for accept" << std::endl;
  std::string reply;
  std::cin >> reply;
  const bool custom_positions = reply == "y";

  // Every participant plays every other twice and itself once, so the work
  // grows with J squared; refuse before anything is allocated.
  const TournamentSize size = tournament_size(privileged, clones);
  if (size.engines > MAX_TUNING_ENGINES) {
    std::cout << "Error: too many engines for one iteration" << std::endl;
    return;
  }
  const std::uint64_t engines = size.engines;
  const std::uint64_t games = size.games;

  // The half-widths of the mutations and the set that judges the games; keys
  // missing from a file would leave defaults, so a partial file is refused.
  EvalParams ranges;
  if (!read_param_file(ranges, RANGES_FILE)) {
    std::cout << "Error: can't load file for mutation ranges at " << RANGES_FILE << std::endl;
    return;
  }
  EvalParams judge;
  if (!read_param_file(judge, JUDGE_FILE)) {
    std::cout << "Error: can't load file for judge evaluation at " << JUDGE_FILE << std::endl;
    return;
  }

  std::vector<std::string> start_texts;
  if (custom_positions) {
    std::cout << "loading EPD file " << EPD_FILE << " for initial positions" << std::endl;
    if (load_epd_positions(EPD_FILE)) {
      shuffle_epd_records();
      const std::string board_text = write_fen();
      start_texts = playable_start_texts();
      if (start_texts.empty()) read_fen_quietly(board_text);  // back to the console's position
    }
    if (start_texts.empty()) {
      std::cout << "Error: EPD file " << EPD_FILE << " can't be loaded" << std::endl;
      return;
    }
  }

  std::cout << std::endl;
  std::cout << "each iteration will participate " << engines << " engines" << std::endl;
  std::cout << "each iteration " << games << " games will accure between those engines" << std::endl;
  std::cout << "if all games will be draws, each engine will score " << draw_score_text(engines, games) << std::endl;
  std::cout << "the more games the longer each iteration will" << std::endl;
  std::cout << std::endl;

  std::cout << "changing hash size for short controls" << std::endl;
  if (!resize_hash(TOURNAMENT_HASH_EXPONENT)) std::exit(1);

  std::cout << "allocating memory for engines" << std::endl;
  std::vector<TuningEngine> participants(engines);

  std::cout << "first initialize of privileged engines" << std::endl;
  const EvalParams snapshot = engine.params;  // the initial engine of every iteration
  for (std::uint64_t i = 0; i < privileged; ++i) give_params(participants[i], &snapshot);

  for (std::uint64_t iteration = 1; for_ever || iteration <= iterations; ++iteration) {
    std::cout << " starting iteration " << iteration << std::endl;
    const std::string start =
        custom_positions ? start_texts[(iteration - 1) % start_texts.size()] : std::string(START_POSITION);

    std::cout << "creating mutations from privileged engines" << std::endl;
    for (std::uint64_t i = 0; i < privileged; ++i) {
      for (std::uint64_t w = 0; w < clones; ++w) {
        TuningEngine& clone = participants[privileged + i * clones + w];
        give_params(clone, participants[i].params.get());
        if (clone.params) mutate_params(ranges, *clone.params);
      }
    }
    TuningEngine& initial_engine = participants[engines - 1];
    give_params(initial_engine, &snapshot);

    for (TuningEngine& participant : participants) {
      if (!participant.params) std::cout << "Error: engine was'nt initialized for some reason" << std::endl;
      participant.score = 0;
    }

    std::cout << "starting playing between engines" << std::endl;
    for (std::uint64_t i = 0; i < engines; ++i) {
      for (std::uint64_t j = 0; j < engines; ++j) {
        const std::uint64_t game = i * engines + j;
        if (game % 10 == 0) std::cout << progress_text(game, games) << std::endl;
        play_tuning_game(start, participants[i], participants[j], judge, margin);
      }
    }
    const std::int32_t initial_score = initial_engine.score;

    // Best first; among equal scores the later participant leads.
    std::cout << std::endl << "sorting to get best engines" << std::endl;
    std::stable_sort(participants.begin(), participants.end());
    std::reverse(participants.begin(), participants.end());

    std::cout << "----- result -----" << std::endl;
    for (std::uint64_t k = 1; k <= privileged; ++k)
      std::cout << "engine " << k << ": " << points_text(participants[k - 1].score) << std::endl;
    if (privileged < engines)
      std::cout << " the next in the row engine scored " << points_text(participants[privileged].score) << std::endl;
    std::cout << " the weaker engine scored " << points_text(participants[engines - 1].score) << std::endl;

    std::cout << "saving best engines parameters to autotuning// " << std::endl;
    for (std::uint64_t k = 1; k <= privileged; ++k) {
      const EvalParams* best = participants[k - 1].params.get();
      if (best) write_param_file(*best, "autotuning\\best_conf_" + int_to_text(static_cast<std::int32_t>(k)) + ".txt");
    }

    if (participants[0].score == initial_score) {
      std::cout << std::endl;
      std::cout << "pay attention!!! Initial eval returned to the top? Mutation not effective?" << std::endl;
    }
  }
}

}  // namespace

void run_tuning_tournament() { run_tournament(0, true); }

void run_tuning_tournament(std::uint64_t iterations) { run_tournament(iterations, false); }
