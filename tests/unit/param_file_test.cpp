// Unit tests of the parameter files: the writer's exact text, the reader's
// scan rules and messages, the round trip, and the parameter files shipped in
// autotuning/.
#include "params/param_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "eval/eval_params.h"
#include "platform/platform.h"
#include "support/temp_dir.h"
#include "support/test_board.h"

namespace {

namespace fs = std::filesystem;

// Cuts at '\n' only, so a '\r' stays at the end of its line. Empty lines are kept: "a\n\nb" gives
// "a", "" and "b". An empty text gives no lines at all.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The body moves `start` past the newline before the loop searches again, so the next search
  // begins on the following line.
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // Keeps a last line that has no newline. After a final newline `start` equals the size, so no
  // empty line is added: "a\n" and "a" both give one line.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Undoes split_lines for a text that ends in a newline; a last line without one gains it. The
// edits below rely on this to leave the lines they don't touch byte for byte the same.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// What the writer produces for a set, as text.
std::string written_text(const EvalParams& params) {
  // The text makes a real trip through a file, as write_param_file takes a name. A failed write is
  // only recorded: an ASSERT returns without a value and would not compile in a function that
  // returns a string.
  TempDir dir;
  EXPECT_TRUE(write_param_file(params, dir.file("set.txt")));
  return read_text(dir.file("set.txt"));
}

// Pads on the left to four characters and never cuts: 5 becomes three spaces and "5", -20 one
// space and "-20", while -1000 stays five characters wide.
std::string pad4(int value) {
  const std::string text = std::to_string(value);
  // The size is unsigned, so without the test a five-character number would make 4 - 5 wrap round
  // to a huge count of spaces.
  return std::string(text.size() < 4 ? 4 - text.size() : 0, ' ') + text;
}

// Sets every value of the entries: value(entry number, value number).
void fill_entries(EvalParams& params, const std::function<std::int32_t(int, int)>& value) {
  // Goes over the optional entries too, not just the required ones. A table's value number k is
  // its square in flat order (0 is h1, 63 is a8), not its place in the written text.
  for (int n = 0; n < PARAM_ENTRY_COUNT; ++n)
    for (int k = 0; k < PARAM_ENTRIES[n].count; ++k) params.at(PARAM_ENTRIES[n].index + k) = value(n, k);
  // Comes last because the derived fields are worked out from the values just stored; done
  // earlier, they would still belong to the defaults.
  derive_params(params);
}

// A set whose entries hold values that all differ from each other and
// from the defaults, some of them five characters wide.
EvalParams distinct_set() {
  // The caller gets a complete set, derived fields included, since fill_entries ends with
  // derive_params.
  EvalParams params;
  // Entry n holds magnitudes from (n + 1) * 100 upwards, and a table adds at most 63, so two
  // entries never overlap. The sign alternates with n + k: unstopable_pawn_bonus is entry 25, so
  // its value is -2600, a figure the warning tests below expect; entry 10 starts 1100, -1101,
  // 1102.
  fill_entries(params, [](int n, int k) { return ((n + k) % 2 ? -1 : 1) * ((n + 1) * 100 + k); });
  return params;
}

// distinct_set holds only magnitudes of 100 and more, so after reading a file made from it, a -7
// means that the reader stored nothing there.
constexpr std::int32_t UNTOUCHED = -7;

// A set whose entries all hold UNTOUCHED: what a reader leaves alone shows.
EvalParams untouched_set() {
  // The optional entries get the marker as well, which lets a test tell whether the reader reset
  // them to their built-in values or left them alone.
  EvalParams params;
  fill_entries(params, [](int, int) { return UNTOUCHED; });
  return params;
}

// Lists the differences between the entries of two sets (empty: equal).
std::string entry_differences(const EvalParams& got, const EvalParams& want) {
  // Looks at the entries only. Derived fields such as total_start_material are not compared, so
  // tests that care about them check them separately.
  std::string report;
  for (const ParamEntry& entry : PARAM_ENTRIES)
    for (int k = 0; k < entry.count; ++k)
      if (got.at(entry.index + k) != want.at(entry.index + k))
        report += std::string(entry.key) + "[" + std::to_string(k) + "] = " + std::to_string(got.at(entry.index + k)) +
                  ", expected " + std::to_string(want.at(entry.index + k)) + "\n";
  // Callers compare this with "", so a failing test prints the full list of wrong values with
  // their keys, not merely that the sets differ.
  return report;
}

// The entries every file has; the optional ones after them are written only
// where a set differs from the built-in values.
const std::span<const ParamEntry> WRITTEN_ENTRIES{PARAM_ENTRIES, REQUIRED_PARAM_ENTRIES};

// The line on which each entry's declaration starts in a written file,
// following the rows of PARAM_ENTRIES: each writes the lines of its `before`
// text, then one line (nine for a table block).
int declaration_line(const std::string& key) {
  // The result is an index into split_lines, counted from 0. If king_bonuses_MG starts at line L,
  // its block takes nine lines and the text before pawn_bonuses_EG another four, so
  // pawn_bonuses_EG starts at L + 13.
  int line = 0;
  for (const ParamEntry& entry : WRITTEN_ENTRIES) {
    // Added before the key is compared, so the answer is the line of the declaration itself and
    // not that of the heading or empty line above it.
    line += static_cast<int>(std::count(entry.before, entry.before + std::strlen(entry.before), '\n'));
    if (key == entry.key) return line;
    // A table block is its opening line and eight rows; a scalar and the island array each fit on
    // one line.
    line += entry.kind == ParamKind::Table ? 9 : 1;
  }
  ADD_FAILURE() << "no entry " << key;
  // Far enough below zero that adding one of the small offsets in expect_lines still gives a
  // negative line, which its range check then refuses.
  return -1000000;
}

// The number of lines of a written file.
int written_line_count() {
  // Right only for a set whose optional entries have their built-in values, as the writer adds
  // further lines for those that differ.
  const ParamEntry& last = WRITTEN_ENTRIES.back();
  return declaration_line(last.key) + (last.kind == ParamKind::Table ? 9 : 1);
}

// The line `offset` lines from the start of the declaration of `key`.
struct LineAt {
  std::string key;
  // Negative for the lines above the declaration, 0 for the declaration itself, 1 to 8 for the
  // rows of a table.
  int offset;
  // Compared as a whole line, so the spaces at the end of a table's opening line count.
  std::string text;
};

// The ASSERT leaves only this helper: after a line out of range the remaining ones are skipped,
// but the calling test goes on.
void expect_lines(const std::vector<std::string>& lines, const std::vector<LineAt>& expected) {
  for (const LineAt& at : expected) {
    // Counted from 0 like the vector; the failure message adds 1 to give the number an editor
    // shows.
    const int number = declaration_line(at.key) + at.offset;
    ASSERT_TRUE(number >= 0 && number < static_cast<int>(lines.size())) << at.key << " " << at.offset;
    EXPECT_EQ(lines[number], at.text) << "line " << number + 1 << " (" << at.key << " " << at.offset << ")";
  }
}

// The headings are spelled out here and not taken from the `before` texts of PARAM_ENTRIES, so a
// change to those texts makes the layout test fail.
const std::string COMMENT_MATERIAL = "//////////////////////material values//////////////////////////////";
const std::string COMMENT_MIDDLE_GAME =
    "//////////////followed constants relevant only for Middle Game purposes/////////////////";
const std::string COMMENT_END_GAME =
    "//////////////followed constants relevant only for End Game purposes/////////////////";

}  // namespace

