// epd.h: loading a file of EPD positions into the program-wide record list.
#pragma once

#include <iostream>
#include <string>
#include <vector>

struct EpdRecord {
  std::string fen;
  std::string comments[10];  // c0 .. c9
  std::string best_move;     // "bm", spaces removed
  std::string id;
};

extern std::vector<EpdRecord> epd_records;

// Both read the file's records into epd_records (load_epd_positions first
// empties the list and tells whether any record was read); a file that
// cannot be opened is reported as one line on `report`.
bool load_epd_positions(const std::string& file_name, std::ostream& report = std::cout);
void load_epd_file(const std::string& file_name, std::ostream& report = std::cout);
void drop_spaces(std::string& text);
