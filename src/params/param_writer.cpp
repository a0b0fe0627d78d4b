// param_writer.cpp writes a parameter set as a text file of constant
// declarations: the material values, the twelve piece-square tables as 8 x 8
// blocks seen from White's side, then the pawn-structure and piece scalars.
#include <fstream>
#include <iostream>

#include "params/param_file.h"
#include "platform/platform.h"

namespace {

void write_scalar(std::ostream& out, const EvalParams& params, const ParamEntry& entry) {
  out << "const int " << entry.key << " = " << params.at(entry.index) << ";\n";
}

void write_array(std::ostream& out, const EvalParams& params, const ParamEntry& entry) {
  out << "const int " << entry.key << "[" << entry.count << "] = {";
  for (int i = 0; i < entry.count; ++i) {
    if (i > 0) out << ",";
    out << params.at(entry.index + i);
  }
  out << "};\n";
}

void write_table(std::ostream& out, const EvalParams& params, const ParamEntry& entry) {
  write_param_table(entry.key, param_table(params, entry), out);
}

void write_entry(std::ostream& out, const EvalParams& params, int n) {
  const ParamEntry& entry = PARAM_ENTRIES[n];
  switch (entry.kind) {
    case ParamKind::Scalar: write_scalar(out, params, entry); break;
    case ParamKind::Array: write_array(out, params, entry); break;
    case ParamKind::Table: write_table(out, params, entry); break;
  }
}

// Entry numbers (0-based positions in PARAM_ENTRIES) of the file's sections.
constexpr int FIRST_MATERIAL = 0, FIRST_MIDDLE_GAME = 10, FIRST_END_GAME = 16, DOUBLE_PAWN = 22;

}  // namespace

void write_param_table(const std::string& key, const std::int32_t (&table)[BOARD_SQUARES], std::ostream& out) {
  out << "const int " << key << "[8][8] = {   \n";
  for (int r = 0; r < 8; ++r) {
    out << "{";
    for (int c = 0; c < 8; ++c) {
      // Right-aligned in four characters; a wider value is written whole.
      // Padded by hand so the caller's stream settings play no part.
      const std::string value = std::to_string(table[63 - 8 * r - c]);
      if (value.size() < 4) out << std::string(4 - value.size(), ' ');
      out << value;
      if (c != 7) out << ",";
    }
    out << "}";
    if (r != 7) out << ",\n";
  }
  out << "  };\n";
}

bool write_param_file(const EvalParams& params, const std::string& file_name) {
  // Binary: a set is the same bytes on every system (line ends "\n"), so a
  // set tuned on one machine can be copied to any other; the reader takes
  // "\r\n" line ends as well.
  std::ofstream out(native_path(file_name), std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out.is_open()) {
    std::cout << "IO error! Can't generate file " << file_name << std::endl;
    return false;
  }
  out << "//this is auto build configured file\n\n";
  out << "//////////////////////material values//////////////////////////////\n\n";
  for (int n = FIRST_MATERIAL; n < FIRST_MIDDLE_GAME; ++n) write_entry(out, params, n);
  out << "\n";

  out << "//////////////followed constants relevant only for Middle Game purposes/////////////////\n\n";
  for (int n = FIRST_MIDDLE_GAME; n < FIRST_END_GAME; ++n) {
    write_entry(out, params, n);
    out << (n + 1 < FIRST_END_GAME ? "\n" : "\n\n");
  }

  out << "//////////////followed constants relevant only for End Game purposes/////////////////\n\n";
  for (int n = FIRST_END_GAME; n < DOUBLE_PAWN; ++n) {
    write_entry(out, params, n);
    out << (n + 1 < DOUBLE_PAWN ? "\n" : "\n\n");
  }

  // double_pawn_penalty, pawn_islands_penalty, passed_pawn_bonus,
  // unstopable_pawn_bonus, then the piece scalars in small groups.
  for (int n = DOUBLE_PAWN; n <= DOUBLE_PAWN + 3; ++n) write_entry(out, params, n);
  out << "\n";
  write_entry(out, params, DOUBLE_PAWN + 4);  // close_to_enemy_king_bonus
  out << "\n";
  write_entry(out, params, DOUBLE_PAWN + 5);  // knight_outpost_bonus
  out << "\n";
  write_entry(out, params, DOUBLE_PAWN + 6);  // rook_on_semi_opened_file
  write_entry(out, params, DOUBLE_PAWN + 7);  // rook_on_opened_file
  out << "\n";
  write_entry(out, params, DOUBLE_PAWN + 8);  // bishop_pair_bonus
  return true;
}
