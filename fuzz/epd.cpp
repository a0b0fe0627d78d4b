// epd.cpp: fuzz target of the EPD reader. The input is the file's text: it is
// loaded through a real file into the record list; the position of each
// record (the first 64) is set up and, when it has both kings, evaluated;
// then the tournament's shuffle and its choice of playable start positions
// run over the list.
#include "epd/epd.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/engine.h"
#include "board/fen.h"
#include "eval/evaluate.h"
#include "fuzz_support.h"
#include "tuning/tuning.h"

namespace {

constexpr std::size_t RECORDS_EVALUATED = 64;

bool has_both_kings() { return king_square(engine.board, 0) != nullptr && king_square(engine.board, 1) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_engine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Fresh state: no records, the initial position, rand() as never seeded.
  epd_records.clear();
  fuzz::reset_position();
  std::srand(1);

  const std::string file = fuzz::write_temp_file("positions.epd", data, size);
  const bool loaded = load_epd_positions(file);
  // A file that opens always gives at least one (possibly empty) record.
  fuzz::check(loaded && !epd_records.empty(), "an EPD file that opens gives a record");

  const std::size_t count = std::min(epd_records.size(), RECORDS_EVALUATED);
  for (std::size_t i = 0; i < count; ++i) {
    read_fen(engine, epd_records[i].fen);
    if (has_both_kings()) evaluate(engine);
  }

  const std::size_t records = epd_records.size();
  shuffle_epd_records();
  fuzz::check(epd_records.size() == records, "the shuffle keeps every record");
  const std::vector<std::string> texts = playable_start_texts(engine);
  fuzz::check(texts.size() <= records, "no more start positions than records");

  epd_records.clear();
  fuzz::reset_position();
  return 0;
}