// The layout of the written default set. Line numbers follow from the rows
// of PARAM_ENTRIES; each entry's declaration is checked together with the
// lines between it and the declaration before it, which pins the text of the
// entries every shipped file holds. A term added later only moves what
// follows it.
TEST(ParamWriter, DefaultSetHasTheExactLayout) {
  // A default set has no optional entry that differs from its built-in value, so the expected text
  // ends with the last required entry.
  const EvalParams defaults;
  const std::string text = written_text(defaults);
  // Must stop the test here, since back() on an empty string is undefined.
  ASSERT_FALSE(text.empty());
  // split_lines gives the same lines with or without a final newline, so the end of the file is
  // checked on the raw text.
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text.substr(text.size() - 2), "\n\n") << "no empty line after the last one";
  const std::vector<std::string> lines = split_lines(text);
  // Stops the test on a mismatch, because the loop below indexes `lines` without a range check.
  // Equal counts also show that no optional entry was written.
  ASSERT_EQ(static_cast<int>(lines.size()), written_line_count());

  // Every entry is written in row order, each under its own key.
  for (const ParamEntry& entry : WRITTEN_ENTRIES)
    EXPECT_EQ(lines[declaration_line(entry.key)].rfind(std::string("const int ") + entry.key, 0), 0u) << entry.key;

  // Rank 1 of the pawn tables, the same in the middle game and end game blocks, and also the line
  // that closes the block.
  const std::string PAWN_LAST_ROW = "{   0,   0,   0,   0,   0,   0,   0,   0}  };";
  // Many lines are checked twice, once from each neighbour. The BP_value line, for instance, is
  // offset 0 of BP_value and offset -1 of WP_value, which proves that nothing stands between the
  // two. When an entry is added or moved, the offsets around it have to follow.
  expect_lines(lines, {
                          {"BP_value", -4, "//this is auto build configured file"},
                          {"BP_value", -3, ""},
                          {"BP_value", -2, COMMENT_MATERIAL},
                          {"BP_value", -1, ""},
                          {"BP_value", 0, "const int BP_value = 100;"},
                          {"WP_value", -1, "const int BP_value = 100;"},
                          {"WQ_value", 0, "const int WQ_value = 900;"},
                          {"pawn_bonuses_MG", -4, "const int WQ_value = 900;"},
                          {"pawn_bonuses_MG", -3, ""},
                          {"pawn_bonuses_MG", -2, COMMENT_MIDDLE_GAME},
                          {"pawn_bonuses_MG", -1, ""},
                          // the default pawn_bonuses_MG block, followed by one empty line
                          {"pawn_bonuses_MG", 0, "const int pawn_bonuses_MG[8][8] = {   "},
                          {"pawn_bonuses_MG", 1, "{   0,   0,   0,   0,   0,   0,   0,   0},"},
                          {"pawn_bonuses_MG", 2, "{  50,  50,  50,  50,  50,  50,  50,  50},"},
                          {"pawn_bonuses_MG", 3, "{  10,  10,  10,  10,  10,  10,  10,  10},"},
                          {"pawn_bonuses_MG", 4, "{   5,   5,  10,  25,  25,  10,   5,   5},"},
                          {"pawn_bonuses_MG", 5, "{   0,   0,   0,  20,  20,   0,   0,   0},"},
                          {"pawn_bonuses_MG", 6, "{   5,  -5,  10,   0,   0, -10,  -5,   5},"},
                          {"pawn_bonuses_MG", 7, "{   5,  10,  10, -20, -20,  10,  10,   5},"},
                          {"pawn_bonuses_MG", 8, PAWN_LAST_ROW},
                          {"knight_bonuses_MG", -2, PAWN_LAST_ROW},
                          {"knight_bonuses_MG", -1, ""},
                          {"knight_bonuses_MG", 0, "const int knight_bonuses_MG[8][8] = {   "},
                          {"bishop_bonuses_MG", -2, "{ -50, -40, -30, -30, -30, -30, -40, -50}  };"},
                          {"bishop_bonuses_MG", -1, ""},
                          {"rook_bonuses_MG", -2, "{ -20, -10, -10, -10, -10, -10, -10, -20}  };"},
                          {"rook_bonuses_MG", -1, ""},
                          {"queen_bonuses_MG", -2, "{   0,   0,   0,   5,   5,   0,   0,   0}  };"},
                          {"queen_bonuses_MG", -1, ""},
                          {"king_bonuses_MG", -2, "{ -20, -10, -10,  -5,  -5, -10, -10, -20}  };"},
                          {"king_bonuses_MG", -1, ""},
                          {"king_bonuses_MG", 0, "const int king_bonuses_MG[8][8] = {   "},
                          {"king_bonuses_MG", 8, "{  20,  30,  10,   0,   0,  10,  30,  20}  };"},
                          // two empty lines after the sixth block of a section
                          {"pawn_bonuses_EG", -5, "{  20,  30,  10,   0,   0,  10,  30,  20}  };"},
                          {"pawn_bonuses_EG", -4, ""},
                          {"pawn_bonuses_EG", -3, ""},
                          {"pawn_bonuses_EG", -2, COMMENT_END_GAME},
                          {"pawn_bonuses_EG", -1, ""},
                          {"pawn_bonuses_EG", 0, "const int pawn_bonuses_EG[8][8] = {   "},
                          {"knight_bonuses_EG", -2, PAWN_LAST_ROW},
                          {"knight_bonuses_EG", -1, ""},
                          {"bishop_bonuses_EG", -2, "{ -50, -40, -30, -30, -30, -30, -40, -50}  };"},
                          {"bishop_bonuses_EG", -1, ""},
                          {"rook_bonuses_EG", -2, "{ -20, -10, -10, -10, -10, -10, -10, -20}  };"},
                          {"rook_bonuses_EG", -1, ""},
                          {"queen_bonuses_EG", -2, "{   0,   0,   0,   5,   5,   0,   0,   0}  };"},
                          {"queen_bonuses_EG", -1, ""},
                          {"king_bonuses_EG", -2, "{ -20, -10, -10,  -5,  -5, -10, -10, -20}  };"},
                          {"king_bonuses_EG", -1, ""},
                          {"king_bonuses_EG", 0, "const int king_bonuses_EG[8][8] = {   "},
                          {"double_pawn_penalty", -3, "{ -50, -30, -30, -30, -30, -30, -30, -50}  };"},
                          {"double_pawn_penalty", -2, ""},
                          {"double_pawn_penalty", -1, ""},
                          {"double_pawn_penalty", 0, "const int double_pawn_penalty = -11;"},
                          {"pawn_islands_penalty", -1, "const int double_pawn_penalty = -11;"},
                          {"pawn_islands_penalty", 0, "const int pawn_islands_penalty[5] = {-1,-12,-4,-9,-10};"},
                          {"passed_pawn_bonus", -1, "const int pawn_islands_penalty[5] = {-1,-12,-4,-9,-10};"},
                          {"passed_pawn_bonus", 0, "const int passed_pawn_bonus = 1;"},
                          {"unstopable_pawn_bonus", -1, "const int passed_pawn_bonus = 1;"},
                          {"unstopable_pawn_bonus", 0, "const int unstopable_pawn_bonus = 62;"},
                          {"close_to_enemy_king_bonus", -2, "const int unstopable_pawn_bonus = 62;"},
                          {"close_to_enemy_king_bonus", -1, ""},
                          {"close_to_enemy_king_bonus", 0, "const int close_to_enemy_king_bonus = 10;"},
                          {"knight_outpost_bonus", -2, "const int close_to_enemy_king_bonus = 10;"},
                          {"knight_outpost_bonus", -1, ""},
                          {"knight_outpost_bonus", 0, "const int knight_outpost_bonus = 12;"},
                          {"rook_on_semi_opened_file", -2, "const int knight_outpost_bonus = 12;"},
                          {"rook_on_semi_opened_file", -1, ""},
                          {"rook_on_semi_opened_file", 0, "const int rook_on_semi_opened_file = 7;"},
                          {"rook_on_opened_file", -1, "const int rook_on_semi_opened_file = 7;"},
                          {"rook_on_opened_file", 0, "const int rook_on_opened_file = 23;"},
                          {"bishop_pair_bonus", -2, "const int rook_on_opened_file = 23;"},
                          {"bishop_pair_bonus", -1, ""},
                          {"bishop_pair_bonus", 0, "const int bishop_pair_bonus = 19;"},
                      });
}

