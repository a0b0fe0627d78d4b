// fit.cpp: the data lines, the linearisation of the evaluation, the loss and
// its gradient, the fit of K and the Adam steps of the fit.
#include "fit/fit.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>

#include "board/engine.h"
#include "board/fen.h"
#include "board/fen_check.h"
#include "eval/evaluate.h"
#include "state_file.h"

namespace {
// The program works on the process's main engine.
Engine& engine = main_engine;
}  // namespace

namespace {

// An empty word gives false, where std::all_of alone would say true. The lambda takes unsigned
// char because std::isdigit is undefined for negative char values.
bool all_digits(const std::string& word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The operand of the first c9 operation among EPD operations, quotes taken
// off; none when there is no c9. Operations end with ';' (the last may stop
// at the end of the line), and a quoted operand may hold ';'.
std::optional<std::string> c9_operand(const std::string& text) {
  // Each round reads one operation: an opcode up to a space or ';', then everything up to the next
  // ';' outside quotes. For `hmvc 0; c9 "1-0";` the first round reads hmvc and drops it, the
  // second returns 1-0. A quote that isn't closed swallows the rest of the line, semicolons
  // included, and result_value then refuses the operand.
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size()) break;
    std::size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != ';') ++i;
    const std::string opcode = text.substr(start, i - start);
    std::string operand;
    bool quoted = false;
    while (i < text.size() && (quoted || text[i] != ';')) {
      if (text[i] == '"') quoted = !quoted;
      operand += text[i++];
    }
    if (i < text.size()) ++i;  // the ';'
    if (opcode != "c9") continue;
    // A c9 without an operand yields an empty string rather than nullopt, so parse_data_line
    // reports a bad result instead of a missing one.
    const auto first = operand.find_first_not_of(" \t");
    const auto last = operand.find_last_not_of(" \t");
    operand = first == std::string::npos ? "" : operand.substr(first, last - first + 1);
    if (operand.size() >= 2 && operand.front() == '"' && operand.back() == '"')
      operand = operand.substr(1, operand.size() - 2);
    return operand;
  }
  return std::nullopt;
}

// A board the evaluation can read, filled from a FitPosition: the cells,
// the occupancy of the side to move and of the other side, and the kings.
// It holds its own pieces, so every thread can have one.
class FitBoard {
 public:
  FitBoard() = default;
  // board_ holds pointers into this object's own pieces_, so a copied board would go on pointing
  // at the pieces of the object it was copied from.
  FitBoard(const FitBoard&) = delete;
  FitBoard& operator=(const FitBoard&) = delete;

  void load(const FitPosition& position) {
    Bitboard white = 0, black = 0;
    int used = 0;
    // The board is used again for position after position, so whatever load doesn't meet on the
    // squares has to be reset here; otherwise a king pointer of the previous position could
    // survive.
    board_.kings[0] = board_.kings[1] = nullptr;
    for (int s = 0; s < BOARD_SQUARES; ++s) {
      Cell& cell = board_.cells[s];
      cell.square = square_at(s);
      const PieceCode code = position.codes[s];
      if (!code) {
        cell.piece = nullptr;
        continue;
      }
      // Pieces are packed from the front of pieces_ in square order. There is one slot a square,
      // so the array can't run out, and slots past `used` may hold leftovers that no cell points
      // to.
      Piece& piece = pieces_[used++];
      piece = Piece{code, square_at(s), true};
      cell.piece = &piece;
      const bool is_white = colour_of(code) == WHITE;
      (is_white ? white : black) |= Bitboard{1} << s;
      if (type_of(code) == KING) board_.kings[is_white ? 0 : 1] = &piece;
    }
    board_.side_to_move = position.side_to_move;
    const bool black_first = position.side_to_move == BLACK;
    // Occupancy is indexed by side to move, not by colour: with Black to move, entry 0 is Black's.
    // The kings above stay indexed by colour, White at 0.
    board_.occupancy[0] = black_first ? black : white;
    board_.occupancy[1] = black_first ? white : black;
    board_.en_passant_pawn = nullptr;
    board_.halfmove_clock = 0;
  }

  // The evaluation from White's side.
  double white_score(EvalParams& params) const {
    // The score is negated when Black is to move, so -25 with Black to move becomes +25 here. The
    // game results are White's too (1.0 is a White win), and the loss compares the two.
    const double score = evaluate(board_, params);
    return board_.side_to_move == BLACK ? -score : score;
  }

 private:
  Board board_{};
  Piece pieces_[BOARD_SQUARES]{};
};

// The place of a parameter in `params` is its index in every weight, gradient and Adam vector, and
// in the rows of Linearised. The state file stores those vectors by place as well, and
// read_fit_state compares just their length, so a change of order here calls for a new state
// header.
struct ParamIndex {
  std::vector<FitParam> params;
  std::vector<int> of_flat;  // the fit parameter of a flat index, or -1
};

