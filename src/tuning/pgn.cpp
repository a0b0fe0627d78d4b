// pgn.cpp: the PGN record of a game.
#include "tuning/pgn.h"

#include <cstdlib>

#include "common/text.h"

namespace {

constexpr std::size_t MAX_LINE = 79;

// Adds the pieces of the move text to lines of at most MAX_LINE characters;
// a piece (a numbered move, a comment) is never split.
class MoveLines {
 public:
  void add(const std::string& piece) {
    if (!line_.empty() && line_.size() + 1 + piece.size() > MAX_LINE) {
      text_ += line_ + "\n";
      line_.clear();
    }
    line_ += (line_.empty() ? "" : " ") + piece;
  }
  std::string finish() { return text_ + line_ + "\n"; }

 private:
  std::string text_, line_;
};

std::string tag(const std::string& name, const std::string& value) {
  return "[" + name + " " + pgn_tag_value(value) + "]\n";
}

}  // namespace

std::string pgn_tag_value(const std::string& text) {
  std::string value = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') value += '\\';
    value += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
  }
  return value + "\"";
}

std::string pgn_text(const PgnGame& game) {
  std::string text = tag("Event", game.event) + tag("Site", game.site) + tag("Date", game.date) +
                     tag("Round", game.round) + tag("White", game.white) + tag("Black", game.black) +
                     tag("Result", game.result);
  text += tag("FEN", game.fen) + tag("PlyCount", std::to_string(game.moves.size())) + tag("SetUp", "1");
  if (!game.termination.empty()) text += tag("Termination", game.termination);
  text += "\n";

  // The side to move and the move number of the FEN (1 when missing).
  const std::vector<std::string> fields = split_words(game.fen);
  bool white = fields.size() < 2 || fields[1] != "b";
  unsigned long long number = fields.size() >= 6 ? std::strtoull(fields[5].c_str(), nullptr, 10) : 0;
  if (number == 0) number = 1;
  MoveLines lines;
  for (std::size_t k = 0; k < game.moves.size(); ++k) {
    if (white)
      lines.add(std::to_string(number) + ". " + game.moves[k]);
    else if (k == 0)
      lines.add(std::to_string(number) + "... " + game.moves[k]);
    else
      lines.add(game.moves[k]);
    if (!white) ++number;
    white = !white;
  }
  if (!game.comment.empty()) lines.add("{" + game.comment + "}");
  lines.add(game.result);
  return text + lines.finish() + "\n";
}
