// epd.h: loading a file of EPD positions into the program-wide record list.
#pragma once

#include <string>
#include <vector>

struct EpdRecord {
  std::string fen;
  std::string comments[10];  // c0 .. c9
  std::string best_move;     // "bm", spaces removed
  std::string id;
};

extern std::vector<EpdRecord> epd_records;

bool load_epd_positions(const std::string& file_name);
void load_epd_file(const std::string& file_name);
void drop_spaces(std::string& text);
