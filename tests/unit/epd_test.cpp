// Unit tests of the EPD reader: segments, the best move, comments and id,
// record counts, reloading, the missing-file message, and the shipped file of
// start positions.
#include "epd/epd.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "board/engine.h"
#include "board/fen.h"
#include "moves/generate.h"
#include "search/iterate.h"
#include "support/temp_dir.h"
#include "support/test_board.h"

namespace {

// Writes `text` as an EPD file and loads it; returns what was printed.
std::string load_text(const TempDir& dir, const std::string& text, bool* result = nullptr) {
  const std::string name = dir.write("positions.epd", text);
  CaptureOutput capture;
  const bool loaded = load_epd_positions(name);
  if (result) *result = loaded;
  return capture.text();
}

// One record written out field by field, for exact comparison.
std::string describe(const EpdRecord& r) {
  std::string text = "fen[" + r.fen + "] bm[" + r.best_move + "] id[" + r.id + "]";
  for (int d = 0; d < 10; ++d)
    if (!r.comments[d].empty()) text += " c" + std::to_string(d) + "[" + r.comments[d] + "]";
  return text;
}

const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

}  // namespace

TEST(DropSpaces, RemovesEverySpace) {
  std::string text = " Nf3  Nc3 ";
  drop_spaces(text);
  EXPECT_EQ(text, "Nf3Nc3");
}

