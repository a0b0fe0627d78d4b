// params.cpp: fuzz target of the parameter file reader. The input is the
// file's text: it is read into a fresh set through a real file, and its text
// is also handed to the entry parsers directly. The set read is then used as
// the live parameters (evaluating a few positions) and as the mutation ranges
// of a copy of itself, so negative and extreme half-widths and values reach
// the mutation, the derived tables and the evaluation.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "board/engine.h"
#include "board/fen.h"
#include "eval/eval_params.h"
#include "eval/evaluate.h"
#include "fuzz_support.h"
#include "params/param_file.h"
#include "search/random.h"
#include "tuning/tuning.h"

namespace {

// Positions evaluated with every set read: the start, a busy middle game,
// pawn endings with passed and doubled pawns, a missing king, both sides to
// move, and an undeclared side.
constexpr const char* POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "8/PP3k2/8/8/3p4/3p4/4K1pp/8 b - -",
    "4k3/8/8/8/8/8/8/RNBQ1BNR w - -",
    "r1b1k2r/2N5/8/8/8/8/5n2/R3K2R",
};

// Key texts for the direct parser calls: real keys, a key with its trailing
// space, keys of the wrong kind, and an empty key.
constexpr const char* SCALAR_KEYS[] = {"WP_value ", "bishop_pair_bonus ", "pawn_islands_penalty", ""};
constexpr const char* ARRAY_KEYS[] = {"pawn_islands_penalty", "WQ_value ", ""};
constexpr const char* TABLE_KEYS[] = {"pawn_bonuses_MG", "king_bonuses_EG", "double_pawn_penalty", ""};

void evaluate_positions() {
  for (const char* fen : POSITIONS) {
    read_fen(engine, fen);
    evaluate(engine);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_engine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto read = std::make_unique<EvalParams>();
  static const auto mutated = std::make_unique<EvalParams>();
  const std::string text(reinterpret_cast<const char*>(data), size);

  // Fresh state: the default parameters, the initial position, a fixed
  // generator state (so a saved input replays the same mutation).
  set_default_params(engine.params);
  set_default_params(*read);
  fuzz::reset_position();
  seed_random(5489);

  const std::string file = fuzz::write_temp_file("params.txt", data, size);
  read_param_file(*read, file);

  // The entry parsers on the text itself, into scratch values.
  for (const char* key : SCALAR_KEYS) {
    std::int32_t value = 0;
    parse_scalar_entry(text, key, value);
  }
  for (const char* key : ARRAY_KEYS) {
    std::int32_t values[5] = {};
    parse_array_entry(text, key, values, 5);
  }
  for (const char* key : TABLE_KEYS) {
    std::int32_t table[BOARD_SQUARES] = {};
    parse_table_entry(text, key, table);
  }

  // The set read as the live parameters.
  engine.params = *read;
  evaluate_positions();

  // The set read as the ranges of a copy of itself, then that copy live.
  *mutated = *read;
  mutate_params(*read, *mutated);
  engine.params = *mutated;
  derive_params(engine.params);
  evaluate_positions();

  set_default_params(engine.params);
  fuzz::reset_position();
  return 0;
}
