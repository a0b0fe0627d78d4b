// epd.cpp loads a file of EPD lines into the program-wide record list. Each
// line is cut at ";" and the best move, the comments c0..c9 and the id are
// found by plain search; the position text is kept as it stands.
#include "epd/epd.h"

#include <fstream>
#include <iostream>

#include "params/param_file.h"
#include "platform/platform.h"

std::vector<EpdRecord> epd_records;

namespace {

// Takes what one segment of a line gives; `first` marks the segment that
// holds the position text and, possibly, the best move.
void read_segment(const std::string& segment, bool first, EpdRecord& record) {
  if (first) {
    const std::size_t bm = segment.find("bm");
    if (bm != std::string::npos) {
      record.best_move = segment.substr(bm + 2);
      drop_spaces(record.best_move);
      record.fen = segment.substr(0, bm);
    } else {
      record.fen = segment;
    }
  }
  // Only the first "c" of a segment is looked at.
  const std::size_t c = segment.find('c');
  if (c != std::string::npos && c + 1 < segment.size() && segment[c + 1] >= '0' && segment[c + 1] <= '9')
    record.comments[segment[c + 1] - '0'] = segment.substr(c + 2);
  const std::size_t id = segment.find("id");
  if (id != std::string::npos) record.id = segment.substr(id + 2);
}

}  // namespace

void drop_spaces(std::string& text) { std::erase(text, ' '); }

void load_epd_file(const std::string& file_name, std::ostream& report) {
  std::ifstream in(native_path(file_name));
  if (!in.is_open()) {
    report << "IO error! Can't open " << file_name << " file" << std::endl;
    return;
  }
  // The end is tested before each read, so a final line end gives one more
  // (empty) record; a stream that fails (a directory) ends the loop too.
  while (!in.eof() && !in.fail()) {
    EpdRecord record;
    std::string line;
    std::getline(in, line);
    // Segments end at each ";"; text after the last one is not a segment.
    std::size_t start = 0;
    bool first = true;
    for (std::size_t end = line.find(';'); end != std::string::npos; end = line.find(';', start)) {
      read_segment(line.substr(start, end - start), first, record);
      first = false;
      start = end + 1;
    }
    epd_records.push_back(record);
  }
}

bool load_epd_positions(const std::string& file_name, std::ostream& report) {
  epd_records.clear();
  load_epd_file(file_name, report);
  return !epd_records.empty();
}