// Every value comes from its own flat index: a set holding its index in every
// field shows where each written number was taken from.
TEST(ParamWriter, EntriesComeFromTheirIndexes) {
  // derive_params is not needed here, as the test looks only at the written text and derived
  // fields are no entries.
  EvalParams tagged;
  for (int i = 0; i < DERIVED_INDEX; ++i) tagged.at(i) = i;
  const std::vector<std::string> lines = split_lines(written_text(tagged));
  // Holds only as long as the optional entries of this set keep their built-in values; one that
  // differed would add lines after the last required entry.
  ASSERT_EQ(static_cast<int>(lines.size()), written_line_count());

  // Each key against the field it must be written from, named here
  // independently of PARAM_ENTRIES.
  const std::vector<std::pair<std::string, int>> scalars = {
      {"BP_value", EVAL_PARAM_INDEX(material_value[BLACK + PAWN])},
      {"WP_value", EVAL_PARAM_INDEX(material_value[WHITE + PAWN])},
      {"BKn_value", EVAL_PARAM_INDEX(material_value[BLACK + KNIGHT])},
      {"WKn_value", EVAL_PARAM_INDEX(material_value[WHITE + KNIGHT])},
      {"BB_value", EVAL_PARAM_INDEX(material_value[BLACK + BISHOP])},
      {"WB_value", EVAL_PARAM_INDEX(material_value[WHITE + BISHOP])},
      {"BR_value", EVAL_PARAM_INDEX(material_value[BLACK + ROOK])},
      {"WR_value", EVAL_PARAM_INDEX(material_value[WHITE + ROOK])},
      {"BQ_value", EVAL_PARAM_INDEX(material_value[BLACK + QUEEN])},
      {"WQ_value", EVAL_PARAM_INDEX(material_value[WHITE + QUEEN])},
      {"double_pawn_penalty", EVAL_PARAM_INDEX(double_pawn_penalty)},
      {"passed_pawn_bonus", EVAL_PARAM_INDEX(passed_pawn_bonus)},
      {"unstopable_pawn_bonus", EVAL_PARAM_INDEX(unstopable_pawn_bonus)},
      {"close_to_enemy_king_bonus", EVAL_PARAM_INDEX(close_to_enemy_king_bonus)},
      {"knight_outpost_bonus", EVAL_PARAM_INDEX(knight_outpost_bonus)},
      {"rook_on_semi_opened_file", EVAL_PARAM_INDEX(rook_on_semi_opened_file)},
      {"rook_on_opened_file", EVAL_PARAM_INDEX(rook_on_opened_file)},
      {"bishop_pair_bonus", EVAL_PARAM_INDEX(bishop_pair_bonus)},
  };
  // The whole line is compared, so both the number and its spacing are pinned: a scalar is written
  // without padding, unlike a table value.
  for (const auto& [key, index] : scalars)
    EXPECT_EQ(lines[declaration_line(key)], "const int " + key + " = " + std::to_string(index) + ";");
  // The five island values lie next to each other and are written in rising index order, with
  // commas but no spaces between them.
  const int islands = EVAL_PARAM_INDEX(pawn_islands_penalty);
  std::string island_values;
  for (int k = 0; k < 5; ++k) island_values += (k ? "," : "") + std::to_string(islands + k);
  EXPECT_EQ(lines[declaration_line("pawn_islands_penalty")],
            "const int pawn_islands_penalty[5] = {" + island_values + "};");

  // Each block starts with the table's a8 entry (first index + 63) and ends
  // with its h1 entry (first index).
  const std::vector<std::pair<std::string, int>> tables = {
      {"pawn_bonuses_MG", EVAL_PARAM_INDEX(middle_game[PAWN])},
      {"knight_bonuses_MG", EVAL_PARAM_INDEX(middle_game[KNIGHT])},
      {"bishop_bonuses_MG", EVAL_PARAM_INDEX(middle_game[BISHOP])},
      {"rook_bonuses_MG", EVAL_PARAM_INDEX(middle_game[ROOK])},
      {"queen_bonuses_MG", EVAL_PARAM_INDEX(middle_game[QUEEN])},
      {"king_bonuses_MG", EVAL_PARAM_INDEX(middle_game[KING])},
      {"pawn_bonuses_EG", EVAL_PARAM_INDEX(end_game[PAWN])},
      {"knight_bonuses_EG", EVAL_PARAM_INDEX(end_game[KNIGHT])},
      {"bishop_bonuses_EG", EVAL_PARAM_INDEX(end_game[BISHOP])},
      {"rook_bonuses_EG", EVAL_PARAM_INDEX(end_game[ROOK])},
      {"queen_bonuses_EG", EVAL_PARAM_INDEX(end_game[QUEEN])},
      {"king_bonuses_EG", EVAL_PARAM_INDEX(end_game[KING])},
  };
  // Only the two outer rows are checked, which is enough to show the table's first index and the
  // direction of the squares. A table written from its neighbour's index, or mirrored, would not
  // match.
  for (const auto& [key, first] : tables) {
    const int number = declaration_line(key);
    EXPECT_EQ(lines[number], "const int " + key + "[8][8] = {   ");
    std::string first_row = "{", last_row = "{";
    for (int c = 0; c < 8; ++c) {
      // Squares fall from left to right: the first row runs from 63 (a8) down to 56 (h8). For a
      // table starting at index 200 that is 263 down to 256.
      first_row += pad4(first + 63 - c) + (c < 7 ? "," : "},");
      // The last row runs from 7 (a1) down to 0 (h1), and its ending closes both the row and the
      // table.
      last_row += pad4(first + 7 - c) + (c < 7 ? "," : "}  };");
    }
    EXPECT_EQ(lines[number + 1], first_row) << key;
    EXPECT_EQ(lines[number + 8], last_row) << key;
  }
}