// Built on the first call and shared read-only from then on; the language makes the initialisation
// of a local static run once even if threads meet here.
const ParamIndex& param_index() {
  static const ParamIndex index = [] {
    ParamIndex built;
    const int material = EVAL_PARAM_INDEX(material_value);
    // One material parameter stands for two flat entries, White's and Black's, so the fit can't
    // give a piece different values for the two colours. The king has no material parameter but
    // does have table entries below.
    for (int type = PAWN; type <= QUEEN; ++type)
      built.params.push_back(FitParam{{material + WHITE + type, material + BLACK + type}, false});
    for (int i = FIRST_SCALAR_INDEX; i <= LAST_SCALAR_INDEX; ++i) built.params.push_back(FitParam{{i}, false});
    // The optional terms: fitted with the others, from whatever the start
    // set holds (0, off, in the built-in one).
    for (int i = OPTIONAL_INDEX; i < OPTIONAL_INDEX + TERM_COUNT; ++i) built.params.push_back(FitParam{{i}, false});
    for (int block : {MIDDLE_GAME_INDEX, END_GAME_INDEX})
      for (int type = PAWN; type <= KING; ++type)
        for (int s = 0; s < BOARD_SQUARES; ++s)
          built.params.push_back(FitParam{{block + type * BOARD_SQUARES + s}, true});
    // The reverse map: both flat entries of a material value lead to the same parameter, and
    // entries that aren't fitted keep -1, which linearise tests for before it uses the index.
    built.of_flat.assign(EVAL_PARAM_COUNT, -1);
    for (std::size_t j = 0; j < built.params.size(); ++j)
      for (int flat : built.params[j].flat) built.of_flat[flat] = static_cast<int>(j);
    return built;
  }();
  return index;
}

// Writes the value to each flat entry of the parameter but leaves the derived fields as they were;
// callers run derive_params once they have made their changes.
void set_param(EvalParams& params, const FitParam& param, std::int32_t value) {
  for (int flat : param.flat) params.at(flat) = value;
}

// The chunks of a list of n positions.
std::size_t chunk_count(std::size_t n) { return (n + FIT_CHUNK - 1) / FIT_CHUNK; }

// Positions of `which`, or all positions when it is empty.
struct Selection {
  const std::vector<std::uint32_t>& which;
  std::size_t all;
  std::size_t size() const { return which.empty() ? all : which.size(); }
  std::size_t operator[](std::size_t k) const { return which.empty() ? k : which[k]; }
};

// Turns the base-10 logistic curve on a scale of 400 into a power of e: 10^(s/400) equals exp(s ln
// 10 / 400).
constexpr double LN10_OVER_400 = 2.302585092994045684 / 400.0;

// A generator of the fit's random choices, the same on every system.
struct SplitMix {
  // This one number is the whole state of the generator. fit saves it at the end of each epoch and
  // puts it back on resume, and the sequence goes on from there.
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in 0 .. n - 1 (n > 0), by rejection.
  std::uint64_t below(std::uint64_t n) {
    // The largest usable multiple of n. For n = 10 the maximum 18446744073709551615 leaves 5, so
    // the limit ends in 610 and draws from there up are thrown away. Without that, the low
    // remainders would come up slightly more often.
    const std::uint64_t limit =
        std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % n;
    std::uint64_t x;
    do x = next();
    while (x >= limit);
    return x % n;
  }
};

// A Fisher-Yates shuffle from the back: four items take swaps at 3, 2 and 1 with below(4),
// below(3) and below(2). The standard doesn't fix how std::shuffle draws its numbers, so using it
// here would let the split and the batches differ between libraries.
template <typename T>
void shuffle(std::vector<T>& items, SplitMix& random) {
  for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[random.below(i)]);
}

// A game's result for White as a number: "1-0", "0-1", "1/2-1/2", and in
// brackets also "1.0", "0.5", "0.0".
std::optional<double> result_value(const std::string& word, bool bracketed) {
  if (word == "1-0") return 1.0;
  if (word == "0-1") return 0.0;
  if (word == "1/2-1/2") return 0.5;
  // The decimal forms count just inside brackets; c9 "1.0" is refused.
  if (!bracketed) return std::nullopt;
  if (word == "1.0") return 1.0;
  if (word == "0.0") return 0.0;
  if (word == "0.5") return 0.5;
  return std::nullopt;
}

std::string fixed6(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

}  // namespace

// Takes the line apart from the left: four FEN fields, up to two counters, an optional bracketed
// result, then the operations. It returns a position, or an error text, or neither for a blank
// line or one starting with '#'. It sets up the board of the shared main engine on the way, so two
// threads must not call it at once.
DataLine parse_data_line(const std::string& raw) {
  std::string line = raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string::npos || line[first] == '#') return {};

  std::istringstream in(line);
  std::string fen, word;
  for (int field = 0; field < 4; ++field) {
    if (!(in >> word)) return DataLine{std::nullopt, "fewer than four FEN fields"};
    fen += (field ? " " : "") + word;
  }
  // A half-move clock and a move number may follow the four fields.
  std::string rest;
  std::getline(in, rest);
  // Takes at most two words made of digits. From `0 1 [0.5]` it moves 0 and 1 into the FEN and
  // leaves the bracket; a line without counters leaves the loop at its first word with `rest`
  // untouched.
  for (int field = 0; field < 2; ++field) {
    std::istringstream words(rest);
    if (!(words >> word) || !all_digits(word)) break;
    fen += " " + word;
    // Only white space stands before the word, so find meets the word itself, and the cut falls
    // right behind it.
    rest = rest.substr(rest.find(word) + word.size());
  }
  if (const std::string problem = fen_error(fen); !problem.empty())
    return DataLine{std::nullopt, "bad FEN: " + problem};

  // A bracketed result right after the FEN, then EPD operations.
  std::optional<double> bracketed;
  if (const auto open = rest.find_first_not_of(" \t"); open != std::string::npos && rest[open] == '[') {
    const auto close = rest.find(']', open);
    const std::string word = rest.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    bracketed = result_value(word, true);
    if (close == std::string::npos || !bracketed)
      return DataLine{std::nullopt, "bad result [" + word + (close == std::string::npos ? "" : "]") +
                                        " (in brackets: 1.0, 0.5, 0.0, 1-0, 0-1 or 1/2-1/2)"};
    rest = rest.substr(close + 1);
  }
  // Looked up even when a bracketed result was found, because a line may carry both, and they must
  // then agree.
  const std::optional<std::string> operand = c9_operand(rest);
  if (!operand && !bracketed)
    return DataLine{std::nullopt,
                    "no c9 result and no bracketed result (c9 \"1-0\"; \"0-1\" or \"1/2-1/2\", or [1.0], [0.5], "
                    "[0.0] after the FEN)"};
  FitPosition position;
  if (operand) {
    const std::optional<double> value = result_value(*operand, false);
    if (!value) return DataLine{std::nullopt, "bad result \"" + *operand + "\" (1-0, 0-1 or 1/2-1/2)"};
    if (bracketed && *bracketed != *value)
      return DataLine{std::nullopt, "the bracketed result and the c9 result \"" + *operand + "\" differ"};
    position.result = *value;
  } else {
    position.result = *bracketed;
  }

  std::ostringstream ignored;
  // read_fen runs after fen_error has passed the text, and its messages go to a stream that is
  // dropped. The position is then copied out of the engine's cells, as the next line read will
  // overwrite them.
  read_fen(engine, fen, ignored);
  for (int s = 0; s < BOARD_SQUARES; ++s) {
    const Piece* piece = engine.board.cells[s].piece;
    position.codes[s] = static_cast<std::uint8_t>(piece ? piece->code : 0);
  }
  position.side_to_move = engine.board.side_to_move;
  return DataLine{position, ""};
}

