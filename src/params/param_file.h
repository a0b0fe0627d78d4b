// param_file.h: the text files of evaluation parameters, written as constant
// declarations and read back by searching for each key.
#pragma once

#include <cstdint>
#include <iostream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "eval/eval_params.h"

// The entries of a parameter file, in file order. Each names its field once:
// the flat index and the number of values come from the record itself.
// `before` is the text the writer puts in front of the declaration (section
// headings and blank lines), which fixes the file's layout.
enum class ParamKind { Scalar, Array, Table };
struct ParamEntry {
  const char* key;     // the field name, as the writer prints it
  const char* search;  // what the reader looks for; some keys carry a trailing space
  ParamKind kind;
  int index;           // flat EvalParams index of the (first) value
  int count;           // number of values: 1, an array's length, or 64
  const char* before;  // written before the declaration
};

#define PARAM_FIELD(field) EVAL_PARAM_INDEX(field), EVAL_PARAM_SIZE(field)

inline constexpr const char* FILE_HEADING =
    "//this is auto build configured file\n\n"
    "//////////////////////material values//////////////////////////////\n\n";
inline constexpr const char* MIDDLE_GAME_HEADING =
    "\n//////////////followed constants relevant only for Middle Game purposes/////////////////\n\n";
inline constexpr const char* END_GAME_HEADING =
    "\n\n//////////////followed constants relevant only for End Game purposes/////////////////\n\n";

