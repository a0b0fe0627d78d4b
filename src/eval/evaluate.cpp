// evaluate.cpp scores the board: material, piece-square tables blended by the
// game phase, king tropism, pawn structure, outposts, rook files and the
// bishop pair, all from the live EvalParams; with the optional terms on,
// also mobility, attacks on the king's zone, the king's pawn shield and
// file, passed pawns by rank, threats and the side to move's tempo.
#include "eval/evaluate.h"

#include <algorithm>
#include <bit>

#include "board/engine.h"

namespace {

// Pawn islands of one colour: runs of occupied files. The table holds the
// runs of every set of files (bit f: file f, 0 = h-file).
struct IslandTable {
  std::uint8_t runs[256];
  constexpr IslandTable() : runs() {
    for (int files = 0; files < 256; ++files) {
      bool previous = false;
      for (int file = 0; file < 8; ++file) {
        const bool occupied = (files >> file) & 1;
        if (occupied && !previous) ++runs[files];
        previous = occupied;
      }
    }
  }
};
constexpr IslandTable ISLANDS{};

int count_islands(Bitboard pawns) {
  Bitboard files = pawns | (pawns >> 32);
  files |= files >> 16;
  files |= files >> 8;
  return ISLANDS.runs[files & 0xFF];
}

// Squares strictly behind (towards rank 1) and strictly before (towards
// rank 8) the given squares on their files.
constexpr Bitboard south_span(Bitboard b) {
  b >>= 8;
  b |= b >> 8;
  b |= b >> 16;
  return b | (b >> 32);
}
constexpr Bitboard north_span(Bitboard b) {
  b <<= 8;
  b |= b << 8;
  b |= b << 16;
  return b | (b << 32);
}
// The squares beside the given ones on the neighbouring files, same rank.
constexpr Bitboard H_FILE = file_mask(0), A_FILE = file_mask(7);
constexpr Bitboard beside(Bitboard b) { return ((b & ~A_FILE) << 1) | ((b & ~H_FILE) >> 1); }

// The number of squares of a set, which here is nearly always small.
std::int64_t count(Bitboard b) {
  std::int64_t n = 0;
  for (; b; b &= b - 1) ++n;
  return n;
}

// Material, piece-square and tropism sums of one colour's pieces, with the
// squares of its pieces by type. `flip` mirrors the square for the tables
// (56 for Black, whose tables are White's seen from the other side);
// `tropism` is the row of the enemy king's square (all zero when that king
// is missing).
struct SideSums {
  std::int64_t material = 0, mg = 0, eg = 0, trop = 0;
  Bitboard squares_of[8] = {};  // by piece type, 1 .. 6
};

SideSums side_sums(const EvalParams& p, const Cell* cells, Bitboard squares, int flip, const std::int32_t* tropism) {
  SideSums sums;
  for (; squares; squares &= squares - 1) {
    const int s = std::countr_zero(squares);
    const PieceCode code = cells[s].piece->code;
    const int t = type_of(code);
    sums.material += p.material_value[code];
    sums.mg += p.middle_game[t][s ^ flip];
    sums.eg += p.end_game[t][s ^ flip];
    sums.trop += tropism[s];
    sums.squares_of[t] |= Bitboard{1} << s;
  }
  return sums;
}

// The squares each piece reaches from each square on an empty board:
// knight and king steps, and the sliders' eight rays. The move generator's
// attack tables belong to an engine, built from its move table; the
// evaluation also scores bare boards (the fit's), so it keeps its own,
// built by the compiler. Square s is rank s / 8,
// file s % 8; rays 0 .. 3 run towards higher indexes (+1, +8, +9, +7),
// rays 4 .. 7 towards lower ones (-1, -8, -9, -7).
struct ReachTables {
  Bitboard knight[BOARD_SQUARES] = {};
  Bitboard king[BOARD_SQUARES] = {};
  Bitboard ray[8][BOARD_SQUARES] = {};
  constexpr ReachTables() {
    constexpr int KNIGHT_STEPS[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    constexpr int RAY_STEPS[8][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}, {-1, 0}, {0, -1}, {-1, -1}, {1, -1}};
    const auto on_board = [](int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; };
    for (int s = 0; s < BOARD_SQUARES; ++s) {
      const int file = s % 8, rank = s / 8;
      for (const auto& step : KNIGHT_STEPS)
        if (on_board(file + step[0], rank + step[1]))
          knight[s] |= Bitboard{1} << ((rank + step[1]) * 8 + file + step[0]);
      for (int df = -1; df <= 1; ++df)
        for (int dr = -1; dr <= 1; ++dr)
          if ((df || dr) && on_board(file + df, rank + dr)) king[s] |= Bitboard{1} << ((rank + dr) * 8 + file + df);
      for (int d = 0; d < 8; ++d)
        for (int f = file + RAY_STEPS[d][0], r = rank + RAY_STEPS[d][1]; on_board(f, r);
             f += RAY_STEPS[d][0], r += RAY_STEPS[d][1])
          ray[d][s] |= Bitboard{1} << (r * 8 + f);
    }
  }
};
constexpr ReachTables REACH{};

// The squares a slider on s reaches along rays a and b and their opposites
// (a + 4, b + 4), up to and including the first occupied square of each.
Bitboard slide(int s, Bitboard occupied, int a, int b) {
  Bitboard reach = 0;
  for (int d : {a, b, a + 4, b + 4}) {
    const Bitboard ray = REACH.ray[d][s];
    const Bitboard blockers = ray & occupied;
    if (!blockers) {
      reach |= ray;
      continue;
    }
    const int first = d < 4 ? std::countr_zero(blockers) : 63 - std::countl_zero(blockers);
    reach |= ray ^ REACH.ray[d][first];
  }
  return reach;
}
// Rays 0, 1 (and 4, 5) are straight, 2, 3 (and 6, 7) diagonal.
Bitboard rook_reach(int s, Bitboard occupied) { return slide(s, occupied, 0, 1); }
Bitboard bishop_reach(int s, Bitboard occupied) { return slide(s, occupied, 2, 3); }

constexpr std::int32_t NO_TROPISM[BOARD_SQUARES] = {};

const std::int32_t* tropism_row(const EvalParams& p, const Square* enemy_king) {
  return enemy_king ? p.tropism_table[enemy_king->index] : NO_TROPISM;
}

// The optional terms' middle-game and end-game sums of one side, seen from
// that side.
struct TermSums {
  std::int64_t mg = 0, eg = 0;
};

Bitboard pawn_attacks(Bitboard pawns, bool white) { return white ? beside(pawns) << 8 : beside(pawns) >> 8; }

// The terms that need the pieces' reach, for the side of `own` (White when
// `white`, whose pawns move towards higher squares); `own_squares` and
// `enemy_squares` are the two sides' occupancies.
void add_reach_terms(const EvalTerms& t, const SideSums& own, const SideSums& enemy, bool white, Bitboard own_squares,
                     Bitboard enemy_squares, TermSums& sums) {
  const Bitboard occupied = own_squares | enemy_squares;
  const Bitboard enemy_pawn_reach = pawn_attacks(enemy.squares_of[PAWN], !white);
  const Bitboard area = ~own_squares & ~enemy_pawn_reach;
  const Bitboard enemy_king = enemy.squares_of[KING];
  const Bitboard zone = enemy_king ? REACH.king[std::countr_zero(enemy_king)] | enemy_king : 0;
  const Bitboard heavy = enemy.squares_of[ROOK] | enemy.squares_of[QUEEN];
  std::int64_t heavy_hit = 0;
  int attackers = 0;
  const std::int32_t* const squares_mg[4] = {t.knight_squares_mg, t.bishop_squares_mg, t.rook_squares_mg,
                                             t.queen_squares_mg};
  const std::int32_t* const squares_eg[4] = {t.knight_squares_eg, t.bishop_squares_eg, t.rook_squares_eg,
                                             t.queen_squares_eg};
  for (int type = KNIGHT; type <= QUEEN; ++type) {
    const int k = type - KNIGHT;
    for (Bitboard pieces = own.squares_of[type]; pieces; pieces &= pieces - 1) {
      const int s = std::countr_zero(pieces);
      Bitboard reach = 0;
      switch (type) {
        case KNIGHT: reach = REACH.knight[s]; break;
        case BISHOP: reach = bishop_reach(s, occupied); break;
        case ROOK: reach = rook_reach(s, occupied); break;
        default: reach = rook_reach(s, occupied) | bishop_reach(s, occupied); break;
      }
      // At most 8, 13, 14 or 27 squares: within each table.
      const int moves = std::popcount(reach & area);
      sums.mg += std::int64_t{t.mobility_mg[k]} * moves + squares_mg[k][moves];
      sums.eg += std::int64_t{t.mobility_eg[k]} * moves + squares_eg[k][moves];
      const int hits = std::popcount(reach & zone);
      sums.mg += std::int64_t{t.king_zone_attack[k]} * hits;
      attackers += hits > 0;
      if (type <= BISHOP) heavy_hit += std::popcount(reach & heavy);
    }
  }
  sums.mg += t.king_attackers[std::min(attackers, 7)];
  const Bitboard enemy_pieces = enemy_squares & ~enemy.squares_of[PAWN] & ~enemy_king;
  const std::int64_t threats = std::popcount(pawn_attacks(own.squares_of[PAWN], white) & enemy_pieces);
  const std::int64_t threat_score = t.pawn_threat * threats + t.minor_threat * heavy_hit;
  sums.mg += threat_score;
  sums.eg += threat_score;
}

// The king's shield and file and the passed pawns (`passed`) of one side.
void add_pawn_terms(const EvalTerms& t, const SideSums& own, Bitboard passed, bool white, TermSums& sums) {
  const Bitboard king = own.squares_of[KING];
  const Bitboard pawns = own.squares_of[PAWN];
  if (king) {
    const Bitboard front = king | beside(king);
    const Bitboard near = white ? front << 8 : front >> 8;
    const Bitboard far = white ? front << 16 : front >> 16;
    sums.mg += t.pawn_shield[0] * std::int64_t{std::popcount(pawns & near)};
    sums.mg += t.pawn_shield[1] * std::int64_t{std::popcount(pawns & far)};
    if (!(pawns & file_mask(std::countr_zero(king) % 8))) sums.mg += t.king_open_file;
  }
  for (; passed; passed &= passed - 1) {
    const int rank = std::countr_zero(passed) / 8;
    const int own_rank = white ? rank : 7 - rank;
    sums.mg += t.passed_rank_mg[own_rank];
    sums.eg += t.passed_rank_eg[own_rank];
  }
}

}  // namespace

