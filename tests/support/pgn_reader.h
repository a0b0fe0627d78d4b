// pgn_reader.h: reading back the PGN records the tools write, for the
// tests: the tags, moves, comments and result of each game, the move
// numbers checked against the FEN tag's on the way, and the moves played
// from the FEN tag's position by their SAN texts. A SAN text is read from
// its own parts (the piece letter, the start file or rank, the capture, the
// target square, the promotion, the check or mate sign) and must name
// exactly one of the engine's legal moves, so that the reading does not
// lean on the engine's SAN writer.
#pragma once

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "board/engine.h"
#include "board/fen.h"
#include "moves/make_move.h"

struct PgnRecord {
  std::vector<std::pair<std::string, std::string>> tags;  // in the order written
  std::vector<std::string> moves;                         // SAN texts
  std::vector<std::string> comments;
  std::string result;   // the marker that ends the moves
  std::string problem;  // what is wrong with the record's text; empty when nothing

  std::string tag(const std::string& name) const {
    for (const auto& [key, value] : tags)
      if (key == name) return value;
    return "";
  }
  bool has_tag(const std::string& name) const {
    for (const auto& [key, value] : tags)
      if (key == name) return true;
    return false;
  }
};

namespace pgn_reading {

inline bool is_result(const std::string& word) {
  return word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*";
}

// A tag line "[Name "value"]", with "\\" and "\"" escapes; false when the
// line is not one.
inline bool read_tag(const std::string& line, std::string& name, std::string& value) {
  if (line.size() < 5 || line.front() != '[' || line.back() != ']') return false;
  const std::size_t space = line.find(' ');
  if (space == std::string::npos || line[space + 1] != '"' || line[line.size() - 2] != '"') return false;
  name = line.substr(1, space - 1);
  value.clear();
  for (std::size_t k = space + 2; k + 2 < line.size(); ++k) {
    if (line[k] == '\\')
      ++k;
    else if (line[k] == '"')
      return false;
    value += line[k];
  }
  return !name.empty();
}

// The moves of a record's move text with the numbers checked: White's moves
// are numbered "N.", a first move of Black "N...", from the FEN's number.
inline void read_moves(const std::string& text, PgnRecord& record) {
  std::istringstream fen(record.tag("FEN"));
  std::string placement, side, castling, en_passant, clock, number_word;
  fen >> placement >> side >> castling >> en_passant >> clock >> number_word;
  long number = number_word.empty() ? 1 : std::atol(number_word.c_str());
  bool white = side != "b";
  bool numbered = false;  // the move number before this move has been read
  std::size_t k = 0;
  while (k < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[k]))) {
      ++k;
      continue;
    }
    if (text[k] == '{') {
      const std::size_t end = text.find('}', k);
      if (end == std::string::npos) {
        record.problem = "a comment without its end";
        return;
      }
      record.comments.push_back(text.substr(k + 1, end - k - 1));
      k = end + 1;
      continue;
    }
    std::size_t end = k;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '{') ++end;
    const std::string word = text.substr(k, end - k);
    k = end;
    if (!record.result.empty()) {
      record.problem = "'" + word + "' after the result";
      return;
    }
    if (is_result(word)) {
      record.result = word;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(word[0]))) {
      const std::string expected = std::to_string(number) + (white ? "." : "...");
      if (word != expected || (!white && !record.moves.empty())) {
        record.problem = "move number '" + word + "' where '" + expected + "' belongs";
        return;
      }
      numbered = true;
      continue;
    }
    if (white ? !numbered : record.moves.empty() && !numbered) {
      record.problem = "the move '" + word + "' has no number";
      return;
    }
    record.moves.push_back(word);
    numbered = false;
    if (!white) ++number;
    white = !white;
  }
  if (record.result.empty()) record.problem = "no result at the end of the moves";
}

}  // namespace pgn_reading