inline constexpr ParamEntry PARAM_ENTRIES[] = {
    {"BP_value", "BP_value ", ParamKind::Scalar, PARAM_FIELD(material_value[BLACK + PAWN]), FILE_HEADING},
    {"WP_value", "WP_value ", ParamKind::Scalar, PARAM_FIELD(material_value[WHITE + PAWN]), ""},
    {"BKn_value", "BKn_value ", ParamKind::Scalar, PARAM_FIELD(material_value[BLACK + KNIGHT]), ""},
    {"WKn_value", "WKn_value ", ParamKind::Scalar, PARAM_FIELD(material_value[WHITE + KNIGHT]), ""},
    {"BB_value", "BB_value ", ParamKind::Scalar, PARAM_FIELD(material_value[BLACK + BISHOP]), ""},
    {"WB_value", "WB_value ", ParamKind::Scalar, PARAM_FIELD(material_value[WHITE + BISHOP]), ""},
    {"BR_value", "BR_value ", ParamKind::Scalar, PARAM_FIELD(material_value[BLACK + ROOK]), ""},
    {"WR_value", "WR_value ", ParamKind::Scalar, PARAM_FIELD(material_value[WHITE + ROOK]), ""},
    {"BQ_value", "BQ_value ", ParamKind::Scalar, PARAM_FIELD(material_value[BLACK + QUEEN]), ""},
    {"WQ_value", "WQ_value ", ParamKind::Scalar, PARAM_FIELD(material_value[WHITE + QUEEN]), ""},
    {"pawn_bonuses_MG", "pawn_bonuses_MG", ParamKind::Table, PARAM_FIELD(middle_game[PAWN]), MIDDLE_GAME_HEADING},
    {"knight_bonuses_MG", "knight_bonuses_MG", ParamKind::Table, PARAM_FIELD(middle_game[KNIGHT]), "\n"},
    {"bishop_bonuses_MG", "bishop_bonuses_MG", ParamKind::Table, PARAM_FIELD(middle_game[BISHOP]), "\n"},
    {"rook_bonuses_MG", "rook_bonuses_MG", ParamKind::Table, PARAM_FIELD(middle_game[ROOK]), "\n"},
    {"queen_bonuses_MG", "queen_bonuses_MG", ParamKind::Table, PARAM_FIELD(middle_game[QUEEN]), "\n"},
    {"king_bonuses_MG", "king_bonuses_MG", ParamKind::Table, PARAM_FIELD(middle_game[KING]), "\n"},
    {"pawn_bonuses_EG", "pawn_bonuses_EG", ParamKind::Table, PARAM_FIELD(end_game[PAWN]), END_GAME_HEADING},
    {"knight_bonuses_EG", "knight_bonuses_EG", ParamKind::Table, PARAM_FIELD(end_game[KNIGHT]), "\n"},
    {"bishop_bonuses_EG", "bishop_bonuses_EG", ParamKind::Table, PARAM_FIELD(end_game[BISHOP]), "\n"},
    {"rook_bonuses_EG", "rook_bonuses_EG", ParamKind::Table, PARAM_FIELD(end_game[ROOK]), "\n"},
    {"queen_bonuses_EG", "queen_bonuses_EG", ParamKind::Table, PARAM_FIELD(end_game[QUEEN]), "\n"},
    {"king_bonuses_EG", "king_bonuses_EG", ParamKind::Table, PARAM_FIELD(end_game[KING]), "\n"},
    {"double_pawn_penalty", "double_pawn_penalty", ParamKind::Scalar, PARAM_FIELD(double_pawn_penalty), "\n\n"},
    {"pawn_islands_penalty", "pawn_islands_penalty", ParamKind::Array, PARAM_FIELD(pawn_islands_penalty), ""},
    {"passed_pawn_bonus", "passed_pawn_bonus", ParamKind::Scalar, PARAM_FIELD(passed_pawn_bonus), ""},
    {"unstopable_pawn_bonus", "unstopable_pawn_bonus", ParamKind::Scalar, PARAM_FIELD(unstopable_pawn_bonus), ""},
    {"close_to_enemy_king_bonus", "close_to_enemy_king_bonus", ParamKind::Scalar,
     PARAM_FIELD(close_to_enemy_king_bonus), "\n"},
    {"knight_outpost_bonus", "knight_outpost_bonus", ParamKind::Scalar, PARAM_FIELD(knight_outpost_bonus), "\n"},
    {"rook_on_semi_opened_file", "rook_on_semi_opened_file", ParamKind::Scalar, PARAM_FIELD(rook_on_semi_opened_file),
     "\n"},
    {"rook_on_opened_file", "rook_on_opened_file", ParamKind::Scalar, PARAM_FIELD(rook_on_opened_file), ""},
    {"bishop_pair_bonus", "bishop_pair_bonus ", ParamKind::Scalar, PARAM_FIELD(bishop_pair_bonus), "\n"},
    // Optional entries: the further evaluation terms, then the search's
    // numbers.
    {"mobility_mg", "mobility_mg", ParamKind::Array, PARAM_FIELD(terms.mobility_mg), ""},
    {"mobility_eg", "mobility_eg", ParamKind::Array, PARAM_FIELD(terms.mobility_eg), ""},
    {"king_zone_attack", "king_zone_attack", ParamKind::Array, PARAM_FIELD(terms.king_zone_attack), ""},
    {"pawn_shield", "pawn_shield", ParamKind::Array, PARAM_FIELD(terms.pawn_shield), ""},
    {"king_open_file", "king_open_file", ParamKind::Scalar, PARAM_FIELD(terms.king_open_file), ""},
    {"passed_rank_mg", "passed_rank_mg", ParamKind::Array, PARAM_FIELD(terms.passed_rank_mg), ""},
    {"passed_rank_eg", "passed_rank_eg", ParamKind::Array, PARAM_FIELD(terms.passed_rank_eg), ""},
    {"pawn_threat", "pawn_threat", ParamKind::Scalar, PARAM_FIELD(terms.pawn_threat), ""},
    {"minor_threat", "minor_threat", ParamKind::Scalar, PARAM_FIELD(terms.minor_threat), ""},
    {"tempo_bonus", "tempo_bonus", ParamKind::Scalar, PARAM_FIELD(terms.tempo_bonus), ""},
    {"knight_squares_mg", "knight_squares_mg", ParamKind::Array, PARAM_FIELD(terms.knight_squares_mg), ""},
    {"knight_squares_eg", "knight_squares_eg", ParamKind::Array, PARAM_FIELD(terms.knight_squares_eg), ""},
    {"bishop_squares_mg", "bishop_squares_mg", ParamKind::Array, PARAM_FIELD(terms.bishop_squares_mg), ""},
    {"bishop_squares_eg", "bishop_squares_eg", ParamKind::Array, PARAM_FIELD(terms.bishop_squares_eg), ""},
    {"rook_squares_mg", "rook_squares_mg", ParamKind::Array, PARAM_FIELD(terms.rook_squares_mg), ""},
    {"rook_squares_eg", "rook_squares_eg", ParamKind::Array, PARAM_FIELD(terms.rook_squares_eg), ""},
    {"queen_squares_mg", "queen_squares_mg", ParamKind::Array, PARAM_FIELD(terms.queen_squares_mg), ""},
    {"queen_squares_eg", "queen_squares_eg", ParamKind::Array, PARAM_FIELD(terms.queen_squares_eg), ""},
    {"king_attackers", "king_attackers", ParamKind::Array, PARAM_FIELD(terms.king_attackers), ""},
    {"lmr_min_depth", "lmr_min_depth", ParamKind::Scalar, PARAM_FIELD(search.lmr_min_depth), ""},
    {"lmr_min_move", "lmr_min_move", ParamKind::Scalar, PARAM_FIELD(search.lmr_min_move), ""},
    {"lmr_base", "lmr_base", ParamKind::Scalar, PARAM_FIELD(search.lmr_base), ""},
    {"lmr_divisor", "lmr_divisor", ParamKind::Scalar, PARAM_FIELD(search.lmr_divisor), ""},
    {"rfp_max_depth", "rfp_max_depth", ParamKind::Scalar, PARAM_FIELD(search.rfp_max_depth), ""},
    {"rfp_margin", "rfp_margin", ParamKind::Scalar, PARAM_FIELD(search.rfp_margin), ""},
    {"futility_max_depth", "futility_max_depth", ParamKind::Scalar, PARAM_FIELD(search.futility_max_depth), ""},
    {"futility_base", "futility_base", ParamKind::Scalar, PARAM_FIELD(search.futility_base), ""},
    {"futility_margin", "futility_margin", ParamKind::Scalar, PARAM_FIELD(search.futility_margin), ""},
    {"lmp_max_depth", "lmp_max_depth", ParamKind::Scalar, PARAM_FIELD(search.lmp_max_depth), ""},
    {"lmp_base", "lmp_base", ParamKind::Scalar, PARAM_FIELD(search.lmp_base), ""},
    {"lmp_factor", "lmp_factor", ParamKind::Scalar, PARAM_FIELD(search.lmp_factor), ""},
    {"aspiration_window", "aspiration_window", ParamKind::Scalar, PARAM_FIELD(search.aspiration_window), ""},
    {"aspiration_growth", "aspiration_growth", ParamKind::Scalar, PARAM_FIELD(search.aspiration_growth), ""},
    {"aspiration_min_depth", "aspiration_min_depth", ParamKind::Scalar, PARAM_FIELD(search.aspiration_min_depth), ""},
    {"see_ordering", "see_ordering", ParamKind::Scalar, PARAM_FIELD(search.see_ordering), ""},
    {"see_quiescence", "see_quiescence", ParamKind::Scalar, PARAM_FIELD(search.see_quiescence), ""},
    {"null_move_reduction", "null_move_reduction", ParamKind::Scalar, PARAM_FIELD(search.null_move_reduction), ""},
    {"null_move_depth_step", "null_move_depth_step", ParamKind::Scalar, PARAM_FIELD(search.null_move_depth_step), ""},
    {"mate_distance_pruning", "mate_distance_pruning", ParamKind::Scalar, PARAM_FIELD(search.mate_distance_pruning),
     ""},
    {"iir_min_depth", "iir_min_depth", ParamKind::Scalar, PARAM_FIELD(search.iir_min_depth), ""},
    {"keep_tables", "keep_tables", ParamKind::Scalar, PARAM_FIELD(search.keep_tables), ""},
    {"history_keep", "history_keep", ParamKind::Scalar, PARAM_FIELD(search.history_keep), ""},
    {"delta_margin", "delta_margin", ParamKind::Scalar, PARAM_FIELD(search.delta_margin), ""},
    {"quiet_history", "quiet_history", ParamKind::Scalar, PARAM_FIELD(search.quiet_history), ""},
    {"counter_moves", "counter_moves", ParamKind::Scalar, PARAM_FIELD(search.counter_moves), ""},
    {"time_soft", "time_soft", ParamKind::Scalar, PARAM_FIELD(search.time_soft), ""},
    {"time_hard", "time_hard", ParamKind::Scalar, PARAM_FIELD(search.time_hard), ""},
    {"time_unstable", "time_unstable", ParamKind::Scalar, PARAM_FIELD(search.time_unstable), ""},
    {"lmr_history", "lmr_history", ParamKind::Scalar, PARAM_FIELD(search.lmr_history), ""},
    {"improving_on", "improving_on", ParamKind::Scalar, PARAM_FIELD(search.improving_on), ""},
    {"improving_lmp", "improving_lmp", ParamKind::Scalar, PARAM_FIELD(search.improving_lmp), ""},
    {"quiescence_evasions", "quiescence_evasions", ParamKind::Scalar, PARAM_FIELD(search.quiescence_evasions), ""},
    {"see_prune_margin", "see_prune_margin", ParamKind::Scalar, PARAM_FIELD(search.see_prune_margin), ""},
    {"continuation_history", "continuation_history", ParamKind::Scalar, PARAM_FIELD(search.continuation_history), ""},
    {"history_prune", "history_prune", ParamKind::Scalar, PARAM_FIELD(search.history_prune), ""},
    {"quiescence_hash", "quiescence_hash", ParamKind::Scalar, PARAM_FIELD(search.quiescence_hash), ""},
    {"razor_margin", "razor_margin", ParamKind::Scalar, PARAM_FIELD(search.razor_margin), ""},
    {"singular_min_depth", "singular_min_depth", ParamKind::Scalar, PARAM_FIELD(search.singular_min_depth), ""},
    {"singular_margin", "singular_margin", ParamKind::Scalar, PARAM_FIELD(search.singular_margin), ""},
};
#undef PARAM_FIELD
inline constexpr int PARAM_ENTRY_COUNT = static_cast<int>(std::size(PARAM_ENTRIES));
// Every file has the first REQUIRED_PARAM_ENTRIES entries. The ones after
// them are optional: a file without one reads as the built-in value, and a
// set writes one only when its value differs from the built-in value, after
// OPTIONAL_HEADING, so that a set of built-in search numbers writes the
// same bytes a file of the evaluation alone always had.
inline constexpr int REQUIRED_PARAM_ENTRIES = 31;
inline constexpr const char* OPTIONAL_HEADING =
    "\n\n//////////////further terms and search settings, where they differ from the built-in "
    "ones/////////////////\n\n";