// Calls the table writer directly on a stream, so widths can be tried that no shipped set holds.
TEST(ParamWriter, TableValuesAreRightAlignedAndWideValuesWrittenWhole) {
  std::int32_t table[BOARD_SQUARES] = {};
  table[63] = -1000;  // a8: first value of the first row
  table[56] = 5;      // h8: last value of the first row
  table[7] = -3;      // a1: first value of the last row
  table[0] = 123456;  // h1: last value of the last row
  // One value at each corner is enough to show which square goes where; the other sixty stay 0.
  std::ostringstream out;
  write_param_table("some_table", table, out);
  const std::string zero_row = "{   0,   0,   0,   0,   0,   0,   0,   0},\n";
  // -1000 takes five characters and makes the row one longer; it is neither cut nor allowed to
  // shift the padding of the values after it.
  std::string expected = "const int some_table[8][8] = {   \n{-1000,   0,   0,   0,   0,   0,   0,   5},\n";
  // The six ranks between the corner rows are all zeros, and each still ends in a comma.
  for (int r = 0; r < 6; ++r) expected += zero_row;
  // The six digits of 123456 follow the comma directly, so columns stop lining up, but the text
  // can still be read back.
  expected += "{  -3,   0,   0,   0,   0,   0,   0,123456}  };\n";
  EXPECT_EQ(out.str(), expected);
}

TEST(ParamWriter, ReplacesAnExistingFile) {
  TempDir dir;
  // The old content is longer than a written set and ends in a declaration of its own. A writer
  // that overwrote from the start without emptying the file would leave that tail behind, and the
  // comparison would show it.
  const std::string name = dir.write("existing.txt", std::string(20000, 'x') + "\nconst int BP_value = 1;\n");
  const EvalParams defaults;
  CaptureOutput capture;
  EXPECT_TRUE(write_param_file(defaults, name));
  // A successful write prints nothing.
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(read_text(name), written_text(defaults));
}

TEST(ParamWriter, UnopenableFileIsReportedWithTheNameAsGiven) {
  TempDir dir;
  // The folder does not exist, so the open fails. The backslash matters: on systems other than
  // Windows the name is turned into one with slashes for opening, yet the message has to show it
  // as the caller gave it.
  const std::string name = dir.file("") + "no_such_folder\\best_conf_1.txt";
  const EvalParams defaults;
  CaptureOutput capture;
  EXPECT_FALSE(write_param_file(defaults, name));
  EXPECT_EQ(capture.text(), "IO error! Can't generate file " + name + "\n");
  // The writer does not create missing folders; a caller has to make them first.
  EXPECT_FALSE(fs::exists(dir.file("no_such_folder")));
}

// The backslash is the directory separator of the names the engine
// composes: Windows opens them as they are, other systems get slashes.
TEST(ParamFile, NativePathMapsTheBackslashOnlyWhereNeeded) {
#ifdef _WIN32
  EXPECT_EQ(native_path("autotuning\\best_conf_3.txt"), "autotuning\\best_conf_3.txt");
#else
  EXPECT_EQ(native_path("autotuning\\best_conf_3.txt"), "autotuning/best_conf_3.txt");
#endif
  // Slashes pass through on both kinds of system, and a doubled one is not collapsed, so this is
  // no general tidying of paths.
  EXPECT_EQ(native_path("autotuning//judge_eval.txt"), "autotuning//judge_eval.txt");
}

// Written and read back, a set gives the same entries, and the derived
// fields follow the values read. The name uses the engine's backslash.
TEST(ParamFile, RoundTripGivesTheSameEntries) {
  EvalParams tagged;
  for (int i = 0; i < DERIVED_INDEX; ++i) tagged.at(i) = i;
  // The reader rebuilds the derived fields from what it read, so the set it is compared with needs
  // them rebuilt too.
  derive_params(tagged);
  // The sets complement each other: the defaults are the ordinary case, the distinct set brings
  // wide and negative numbers and the optional entries, and the tagged one reveals values that
  // changed places.
  const std::vector<std::pair<std::string, EvalParams>> sets = {
      {"defaults", EvalParams()}, {"distinct", distinct_set()}, {"tagged", tagged}};
  for (const auto& [name, set] : sets) {
    TempDir dir;
    // Has to come before the write, as the writer fails when the folder is missing.
    fs::create_directories(dir.file("autotuning"));
    const std::string file_name = dir.file("") + "autotuning\\best_conf_3.txt";
    ASSERT_TRUE(write_param_file(set, file_name)) << name;
    // Looks with a slash, which proves the file landed inside the folder and not beside it under a
    // name that contains a backslash.
    EXPECT_TRUE(fs::exists(dir.file("autotuning/best_conf_3.txt"))) << name;

    // Starts from the marker value, so an entry the reader skipped shows up as -7 and cannot pass
    // by already holding the right default.
    EvalParams read = untouched_set();
    CaptureOutput capture;
    const bool ok = read_param_file(read, file_name);
    const std::string output = capture.text();
    EXPECT_TRUE(ok) << name;
    EXPECT_EQ(output, "") << name;
    EXPECT_EQ(entry_differences(read, set), "") << name;
    // entry_differences leaves out the derived fields, so two of them are compared here as a
    // sample.
    EXPECT_EQ(read.total_start_material, set.total_start_material) << name;
    EXPECT_EQ(read.tropism_table[0][63], set.tropism_table[0][63]) << name;
  }
  // The checks in the loop set one computed total against another; this fixed figure pins the
  // default one by itself.
  EXPECT_EQ(EvalParams().total_start_material, 7800);
}

// A file that can't be opened differs from one that is empty: here even the optional entries keep
// what they held, while an empty file resets them to built-in values, as the next test shows.
TEST(ParamReader, MissingFileIsReportedAndTheSetIsNotTouched) {
  TempDir dir;
  const std::string name = dir.file("") + "autotuning\\best_conf_3.txt";
  EvalParams params = untouched_set();
  params.total_start_material = 1;  // derive_params would rebuild it
  CaptureOutput capture;
  EXPECT_FALSE(read_param_file(params, name));
  EXPECT_EQ(capture.text(), "IO error! Can't open file " + name + "\n");
  EXPECT_EQ(entry_differences(params, untouched_set()), "");
  // entry_differences would not notice a rebuilt total, so the field set by hand above is checked
  // directly.
  EXPECT_EQ(params.total_start_material, 1);
}

// Every key missing: one message per key, in key order, with the search texts
// exactly as looked for (some end with a space).
TEST(ParamReader, EmptyFileReportsEveryKeyInOrder) {
  TempDir dir;
  dir.write("empty.txt", "");
  std::string expected;
  // Only the required entries are reported. A missing optional entry is normal and gives no
  // message.
  for (const ParamEntry& entry : WRITTEN_ENTRIES)
    expected += "Error! not found '" + std::string(entry.search) + "' in the config file\n";
  EvalParams params = untouched_set();
  CaptureOutput capture;
  // One failed key makes the result false but does not end the reading; otherwise only the first
  // message would appear.
  EXPECT_FALSE(read_param_file(params, dir.file("empty.txt")));
  EXPECT_EQ(capture.text(), expected);
  // The optional entries take their built-in values; the others stay.
  EvalParams want = untouched_set();
  // `terms` and `search` are the optional groups, and they are reset even though the read as a
  // whole fails.
  want.terms = EvalTerms{};
  want.search = DEFAULT_SEARCH_PARAMS;
  EXPECT_EQ(entry_differences(params, want), "");
}

