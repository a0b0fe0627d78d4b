// End-to-end tests of the programs' command lines: "halvore bench", the
// usage of "halvore --help", and the refusal of wrong arguments by halvore,
// halvore-perft and halvore-bench (a reason on the error stream, nothing on
// standard output, exit status 2).
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/engine_process.h"

namespace {

// Full six-field FEN of the initial position. The perft tests hand it over as one argument, blanks
// included, so it has to stay a single word of the command.
const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The usage texts are compared character for character, both as the whole output of the help
// options and as the text behind a refusal's reason. A reworded usage in a program has to be
// repeated here, the final line end included.
const std::string ENGINE_USAGE =
    "usage: halvore                  the chess command line (\"uci\" switches to UCI)\n"
    "       halvore bench [depth]    searches the bench positions to depth (1 to 99, default 6);\n"
    "                                prints the time, \"nodes N\" and last \"N nodes M nps\"\n"
    "       halvore --help, -h       this text\n";
const std::string PERFT_USAGE = "usage: halvore-perft [--chess960] \"<FEN>\" <depth> [--divide]   (depth 1 to 98)\n";
const std::string BENCH_USAGE = "usage: halvore-bench [depth]   (depth 1 to 99, default 6)\n";

// Takes `words` by value and extends that copy, so the argument list of a test case stays as it
// was; the program comes first and its arguments follow in order.
std::vector<std::string> with(std::vector<std::string> words, const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

// Quotes each word so that failure messages show empty arguments and leading blanks: {"bench", "
// 3"} gives "bench" " 3". Even an empty first word leaves two quotes in `text`, so the separating
// blank is left out only before the first word.
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "\"" : " \"") + word + "\"";
  return text;
}

// The node count of a bench report, which must be exactly the time line,
// "nodes N" and "N nodes M nps" with the same N and the time line's rate as
// M; empty when the report has another form.
std::string bench_node_count(const std::string& report) {
  // Groups 1 and 4 hold the rate, 2 and 3 the node count. `regex_match` has to cover the whole
  // report, so an additional line or a missing last line end counts as another form.
  static const std::regex form("time \\d+ ms, (\\d+) nodes per second\nnodes (\\d+)\n(\\d+) nodes (\\d+) nps\n");
  std::smatch parts;
  // The numbers are compared as text. With "time 5 ms, 200 nodes per second", "nodes 1" and "1
  // nodes 200 nps" the result is "1"; a last line saying 201 nps gives the empty string.
  if (!std::regex_match(report, parts, form) || parts[2] != parts[3] || parts[1] != parts[4]) return "";
  return parts[2];
}

TEST(CommandLine, EngineBenchIsTheBenchToolsBenchEndingWithTheNodesAndRate) {
  std::vector<std::string> counts;
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{HALVORE_BINARY, "bench", "2"}, std::vector<std::string>{HALVORE_BINARY, "bench", "2"},
        std::vector<std::string>{HALVORE_BENCH_BINARY, "2"}}) {
    const ToolRun run = run_program(command);
    EXPECT_EQ(run.status, 0) << joined(command);
    EXPECT_EQ(run.errors, "") << joined(command);
    // Stored even when a check above has failed, since EXPECT_ does not end the test; the indexes
    // 0 to 2 used after the loop therefore exist.
    counts.push_back(bench_node_count(run.output));
    EXPECT_NE(counts.back(), "") << joined(command) << " wrote:\n" << run.output;
  }
  EXPECT_EQ(counts[1], counts[0]);  // the same count on every run
  EXPECT_EQ(counts[2], counts[0]);  // and the same as halvore-bench
  // "0" fits the report's form, and equal zeros would pass the two comparisons above, so a bench
  // that searches nothing has to be caught here.
  EXPECT_NE(counts[0], "0");
}

TEST(CommandLine, EngineBenchSearchesToTheBenchDepthByDefault) {
  std::ifstream file(HALVORE_TEST_DATA "/bench-signature.txt");
  std::string signature;
  // Reads the first word of the file, without the line end, because the count is compared as text.
  // A search change that alters the node count fails here until the file holds the new count.
  file >> signature;
  const ToolRun run = run_program({HALVORE_BINARY, "bench"}, "", {}, 600000);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(bench_node_count(run.output), signature) << run.output;
}

