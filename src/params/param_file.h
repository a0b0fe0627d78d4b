// param_file.h: the text files of evaluation parameters, written as constant
// declarations and read back by searching for each key.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "eval/eval_params.h"

// Writes the 31 tunable entries of a set; false when the file cannot be opened.
bool write_param_file(const EvalParams& params, const std::string& file_name);
// Writes one 8 x 8 table block (entry i = square index i) under its key.
void write_param_table(const std::string& key, const std::int32_t (&table)[BOARD_SQUARES], std::ostream& out);

// Reads every key it finds into the set and rebuilds the derived fields;
// true only when the file opened and all 31 entries parsed.
bool read_param_file(EvalParams& params, const std::string& file_name);
bool parse_scalar_entry(const std::string& text, const std::string& key, std::int32_t& target);
bool parse_array_entry(const std::string& text, const std::string& key, std::int32_t* target, int count);
bool parse_table_entry(const std::string& text, const std::string& key, std::int32_t (&table)[BOARD_SQUARES]);

// The file name as the engine composes it, with the backslash as directory
// separator, turned into a path this system opens.
std::string native_path(const std::string& file_name);