// The reader looks for each key as written, or with a space after it where a
// longer key could otherwise match; these searches are part of the file
// format and stay as they are.
TEST(ParamReader, SearchTextsOfTheKeys) {
  const std::vector<std::string> with_space = {"BP_value", "WP_value", "BKn_value",        "WKn_value",
                                               "BB_value", "WB_value", "BR_value",         "WR_value",
                                               "BQ_value", "WQ_value", "bishop_pair_bonus"};
  // First the listed keys, then the rest of PARAM_ENTRIES, so a new entry falls under the second
  // rule unless its key is added to the list.
  for (const std::string& key : with_space) {
    const auto entry = std::find_if(std::begin(PARAM_ENTRIES), std::end(PARAM_ENTRIES),
                                    [&key](const ParamEntry& e) { return key == e.key; });
    // Stops the test, because the end iterator must not be dereferenced on the next line.
    ASSERT_NE(entry, std::end(PARAM_ENTRIES)) << key;
    EXPECT_EQ(std::string(entry->search), key + " ");
  }
  for (const ParamEntry& entry : PARAM_ENTRIES) {
    const std::string key = entry.key;
    if (std::find(with_space.begin(), with_space.end(), key) == with_space.end()) {
      // Searched for without a space, such a key is also found at the start of a longer name; a
      // warning case below has passed_pawn_bonus read from passed_pawn_bonus_EG.
      EXPECT_EQ(std::string(entry.search), key);
    }
  }
}

namespace {

// Line-based edits of the written text of distinct_set().
using Lines = std::vector<std::string>;

// Matches only at the start of a line and returns the first hit, so for a prefix shared by two
// keys the earlier line is taken. Without a hit it records a failure and returns 0.
std::size_t line_of(const Lines& lines, const std::string& prefix) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return i;
  ADD_FAILURE() << "no line starts with " << prefix;
  return 0;
}

// Turns an edit of lines into an edit of a whole text: split, change, join. The returned function
// holds its own copy of `edit`, as it is called long after this one has returned.
std::function<std::string(const std::string&)> edit_lines(const std::function<void(Lines&)>& edit) {
  return [edit](const std::string& text) {
    Lines lines = split_lines(text);
    edit(lines);
    return join_lines(lines);
  };
}

// Replaces the line that starts with `prefix`.
std::function<std::string(const std::string&)> replace_line(const std::string& prefix, const std::string& line) {
  // The line is looked up only when the edit is applied, inside the loop over the cases, so a
  // missing prefix is reported under the name of its case. Both strings are captured by copy
  // because the caller's temporaries are gone by then.
  return edit_lines([prefix, line](Lines& lines) { lines[line_of(lines, prefix)] = line; });
}

// Drops the last value of row `row` (0..7) of a table block.
void drop_last_value(Lines& lines, const std::string& key, int row) {
  // The + 1 steps over the opening line, so row 0 is rank 8 and row 7 is rank 1.
  std::string& line = lines[line_of(lines, "const int " + key + "[8][8]") + 1 + row];
  const std::size_t brace = line.find('}');
  // Erases from the last comma inside the braces up to the closing brace: "{ 10, 20}," becomes "{
  // 10},". The comma after the brace, which separates the rows, stays.
  line.erase(line.rfind(',', brace), brace - line.rfind(',', brace));
}

// The flat index of table entry `square` of the entry named `key`.
int table_index(const std::string& key, int square) {
  // Searches the optional entries as well. `square` is the flat offset, 0 for h1 and 63 for a8.
  for (const ParamEntry& entry : PARAM_ENTRIES)
    if (key == entry.key) return entry.index + square;
  ADD_FAILURE() << key;
  return 0;
}

// Both ends are included. Row r of the file, counted from 0, holds squares 63 - 8r down to 56 -
// 8r; a row 3 that lacks its last value therefore leaves square 32 alone, and a last row that
// lacks it leaves square 0.
void keep_untouched(EvalParams& expected, const std::string& key, int first_square, int last_square) {
  for (int s = first_square; s <= last_square; ++s) expected.at(table_index(key, s)) = UNTOUCHED;
}

// Quotes the plain key. The message for a key that is not found quotes the search text instead,
// which may end in a space.
std::string parse_error(const std::string& key) { return "Error! while parsing '" + key + "' in the config file\n"; }

// One edited file and everything reading it must produce. The edit works on the written text of
// distinct_set() and the read goes into untouched_set(), so `expect` only has to describe what the
// edit changes.
struct ReaderCase {
  const char* name;
  std::function<std::string(const std::string&)> edit;  // applied to the written distinct set
  // What read_param_file returns; false as soon as any required key fails, though the others are
  // still read.
  bool result;
  // All that the reader prints, compared exactly, so an additional message fails the case too.
  std::string output;
  std::function<void(EvalParams&)> expect;  // turns distinct_set() into what is read
};

}  // namespace

