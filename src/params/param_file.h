// param_file.h: the text files of evaluation parameters, written as constant
// declarations and read back by searching for each key.
#pragma once

#include <cstdint>
#include <iostream>
#include <ostream>
#include <string>

#include "eval/eval_params.h"

// The 31 entries of a parameter file, in file order.
enum class ParamKind { Scalar, Array, Table };
struct ParamEntry {
  const char* key;     // the field name, as the writer prints it
  const char* search;  // what the reader looks for; some keys carry a trailing space
  ParamKind kind;
  int index;  // flat EvalParams index of the (first) value
  int count;  // number of values: 1, 5 or 64
};

inline constexpr int PARAM_ENTRY_COUNT = 31;
inline constexpr ParamEntry PARAM_ENTRIES[PARAM_ENTRY_COUNT] = {
    {"BP_value", "BP_value ", ParamKind::Scalar, 17, 1},
    {"WP_value", "WP_value ", ParamKind::Scalar, 9, 1},
    {"BKn_value", "BKn_value ", ParamKind::Scalar, 18, 1},
    {"WKn_value", "WKn_value ", ParamKind::Scalar, 10, 1},
    {"BB_value", "BB_value ", ParamKind::Scalar, 19, 1},
    {"WB_value", "WB_value ", ParamKind::Scalar, 11, 1},
    {"BR_value", "BR_value ", ParamKind::Scalar, 20, 1},
    {"WR_value", "WR_value ", ParamKind::Scalar, 12, 1},
    {"BQ_value", "BQ_value ", ParamKind::Scalar, 21, 1},
    {"WQ_value", "WQ_value ", ParamKind::Scalar, 13, 1},
    {"pawn_bonuses_MG", "pawn_bonuses_MG", ParamKind::Table, MIDDLE_GAME_INDEX + 64 * PAWN, 64},
    {"knight_bonuses_MG", "knight_bonuses_MG", ParamKind::Table, MIDDLE_GAME_INDEX + 64 * KNIGHT, 64},
    {"bishop_bonuses_MG", "bishop_bonuses_MG", ParamKind::Table, MIDDLE_GAME_INDEX + 64 * BISHOP, 64},
    {"rook_bonuses_MG", "rook_bonuses_MG", ParamKind::Table, MIDDLE_GAME_INDEX + 64 * ROOK, 64},
    {"queen_bonuses_MG", "queen_bonuses_MG", ParamKind::Table, MIDDLE_GAME_INDEX + 64 * QUEEN, 64},
    {"king_bonuses_MG", "king_bonuses_MG", ParamKind::Table, MIDDLE_GAME_INDEX + 64 * KING, 64},
    {"pawn_bonuses_EG", "pawn_bonuses_EG", ParamKind::Table, END_GAME_INDEX + 64 * PAWN, 64},
    {"knight_bonuses_EG", "knight_bonuses_EG", ParamKind::Table, END_GAME_INDEX + 64 * KNIGHT, 64},
    {"bishop_bonuses_EG", "bishop_bonuses_EG", ParamKind::Table, END_GAME_INDEX + 64 * BISHOP, 64},
    {"rook_bonuses_EG", "rook_bonuses_EG", ParamKind::Table, END_GAME_INDEX + 64 * ROOK, 64},
    {"queen_bonuses_EG", "queen_bonuses_EG", ParamKind::Table, END_GAME_INDEX + 64 * QUEEN, 64},
    {"king_bonuses_EG", "king_bonuses_EG", ParamKind::Table, END_GAME_INDEX + 64 * KING, 64},
    {"double_pawn_penalty", "double_pawn_penalty", ParamKind::Scalar, 32, 1},
    {"pawn_islands_penalty", "pawn_islands_penalty", ParamKind::Array, 33, 5},
    {"passed_pawn_bonus", "passed_pawn_bonus", ParamKind::Scalar, 38, 1},
    {"unstopable_pawn_bonus", "unstopable_pawn_bonus", ParamKind::Scalar, 39, 1},
    {"close_to_enemy_king_bonus", "close_to_enemy_king_bonus", ParamKind::Scalar, 40, 1},
    {"knight_outpost_bonus", "knight_outpost_bonus", ParamKind::Scalar, 41, 1},
    {"rook_on_semi_opened_file", "rook_on_semi_opened_file", ParamKind::Scalar, 42, 1},
    {"rook_on_opened_file", "rook_on_opened_file", ParamKind::Scalar, 43, 1},
    {"bishop_pair_bonus", "bishop_pair_bonus ", ParamKind::Scalar, 44, 1},
};

// The piece-square table a table entry names.
using ParamTable = std::int32_t[BOARD_SQUARES];
inline ParamTable& param_table(EvalParams& params, const ParamEntry& entry) {
  if (entry.index < END_GAME_INDEX) return params.middle_game[(entry.index - MIDDLE_GAME_INDEX) / BOARD_SQUARES];
  return params.end_game[(entry.index - END_GAME_INDEX) / BOARD_SQUARES];
}
inline const ParamTable& param_table(const EvalParams& params, const ParamEntry& entry) {
  if (entry.index < END_GAME_INDEX) return params.middle_game[(entry.index - MIDDLE_GAME_INDEX) / BOARD_SQUARES];
  return params.end_game[(entry.index - END_GAME_INDEX) / BOARD_SQUARES];
}

// Writes the 31 tunable entries of a set; false when the file cannot be opened.
bool write_param_file(const EvalParams& params, const std::string& file_name);
// The whole text of a parameter file, written to an open stream.
void write_param_text(const EvalParams& params, std::ostream& out);
// Writes one 8 x 8 table block (entry i = square index i) under its key.
void write_param_table(const std::string& key, const std::int32_t (&table)[BOARD_SQUARES], std::ostream& out);

// Reads every key it finds into the set and rebuilds the derived fields;
// true only when the file opened and all 31 entries parsed. Every problem is
// reported as one line on `report` (standard output unless the caller says
// otherwise).
bool read_param_file(EvalParams& params, const std::string& file_name, std::ostream& report = std::cout);
bool parse_scalar_entry(const std::string& text, const std::string& key, std::int32_t& target,
                        std::ostream& report = std::cout);
bool parse_array_entry(const std::string& text, const std::string& key, std::int32_t* target, int count,
                       std::ostream& report = std::cout);
bool parse_table_entry(const std::string& text, const std::string& key, std::int32_t (&table)[BOARD_SQUARES],
                       std::ostream& report = std::cout);