const std::vector<FitParam>& fit_params() { return param_index().params; }

// Reads the first flat entry of each parameter. For material that is White's value, which also
// stands for Black's.
std::vector<double> weights_of(const EvalParams& params) {
  std::vector<double> weights;
  for (const FitParam& param : fit_params()) weights.push_back(params.at(param.flat.front()));
  return weights;
}

// Starts from a copy of `start`, so entries that aren't fitted keep their values, and derives the
// dependent fields last, when all new values are in place.
EvalParams params_of(const EvalParams& start, const std::vector<double>& weights) {
  EvalParams params = start;
  const auto& all = fit_params();
  for (std::size_t j = 0; j < all.size(); ++j) {
    // Weights are fractional during the fit but the set holds integers: 2.5 becomes 3 and -2.5
    // becomes -3. The clamp keeps the value inside 32 bits, since casting a double outside the
    // range is undefined.
    const double clamped = std::clamp(std::round(weights[j]), -1e9, 1e9);
    set_param(params, all[j], static_cast<std::int32_t>(clamped));
  }
  derive_params(params);
  return params;
}

double white_score(const FitPosition& position, EvalParams& params) {
  FitBoard board;
  board.load(position);
  return board.white_score(params);
}

// The score at the linearisation point plus slope times distance for each parameter in the row.
// With a score of 30, a slope of 2 and a weight moved from 100 to 103, the result is 36.
// Parameters without an entry in the row add nothing.
double Linearised::model_score(std::size_t i, const std::vector<double>& weights) const {
  double s = score[i];
  for (std::uint64_t k = row_start[i]; k < row_start[i + 1]; ++k)
    s += static_cast<double>(slope[k]) * (weights[param[k]] - at[param[k]]);
  return s;
}

// Deals chunks by a fixed stride: with 10 chunks and 4 workers, worker 1 does 1, 5 and 9. Worker 0
// is the calling thread, and the function returns after all have been joined. Callers keep one
// result a chunk and add them in chunk order, so floating-point sums don't depend on the number of
// jobs.
void run_chunks(int jobs, std::size_t chunks, const std::function<void(int, std::size_t)>& work) {
  // No more workers than chunks, and at least one, so that zero chunks leave worker 0 with an
  // empty loop.
  const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(static_cast<std::size_t>(jobs), chunks));
  auto run = [&](std::size_t worker) {
    for (std::size_t c = worker; c < chunks; c += workers) work(static_cast<int>(worker), c);
  };
  std::vector<std::thread> threads;
  for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(run, w);
  run(0);
  for (std::thread& thread : threads) thread.join();
}