TEST(ParamReader, ScanRulesOnEditedFiles) {
  // For cases where every value arrives as written. In a failing case it says that the whole table
  // was stored before the reader met the error.
  const auto nothing = [](EvalParams&) {};
  const std::vector<ReaderCase> cases = {
      {"a key inside a comment before its declaration is the one read",
       [](const std::string& text) { return "// BP_value = 50; the first occurrence counts\n" + text; }, true, "",
       [](EvalParams& e) { e.material_value[17] = 50; }},
      {"the last = before the ; opens the value",
       replace_line("const int passed_pawn_bonus", "const int passed_pawn_bonus = = 3;"), true, "",
       [](EvalParams& e) { e.passed_pawn_bonus = 3; }},
      {"a ; before any = fails", replace_line("const int passed_pawn_bonus", "const int passed_pawn_bonus; = 3;"),
       false, parse_error("passed_pawn_bonus"), [](EvalParams& e) { e.passed_pawn_bonus = UNTOUCHED; }},
      {"a value without a number reads 0; out of range clamps", edit_lines([](Lines& lines) {
         // Neither a word nor a number too large for 32 bits counts as a failure: the reader
         // returns true and prints nothing. Only param_text_warnings, tested further down, tells
         // the user.
         lines[line_of(lines, "const int WP_value")] = "const int WP_value = pawn;";
         lines[line_of(lines, "const int WQ_value")] = "const int WQ_value = 99999999999;";
         lines[line_of(lines, "const int BQ_value")] = "const int BQ_value = -99999999999;";
       }),
       true, "",
       [](EvalParams& e) {
         // material_value is indexed by colour plus piece type: 9 is WP_value, 13 WQ_value, 17
         // BP_value and 21 BQ_value.
         e.material_value[9] = 0;
         e.material_value[13] = INT32_MAX;
         e.material_value[21] = INT32_MIN;
       }},
      {"a key without its trailing space is not found", replace_line("const int BP_value", "const int BP_value=100;"),
       false, "Error! not found 'BP_value ' in the config file\n",
       [](EvalParams& e) { e.material_value[17] = UNTOUCHED; }},
      {"a middle row with seven values is accepted",
       edit_lines([](Lines& lines) { drop_last_value(lines, "pawn_bonuses_MG", 3); }), true, "",
       [](EvalParams& e) { keep_untouched(e, "pawn_bonuses_MG", 32, 32); }},
      {"a last row with seven values fails",
       edit_lines([](Lines& lines) { drop_last_value(lines, "king_bonuses_EG", 7); }), false,
       parse_error("king_bonuses_EG"), [](EvalParams& e) { keep_untouched(e, "king_bonuses_EG", 0, 0); }},
      {"a ninth row fails", edit_lines([](Lines& lines) {
         // The opening line plus eight is the block's last row.
         const std::size_t last = line_of(lines, "const int knight_bonuses_MG[8][8]") + 8;
         // Takes the table's closing brace away from the eighth row so that the ninth, inserted
         // next, can carry it. All 64 values are stored before the extra row is met, so nothing
         // stays untouched.
         lines[last].replace(lines[last].find("}  };"), 5, "},");
         lines.insert(lines.begin() + static_cast<long>(last) + 1, "{   1,   1,   1,   1,   1,   1,   1,   1}  };");
       }),
       false, parse_error("knight_bonuses_MG"), nothing},
      {"a ninth value in a row fails", edit_lines([](Lines& lines) {
         std::string& row = lines[line_of(lines, "const int bishop_bonuses_MG[8][8]") + 3];
         // Gives the third row a ninth value. Three rows of eight fill squares 63 down to 40,
         // which leaves 39 down to 0 as they were.
         row.insert(row.find('}'), ",   9");
       }),
       false, parse_error("bishop_bonuses_MG"),
       // rows 1 and 2 and the eight values of row 3 were stored; rows 4 to 8 were not reached
       [](EvalParams& e) { keep_untouched(e, "bishop_bonuses_MG", 0, 39); }},
      {"a trailing comma after the last row fails", edit_lines([](Lines& lines) {
         std::string& row = lines[line_of(lines, "const int rook_bonuses_MG[8][8]") + 8];
         // The comma announces a ninth row that never comes. The reader fails although all 64
         // values are already stored.
         row.replace(row.find("}  };"), 5, "},  };");
       }),
       false, parse_error("rook_bonuses_MG"), nothing},
      {"braces nested three deep fail",
       edit_lines([](Lines& lines) { lines[line_of(lines, "const int queen_bonuses_MG[8][8]") + 1].insert(0, "{"); }),
       false, parse_error("queen_bonuses_MG"), [](EvalParams& e) { keep_untouched(e, "queen_bonuses_MG", 0, 63); }},
      {"a comma before the table's first brace stores nothing",
       replace_line("const int pawn_bonuses_EG[8][8]", "const int pawn_bonuses_EG[8][8], 5, = {   "), true, "",
       nothing},
      {"a } before the table's first brace fails without storing",
       replace_line("const int rook_bonuses_EG[8][8]", "const int rook_bonuses_EG[8][8], 5 } = {   "), false,
       parse_error("rook_bonuses_EG"), [](EvalParams& e) { keep_untouched(e, "rook_bonuses_EG", 0, 63); }},
      {"a table cut off by the end of the file after its fifth row is accepted", edit_lines([](Lines& lines) {
         const std::size_t first = line_of(lines, "const int king_bonuses_EG[8][8]");
         // Copied before the erase below: the opening line and five rows, without the closing
         // brace.
         const Lines block(lines.begin() + static_cast<long>(first), lines.begin() + static_cast<long>(first) + 6);
         // Removes the whole block of nine lines, so the shortened copy appended next is the only
         // place where the key is found.
         lines.erase(lines.begin() + static_cast<long>(first), lines.begin() + static_cast<long>(first) + 9);
         // At the end of the text no later brace can close the table. Five rows fill squares 63
         // down to 24, so 23 down to 0 keep their old value.
         lines.insert(lines.end(), block.begin(), block.end());
       }),
       true, "", [](EvalParams& e) { keep_untouched(e, "king_bonuses_EG", 0, 23); }},
      {"six island values fail after storing five",
       replace_line("const int pawn_islands_penalty", "const int pawn_islands_penalty[5] = {1,2,3,4,5,6};"), false,
       parse_error("pawn_islands_penalty"),
       [](EvalParams& e) {
         // Storing happens value by value, so the first five are in place when the sixth makes the
         // entry fail.
         for (int i = 0; i < 5; ++i) e.pawn_islands_penalty[i] = i + 1;
       }},
      {"four island values fail when nothing follows", edit_lines([](Lines& lines) {
         lines.erase(lines.begin() + static_cast<long>(line_of(lines, "const int pawn_islands_penalty")));
         // Put at the end so that the search for a fifth value runs into the end of the text and
         // not into another declaration.
         lines.push_back("const int pawn_islands_penalty[5] = {1,2,3,4};");
       }),
       false, parse_error("pawn_islands_penalty"),
       [](EvalParams& e) {
         for (int i = 0; i < 4; ++i) e.pawn_islands_penalty[i] = i + 1;
         // A failed entry is not rolled back: four values are new and the fifth keeps what it
         // held.
         e.pawn_islands_penalty[4] = UNTOUCHED;
       }},
      {"carriage return line ends are accepted",
       [](const std::string& text) {
         std::string crlf;
         // Puts a '\r' before each '\n', also inside the tables, so the scan has to pass over it
         // between rows.
         for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       },
       true, "", nothing},
      {"declarations in reverse order are accepted",
       [](const std::string& text) {
         std::vector<std::string> declarations;
         std::size_t start = 0;
         // Cuts after each ";\n". Inside a table the rows end in a comma, so a block stays whole,
         // and a heading stays with the declaration that follows it.
         for (std::size_t end = text.find(";\n"); end != std::string::npos; end = text.find(";\n", start)) {
           declarations.push_back(text.substr(start, end + 2 - start));
           start = end + 2;
         }
         // Each key is searched for in the whole text, so the order of the declarations must not
         // matter to the result.
         std::reverse(declarations.begin(), declarations.end());
         std::string reversed;
         for (const std::string& d : declarations) reversed += d;
         return reversed;
       },
       true, "", nothing},
  };

  const EvalParams distinct = distinct_set();
  // Written once, outside the loop; each case edits its own copy.
  const std::string base = written_text(distinct);
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("case.txt", c.edit(base));
    EvalParams read = untouched_set();
    bool result;
    std::string output;
    {
      // Lives only in this block, so the capture is over before the checks below report anything.
      CaptureOutput capture;
      result = read_param_file(read, dir.file("case.txt"));
      output = capture.text();
    }
    // Starts from the complete set, then `expect` changes just the affected entry. The comparison
    // therefore also shows that a failure in one entry does not keep the others from being read.
    EvalParams expected = distinct;
    c.expect(expected);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(entry_differences(read, expected), "");
  }
}

// The scanners work on the text alone; a key at the very end of the text has
// nothing after it to read.
TEST(ParamReader, KeyAtTheEndOfTheTextFails) {
  std::int32_t scalar = UNTOUCHED;
  std::int32_t array[5] = {UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED};
  std::int32_t table[BOARD_SQUARES];
  // Filled in a loop because an initializer listing one value would set only the first of the 64.
  std::fill(std::begin(table), std::end(table), UNTOUCHED);
  CaptureOutput capture;
  // The three parse functions take the text, the search text and the place to store to, with no
  // file involved.
  EXPECT_FALSE(parse_scalar_entry("x passed_pawn_bonus", "passed_pawn_bonus", scalar));
  EXPECT_FALSE(parse_array_entry("x pawn_islands_penalty", "pawn_islands_penalty", array, 5));
  // a table that never opens is "cut off": accepted, nothing stored
  EXPECT_TRUE(parse_table_entry("x pawn_bonuses_MG", "pawn_bonuses_MG", table));
  // Two messages for three calls: the table counts as read and prints nothing.
  EXPECT_EQ(capture.text(), parse_error("passed_pawn_bonus") + parse_error("pawn_islands_penalty"));
  EXPECT_EQ(scalar, UNTOUCHED);
  EXPECT_EQ(array[0], UNTOUCHED);
  // Square 63 is the first value a table read stores, so if it is untouched nothing was written.
  EXPECT_EQ(table[63], UNTOUCHED);
}

// The files a user starts tuning from.
TEST(ShippedParamFiles, JudgeFileIsTheDefaultSetAsWritten) {
  // Compared byte for byte, so changing a default value or the layout means writing judge_eval.txt
  // anew.
  const std::string shipped = read_text(std::string(HALVORE_TEST_DATA) + "/../../autotuning/judge_eval.txt");
  EXPECT_EQ(shipped, written_text(EvalParams()));
}

