// pgn.h: a game as a PGN record in export form, for programs that read game
// scores (chess interfaces, databases, pgn-extract):
//
//   [Event "halvore-match"]
//   [Site "?"]
//   [Date "2026.12.18"]
//   [Round "3"]
//   [White "tuned.txt"]
//   [Black "defaults.txt"]
//   [Result "1-0"]
//   [FEN "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"]
//   [PlyCount "5"]
//   [SetUp "1"]
//   [Termination "normal"]
//
//   3. Bc4 Nf6 4. Ng5 d5 5. exd5 {checkmate} 1-0
//
// The seven tags every record has come first, in their fixed order, then the
// others in the order of their names. The moves are numbered from the FEN's
// move number; a game whose first move is Black's starts "12... Nf6". Lines
// of moves are at most 79 characters long, and a blank line ends the record.
#pragma once

#include <string>
#include <vector>

struct PgnGame {
  std::string event, site = "?", date, round, white, black;
  std::string result;              // "1-0", "0-1", "1/2-1/2" or "*"
  std::string fen;                 // the start position, six fields
  std::vector<std::string> moves;  // SAN
  std::string termination;         // the Termination tag; none when empty
  std::string comment;             // a comment before the result; none when empty
};

// The whole record, ending with its blank line.
std::string pgn_text(const PgnGame& game);

// A text as a tag's value: in quotes, with "\" and quotes escaped and line
// breaks and other control characters made spaces.
std::string pgn_tag_value(const std::string& text);
