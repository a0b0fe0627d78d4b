// syzygy.cpp reads the Syzygy endgame tables through the Fathom library: the
// folder checks behind the SyzygyPath option's messages, the position in the
// library's terms, and the root's choice of moves.
#include "tables/syzygy.h"

#include <algorithm>
#include <array>
#include <bit>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <system_error>

#include "board/engine.h"
#include "moves/make_move.h"
#include "platform/platform.h"

#ifdef HALVORE_SYZYGY
#include <tbprobe.h>
#endif

TableSettings& table_settings() {
  static TableSettings settings;
  return settings;
}

#ifdef HALVORE_SYZYGY

namespace {

// The first four bytes of a win/draw/loss file and of a distance-to-zero
// file, little-endian.
constexpr std::uint32_t WDL_MAGIC = 0x5d23e871;
constexpr std::uint32_t DTZ_MAGIC = 0xa50c66d7;

// What the folder checks found: the tables (by material, such as "KRvK")
// with a sound win/draw/loss file, and those with a sound distance-to-zero
// file.
struct FoundTables {
  std::set<std::string> wdl;
  std::set<std::string> dtz;
};

// A file named as a table holds one when its size is 16 bytes past a
// multiple of 64 and it starts with its kind's magic number.
bool is_table_file(const std::filesystem::path& file, std::uint32_t magic) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error || size % 64 != 16) return false;
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, 4> bytes{};
  if (!in.read(reinterpret_cast<char*>(bytes.data()), bytes.size())) return false;
  const std::uint32_t found = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
                              std::uint32_t{bytes[3]} << 24;
  return found == magic;
}

// Looks through one folder of the path for table files, and says what is
// wrong with a folder that offers none or a file that is no table.
void check_folder(const std::string& folder, FoundTables& found, std::ostream& out) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (!fs::exists(status)) {
    out << "SyzygyPath: folder " << folder << " does not exist" << std::endl;
    return;
  }
  if (!fs::is_directory(status)) {
    out << "SyzygyPath: " << folder << " is not a folder" << std::endl;
    return;
  }
  static const std::regex table_name("K[QRBNP]*vK[QRBNP]*\\.rtb[wz]");
  std::size_t tables = 0;
  fs::directory_iterator it(folder, error), end;
  if (error) {
    out << "SyzygyPath: folder " << folder << " cannot be read" << std::endl;
    return;
  }
  for (; it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!std::regex_match(name, table_name)) continue;
    const bool wdl = name.back() == 'w';
    if (!is_table_file(it->path(), wdl ? WDL_MAGIC : DTZ_MAGIC)) {
      out << "SyzygyPath: " << (fs::path(folder) / name).string() << " is not a table file" << std::endl;
      continue;
    }
    ++tables;
    (wdl ? found.wdl : found.dtz).insert(name.substr(0, name.size() - 5));
  }
  if (error) out << "SyzygyPath: folder " << folder << " cannot be read" << std::endl;
  if (tables == 0) out << "SyzygyPath: folder " << folder << " holds no table files" << std::endl;
}

