// guard.cpp: the tournament's guard. The judged games of an iteration only
// rank the sets against each other, so a run can drift to sets weaker than
// the one it started from. After every iteration the best set therefore
// plays a check match of real games against the champion (the anchor until
// a set passes): both sides search to a node limit and play to the end of
// the game, from balanced openings, each opening once with each colour. A
// set whose Elo interval lies above 0 becomes the champion; after a row of
// failed checks the privileged engines start again from the champion.
//
// A run checks a new set after every iteration, and most sets are no better
// than the champion: at one fixed confidence, a long run would sooner or
// later pass one of them by luck alone. Each check therefore asks for more
// than the one before (check_level): over a whole run, however long, the
// chance that any check passes a set no stronger than its champion stays
// below 5 %.
//
// The check's games are a round like the tournament's (Round with openings),
// so worker processes and MPI ranks play them exactly as they play the
// tournament's games, and the results are added up in game order. A check
// game has no randomness: every search starts from an empty table and fresh
// move-ordering tables and stops at a node count.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/engine.h"
#include "board/fen_check.h"
#include "common/text.h"
#include "params/param_file.h"
#include "platform/platform.h"
#include "platform/workers.h"
#include "tuning/match_games.h"
#include "tuning/tuning.h"

namespace {

// The share of a game's points: 1, 1/2 or 0.
double share(std::uint64_t wins, std::uint64_t draws, std::uint64_t games) {
  return (static_cast<double>(wins) + 0.5 * static_cast<double>(draws)) / static_cast<double>(games);
}

double elo_of_share(double s) {
  constexpr double EDGE = 0.001;
  s = std::clamp(s, EDGE, 1 - EDGE);
  return -400.0 * std::log10(1 / s - 1);
}

// The score and its interval at a confidence level, as shares.
struct ShareInterval {
  double mean, lower, upper;
};

// The standard normal quantile z with P(-z < Z < z) = level, by bisection
// on the error function (P(|Z| >= z) = erfc(z / sqrt 2)).
double two_sided_z(double level) {
  const double tail = 1 - level;
  double low = 0, high = 40;
  for (int step = 0; step < 200; ++step) {
    const double mid = 0.5 * (low + high);
    if (std::erfc(mid / std::sqrt(2.0)) > tail)
      low = mid;
    else
      high = mid;
  }
  return 0.5 * (low + high);
}

ShareInterval share_interval(const MatchScore& score, double level) {
  const std::uint64_t n = score.games();
  if (n == 0) return ShareInterval{0.5, 0.5, 0.5};
  const double mean = share(score.wins, score.draws, n);
  // The per-game results' variance: E[x^2] - E[x]^2 with x in {1, 1/2, 0}.
  const double squares = (static_cast<double>(score.wins) + 0.25 * static_cast<double>(score.draws)) / n;
  const double variance = std::max(0.0, squares - mean * mean);
  const double half_width = two_sided_z(level) * std::sqrt(variance / static_cast<double>(n));
  return ShareInterval{mean, mean - half_width, mean + half_width};
}

std::string fixed_one(double value, bool sign) {
  if (std::fabs(value) < 0.05) value = 0;  // no "-0.0"
  char text[64];
  std::snprintf(text, sizeof text, sign ? "%+.1f" : "%.1f", value);
  return text;
}

// Writes the champion under a temporary name, to be renamed into place with
// interrupts held (at once, or with the iteration's best sets when the
// tournament holds its files): the file always holds one whole set.
void save_champion(Tournament& tournament, const EvalParams& champion) {
  const std::string path = native_path(CHAMPION_FILE);
  const std::string temporary = path + ".tmp";
  bool ok = false;
  {
    std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
    if (out.is_open()) {
      write_param_text(champion, out);
      out.close();
      ok = !out.fail();
    }
  }
  if (!ok) {
    std::remove(temporary.c_str());
    tournament.error_stream() << "IO error! Can't generate file " << CHAMPION_FILE << std::endl;
    return;
  }
  tournament.pending.push_back(PendingFile{CHAMPION_FILE, path, temporary});
  if (!tournament.hold_files) commit_iteration_files(tournament);
}

}  // namespace

GameResult play_check_game(Engine& engine, const std::string& opening, const EvalParams& first,
                           const EvalParams& second, std::uint32_t node_limit) {
  MatchLimits limits;
  limits.nodes = node_limit;
  return play_match_game(engine, opening, first, second, limits).result;
}

EloEstimate estimate_elo(const MatchScore& score, double level) {
  const ShareInterval s = share_interval(score, level);
  return EloEstimate{elo_of_share(s.mean), elo_of_share(s.lower), elo_of_share(s.upper)};
}

double check_level(std::uint64_t iteration) {
  const double k = static_cast<double>(std::max<std::uint64_t>(iteration, 1));
  return 1 - CHECK_ERROR_BUDGET / (k * (k + 1));
}

std::string level_text(double level) {
  // Two significant figures of what the level leaves out: 95, 98.3, 99.17, 99.976.
  const double missing = (1 - level) * 100;
  // (A level that has reached 1 in the last bit, after months of a run, shows as many nines as a double holds.)
  const int decimals = missing > 0 ? std::clamp(1 - static_cast<int>(std::floor(std::log10(missing))), 0, 12) : 12;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, level * 100);
  std::string s = text;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s + " %";
}

bool check_passes(const MatchScore& score, std::uint64_t iteration) {
  return score.games() > 0 && share_interval(score, check_level(iteration)).lower > 0.5;
}