TEST(CommandLine, HelpPrintsTheUsageOnStandardOutput) {
  const std::pair<const char*, std::string> programs[] = {
      {HALVORE_BINARY, ENGINE_USAGE}, {HALVORE_PERFT_BINARY, PERFT_USAGE}, {HALVORE_BENCH_BINARY, BENCH_USAGE}};
  // Six runs: both spellings of the option for each of the three programs. The error stream must
  // stay empty, whereas a refusal writes the same usage there.
  for (const auto& [program, usage] : programs)
    for (const char* option : {"--help", "-h"}) {
      const ToolRun run = run_program({program, option});
      EXPECT_EQ(run.status, 0) << program << " " << option;
      EXPECT_EQ(run.output, usage) << program << " " << option;
      EXPECT_EQ(run.errors, "") << program << " " << option;
    }
}

TEST(CommandLine, PerftCountsSoundPositions) {
  struct Case {
    std::vector<std::string> arguments;
    const char* last_line;
  };
  // 400 is 20 first moves times 20 replies. In the en-passant case, e4xd3 would clear both pawns
  // from the fourth rank and expose the king on a4 to the queen on h4, so it must not count. That
  // leaves six black moves: four allow 23 replies and two (Kb3 and e3) allow 22, giving 4 * 23 + 2
  // * 22 = 136.
  const Case cases[] = {
      {{START, "2"}, "nodes 400"},
      {{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "1"}, "nodes 20"},  // four fields
      {{"8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1", "2"}, "nodes 136"},                    // en passant
      {{START, "1", "--divide"}, "nodes 20"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> command = with({HALVORE_PERFT_BINARY}, c.arguments);
    const ToolRun run = run_program(command);
    EXPECT_EQ(run.status, 0) << joined(command);
    EXPECT_EQ(run.errors, "") << joined(command);
    // The line end put in front of the tail below makes the count a complete last line with other
    // output before it.
    const std::string tail = std::string(c.last_line) + "\n";
    EXPECT_TRUE(run.output.ends_with("\n" + tail)) << joined(command) << " wrote:\n" << run.output;
  }
}

// Wrong arguments: the first line on the error stream, then the program's
// usage; nothing on standard output, exit status 2.
struct MisuseCase {
  // The program's path comes first; the test picks the expected usage by it.
  std::vector<std::string> command;
  // The reason alone, without its line end or the usage, which the test appends.
  const char* error;
};

TEST(CommandLine, WrongArgumentsAreRefusedWithStatusTwo) {
  const std::string P = HALVORE_PERFT_BINARY, B = HALVORE_BENCH_BINARY, E = HALVORE_BINARY;
  // The depths lie just outside the limits (0, and 100 or, for perft, 99) or are forms a lenient
  // number parser would take: a plus sign, a leading blank, trailing letters. 4294967298 is 2^32 +
  // 2 and would become the valid depth 2 if cut to 32 bits.
  const MisuseCase cases[] = {
      {{E, "xyz"}, "halvore: unknown argument 'xyz'"},
      {{E, ""}, "halvore: unknown argument ''"},
      {{E, "Bench"}, "halvore: unknown argument 'Bench'"},
      {{E, "uci"}, "halvore: unknown argument 'uci'"},
      {{E, "bench", "abc"}, "halvore: bad bench depth 'abc'"},
      {{E, "bench", "0"}, "halvore: bad bench depth '0'"},
      {{E, "bench", "-1"}, "halvore: bad bench depth '-1'"},
      {{E, "bench", "+2"}, "halvore: bad bench depth '+2'"},
      {{E, "bench", "3x"}, "halvore: bad bench depth '3x'"},
      {{E, "bench", " 3"}, "halvore: bad bench depth ' 3'"},
      {{E, "bench", "100"}, "halvore: bad bench depth '100'"},
      {{E, "bench", "4294967298"}, "halvore: bad bench depth '4294967298'"},
      {{E, "bench", "2", "3"}, "halvore: too many arguments"},
      {{E, "--help", "bench"}, "halvore: too many arguments"},
      {{B, "abc"}, "halvore-bench: bad depth 'abc'"},
      {{B, "0"}, "halvore-bench: bad depth '0'"},
      {{B, "2.5"}, "halvore-bench: bad depth '2.5'"},
      {{B, "100"}, "halvore-bench: bad depth '100'"},
      {{B, "2", "3"}, "halvore-bench: too many arguments"},
      {{P}, "halvore-perft: missing arguments"},
      {{P, START}, "halvore-perft: missing arguments"},
      {{P, START, "abc"}, "halvore-perft: bad depth 'abc'"},
      {{P, START, "3x"}, "halvore-perft: bad depth '3x'"},
      {{P, START, "0"}, "halvore-perft: bad depth '0'"},
      {{P, START, "99"}, "halvore-perft: bad depth '99'"},
      {{P, START, ""}, "halvore-perft: bad depth ''"},
      {{P, START, "2", "--divid"}, "halvore-perft: unknown option '--divid'"},
      {{P, START, "2", "--divide", "x"}, "halvore-perft: too many arguments"},
      {{P, "xyz", "3"}, "halvore-perft: bad FEN (bad piece placement): \"xyz\""},
      {{P, "4k3/8/8/8/8/8/8/4K3 x - - 0 1", "1"},
       "halvore-perft: bad FEN (bad side to move): \"4k3/8/8/8/8/8/8/4K3 x - - 0 1\""},
      {{P, "8/8/8/8/8/8/8/8 w - - 0 1", "1"},
       "halvore-perft: bad FEN (White must have exactly one king): \"8/8/8/8/8/8/8/8 w - - 0 1\""},
      // sound texts whose castling right or en-passant square the pieces cannot have
      {{P, "4k3/8/8/8/8/8/8/4K3 w K - 0 1", "1"},
       "halvore-perft: the castling rights or the en-passant square do not fit the pieces: "
       "\"4k3/8/8/8/8/8/8/4K3 w K - 0 1\""},
      {{P, "4k3/8/8/8/8/8/8/4K3 w - e6 0 1", "1"},
       "halvore-perft: the castling rights or the en-passant square do not fit the pieces: "
       "\"4k3/8/8/8/8/8/8/4K3 w - e6 0 1\""},
      // the rules of chess: --chess960 first, the same arguments behind it
      {{P, "--chess960"}, "halvore-perft: missing arguments"},
      {{P, "--chess960", START}, "halvore-perft: missing arguments"},
      {{P, "--chess960", START, "0"}, "halvore-perft: bad depth '0'"},
      {{P, START, "2", "--chess960"}, "halvore-perft: unknown option '--chess960'"},
      {{P, "--chess960", START, "2", "--divide", "x"}, "halvore-perft: too many arguments"},
      {{P, "--chess960", "1k6/8/8/8/8/8/8/1KR5 w B - 0 1", "1"},  // no rook on the b-file
       "halvore-perft: the castling rights or the en-passant square do not fit the pieces: "
       "\"1k6/8/8/8/8/8/8/1KR5 w B - 0 1\""},
  };
  for (const MisuseCase& c : cases) {
    const ToolRun run = run_program(c.command);
    const std::string& program = c.command[0];
    // A command that starts with neither E nor P belongs to halvore-bench. A fourth program would
    // need its own branch here.
    const std::string& usage = program == E ? ENGINE_USAGE : program == P ? PERFT_USAGE : BENCH_USAGE;
    EXPECT_EQ(run.status, 2) << joined(c.command);
    EXPECT_EQ(run.output, "") << joined(c.command);
    // The parentheses make a std::string first; `c.error + "\n"` would add two character pointers
    // and not compile.
    EXPECT_EQ(run.errors, c.error + ("\n" + usage)) << joined(c.command);
  }
}

}  // namespace