// The folders of a path, empty parts left out.
std::vector<std::string> folders_of(const std::string& path) {
  std::vector<std::string> folders;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(folder_list_separator(), start);
    if (end == std::string::npos) end = path.size();
    if (end > start) folders.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

// The library numbers squares a1 = 0 .. h8 = 63, the engine rank * 8 + file
// with file 0 the h-file: the same ranks, the files mirrored. The mapping
// is its own inverse.
constexpr unsigned mirrored_square(int index) { return static_cast<unsigned>((index & ~7) | (7 - (index & 7))); }

// A position as the library takes it.
struct TablePosition {
  std::uint64_t white = 0, black = 0, kings = 0, queens = 0, rooks = 0, bishops = 0, knights = 0, pawns = 0;
  unsigned en_passant = 0;  // the square a pawn taking en passant lands on; 0: none
  bool white_to_move = true;
};

// The board's pieces, with `en_passant_pawn` the pawn that may be taken en
// passant. False for what the library cannot read: a position without one
// king a side, or with a pawn on its first or last rank.
bool table_position(const Engine& engine, const Square* en_passant_pawn, TablePosition& p) {
  const Board& board = engine.board;
  for (int side = 0; side < 2; ++side)
    for (const Piece* piece : board.by_colour[side]) {
      if (!piece->square) continue;
      const std::uint64_t bit = std::uint64_t{1} << mirrored_square(piece->square->index);
      (side == 0 ? p.white : p.black) |= bit;
      switch (type_of(piece->code)) {
        case PAWN:
          if (piece->square->rank == 0 || piece->square->rank == 7) return false;
          p.pawns |= bit;
          break;
        case KNIGHT: p.knights |= bit; break;
        case BISHOP: p.bishops |= bit; break;
        case ROOK: p.rooks |= bit; break;
        case QUEEN: p.queens |= bit; break;
        case KING: p.kings |= bit; break;
        default: return false;
      }
    }
  if (std::popcount(p.kings & p.white) != 1 || std::popcount(p.kings & p.black) != 1) return false;
  p.white_to_move = board.side_to_move == WHITE;
  if (en_passant_pawn) {
    // The square the pawn passed over: behind it, seen from its side.
    const int behind = p.white_to_move ? en_passant_pawn->rank + 1 : en_passant_pawn->rank - 1;
    p.en_passant = mirrored_square(behind * 8 + en_passant_pawn->file);
  }
  return true;
}

// The library sets a table up at its first read, and Debian's build of it
// does so without a lock (it has no thread support): two threads reading a
// new table at once would both set it up. A read may also set up the tables
// of the captures it looks into, so no read can be told safe beforehand:
// every read takes this lock. A read costs about a
// microsecond and comes only at a capture or pawn move in a position of few
// pieces, so the threads seldom wait for each other.
std::mutex table_reads;

TableOutcome outcome_of(unsigned wdl) {
  switch (wdl) {
    case TB_LOSS: return TableOutcome::LOSS;
    case TB_BLESSED_LOSS: return TableOutcome::BLESSED_LOSS;
    case TB_DRAW: return TableOutcome::DRAW;
    case TB_CURSED_WIN: return TableOutcome::CURSED_WIN;
    case TB_WIN: return TableOutcome::WIN;
    default: return TableOutcome::FAILED;
  }
}

}  // namespace

namespace {
// The most pieces of a loaded table whose file passed the folder checks.
int loaded_largest = 0;
}  // namespace

void load_tables(const std::string& path, std::ostream& out) {
  loaded_largest = 0;
  if (path.empty() || path == "<empty>") {
    tb_init("");
    out << "Syzygy tables: none (no path)" << std::endl;
    return;
  }
  FoundTables found;
  for (const std::string& folder : folders_of(path)) check_folder(folder, found, out);
  // The library takes any file of a table's name and size; with no sound
  // table among them it loads nothing at all.
  tb_init(found.wdl.empty() ? "" : path.c_str());
  int largest = 0;
  for (const std::string& table : found.wdl) largest = std::max(largest, static_cast<int>(table.size()) - 1);
  loaded_largest = std::min(largest, static_cast<int>(TB_LARGEST));
  if (loaded_largest == 0) {
    out << "Syzygy tables: none found in " << path << std::endl;
    return;
  }
  std::size_t with_dtz = 0;
  for (const std::string& table : found.wdl) with_dtz += found.dtz.count(table);
  out << "Syzygy tables: found " << found.wdl.size() << " tables (" << with_dtz << " with distance to zero) up to "
      << loaded_largest << " pieces" << std::endl;
}

int largest_table() { return loaded_largest; }

TableOutcome probe_outcome(Engine& engine) {
  TablePosition p;
  if (!table_position(engine, engine.ply_states[engine.ply].en_passant_pawn, p)) return TableOutcome::FAILED;
  const std::lock_guard<std::mutex> lock(table_reads);
  return outcome_of(tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, 0, 0,
                                 p.en_passant, p.white_to_move));
}