TEST(EpdReader, LinesGiveTheirFields) {
  struct Case {
    const char* name;
    std::string line;  // one line, no line end
    std::string record;
  };
  const std::vector<Case> cases = {
      {"best move after the position", START + " bm e4;", "fen[" + START + " ] bm[e4] id[]"},
      {"best move spaces removed", START + " bm Nf3  Nc3;", "fen[" + START + " ] bm[Nf3Nc3] id[]"},
      {"position and ; only", START + ";", "fen[" + START + "] bm[] id[]"},
      {"no ; at all: no segment", START + " bm e4", "fen[] bm[] id[]"},
      {"text after the last ; is ignored", START + "; id \"x\"", "fen[" + START + "] bm[] id[]"},
      {"best move and quoted id", START + " bm Ka2; id \"mate in two\";",
       "fen[" + START + " ] bm[Ka2] id[ \"mate in two\"]"},
      {"bm is read only in the first segment", START + "; bm e4;", "fen[" + START + "] bm[] id[]"},
      {"comments c0 and c9", START + "; c0 \"zero\"; c9 nine;", "fen[" + START + "] bm[] id[] c0[ \"zero\"] c9[ nine]"},
      {"only the first c of a segment counts", START + "; acme c5 x;", "fen[" + START + "] bm[] id[]"},
      {"a c at the end of a segment gives nothing", START + "; abc;", "fen[" + START + "] bm[] id[]"},
      {"an en-passant field c6 is read as comment 6", "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2;",
       "fen[rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2] bm[] id[] c6[ 0 2]"},
      {"a later segment overwrites", START + "; id \"a\"; c1 x; id \"b\"; c1 y;",
       "fen[" + START + "] bm[] id[ \"b\"] c1[ y]"},
      {"carriage return stays in the line", START + ";\r", "fen[" + START + "] bm[] id[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    bool loaded = false;
    EXPECT_EQ(load_text(dir, c.line, &loaded), "");
    EXPECT_TRUE(loaded);
    ASSERT_EQ(epd_records.size(), 1u);
    EXPECT_EQ(describe(epd_records[0]), c.record);
  }
}

// The end of the file is tested before each read: a final line end gives one
// more, empty, record, and an empty file gives one.
TEST(EpdReader, RecordCounts) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> fens;
  };
  const std::vector<Case> cases = {
      {"empty file", "", {""}},
      {"one line without line end", "a;", {"a"}},
      {"three lines with line ends", "a;\nb;\nc;\n", {"a", "b", "c", ""}},
      {"an empty line in the middle", "a;\n\nb;", {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    bool loaded = false;
    load_text(dir, c.text, &loaded);
    EXPECT_TRUE(loaded);
    std::vector<std::string> fens;
    for (const EpdRecord& r : epd_records) fens.push_back(r.fen);
    EXPECT_EQ(fens, c.fens);
  }
}

TEST(EpdReader, SecondLoadReplacesTheFirst) {
  TempDir dir;
  load_text(dir, "a;\nb;\nc;\n");
  ASSERT_EQ(epd_records.size(), 4u);
  load_text(dir, "d bm e4;");
  ASSERT_EQ(epd_records.size(), 1u);
  EXPECT_EQ(describe(epd_records[0]), "fen[d ] bm[e4] id[]");
}

TEST(EpdReader, MissingFileIsReportedWithTheNameAsGiven) {
  TempDir dir;
  load_text(dir, "a;\n");
  ASSERT_EQ(epd_records.size(), 2u);
  const std::string name = dir.file("") + "autotuning//autotuning_positions.epd";
  {
    // load_epd_file alone adds nothing and keeps the list
    CaptureOutput capture;
    load_epd_file(name);
    EXPECT_EQ(capture.text(), "IO error! Can't open " + name + " file\n");
    EXPECT_EQ(epd_records.size(), 2u);
  }
  CaptureOutput capture;
  EXPECT_FALSE(load_epd_positions(name));
  EXPECT_EQ(capture.text(), "IO error! Can't open " + name + " file\n");
  EXPECT_TRUE(epd_records.empty());
}

TEST(EpdReader, BackslashNameOpensTheFileBelowTheFolder) {
  TempDir dir;
  dir.write("autotuning/x.epd", "a;\n");
  CaptureOutput capture;
  EXPECT_TRUE(load_epd_positions(dir.file("") + "autotuning\\x.epd"));
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(epd_records.size(), 2u);
}

// A folder opens but cannot be read: the loop must still end.
TEST(EpdReader, FolderNameEnds) {
  TempDir dir;
  CaptureOutput capture;
  load_epd_positions(dir.file(""));
  EXPECT_LE(epd_records.size(), 1u);
}

// Every line of the shipped start positions is a legal position with both
// kings and a side to move, balanced in material, read without a message.
TEST(ShippedEpdFile, EveryPositionIsLegalAndBalanced) {
  TestEngine own;
  Engine& engine = own.engine;
  const std::string name = std::string(HALVORE_TEST_DATA) + "/../../autotuning/autotuning_positions.epd";
  {
    CaptureOutput capture;
    ASSERT_TRUE(load_epd_positions(name));
    EXPECT_EQ(capture.text(), "");
  }
  const std::vector<EpdRecord> records = epd_records;
  ASSERT_GE(records.size(), 25u);
  // the file ends with a line end: one empty record after the positions
  EXPECT_EQ(describe(records.back()), "fen[] bm[] id[]");

  std::set<std::string> placements;
  int black_to_move = 0;
  for (std::size_t i = 0; i + 1 < records.size(); ++i) {
    const EpdRecord& r = records[i];
    SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + r.fen);
    EXPECT_FALSE(r.id.empty());
    {
      CaptureOutput capture;
      read_fen(engine, r.fen);
      EXPECT_EQ(capture.text(), "") << "the FEN reader complained";
    }
    const Board& b = engine.board;
    ASSERT_NE(king_square(b, 0), nullptr);
    ASSERT_NE(king_square(b, 1), nullptr);
    ASSERT_TRUE(b.side_to_move == WHITE || b.side_to_move == BLACK);
    if (b.side_to_move == BLACK) ++black_to_move;

    // equal material (a bishop counts as a knight), at least six pawns each
    int material[2] = {}, pawns[2] = {};
    static constexpr int points[KING + 1] = {0, 1, 3, 3, 5, 9, 0};
    for (const auto& piece : b.pieces) {
      if (!piece->square) continue;
      const int colour = colour_of(piece->code) == WHITE ? 0 : 1;
      material[colour] += points[type_of(piece->code)];
      if (type_of(piece->code) == PAWN) ++pawns[colour];
    }
    EXPECT_EQ(material[0], material[1]);
    EXPECT_EQ(pawns[0], pawns[1]);
    EXPECT_GE(pawns[0], 6);

    // the side to move cannot take the other king, and has moves
    prepare_root(engine);
    engine.ply_states[0].forbidden_mask = king_square(b, b.side_to_move == WHITE ? 1 : 0)->mask;
    EXPECT_FALSE(generate_moves(engine));
    EXPECT_FALSE(engine.move_lists[engine.ply].empty());
    EXPECT_TRUE(placements.insert(r.fen.substr(0, r.fen.find(' '))).second) << "position appears twice";
  }
  EXPECT_GT(black_to_move, 0);
}