// Replaces the evaluation by a straight line in the weights for each position. The slope of a
// parameter is the central difference of two real evaluations, with the value raised and lowered
// by FIT_DELTA. Workers fill one part a chunk, and the parts are joined in chunk order at the end,
// so row i belongs to positions[i].
Linearised linearise(const std::vector<FitPosition>& positions, const EvalParams& params, int jobs,
                     const std::function<bool()>& stop,
                     const std::function<void(std::size_t done, std::size_t total)>& progress) {
  const ParamIndex& index = param_index();
  const std::size_t count = index.params.size();
  EvalParams base = params;
  derive_params(base);

  // A value whose change alters the derived fields, or that every position
  // reads (material and the scalar terms), is differenced with whole sets
  // prepared here, derived on this thread. Table entries are changed in
  // place, one position at a time.
  const int derived_end = EVAL_PARAM_INDEX(white_material);
  // Parallel lists: plus[g] and minus[g] are the sets for parameter global[g].
  std::vector<int> global;
  std::vector<EvalParams> plus, minus;
  for (std::size_t j = 0; j < count; ++j) {
    const FitParam& param = index.params[j];
    const std::int32_t value = base.at(param.flat.front());
    EvalParams up = base, down = base;
    set_param(up, param, value + FIT_DELTA);
    set_param(down, param, value - FIT_DELTA);
    derive_params(up);
    derive_params(down);
    const bool derives = !std::equal(&up.at(DERIVED_INDEX), &up.at(derived_end - 1) + 1, &base.at(DERIVED_INDEX));
    // Changing a table entry in place without derive_params gives the right score just when no
    // derived field depends on it. An entry that fails this test gets whole sets like the scalars.
    if (param.table && !derives) continue;
    global.push_back(static_cast<int>(j));
    plus.push_back(up);
    minus.push_back(down);
  }
  // Lets the table pass below leave out entries that already have whole sets; otherwise a row
  // would hold the same parameter twice and model_score would count its change twice.
  std::vector<bool> is_global(count, false);
  for (int j : global) is_global[j] = true;

  struct Worker {
    EvalParams base;
    std::vector<EvalParams> plus, minus;
    FitBoard board;
  };
  const int workers = std::max(1, jobs);
  // Each worker has its own sets, because the table pass writes to `base` while it evaluates. They
  // sit behind unique_ptr since a FitBoard can be neither copied nor moved, which a growing vector
  // of Worker would need.
  std::vector<std::unique_ptr<Worker>> contexts;
  for (int w = 0; w < workers; ++w) {
    contexts.push_back(std::make_unique<Worker>());
    contexts.back()->base = base;
    contexts.back()->plus = plus;
    contexts.back()->minus = minus;
  }

  struct ChunkRows {
    std::vector<double> score;
    std::vector<std::uint32_t> length;
    std::vector<std::uint16_t> param;
    std::vector<float> slope;
  };
  const std::size_t chunks = chunk_count(positions.size());
  // Sized before the threads start, and each chunk writes just its own element, so no lock is
  // needed.
  std::vector<ChunkRows> parts(chunks);
  const double two_delta = 2.0 * FIT_DELTA;
  std::atomic<std::size_t> positions_done{0};
  std::atomic<bool> stopped{false};

  run_chunks(workers, chunks, [&](int w, std::size_t c) {
    // Worker 0 runs on the calling thread: it alone asks `stop` and tells
    // the progress, the others only look at its answer.
    if (stopped.load() || (w == 0 && stop && stop())) {
      // A chunk already begun is finished, later ones are skipped and leave their parts empty. The
      // rows then no longer line up with the positions, so after a stop the caller has to discard
      // the result.
      stopped.store(true);
      return;
    }
    Worker& ctx = *contexts[static_cast<std::size_t>(w) % contexts.size()];
    ChunkRows& part = parts[c];
    std::vector<int> touched;
    const std::size_t end = std::min(positions.size(), (c + 1) * FIT_CHUNK);
    for (std::size_t i = c * FIT_CHUNK; i < end; ++i) {
      ctx.board.load(positions[i]);
      part.score.push_back(ctx.board.white_score(ctx.base));
      const std::size_t before = part.param.size();
      auto add = [&](int j, double up, double down) {
        const double slope = (up - down) / two_delta;
        // Zero slopes are left out, which keeps a row down to the parameters that matter for its
        // position.
        if (slope == 0) return;
        part.param.push_back(static_cast<std::uint16_t>(j));
        part.slope.push_back(static_cast<float>(slope));
      };
      for (std::size_t g = 0; g < global.size(); ++g)
        add(global[g], ctx.board.white_score(ctx.plus[g]), ctx.board.white_score(ctx.minus[g]));
      // The table entries the pieces read: White's from the square, Black's
      // from the square mirrored.
      touched.clear();
      for (int s = 0; s < BOARD_SQUARES; ++s) {
        const PieceCode code = positions[i].codes[s];
        if (!code) continue;
        // The exclusive or with 56 turns the rank and keeps the file: square 52 becomes 12, so a
        // black piece on 52 reads the entry of a white one on 12.
        const int flip = colour_of(code) == BLACK ? 56 : 0;
        for (int block : {MIDDLE_GAME_INDEX, END_GAME_INDEX}) {
          const int j = index.of_flat[block + type_of(code) * BOARD_SQUARES + (s ^ flip)];
          if (j >= 0 && !is_global[j]) touched.push_back(j);
        }
      }
      std::sort(touched.begin(), touched.end());
      // Pieces of both colours can share an entry, such as a white pawn on 12 and a black pawn on
      // 52. One difference already measures their joint effect, so the entry must appear once.
      touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
      for (int j : touched) {
        // Changed through a reference and put back before the next entry, so that each difference
        // starts from the same base set. Table parameters have a single flat entry, so the first
        // is enough.
        std::int32_t& value = ctx.base.at(index.params[j].flat.front());
        const std::int32_t saved = value;
        value = saved + FIT_DELTA;
        const double up = ctx.board.white_score(ctx.base);
        value = saved - FIT_DELTA;
        const double down = ctx.board.white_score(ctx.base);
        value = saved;
        add(j, up, down);
      }
      part.length.push_back(static_cast<std::uint32_t>(part.param.size() - before));
    }
    positions_done += end - c * FIT_CHUNK;
    if (w == 0 && progress) progress(positions_done.load(), positions.size());
  });

  Linearised rows;
  rows.at = weights_of(base);
  // Row i covers the entries from row_start[i] up to row_start[i + 1], hence one more start than
  // rows. Lengths 3, 0 and 2 give 0, 3, 3, 5.
  rows.row_start.push_back(0);
  for (const ChunkRows& part : parts) {
    rows.score.insert(rows.score.end(), part.score.begin(), part.score.end());
    for (std::uint32_t length : part.length) rows.row_start.push_back(rows.row_start.back() + length);
    rows.param.insert(rows.param.end(), part.param.begin(), part.param.end());
    rows.slope.insert(rows.slope.end(), part.slope.begin(), part.slope.end());
  }
  return rows;
}

// The expected result for White: a score of 0 gives 0.5, and with K = 1 a score of 400 gives 1 /
// (1 + 0.1), about 0.909.
double sigmoid(double k, double score) { return 1.0 / (1.0 + std::exp(-k * score * LN10_OVER_400)); }