bool probe_root_moves(Engine& engine, std::vector<TableRootMove>& moves) {
  moves.clear();
  const std::vector<const Move*> legal = legal_root_moves(engine);
  const Board& board = engine.board;
  TablePosition p;
  if (legal.empty() || castling_rights(board) != 0 ||
      std::popcount(board.occupancy[0] | board.occupancy[1]) > table_piece_limit() ||
      !table_position(engine, board.en_passant_pawn, p))
    return false;
  std::vector<unsigned> results(TB_MAX_MOVES);
  const unsigned rule50 = static_cast<unsigned>(std::clamp(board.halfmove_clock, 0, 255));
  const std::lock_guard<std::mutex> lock(table_reads);
  const unsigned root = tb_probe_root(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns,
                                      rule50, 0, p.en_passant, p.white_to_move, results.data());
  if (root == TB_RESULT_FAILED || root == TB_RESULT_CHECKMATE || root == TB_RESULT_STALEMATE) return false;
  for (std::size_t i = 0; i < results.size() && results[i] != TB_RESULT_FAILED; ++i) {
    const unsigned r = results[i];
    // The engine promotes to a queen only: the other promotions have no
    // move of its own.
    if (TB_GET_PROMOTES(r) != TB_PROMOTES_NONE && TB_GET_PROMOTES(r) != TB_PROMOTES_QUEEN) continue;
    const int from = static_cast<int>(mirrored_square(static_cast<int>(TB_GET_FROM(r))));
    const int to = static_cast<int>(mirrored_square(static_cast<int>(TB_GET_TO(r))));
    const auto m = std::find_if(legal.begin(), legal.end(), [from, to](const Move* move) {
      return move->from->index == from && move->to->index == to;
    });
    if (m == legal.end()) continue;
    moves.push_back(TableRootMove{*m, outcome_of(TB_GET_WDL(r)), static_cast<std::int32_t>(TB_GET_DTZ(r))});
  }
  // Every legal move must have its result, or the choice would miss one.
  if (moves.size() != legal.size()) {
    moves.clear();
    return false;
  }
  return true;
}

#else

void load_tables(const std::string&, std::ostream& out) {
  out << "Syzygy tables: this build reads no tables" << std::endl;
}

int largest_table() { return 0; }

TableOutcome probe_outcome(Engine&) { return TableOutcome::FAILED; }

bool probe_root_moves(Engine&, std::vector<TableRootMove>& moves) {
  moves.clear();
  return false;
}

#endif

int table_piece_limit() { return std::min(largest_table(), table_settings().probe_limit); }

namespace {

// Outcomes ranked for the side to move: the higher the better. Under the
// fifty-move rule a cursed win is a draw with chances, a blessed loss one
// with risks; without it they are a win and a loss.
int rank_of(TableOutcome outcome, bool fifty_move_rule) {
  switch (outcome) {
    case TableOutcome::WIN: return 4;
    case TableOutcome::CURSED_WIN: return fifty_move_rule ? 3 : 4;
    case TableOutcome::DRAW: return 2;
    case TableOutcome::BLESSED_LOSS: return fifty_move_rule ? 1 : 0;
    default: return 0;
  }
}

}  // namespace

RootChoice choose_root_moves(const std::vector<TableRootMove>& ranked, const std::vector<const Move*>& allowed,
                             bool fifty_move_rule) {
  RootChoice choice;
  std::vector<TableRootMove> moves;
  for (const TableRootMove& m : ranked)
    if (allowed.empty() || std::find(allowed.begin(), allowed.end(), m.move) != allowed.end()) moves.push_back(m);
  if (moves.empty()) return choice;
  int best = 0;
  for (const TableRootMove& m : moves) best = std::max(best, rank_of(m.outcome, fifty_move_rule));
  std::erase_if(moves, [&](const TableRootMove& m) { return rank_of(m.outcome, fifty_move_rule) != best; });
  // A win goes the shortest way to its next capture, pawn move or mate, so
  // that it never runs into the fifty-move rule; a loss holds out longest.
  const bool win = best >= 3, loss = best <= 1;
  std::int32_t distance = moves.front().distance;
  for (const TableRootMove& m : moves)
    distance = win ? std::min(distance, m.distance) : loss ? std::max(distance, m.distance) : distance;
  for (const TableRootMove& m : moves)
    if (!(win || loss) || m.distance == distance) choice.moves.push_back(m.move);
  const std::int32_t plies = std::min<std::int32_t>(distance, MAX_PLY);
  choice.score = best == 4 ? TABLE_WIN - plies : best == 0 ? -TABLE_WIN + plies : 0;
  return choice;
}
