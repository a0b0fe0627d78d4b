// round.cpp: the games of one iteration as tasks. A game is played with its
// standard output kept and its record packed into bytes, so that a worker
// process or an MPI rank can send it back and the tournament can print the
// games' output and add up their points in game order, exactly as if it had
// played them itself one after another. A check match of the guard is a
// round too, of other games.
#include <iostream>
#include <sstream>
#include <streambuf>
#include <thread>

#include "platform/workers.h"
#include "tuning/tuning.h"

namespace {

// Sends everything written to std::cout into a string while it lives.
class OutputRecorder {
 public:
  OutputRecorder() : previous_(std::cout.rdbuf(text_.rdbuf())) {}
  ~OutputRecorder() { std::cout.rdbuf(previous_); }
  OutputRecorder(const OutputRecorder&) = delete;
  OutputRecorder& operator=(const OutputRecorder&) = delete;
  std::string text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* previous_;
};

// Points travel as four little-endian bytes each, whatever the machine.
constexpr std::size_t POINTS_BYTES = 8;

void put_int32(std::string& bytes, std::int32_t value) {
  const std::uint32_t bits = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((bits >> shift) & 0xff));
}

std::int32_t get_int32(const std::string& bytes, std::size_t at) {
  std::uint32_t bits = 0;
  for (int k = 0; k < 4; ++k) bits |= std::uint32_t{static_cast<unsigned char>(bytes[at + k])} << (8 * k);
  return static_cast<std::int32_t>(bits);
}

}  // namespace

std::string play_packed_game(Engine& engine, const Round& round, std::uint64_t game) {
  GameResult result;
  std::string output;
  if (round.check_match()) {
    // Even games: the candidate (set 0) first; odd games: the champion.
    const EvalParams* first = round.sets[game % 2];
    const EvalParams* second = round.sets[1 - game % 2];
    OutputRecorder recorder;
    result = play_check_game(engine, round.openings[game / 2], *first, *second, round.node_limit);
    output = recorder.text();
  } else {
    const std::uint64_t engines = round.sets.size();
    const EvalParams* first = round.sets[game / engines];
    const EvalParams* second = round.sets[game % engines];
    OutputRecorder recorder;
    result = play_tuning_game(engine, round.start, first, second, *round.judge, round.margin);
    output = recorder.text();
  }
  std::string bytes;
  bytes.reserve(POINTS_BYTES + output.size());
  put_int32(bytes, result.first_points);
  put_int32(bytes, result.second_points);
  return bytes + output;
}

GameRecord unpack_game_record(const std::string& bytes) {
  if (bytes.size() < POINTS_BYTES) return GameRecord{};
  return GameRecord{GameResult{get_int32(bytes, 0), get_int32(bytes, 4)}, bytes.substr(POINTS_BYTES)};
}

RoundPlayer local_round_player(Engine& engine, unsigned jobs) {
  return [&engine, jobs](const Round& round, const GameCollector& collect, std::string& failure) {
    return run_tasks(
        round.games(), jobs, [&engine, &round](std::uint64_t game) { return play_packed_game(engine, round, game); },
        [&collect](std::uint64_t game, const std::string& bytes) { collect(game, unpack_game_record(bytes)); },
        failure);
  };
}

unsigned available_cores() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}