// The mean squared difference between results and expected results under the linear model, without
// the regularisation term. An empty `which` selects all positions, so a caller with an empty share
// must not ask for its loss.
double model_loss(const Linearised& rows, const std::vector<FitPosition>& positions,
                  const std::vector<std::uint32_t>& which, const std::vector<double>& weights, double k, int jobs) {
  const Selection chosen{which, positions.size()};
  const std::size_t n = chosen.size();
  if (n == 0) return 0;
  std::vector<double> sums(chunk_count(n), 0.0);
  run_chunks(jobs, sums.size(), [&](int, std::size_t c) {
    double sum = 0;
    for (std::size_t m = c * FIT_CHUNK; m < std::min(n, (c + 1) * FIT_CHUNK); ++m) {
      const std::size_t i = chosen[m];
      const double error = positions[i].result - sigmoid(k, rows.model_score(i, weights));
      sum += error * error;
    }
    sums[c] = sum;
  });
  double total = 0;
  for (double sum : sums) total += sum;
  return total / static_cast<double>(n);
}

// Chain rule over the sparse rows: the derivative by the score, times the slope of each parameter
// in the row. For a White win at p = 0.5 and K = 1, d is about -0.00144; a parameter with a
// positive slope gets a negative gradient, and the descent raises it.
std::vector<double> model_gradient(const Linearised& rows, const std::vector<FitPosition>& positions,
                                   const std::vector<std::uint32_t>& which, const std::vector<double>& weights,
                                   double k, int jobs) {
  const Selection chosen{which, positions.size()};
  const std::size_t n = chosen.size();
  const std::size_t count = weights.size();
  std::vector<double> gradient(count, 0.0);
  if (n == 0) return gradient;
  std::vector<std::vector<double>> parts(chunk_count(n));
  run_chunks(jobs, parts.size(), [&](int, std::size_t c) {
    std::vector<double> part(count, 0.0);
    for (std::size_t m = c * FIT_CHUNK; m < std::min(n, (c + 1) * FIT_CHUNK); ++m) {
      const std::size_t i = chosen[m];
      const double p = sigmoid(k, rows.model_score(i, weights));
      // d/ds (r - p)^2 = -2 (r - p) p (1 - p) K ln 10 / 400
      const double d = -2.0 * (positions[i].result - p) * p * (1.0 - p) * k * LN10_OVER_400;
      for (std::uint64_t q = rows.row_start[i]; q < rows.row_start[i + 1]; ++q)
        part[rows.param[q]] += d * static_cast<double>(rows.slope[q]);
    }
    parts[c] = std::move(part);
  });
  for (const std::vector<double>& part : parts)
    for (std::size_t j = 0; j < count; ++j) gradient[j] += part[j];
  for (double& g : gradient) g /= static_cast<double>(n);
  return gradient;
}

// The same loss with the real evaluation instead of the linear model, on one thread. It uses the
// derived fields as they stand, so `params` must have been through derive_params. The copy is
// there because the evaluation takes a set it may write to.
double real_loss(const std::vector<FitPosition>& positions, const EvalParams& params, double k) {
  EvalParams scratch = params;
  FitBoard board;
  double sum = 0;
  for (const FitPosition& position : positions) {
    board.load(position);
    const double error = position.result - sigmoid(k, board.white_score(scratch));
    sum += error * error;
  }
  return positions.empty() ? 0 : sum / static_cast<double>(positions.size());
}

// Finds the K with the lowest loss while the weights stay at the linearisation point, where
// model_score is simply the stored score.
double fit_k(const Linearised& rows, const std::vector<FitPosition>& positions, const std::vector<std::uint32_t>& which,
             int jobs) {
  const std::vector<double>& at = rows.at;
  auto loss = [&](double k) { return model_loss(rows, positions, which, at, k, jobs); };
  // A coarse scan on a geometric grid brackets the minimum; a golden-section
  // search between the neighbours of the best point refines it.
  std::vector<double> grid;
  for (double k = 0.01; k < 20; k *= 1.2) grid.push_back(k);
  std::size_t best = 0;
  double best_loss = std::numeric_limits<double>::infinity();
  for (std::size_t g = 0; g < grid.size(); ++g)
    if (const double l = loss(grid[g]); l < best_loss) best_loss = l, best = g;
  // The neighbours of the best grid point enclose the minimum. At the first point the lower end
  // falls back to 0, at the last the upper end is the point itself.
  double low = best > 0 ? grid[best - 1] : 0.0;
  double high = best + 1 < grid.size() ? grid[best + 1] : grid[best];
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  double a = high - ratio * (high - low), b = low + ratio * (high - low);
  double la = loss(a), lb = loss(b);
  // Each step keeps about 0.618 of the interval, and thanks to the golden ratio one inner point
  // and its loss carry over, so one new loss a step is enough. After 60 steps the width is down by
  // a factor of about 3e-13.
  for (int step = 0; step < 60; ++step) {
    if (la < lb) {
      high = b, b = a, lb = la;
      a = high - ratio * (high - low), la = loss(a);
    } else {
      low = a, a = b, la = lb;
      b = low + ratio * (high - low), lb = loss(b);
    }
  }
  return (low + high) / 2;
}

// The epoch with the lowest validation error, the earlier one on a tie. Without validation errors
// the last epoch counts as the best.
std::size_t best_epoch_index(const std::vector<FitEpochErrors>& history) {
  std::size_t best = history.empty() ? 0 : history.size() - 1;
  std::optional<double> lowest;
  for (std::size_t e = 0; e < history.size(); ++e) {
    const std::optional<double>& validation = history[e].validation;
    if (validation && (!lowest || *validation < *lowest)) {
      lowest = validation;
      best = e;
    }
  }
  return best;
}