TEST(ShippedParamFiles, MutationRangesReadCompletelyAndMakeSense) {
  const std::string name = std::string(HALVORE_TEST_DATA) + "/../../autotuning/mutation_ranges_eval.txt";
  EvalParams ranges = untouched_set();
  CaptureOutput capture;
  // The checks below are about the values, which mean nothing if part of the file was not read.
  ASSERT_TRUE(read_param_file(ranges, name));
  EXPECT_EQ(capture.text(), "");

  // Black and white material share their half-widths, wider than a table entry's.
  for (int type = PAWN; type <= QUEEN; ++type) {
    EXPECT_EQ(ranges.material_value[BLACK + type], ranges.material_value[WHITE + type]) << type;
    EXPECT_GE(ranges.material_value[WHITE + type], 10) << type;
  }
  for (int i = FIRST_SCALAR_INDEX; i <= LAST_SCALAR_INDEX; ++i) EXPECT_GT(ranges.at(i), 0) << i;
  // Table entries move a few centipawns; the pawn rows on ranks 1 and 8 are never read.
  for (int type = PAWN; type <= KING; ++type)
    for (int s = 0; s < BOARD_SQUARES; ++s) {
      // Squares 0 to 7 are rank 1 and 56 to 63 rank 8, where no pawn can stand. Their ranges are
      // 0, while the other table entries need 1 to 5.
      const bool never_read = type == PAWN && (s < 8 || s >= 56);
      for (const std::int32_t value : {ranges.middle_game[type][s], ranges.end_game[type][s]}) {
        if (never_read)
          EXPECT_EQ(value, 0) << type << " " << s;
        else
          EXPECT_TRUE(value > 0 && value <= 5) << type << " " << s << " " << value;
      }
    }

  // The file is the writer's text of these ranges with comment lines added.
  const Lines shipped = split_lines(read_text(name));
  // The values just read are written out again, so this comparison also catches differences in
  // spacing or order that the reader would forgive.
  const Lines written = split_lines(written_text(ranges));
  // The next written line still to be found in the shipped file. It moves only on an exact match,
  // which forces the same order.
  std::size_t w = 0;
  // A shipped line is either the next written line or an extra comment. The match is tried first,
  // so the writer's own headings, which also start with "//", are counted as written lines.
  for (const std::string& line : shipped) {
    if (w < written.size() && line == written[w])
      ++w;
    else
      EXPECT_EQ(line.rfind("//", 0), 0u) << "extra line that is not a comment: " << line;
  }
  // Catches written lines that the shipped file lacks; after the first such line `w` would stop
  // moving.
  EXPECT_EQ(w, written.size());
}

namespace {

using Warnings = std::vector<std::string>;

// Removes a single line, which suits scalars and the island array; a table block would leave its
// rows behind.
std::function<std::string(const std::string&)> drop_line(const std::string& prefix) {
  return edit_lines([prefix](Lines& lines) { lines.erase(lines.begin() + static_cast<long>(line_of(lines, prefix))); });
}

// Replaces the first occurrence of `from`.
std::function<std::string(const std::string&)> replace_text(const std::string& from, const std::string& to) {
  return [from, to](std::string text) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // Replacing at npos would throw, so when `from` is missing the failure is recorded and the
    // text stays as it was.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
}

// The declaration of a scalar with another value text.
std::function<std::string(const std::string&)> set_value(const std::string& key, const std::string& value) {
  // The space after the key keeps the prefix from matching a longer key. The value goes in as raw
  // text, so it can be a word, hold line ends or be empty, which leaves "= ;".
  return replace_line("const int " + key + " ", "const int " + key + " = " + value + ";");
}

std::string shipped_file(const std::string& name) {
  return read_text(std::string(HALVORE_TEST_DATA) + "/../../autotuning/" + name);
}

}  // namespace

// Every text the writer writes, and the shipped sets (one with comment lines
// of its own), are read as they are written: nothing to warn about.
TEST(ParamWarnings, WrittenFilesGiveNone) {
  // The shipped files are listed by name, so a new one in autotuning/ has to be added here to be
  // checked.
  const std::vector<std::pair<const char*, std::string>> files = {
      {"defaults", written_text(EvalParams())},
      {"distinct set", written_text(distinct_set())},
      {"judge_eval.txt", shipped_file("judge_eval.txt")},
      {"tuned.txt", shipped_file("tuned.txt")},
      {"evaluation.txt", shipped_file("evaluation.txt")},
      {"evaluation-first.txt", shipped_file("evaluation-first.txt")},
      {"mutation_ranges_eval.txt", shipped_file("mutation_ranges_eval.txt")},
  };
  for (const auto& [name, text] : files) {
    // Gives an empty text a failure of its own, apart from warnings about its content.
    ASSERT_FALSE(text.empty()) << name;
    EXPECT_EQ(param_text_warnings(text), Warnings{}) << name;
  }
}