bool DriftCount::note(bool passed, std::uint32_t limit) {
  if (passed) {
    failed_in_row = 0;
    return false;
  }
  if (++failed_in_row < limit) return false;
  failed_in_row = 0;
  return true;
}

void MatchScore::add(std::uint64_t game, const GameResult& result) {
  const std::int32_t points = game % 2 == 0 ? result.first_points : result.second_points;
  if (points == TUNING_WIN_POINTS)
    ++wins;
  else if (points == TUNING_DRAW_POINTS)
    ++draws;
  else
    ++losses;
}

std::string match_text(const MatchScore& score, double level) {
  const EloEstimate elo = estimate_elo(score, level);
  return fixed_one(elo.elo, true) + " \u00b1 " + fixed_one(elo.elo - elo.lower, false) + " Elo (W " +
         std::to_string(score.wins) + ", D " + std::to_string(score.draws) + ", L " + std::to_string(score.losses) +
         " of " + std::to_string(score.games()) + ")";
}

std::string check_line(std::uint64_t iteration, const MatchScore& score, bool passed) {
  return "check " + std::to_string(iteration) + ": best set vs champion " + match_text(score, check_level(iteration)) +
         ": " + (passed ? "passed" : "failed");
}

bool read_openings(const std::string& file_name, std::vector<std::string>& openings, std::string& problem) {
  std::ifstream in(native_path(file_name));
  if (!in.is_open()) {
    problem = OPENINGS_UNREADABLE;
    return false;
  }
  openings.clear();
  std::string line;
  for (std::uint64_t number = 1; std::getline(in, line); ++number) {
    const std::vector<std::string> words = split_words(line);
    if (words.empty() || words[0][0] == '#') continue;
    // A FEN's six fields, or an EPD record's four (its operations follow).
    auto is_number = [](const std::string& word) {
      return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::size_t fields = words.size() >= 6 && is_number(words[4]) && is_number(words[5]) ? 6 : 4;
    std::string fen;
    for (std::size_t k = 0; k < fields && k < words.size(); ++k) fen += (k ? " " : "") + words[k];
    if (const std::string error = fen_error(fen); !error.empty()) {
      problem = "line " + std::to_string(number) + ": " + error;
      return false;
    }
    openings.push_back(fen);
  }
  if (openings.empty()) {
    problem = OPENINGS_EMPTY;
    return false;
  }
  return true;
}

bool load_guard_inputs(Guard& guard, const EvalParams& start_set, std::ostream& errors) {
  const std::string openings_file =
      guard.plan.openings_file.empty() ? std::string(DEFAULT_OPENINGS_FILE) : guard.plan.openings_file;
  std::string problem;
  if (!read_openings(openings_file, guard.openings, problem)) {
    errors << "Error: can't load openings from " << openings_file << " (" << problem << ")" << std::endl;
    return false;
  }
  guard.champion = start_set;
  if (!guard.plan.anchor_file.empty() && !read_param_file(guard.champion, guard.plan.anchor_file, errors)) {
    errors << "Error: can't load the anchor set at " << guard.plan.anchor_file << std::endl;
    return false;
  }
  return true;
}

RoundEnd run_check(Tournament& tournament, Guard& guard, const RoundPlayer& player, const RoundWatcher& watcher) {
  const EvalParams* best = tournament.participants[0].params.get();
  Round round;
  round.sets = {best, &guard.champion};
  round.node_limit = guard.plan.check_nodes;
  // The openings in file order, cycling, continued from the last check.
  for (std::uint32_t k = 0; k < guard.plan.check_games / 2; ++k)
    round.openings.push_back(guard.openings[(guard.next_opening + k) % guard.openings.size()]);

  MatchScore score;
  auto clear = [&watcher] {
    if (watcher.clear) watcher.clear();
  };
  if (best) {
    if (watcher.begin) watcher.begin("check " + std::to_string(tournament.iteration), round.games());
    // Game g: the candidate moves first when g is even.
    auto collect = [&](std::uint64_t game, const GameRecord& record) {
      score.add(game, record.result);
      if (!record.output.empty()) {
        clear();
        std::cout << record.output << std::flush;
      }
      if (watcher.show) watcher.show(game + 1, round.games());
    };
    std::string failure;
    const bool played = player(round, collect, failure);
    clear();
    if (!played) {
      if (failure == INTERRUPTED_TASKS) return RoundEnd::interrupted;
      tournament.error_stream() << "Error: the check games of iteration " << tournament.iteration
                                << " could not be finished (" << failure << ")" << std::endl;
      return RoundEnd::failed;
    }
  }
  // The next check goes on where this one stopped.
  guard.next_opening = (guard.next_opening + guard.plan.check_games / 2) % guard.openings.size();

  const double level = check_level(tournament.iteration);
  const bool passed = best && check_passes(score, tournament.iteration);
  std::cout << check_line(tournament.iteration, score, passed) << std::endl;
  if (passed) guard.champion = *best;
  save_champion(tournament, guard.champion);
  const bool drift_reset = guard.drift.note(passed, guard.plan.max_failed_checks);
  guard.checks.push_back(
      CheckRecord{tournament.iteration, score, estimate_elo(score, level), passed, drift_reset, level});
  if (drift_reset) {
    std::cout << "check " << tournament.iteration << ": " << guard.plan.max_failed_checks
              << " failed in a row, the privileged engines go back to the champion" << std::endl;
    for (std::uint64_t i = 0; i < tournament.plan.privileged; ++i)
      give_params(tournament.participants[i], &guard.champion);
  }
  return RoundEnd::played;
}