// Gathers what a resumed run must share with the saved one. The number of epochs and of jobs is
// left out, so a run may be continued with more epochs or on another number of threads.
FitIdentity fit_identity(const FitSettings& settings, std::uint64_t data_bytes, std::uint64_t data_checksum,
                         const EvalParams& start) {
  FitIdentity identity;
  identity.data_bytes = data_bytes;
  identity.data_checksum = data_checksum;
  identity.start_checksum = params_checksum(start);
  identity.seed = settings.seed;
  identity.validation_percent = settings.validation_percent;
  identity.regularisation = settings.regularisation;
  identity.batch = settings.batch;
  identity.rate = settings.rate;
  identity.relinearise_every = settings.relinearise_every;
  return identity;
}

namespace {
// Short text for the messages; the comparison itself is made on the doubles.
std::string number_text(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}
}  // namespace

std::vector<std::string> identity_differences(const FitIdentity& saved, const FitIdentity& now) {
  std::vector<std::string> differences;
  if (saved.data_bytes != now.data_bytes || saved.data_checksum != now.data_checksum)
    differences.push_back("the data file is not the one the state's run read (its size or contents differ)");
  if (saved.start_checksum != now.start_checksum)
    differences.push_back("the start set is not the one the state's run started from");
  auto compare = [&](const std::string& option, bool same, const std::string& was, const std::string& is) {
    if (!same) differences.push_back(option + " is " + is + ", the state's run had " + was);
  };
  compare("--seed", saved.seed == now.seed, std::to_string(saved.seed), std::to_string(now.seed));
  compare("--validation", saved.validation_percent == now.validation_percent, number_text(saved.validation_percent),
          number_text(now.validation_percent));
  compare("--regularisation", saved.regularisation == now.regularisation, number_text(saved.regularisation),
          number_text(now.regularisation));
  compare("the batch size", saved.batch == now.batch, std::to_string(saved.batch), std::to_string(now.batch));
  compare("the step", saved.rate == now.rate, number_text(saved.rate), number_text(now.rate));
  compare("the linearisation interval", saved.relinearise_every == now.relinearise_every,
          std::to_string(saved.relinearise_every), std::to_string(now.relinearise_every));
  return differences;
}

namespace {
const char* const FIT_STATE_HEADER = "halvore-fit state 1";
}  // namespace

// Errors are written with exact_double rather than fixed6: after a resume best_epoch_index goes
// through the whole history again, and rounded values could turn a small difference into a tie.
std::string fit_state_text(const FitState& state, const FitIdentity& identity) {
  StateWriter out(FIT_STATE_HEADER);
  out.put_number("data_bytes", identity.data_bytes);
  out.put("data_checksum", checksum_word(identity.data_checksum));
  out.put("start_checksum", checksum_word(identity.start_checksum));
  out.put_number("seed", identity.seed);
  out.put_double("validation_percent", identity.validation_percent);
  out.put_double("regularisation", identity.regularisation);
  out.put_number("batch", identity.batch);
  out.put_double("rate", identity.rate);
  out.put_number("relinearise_every", static_cast<std::uint64_t>(identity.relinearise_every));
  out.put_number("epoch", static_cast<std::uint64_t>(state.epoch));
  out.put_double("k", state.k);
  out.put_number("steps", state.steps);
  out.put_number("random", state.random);
  out.put_number("best_epoch", static_cast<std::uint64_t>(state.best_epoch));
  out.put_doubles("weights", state.weights);
  out.put_doubles("adam_m", state.adam_m);
  out.put_doubles("adam_v", state.adam_v);
  out.put_doubles("linearised_at", state.linearised_at);
  out.put_doubles("best_weights", state.best_weights);
  // One line an epoch: its number, the training error, the validation
  // error or "none", the seconds it took.
  for (const FitEpochErrors& errors : state.history)
    out.put("errors", std::to_string(errors.epoch) + " " + exact_double(errors.train) + " " +
                          (errors.validation ? exact_double(*errors.validation) : "none") + " " +
                          exact_double(errors.seconds));
  return out.text();
}

// Returns nullopt on success, or the reason the state can't be used. The outputs are filled along
// the way, so after a failure they may be half changed and must not be used.
std::optional<std::string> read_fit_state(const std::string& text, FitState& state, FitIdentity& identity) {
  StateReader in;
  if (!in.parse(text, FIT_STATE_HEADER)) return "not a state file of halvore-fit";
  std::string data_checksum, start_checksum;
  std::uint64_t relinearise_every = 0, epoch = 0, best_epoch = 0;
  const bool read = in.get_number("data_bytes", identity.data_bytes) && in.get_text("data_checksum", data_checksum) &&
                    in.get_text("start_checksum", start_checksum) && in.get_number("seed", identity.seed) &&
                    in.get_double("validation_percent", identity.validation_percent) &&
                    in.get_double("regularisation", identity.regularisation) &&
                    in.get_number("batch", identity.batch) && in.get_double("rate", identity.rate) &&
                    in.get_number("relinearise_every", relinearise_every) && in.get_number("epoch", epoch) &&
                    in.get_double("k", state.k) && in.get_number("steps", state.steps) &&
                    in.get_number("random", state.random) && in.get_number("best_epoch", best_epoch) &&
                    in.get_doubles("weights", state.weights) && in.get_doubles("adam_m", state.adam_m) &&
                    in.get_doubles("adam_v", state.adam_v) && in.get_doubles("linearised_at", state.linearised_at) &&
                    in.get_doubles("best_weights", state.best_weights);
  if (!read) return "its item '" + in.problem() + "' is missing or unreadable";
  if (!read_checksum_word(data_checksum, identity.data_checksum) ||
      !read_checksum_word(start_checksum, identity.start_checksum))
    return "its checksums are unreadable";
  // Checked before the casts to int, and best_epoch may not lie past the last epoch, since fit
  // uses it as an index into the history.
  if (epoch > 1000000 || best_epoch > epoch || relinearise_every > 1000000) return "its epoch numbers are out of range";
  identity.relinearise_every = static_cast<int>(relinearise_every);
  state.epoch = static_cast<int>(epoch);
  state.best_epoch = static_cast<int>(best_epoch);
  const std::size_t count = fit_params().size();
  for (const std::vector<double>* values :
       {&state.weights, &state.adam_m, &state.adam_v, &state.linearised_at, &state.best_weights})
    if (values->size() != count)
      return "it holds " + std::to_string(values->size()) + " values where this fit has " + std::to_string(count);
  state.history.clear();
  for (const std::string& line : in.values("errors")) {
    std::istringstream words(line);
    std::string number, train, validation, seconds, more;
    FitEpochErrors errors;
    if (!(words >> number >> train >> validation >> seconds) || (words >> more) ||
        !parse_number<int>(number, 0, 1000000, errors.epoch) || !read_exact_double(train, errors.train) ||
        !read_exact_double(seconds, errors.seconds))
      return "an epoch line of it is unreadable";
    if (validation != "none") {
      double value = 0;
      if (!read_exact_double(validation, value)) return "an epoch line of it is unreadable";
      errors.validation = value;
    }
    // Entry e of the history has to be epoch e; fit looks up the best epoch by that rule.
    if (errors.epoch != static_cast<int>(state.history.size())) return "its epoch lines are out of order";
    state.history.push_back(errors);
  }
  // Epoch 0, the errors before the first step, has a line too: a state after 3 epochs holds 4.
  if (state.history.size() != static_cast<std::size_t>(state.epoch) + 1)
    return "it holds " + std::to_string(state.history.size()) + " epoch lines for " + std::to_string(state.epoch) +
           " epochs";
  return std::nullopt;
}