inline bool is_optional_entry(const ParamEntry& entry) { return &entry >= PARAM_ENTRIES + REQUIRED_PARAM_ENTRIES; }
// The built-in set (set_default_params), built once.
const EvalParams& built_in_params();

// The piece-square table a table entry names.
using ParamTable = std::int32_t[BOARD_SQUARES];
inline const ParamTable& param_table(const EvalParams& params, const ParamEntry& entry) {
  if (entry.index < END_GAME_INDEX) return params.middle_game[(entry.index - MIDDLE_GAME_INDEX) / BOARD_SQUARES];
  return params.end_game[(entry.index - END_GAME_INDEX) / BOARD_SQUARES];
}
inline ParamTable& param_table(EvalParams& params, const ParamEntry& entry) {
  return const_cast<ParamTable&>(param_table(static_cast<const EvalParams&>(params), entry));
}

// Writes the tunable entries of a set in file order; false when the file
// cannot be opened.
bool write_param_file(const EvalParams& params, const std::string& file_name);
// The whole text of a parameter file, written to an open stream.
void write_param_text(const EvalParams& params, std::ostream& out);
// Writes one 8 x 8 table block (entry i = square index i) under its key.
void write_param_table(const std::string& key, const std::int32_t (&table)[BOARD_SQUARES], std::ostream& out);

