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

void write_entry(std::ostream& out, const EvalParams& params, const ParamEntry& entry) {
  out << entry.before;
  switch (entry.kind) {
    case ParamKind::Scalar: write_scalar(out, params, entry); break;
    case ParamKind::Array: write_array(out, params, entry); break;
    case ParamKind::Table: write_table(out, params, entry); break;
  }
}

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
  write_param_text(params, out);
  return true;
}

void write_param_text(const EvalParams& params, std::ostream& out) {
  bool heading_written = false;
  for (const ParamEntry& entry : PARAM_ENTRIES) {
    if (is_optional_entry(entry)) {
      const EvalParams& built_in = built_in_params();
      bool differs = false;
      for (int k = 0; k < entry.count; ++k)
        differs = differs || params.at(entry.index + k) != built_in.at(entry.index + k);
      if (!differs) continue;
      if (!heading_written) out << OPTIONAL_HEADING;
      heading_written = true;
    }
    write_entry(out, params, entry);
  }
}