std::int32_t evaluate(Engine& engine) { return evaluate(engine.board, engine.params); }

std::int32_t evaluate(const Board& board, EvalParams& p) {
  // Step 1: the kings, whose squares the tropism terms measure from.
  const Square* white_king = king_square(board, 0);
  const Square* black_king = king_square(board, 1);

  // Step 2: material, piece-square tables, tropism towards the enemy king,
  // one colour at a time. Sums are kept in 64 bits so that extreme parameter
  // sets cannot overflow.
  // occupancy[0] holds the side to move's squares; a board without a side
  // to move (and the null move from it) keeps White's there.
  const bool white_second = board.side_to_move == BLACK || board.side_to_move == COLOUR_BITS;
  const Bitboard white_squares = board.occupancy[white_second ? 1 : 0];
  const Bitboard black_squares = board.occupancy[white_second ? 0 : 1];
  const SideSums white = side_sums(p, board.cells, white_squares, 0, tropism_row(p, black_king));
  const SideSums black = side_sums(p, board.cells, black_squares, 56, tropism_row(p, white_king));
  const Bitboard white_pawns = white.squares_of[PAWN];
  const Bitboard black_pawns = black.squares_of[PAWN];
  const std::int64_t mg = white.mg - black.mg;
  const std::int64_t eg = white.eg - black.eg;
  const std::int64_t trop = white.trop - black.trop;
  p.white_material = static_cast<std::int32_t>(white.material);
  p.black_material = static_cast<std::int32_t>(black.material);
  p.white_pawns = white_pawns;
  p.black_pawns = black_pawns;

  // Step 3: game phase, 1 with all material on the board, falling towards 0.
  float phase = 1.0f;
  if (p.total_start_material > 0) {
    const float on_board = static_cast<float>(p.white_material + static_cast<std::int64_t>(p.black_material));
    const float at_start = static_cast<float>(p.total_start_material);
    phase = static_cast<float>(static_cast<double>(on_board) / static_cast<double>(at_start));
    if (phase > 1.0f) phase = 1.0f;
  }

  // Step 4: middle game and tropism weighted by the phase, end game by the rest.
  const double g = phase;
  const double blended = static_cast<double>(static_cast<float>(mg + trop)) * g +
                         (1.0 - g) * static_cast<double>(static_cast<float>(eg)) +
                         static_cast<double>(std::int64_t{p.white_material} - p.black_material);
  const std::int64_t base_limit = std::int64_t{1} << 40;
  const auto whole = [base_limit](double value) {
    return static_cast<std::int64_t>(
        std::clamp(value, -static_cast<double>(base_limit), static_cast<double>(base_limit)));
  };
  std::int64_t base = whole(blended);

  // Step 5: pawn islands.
  std::int64_t structure = std::int64_t{p.pawn_islands_penalty[count_islands(white_pawns)]} -
                           p.pawn_islands_penalty[count_islands(black_pawns)];

  // Step 6: pawns, knight outposts and rook files, counted on whole sets
  // of squares. A white pawn with a white pawn ahead on its file is doubled;
  // otherwise one with a black pawn ahead on its file scores nothing; the
  // others are passed, and unstoppable when no black pawn stands ahead on a
  // neighbouring file. Black's the same way down the board. A knight is an
  // outpost when no enemy pawn stands ahead of it on a neighbouring file; a
  // rook's file is open or semi-open when it holds no pawn of its own side.
  const Bitboard behind_white = south_span(white_pawns), behind_black = south_span(black_pawns);
  const Bitboard before_white = north_span(white_pawns), before_black = north_span(black_pawns);
  const Bitboard behind_black_beside = south_span(beside(black_pawns));
  const Bitboard before_white_beside = north_span(beside(white_pawns));
  const Bitboard white_doubled = white_pawns & behind_white;
  const Bitboard white_free = white_pawns & ~behind_white & ~behind_black;
  const Bitboard black_doubled = black_pawns & before_black;
  const Bitboard black_free = black_pawns & ~before_black & ~before_white;
  structure += p.double_pawn_penalty * (count(white_doubled) - count(black_doubled));
  structure +=
      p.unstopable_pawn_bonus * (count(white_free & ~behind_black_beside) - count(black_free & ~before_white_beside));
  structure +=
      p.passed_pawn_bonus * (count(white_free & behind_black_beside) - count(black_free & before_white_beside));
  structure += p.knight_outpost_bonus * (count(white.squares_of[KNIGHT] & ~behind_black_beside) -
                                         count(black.squares_of[KNIGHT] & ~before_white_beside));
  const Bitboard white_files = behind_white | white_pawns | before_white;
  const Bitboard black_files = behind_black | black_pawns | before_black;
  const Bitboard white_rooks = white.squares_of[ROOK] & ~white_files;
  const Bitboard black_rooks = black.squares_of[ROOK] & ~black_files;
  structure += p.rook_on_semi_opened_file * (count(white_rooks & black_files) - count(black_rooks & white_files));
  structure += p.rook_on_opened_file * (count(white_rooks & ~black_files) - count(black_rooks & ~white_files));
  // Two bishops or more: clearing the lowest square leaves one.
  const Bitboard white_bishops = white.squares_of[BISHOP], black_bishops = black.squares_of[BISHOP];

  // Step 7: bishop pair.
  if (white_bishops & (white_bishops - 1)) base += p.bishop_pair_bonus;
  if (black_bishops & (black_bishops - 1)) base -= p.bishop_pair_bonus;

  // Step 8: the optional terms, blended by the phase as the tables are;
  // skipped whole while they are all 0.
  if (p.reach_terms_on || p.pawn_terms_on) {
    TermSums white_terms, black_terms;
    if (p.reach_terms_on) {
      add_reach_terms(p.terms, white, black, true, white_squares, black_squares, white_terms);
      add_reach_terms(p.terms, black, white, false, black_squares, white_squares, black_terms);
    }
    if (p.pawn_terms_on) {
      add_pawn_terms(p.terms, white, white_free & ~behind_black_beside, true, white_terms);
      add_pawn_terms(p.terms, black, black_free & ~before_white_beside, false, black_terms);
      if (board.side_to_move == WHITE) structure += p.terms.tempo_bonus;
      if (board.side_to_move == BLACK) structure -= p.terms.tempo_bonus;
    }
    // Blended with the tables before the one rounding towards 0, as if they
    // were part of them.
    const double extra = static_cast<double>(white_terms.mg - black_terms.mg) * g +
                         (1.0 - g) * static_cast<double>(white_terms.eg - black_terms.eg);
    base += whole(blended + extra) - whole(blended);
  }

  // Step 9: from the side to move's point of view.
  const std::int64_t total = base + structure;
  const std::int64_t clamped = std::clamp<std::int64_t>(total, INT32_MIN + 1, INT32_MAX);
  return static_cast<std::int32_t>(board.side_to_move == WHITE ? clamped : -clamped);
}