// Reads every key it finds into the set and rebuilds the derived fields;
// true only when the file opened and every entry parsed. Every problem is
// reported as one line on `report` (standard output unless the caller says
// otherwise).
bool read_param_file(EvalParams& params, const std::string& file_name, std::ostream& report = std::cout);
// Reads one entry from the whole text of a file into the set; false (with
// the report) when its key is missing or its value does not parse.
bool read_param_entry(const std::string& text, const ParamEntry& entry, EvalParams& params,
                      std::ostream& report = std::cout);
bool parse_scalar_entry(const std::string& text, const std::string& key, std::int32_t& target,
                        std::ostream& report = std::cout);
bool parse_array_entry(const std::string& text, const std::string& key, std::int32_t* target, int count,
                       std::ostream& report = std::cout);
bool parse_table_entry(const std::string& text, const std::string& key, std::int32_t (&table)[BOARD_SQUARES],
                       std::ostream& report = std::cout);

// What the reader takes differently from how the text reads, one short line
// each, in file order (keys it cannot find come last, in the writer's
// order): a value that is not a plain whole number (with what was read
// instead), a key that is missing or first found in a comment or inside a
// longer name, a declared name that is no key, a key declared again, an
// array or table with too few or too many values. The writer's text gives
// none. Reading is not changed by any of this.
std::vector<std::string> param_text_warnings(const std::string& text);
// The same for a file; one that cannot be opened gives none (the reader
// says so when it reads it).
std::vector<std::string> param_file_warnings(const std::string& file_name);
