// uci.cpp: fuzz target of whole UCI sessions. The input is split into lines,
// and each line goes through uci_command as the UCI loop would hand it over;
// a returned exit status ("quit") ends the session.
//
// Some lines are changed or skipped before they reach the engine, so that one
// input always ends quickly, within the memory limit and without files from
// outside; the lines are read as the engine reads them (any white space
// separates words):
//   go         the parser sees the line as it stands; the engine gets it
//              without "infinite" (whose answer would wait for a "stop" that
//              never comes) and with " depth 3" appended (later keywords
//              win). Depth alone does not bound a search (in a crowded
//              position the capture search of one iteration runs for
//              minutes), so when the line's own clock or movetime gives no
//              budget or one above 200 ms, " movetime 200" is appended as
//              well. A search then ends shortly after its deadline (the first
//              iteration's grace, 20 ms in the fuzz build), and a time-out
//              means a search that failed to stop. At most four searches per input.
//   setoption  a Hash of more than 2 MB is skipped; smaller and out-of-range
//              ones (the "bad hash size" path) pass, and the 2^16 table is
//              restored afterwards. EvalFile lines are skipped: their value
//              is a path on this machine.
#include "shell/uci.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/engine.h"
#include "common/text.h"
#include "fuzz_support.h"
#include "search/hash.h"
#include "search/input_poll.h"
#include "search/iterate.h"
#include "search/time_control.h"

namespace {

// Depth and longest budget of every fuzzed search, and searches per input
// (later "go" lines are skipped).
constexpr std::uint32_t GO_DEPTH = 3;
constexpr std::uint32_t GO_BUDGET_MS = 200;
constexpr int GO_LINES_PER_INPUT = 4;

// The "go" line the engine is given: every word but "infinite", then the
// depth, then a movetime when the line's own budget is missing or too long.
std::string bounded_go(const std::vector<std::string>& words, std::int32_t side) {
  std::string bounded;
  for (const std::string& word : words) {
    if (word == "infinite") continue;
    if (!bounded.empty()) bounded += ' ';
    bounded += word;
  }
  bounded += " depth " + std::to_string(GO_DEPTH);
  const std::uint32_t budget = time_budget(parse_go(bounded), side).budget_ms;
  if (budget == 0 || budget > GO_BUDGET_MS) bounded += " movetime " + std::to_string(GO_BUDGET_MS);
  return bounded;
}

// A setoption line the target does not pass on: a Hash of more than
// MAX_FUZZ_HASH_MB megabytes, where the engine would really allocate and
// touch it, or a parameter file. Option names are read as the engine reads
// them: the words between "name" and "value", in any case.
constexpr std::int32_t MAX_FUZZ_HASH_MB = 2;

bool skipped_setoption(const std::vector<std::string>& words) {
  if (words.size() < 2 || words[1] != "name") return false;
  std::size_t value_at = 2;
  std::string name;
  for (; value_at < words.size() && words[value_at] != "value"; ++value_at) {
    if (!name.empty()) name += ' ';
    for (char c : words[value_at]) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (name == "evalfile") return true;
  if (name != "hash") return false;
  return parse_int(value_at + 1 < words.size() ? words[value_at + 1] : std::string()) > MAX_FUZZ_HASH_MB;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_engine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // Every session starts from the initial position, as the engine does.
  fuzz::reset_position();

  int go_lines = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    strip_carriage_return(line);

    const std::vector<std::string> words = split_words(line);
    const std::string command = words.empty() ? std::string() : words[0];
    if (command == "go") {
      const SearchLimits limits = parse_go(line);
      fuzz::check(limits.depth >= 1, "go depth is at least 1");
      if (++go_lines > GO_LINES_PER_INPUT) continue;
      const std::int32_t side = engine.board.side_to_move;
      line = bounded_go(words, side);
      const SearchLimits bounded = parse_go(line);
      fuzz::check(bounded.depth == GO_DEPTH && !bounded.infinite, "the last go keyword wins");
      const SearchPlan plan = time_budget(bounded, side);
      fuzz::check(plan.depth >= 1 && plan.depth <= GO_DEPTH && plan.budget_ms >= 1 && plan.budget_ms <= GO_BUDGET_MS &&
                      plan.cap_ms >= plan.budget_ms,
                  "a bounded go searches at most to its depth within its budget");
    }
    if (command == "setoption" && skipped_setoption(words)) continue;

    const int status = uci_command(line, false);
    if (command == "setoption") resize_hash(engine, fuzz::FUZZ_HASH_EXPONENT);
    if (status != UCI_CONTINUE) break;
  }

  fuzz::reset_position();
  return 0;
}