// The records of a PGN text: tag lines, a blank line, the move text up to
// its result, a blank line.
inline std::vector<PgnRecord> read_pgn(const std::string& text) {
  std::vector<PgnRecord> records;
  std::istringstream in(text);
  std::string line, moves;
  bool in_moves = false;
  auto finish = [&] {
    pgn_reading::read_moves(moves, records.back());
    moves.clear();
    in_moves = false;
  };
  while (std::getline(in, line)) {
    std::string name, value;
    if (!in_moves && pgn_reading::read_tag(line, name, value)) {
      if (records.empty() || !records.back().moves.empty() || !records.back().result.empty()) records.emplace_back();
      records.back().tags.emplace_back(name, value);
    } else if (line.empty()) {
      if (in_moves) finish();
    } else {
      if (records.empty()) {
        records.emplace_back();
        records.back().problem = "moves before any tag";
      }
      in_moves = true;
      moves += line + "\n";
    }
  }
  if (in_moves) {
    records.back().problem = "no blank line after the moves";
    finish();
  }
  return records;
}

// Plays the move a SAN text names on the board; false, with the reason in
// `problem`, when the text names no legal move or more than one, marks a
// capture, check or mate wrongly, or names a start square it need not.
inline bool play_san(Engine& engine, const std::string& san, std::string& problem) {
  std::string text = san;
  char sign = 0;
  if (!text.empty() && (text.back() == '+' || text.back() == '#')) {
    sign = text.back();
    text.pop_back();
  }
  const Board& b = engine.board;
  const std::vector<const Move*> legal = legal_root_moves(engine);
  std::vector<const Move*> named;
  if (text == "O-O" || text == "O-O-O") {
    for (const Move* m : legal)
      if (m->castling && (m->to->file < m->from->file) == (text == "O-O")) named.push_back(m);
  } else {
    bool promotes = false;
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "=Q") == 0) {
      promotes = true;
      text.resize(text.size() - 2);
    }
    std::int32_t type = PAWN;
    const std::string letters = "NBRQK";
    if (!text.empty() && letters.find(text[0]) != std::string::npos) {
      type = static_cast<std::int32_t>(KNIGHT + letters.find(text[0]));
      text.erase(0, 1);
    }
    if (text.size() < 2) {
      problem = "'" + san + "' names no square";
      return false;
    }
    const int to_file = 'h' - text[text.size() - 2], to_rank = text.back() - '1';
    text.resize(text.size() - 2);
    bool capture = false;
    if (!text.empty() && text.back() == 'x') {
      capture = true;
      text.pop_back();
    }
    int from_file = -1, from_rank = -1;
    for (const char c : text) {
      if (c >= 'a' && c <= 'h' && from_file < 0 && from_rank < 0)
        from_file = 'h' - c;
      else if (c >= '1' && c <= '8' && from_rank < 0)
        from_rank = c - '1';
      else {
        problem = "'" + san + "' cannot be read";
        return false;
      }
    }
    if (to_file < 0 || to_file > 7 || to_rank < 0 || to_rank > 7 || (type == PAWN && capture != (from_file >= 0)) ||
        (type == PAWN && from_rank >= 0)) {
      problem = "'" + san + "' cannot be read";
      return false;
    }
    std::vector<const Move*> reaching;  // of the kind, to the target: the rivals a start square tells apart
    for (const Move* m : legal) {
      if (m->castling || type_of(b.cells[m->from->index].piece->code) != type) continue;
      if (m->to->file != to_file || m->to->rank != to_rank) continue;
      reaching.push_back(m);
      if ((from_file >= 0 && m->from->file != from_file) || (from_rank >= 0 && m->from->rank != from_rank)) continue;
      if (m->promotes != promotes) continue;
      const bool takes = m->en_passant_victim || b.cells[m->to->index].piece;
      if (takes != capture) {
        problem = "'" + san + "' marks a capture wrongly";
        return false;
      }
      named.push_back(m);
    }
    if (type != PAWN && (from_file >= 0 || from_rank >= 0) && reaching.size() < 2) {
      problem = "'" + san + "' names a start square no other move needs";
      return false;
    }
  }
  if (named.size() != 1) {
    problem = "'" + san + "' names " + std::to_string(named.size()) + " legal moves";
    return false;
  }
  const Move* m = named[0];
  play_coordinate_move(engine, m->from->file, m->from->rank, m->to->file, m->to->rank);
  const bool check = in_check(engine);
  const bool mate = check && legal_root_moves(engine).empty();
  const char expected = mate ? '#' : check ? '+' : 0;
  if (sign != expected) {
    problem = "'" + san + "' after which the side to move is " +
              (mate    ? "mated"
               : check ? "in check"
                       : "neither in check nor mated");
    return false;
  }
  return true;
}