// Most of these edits are ones the reader accepts or reports only briefly. The warnings look at
// the text alone and state which value was taken from it.
TEST(ParamWarnings, EditedFilesSayWhatTheReaderTook) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> edit;  // applied to the written distinct set
    // Compared as a whole list, so both the order and the absence of further warnings are checked.
    Warnings expected;
  };
  const std::vector<Case> cases = {
      {"a word for a value", set_value("BP_value", "abc"), {"BP_value: \"abc\" is not a whole number; read as 0"}},
      {"an exponent", set_value("WP_value", "1e2"), {"WP_value: \"1e2\" is not a whole number; read as 1"}},
      {"a fraction",
       set_value("passed_pawn_bonus", " 12.5 "),
       {"passed_pawn_bonus: \"12.5\" is not a whole number; read as 12"}},
      {"nothing between = and ;",
       set_value("rook_on_opened_file", ""),
       {"rook_on_opened_file: \"\" is not a whole number; read as 0"}},
      {"a number beyond 32 bits",
       set_value("WQ_value", "-99999999999"),
       {"WQ_value: \"-99999999999\" is out of range; read as -2147483648"}},
      {"a sign, leading zeros and line ends around a number are plain", set_value("BQ_value", "\r\n +0900 \r"), {}},
      {"comments and carriage returns are plain",
       [](const std::string& text) {
         // Both comment styles are covered, one of them over two lines, and neither mentions a
         // key, since a key in a comment would be read from there.
         std::string crlf = "// set of 2024\r\n/* tuned\r\n   by hand */\r\n";
         for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       },
       {}},
      {"a missing key",
       drop_line("const int bishop_pair_bonus"),
       {"bishop_pair_bonus is missing; the built-in value stays"}},
      {"a key without the space the reader looks for",
       replace_line("const int BKn_value", "const int BKn_value=5;"),
       {"BKn_value is missing (the name must be followed by a space); the built-in value stays"}},
      {"a misspelt table key",
       replace_text("const int pawn_bonuses_MG[8][8]", "const int pawn_bonus_MG[8][8]"),
       {"pawn_bonus_MG is not a known key", "pawn_bonuses_MG is missing; the built-in value stays"}},
      {"a name that is no key, in either form; names in comments are not looked at",
       [](const std::string& text) {
         // One unknown name stands before the known entries and one after them, a scalar and an
         // array. old_bonus is in a comment and gives no warning.
         return "mobility = 4;\n// old_bonus = 3;\n" + text + "const int king_safety[2] = {1, 2};\n";
       },
       {"mobility is not a known key", "king_safety is not a known key"}},
      {"a key longer than a known one is read as that key",
       replace_text("const int passed_pawn_bonus ", "const int passed_pawn_bonus_EG "),
       {"passed_pawn_bonus_EG is not a known key",
        "passed_pawn_bonus: first found inside \"passed_pawn_bonus_EG\", and read from there"}},
      {"a key in a comment before its declaration",
       [](const std::string& text) { return "// WR_value = 450; too low\n" + text; },
       {"WR_value: first found in a comment, and read from there"}},
      {"a key given twice",
       [](const std::string& text) { return text + "const int knight_outpost_bonus = 9;\n"; },
       {"knight_outpost_bonus is given again; only the first is read"}},
      {"a scalar whose ; is missing takes the next declaration's value",
       replace_line("const int passed_pawn_bonus", "const int passed_pawn_bonus = 7"),
       {"passed_pawn_bonus: no \"= value;\" right after the name; read as -2600 from further on"}},
      {"a short middle row, which the reader passes in silence",
       edit_lines([](Lines& lines) { drop_last_value(lines, "pawn_bonuses_MG", 3); }),
       {"pawn_bonuses_MG[3]: 7 values, not 8"}},
      {"a ninth row",
       edit_lines([](Lines& lines) {
         const std::size_t last = line_of(lines, "const int knight_bonuses_MG[8][8]") + 8;
         // The same edit as in the reader's ninth-row case, where the message says only that
         // parsing failed; here the rows are counted.
         lines[last].replace(lines[last].find("}  };"), 5, "},");
         lines.insert(lines.begin() + static_cast<long>(last) + 1, "{   1,   1,   1,   1,   1,   1,   1,   1}  };");
       }),
       {"knight_bonuses_MG: 9 rows, not 8"}},
      {"a table value that is no number",
       edit_lines([](Lines& lines) {
         std::string& row = lines[line_of(lines, "const int queen_bonuses_EG[8][8]") + 1];
         // Replaces what lies between the opening brace and the first comma. The indexes in the
         // warning follow the file, so [0][0] is the first number written, square a8; reading
         // stops at the slash and gives 1.
         row.replace(1, row.find(',') - 1, " 1/2");
       }),
       {"queen_bonuses_EG[0][0]: \"1/2\" is not a whole number; read as 1"}},
      {"a short array",
       replace_line("const int pawn_islands_penalty", "const int pawn_islands_penalty[5] = {1,2,3,4};"),
       {"pawn_islands_penalty: 4 values, not 5"}},
      {"a long array with a bad value",
       replace_line("const int pawn_islands_penalty", "const int pawn_islands_penalty[5] = {1,2,x,4,5,6};"),
       {"pawn_islands_penalty: 6 values, not 5", "pawn_islands_penalty[2]: \"x\" is not a whole number; read as 0"}},
      {"warnings come in file order, keys not found last",
       [](const std::string& text) {
         // The edits are made in another order than the keys have in the file, so the expected
         // list shows that warnings follow the text and not the sequence of changes.
         std::string edited = set_value("WQ_value", "9.5")(text);
         edited = drop_line("const int BB_value")(edited);
         // A misspelt key gives two warnings: the unknown name at its place in the file, and the
         // missing key among those at the end.
         edited = replace_text("const int rook_bonuses_EG", "const int rook_bonus_EG")(edited);
         return set_value("BP_value", "one")(edited);
       },
       {"BP_value: \"one\" is not a whole number; read as 0", "WQ_value: \"9.5\" is not a whole number; read as 9",
        "rook_bonus_EG is not a known key", "BB_value is missing; the built-in value stays",
        "rook_bonuses_EG is missing; the built-in value stays"}},
  };

  const std::string base = written_text(distinct_set());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No reader call is involved: the warnings come from the text, so a case needs no file.
    EXPECT_EQ(param_text_warnings(c.edit(base)), c.expected);
  }
}

TEST(ParamWarnings, FileIsReadAsTheReaderReadsIt) {
  TempDir dir;
  // The middle character is the letter O, so the number ends after the 3.
  const std::string name = dir.write("set.txt", set_value("WB_value", "3O4")(written_text(EvalParams())));
  EXPECT_EQ(param_file_warnings(name), Warnings{"WB_value: \"3O4\" is not a whole number; read as 3"});
  // A file that can't be opened gives no warnings; reporting it is left to read_param_file.
  EXPECT_EQ(param_file_warnings(dir.file("none.txt")), Warnings{});
}

// The search's entries are optional: a set with built-in search numbers
// writes exactly the evaluation's file; one that differs writes the
// differing entries after them under their heading, and reads back whole.
// A file without them (any older file) reads them as built in, whatever the
// set held before; a malformed one gets the reader's message.
TEST(ParamFile, SearchEntriesAreOptionalAndRoundTrip) {
  TempDir dir;
  const EvalParams defaults;
  EvalParams tuned;
  tuned.search.lmr_min_depth = 3;
  tuned.search.lmr_divisor = 225;
  tuned.search.null_move_reduction = 4;
  // The reductions table is derived from the search numbers just set, and it is compared with the
  // one the reader builds.
  derive_params(tuned);
  const std::string plain = written_text(defaults);
  const std::string with_search = written_text(tuned);
  // Must hold before the next line, where substr throws if the text is shorter than the plain one.
  ASSERT_EQ(with_search.substr(0, plain.size()), plain);
  // Only the three changed numbers appear, not the whole search group, so a reader has to fill in
  // the others from the built-in values.
  EXPECT_EQ(with_search.substr(plain.size()), std::string(OPTIONAL_HEADING) +
                                                  "const int lmr_min_depth = 3;\n"
                                                  "const int lmr_divisor = 225;\n"
                                                  "const int null_move_reduction = 4;\n");

  dir.write("tuned.txt", with_search);
  EvalParams read;
  CaptureOutput capture;
  ASSERT_TRUE(read_param_file(read, dir.file("tuned.txt")));
  EXPECT_EQ(entry_differences(read, tuned), "");
  EXPECT_EQ(read.reductions.plies[10][10], tuned.reductions.plies[10][10]);
  // Without this check the comparison above could pass with 0 on both sides, as 0 is what the
  // built-in numbers give.
  EXPECT_GT(read.reductions.plies[10][10], 0);
  EXPECT_TRUE(param_text_warnings(with_search).empty());

  // The older file over a set that had search numbers: built in again.
  dir.write("plain.txt", plain);
  // `read` still holds the tuned numbers from the first read, so this shows that missing entries
  // are reset and not merely left alone.
  ASSERT_TRUE(read_param_file(read, dir.file("plain.txt")));
  EXPECT_EQ(entry_differences(read, defaults), "");
  EXPECT_EQ(read.reductions.plies[10][10], 0);
  EXPECT_TRUE(param_text_warnings(plain).empty());
  // The capture covers both reads above, so neither printed anything; the text checked at the end
  // can then come only from the malformed file.
  EXPECT_EQ(capture.text(), "");

  // With no "=" after the key and nothing behind it, there is no value to find. An optional entry
  // may be absent, but once its key is present it has to parse, or the read returns false.
  dir.write("bad.txt", plain + "const int lmr_base 12\n");
  EXPECT_FALSE(read_param_file(read, dir.file("bad.txt")));
  EXPECT_EQ(capture.text(), "Error! while parsing 'lmr_base' in the config file\n");
}