// Splits the positions, linearises at the start set, fits K once on the training share, then runs
// Adam epoch by epoch on the linear model. A resumed run repeats the split from the seed, then
// takes weights, K, Adam's moments and the generator from the saved state, so that it goes on as
// the first run would have. Stops are noticed between batches and during linearisation, and a
// stopped report carries no fitted set.
FitReport fit(const std::vector<FitPosition>& positions, const EvalParams& start, const FitSettings& settings,
              const FitControl& control) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point epoch_began = Clock::now();
  const int jobs = std::max(1, settings.jobs);
  const auto print = [&control](const std::string& line) {
    if (control.print) control.print(line);
  };
  const auto stop_asked = [&control] { return control.stop && control.stop(); };
  SplitMix random{settings.seed};

  // The held-out share, chosen by the seed.
  std::vector<std::uint32_t> order(positions.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  shuffle(order, random);
  // Rounded down: 10 percent of 7 positions holds out none, and the last epoch then counts as the
  // best.
  const auto held = static_cast<std::size_t>(static_cast<double>(positions.size()) * settings.validation_percent / 100);
  std::vector<std::uint32_t> validation(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(held));
  std::vector<std::uint32_t> training(order.begin() + static_cast<std::ptrdiff_t>(held), order.end());
  std::sort(validation.begin(), validation.end());
  std::sort(training.begin(), training.end());

  // The rows are taken again every relinearise_every epochs, at the start
  // of epochs 1 + relinearise_every, 1 + 2 relinearise_every, ...
  const auto relinearised_before = [&settings](int epoch) {
    // With an interval of 5 this is true for epochs 6, 11 and 16. Epoch 1 is excluded because its
    // rows were taken before the loop, and an interval of 0 keeps those rows for the whole fit.
    return epoch > 1 && settings.relinearise_every > 0 && (epoch - 1) % settings.relinearise_every == 0;
  };
  Linearised rows;
  // False when the fit was stopped during the linearisation.
  const auto linearise_at = [&](const std::vector<double>& at) {
    rows = linearise(positions, params_of(start, at), jobs, control.stop, control.linearising);
    // linearise doesn't say whether it was cut short, so `stop` is asked again; it has to keep
    // answering true once it has.
    return !stop_asked();
  };

  // The start weights after the same clamping and pairing of colours that later sets go through.
  // The regularisation pulls towards these.
  const std::vector<double> origin = weights_of(params_of(start, weights_of(start)));
  FitState state;
  FitReport report;
  const auto stopped_after = [&report](int epochs_done) {
    report.stopped = true;
    report.epochs_done = epochs_done;
    return report;
  };
  if (control.resume) {
    state = *control.resume;
    // Replaces the state left by the split above, which had to run first to give the same shares
    // as in the saved run.
    random.state = state.random;
    // The rows the last epoch used, unless the next one takes new rows.
    // (None when no epoch is left to run.)
    if (state.epoch < settings.epochs && !relinearised_before(state.epoch + 1) && !linearise_at(state.linearised_at))
      return stopped_after(state.epoch);
  } else {
    state.weights = origin;
    // Stopped before epoch 0 was measured, which -1 tells apart from a stop after it.
    if (!linearise_at(state.weights)) return stopped_after(-1);
    // Keeps the rounded values the rows were really taken at, not the fractional weights, so a
    // resumed run can build the same rows again.
    state.linearised_at = rows.at;
    state.k = fit_k(rows, positions, training, jobs);
    state.adam_m.assign(state.weights.size(), 0.0);
    state.adam_v.assign(state.weights.size(), 0.0);
  }
  report.k = state.k;
  print("positions " + std::to_string(positions.size()) + " training " + std::to_string(training.size()) +
        " validation " + std::to_string(validation.size()));
  print("K " + fixed6(state.k));
  const auto epoch_text = [](const FitEpochErrors& errors) {
    return "epoch " + std::to_string(errors.epoch) + " train " + fixed6(errors.train) + " validation " +
           (errors.validation ? fixed6(*errors.validation) : "none");
  };
  for (const FitEpochErrors& errors : state.history) print(epoch_text(errors));

  // The errors at the current weights, the best epoch so far, the line and
  // the hook: the end of an epoch.
  const auto end_epoch = [&](int epoch) {
    FitEpochErrors errors;
    errors.epoch = epoch;
    errors.train = model_loss(rows, positions, training, state.weights, state.k, jobs);
    // Guarded because model_loss would read an empty list as all positions.
    if (!validation.empty()) errors.validation = model_loss(rows, positions, validation, state.weights, state.k, jobs);
    const Clock::time_point now = Clock::now();
    // Epoch 0 also carries the linearisation, the fit of K and the time spent before this call.
    // The clock restarts before the hook, so the hook's time falls to the next epoch.
    errors.seconds =
        std::chrono::duration<double>(now - epoch_began).count() + (epoch == 0 ? control.seconds_before : 0);
    epoch_began = now;
    state.epoch = epoch;
    state.random = random.state;
    state.history.push_back(errors);
    // True when the epoch just added is the best so far. The state is complete before the hook
    // sees it, so it can be saved from there.
    if (best_epoch_index(state.history) == state.history.size() - 1) {
      state.best_epoch = epoch;
      state.best_weights = state.weights;
    }
    print(epoch_text(errors));
    if (!control.after_epoch) return;
    FitEpoch shown;
    shown.epoch = epoch;
    shown.epochs = settings.epochs;
    shown.train = errors.train;
    shown.validation = errors.validation;
    shown.k = state.k;
    shown.positions = positions.size();
    shown.training = training.size();
    shown.held_out = validation.size();
    const EvalParams current = params_of(start, state.weights);
    // Both pointers lead to data that is gone or changed later: `current` ends with this call and
    // `state` moves on with the next batch. A hook must copy or write out what it wants to keep.
    shown.params = &current;
    shown.state = &state;
    control.after_epoch(shown);
  };
  // Measures the start weights themselves, so when no epoch lowers the validation error the start
  // is what the fit returns.
  if (!control.resume) end_epoch(0);

  // Adam, its step in centipawns.
  constexpr double BETA1 = 0.9, BETA2 = 0.999, EPSILON = 1e-8;
  std::vector<double>& weights = state.weights;
  std::vector<double>&m = state.adam_m, &v = state.adam_v;
  std::vector<std::uint32_t> batch;
  for (int epoch = state.epoch + 1; epoch <= settings.epochs; ++epoch) {
    if (relinearised_before(epoch)) {
      // Adam's moments and step count carry on across new rows; just the line the scores follow is
      // replaced.
      if (!linearise_at(weights)) return stopped_after(epoch - 1);
      state.linearised_at = rows.at;
    }
    shuffle(training, random);
    // Walks the shuffled list in slices: 10 positions with a batch of 4 give 4, 4 and 2. The batch
    // size must be above zero for the loop to advance.
    for (std::size_t from = 0; from < training.size(); from += settings.batch) {
      // A stop here abandons the epoch, so the report counts the one before. The state last given
      // to the hook belongs to that epoch.
      if (stop_asked()) return stopped_after(epoch - 1);
      const std::size_t to = std::min(training.size(), from + settings.batch);
      batch.assign(training.begin() + static_cast<std::ptrdiff_t>(from),
                   training.begin() + static_cast<std::ptrdiff_t>(to));
      std::vector<double> gradient = model_gradient(rows, positions, batch, weights, state.k, jobs);
      // d/dw of R ((w - origin) / 100)^2.
      for (std::size_t j = 0; j < weights.size(); ++j)
        gradient[j] += settings.regularisation * 2 * (weights[j] - origin[j]) / 1e4;
      // Counted before the corrections, which would be 0 at step 0 and be divided by. The count is
      // part of the saved state, as the corrections depend on it.
      ++state.steps;
      const double correction1 = 1 - std::pow(BETA1, static_cast<double>(state.steps));
      const double correction2 = 1 - std::pow(BETA2, static_cast<double>(state.steps));
      // At step 1, m is 0.1 g and its correction 0.1, and v is treated alike, so a weight moves by
      // about `rate` against the sign of its gradient, whatever the size. EPSILON keeps the
      // division defined for a weight whose gradient has been zero so far.
      for (std::size_t j = 0; j < weights.size(); ++j) {
        m[j] = BETA1 * m[j] + (1 - BETA1) * gradient[j];
        v[j] = BETA2 * v[j] + (1 - BETA2) * gradient[j] * gradient[j];
        weights[j] -= settings.rate * (m[j] / correction1) / (std::sqrt(v[j] / correction2) + EPSILON);
      }
    }
    // Back to file order, because a shuffle's outcome depends on the order it starts from. A
    // resumed run has just the sorted list and the generator's state, and this way it draws the
    // same batches as an uninterrupted one.
    std::sort(training.begin(), training.end());
    end_epoch(epoch);
  }
  report.epochs_done = state.epoch;
  report.epoch = state.best_epoch;
  // The history index equals the epoch number, as epoch 0 is its first entry. The set returned
  // below comes from that best epoch, which may be earlier than the last.
  report.validation = state.history[static_cast<std::size_t>(state.best_epoch)].validation;
  report.params = params_of(start, state.best_weights);
  return report;
}

// A shorter form that sets just the two callbacks and leaves the rest of FitControl at its
// defaults.
FitReport fit(const std::vector<FitPosition>& positions, const EvalParams& start, const FitSettings& settings,
              const std::function<void(const std::string&)>& print, const EpochHook& after_epoch) {
  FitControl control;
  control.print = print;
  control.after_epoch = after_epoch;
  return fit(positions, start, settings, control);
}
