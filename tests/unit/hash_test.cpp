// Position keys and the transposition table: the keys' generator and seed,
// keys from scratch, table sizes, probe windows, mate scores relative to the
// node, the replacement rule, emptying, and the two reports.
#include "search/hash.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <random>
#include <string>

#include "search/search.h"
#include "support/test_board.h"

namespace {

constexpr std::uint64_t START_SLOTS = std::uint64_t{1} << 22;

// Every test works on an engine of its own, on a small table of its own.
class HashTableTest : public ::testing::Test {
 protected:
  // Makes `key` the current position's key at `ply`.
  void at_key(std::uint64_t key, std::uint32_t ply = 0) {
    engine.ply = ply;
    engine.ply_states[ply].key = key;
  }
  void resize_quietly(int n) {
    CaptureOutput quiet;
    ASSERT_TRUE(resize_hash(engine, n));
  }
  HashEntry slot_of(std::uint64_t key) {
    return hash_slot(engine, static_cast<std::uint32_t>(key) & engine.hash.hash_mask);
  }
  TestEngine own;
  Engine& engine = own.engine;
  const Move* move_a = &engine.move_table.nodes[0].move;
  const Move* move_b = &engine.move_table.nodes[1].move;
};

TEST_F(HashTableTest, StartsWith4194304Slots) {
  // An engine of the start-up size: the fixture's table is a small one.
  TestEngine start_up(START_HASH_EXPONENT);
  EXPECT_EQ(start_up.engine.hash.slot_count, START_SLOTS);
  EXPECT_EQ(start_up.engine.hash.hash_mask, 4194303u);
  EXPECT_EQ(hashfull_permille(start_up.engine), 0);
}

TEST_F(HashTableTest, BadSizesAreRefusedAndKeepTheTable) {
  resize_quietly(4);
  at_key(0x1234);
  hash_store(engine, 3, move_a, Bound::INSIDE, 77);
  for (std::int64_t n : {std::int64_t{0}, std::int64_t{32}, std::int64_t{-1}, std::int64_t{64}, std::int64_t{33},
                         std::int64_t{1000}, std::int64_t{INT64_MIN}, std::int64_t{INT64_MAX}}) {
    bool result = true;
    EXPECT_EQ(output_of([&] { result = resize_hash(engine, n); }), "info string bad hash size\n") << n;
    EXPECT_FALSE(result) << n;
    EXPECT_EQ(engine.hash.slot_count, 16u) << n;
    EXPECT_EQ(engine.hash.hash_mask, 15u) << n;
  }
  std::int32_t alpha = -1000, beta = 1000;
  EXPECT_EQ(hash_probe(engine, 3, alpha, beta), move_a);
  EXPECT_EQ(alpha, 77);
}

TEST_F(HashTableTest, ResizeGivesEmptySlotsOfThePowerOfTwo) {
  at_key(0x55);
  hash_store(engine, 2, move_a, Bound::INSIDE, 5);
  bool result = false;
  EXPECT_EQ(output_of([&] { result = resize_hash(engine, 1); }), "");
  EXPECT_TRUE(result);
  EXPECT_EQ(engine.hash.slot_count, 2u);
  EXPECT_EQ(engine.hash.hash_mask, 1u);
  EXPECT_EQ(hashfull_permille(engine), 0);
  std::int32_t alpha = -10, beta = 10;
  EXPECT_EQ(hash_probe(engine, 0, alpha, beta), nullptr);
  for (std::uint64_t key : {2, 3}) {
    at_key(key);
    hash_store(engine, 1, move_a, Bound::INSIDE, 0);
  }
  EXPECT_EQ(hashfull_permille(engine), 1000);
}

TEST_F(HashTableTest, HashfullCountsFilledSlotsPerMille) {
  resize_quietly(4);
  EXPECT_EQ(hashfull_permille(engine), 0);
  const std::pair<int, int> steps[] = {{1, 62}, {3, 187}, {8, 500}, {15, 937}, {16, 1000}};
  int filled = 0;
  for (const auto& [count, permille] : steps) {
    for (; filled < count; ++filled) {
      at_key(0x100 + filled);  // a new slot each time
      hash_store(engine, 1, move_a, Bound::INSIDE, 0);
    }
    EXPECT_EQ(hashfull_permille(engine), permille) << count;
  }
  // overwriting a slot with another position fills nothing new
  at_key(0x200);
  hash_store(engine, 5, move_b, Bound::INSIDE, 0);
  EXPECT_EQ(hashfull_permille(engine), 1000);
  clear_hash(engine);
  EXPECT_EQ(hashfull_permille(engine), 0);
}

struct WindowCase {
  Bound mode;
  std::int32_t alpha, beta;
  std::int32_t alpha_after, beta_after;
};

TEST_F(HashTableTest, ProbeNarrowsTheWindowByTheKindOfBound) {
  const WindowCase cases[] = {
      // the slot holds score 50
      {Bound::LOWER_EQ, -100, 200, -100, 50},      {Bound::LOWER_EQ, 60, 200, 50, 50},  // the node returns 50
      {Bound::LOWER_EQ, -100, 50, -100, 50},       {Bound::LOWER_EQ, -100, 40, -100, 40},
      {Bound::LOWER_EQ, 50, 200, 50, 50},          {Bound::BIGGER_EQ, -100, 200, 50, 200},
      {Bound::BIGGER_EQ, 60, 200, 60, 200},        {Bound::BIGGER_EQ, 50, 200, 50, 200},
      {Bound::BIGGER_EQ, -100, 40, 50, 50},        {Bound::BIGGER_EQ, -100, 50, 50, 50},
      {Bound::INSIDE, -100, 200, 50, 50},          {Bound::INSIDE, 60, 200, 50, 50},
      {static_cast<Bound>(7), -100, 200, 50, 200},  // any other mode reads as BIGGER_EQ
  };
  for (const WindowCase& c : cases) {
    clear_hash(engine);
    at_key(0xABCDEF);
    hash_store(engine, 5, move_a, c.mode, 50);
    for (std::int32_t depth : {5, 4, 0}) {
      std::int32_t alpha = c.alpha, beta = c.beta;
      EXPECT_EQ(hash_probe(engine, depth, alpha, beta), move_a);
      EXPECT_EQ(alpha, c.alpha_after) << static_cast<int>(c.mode) << " (" << c.alpha << ", " << c.beta << ") depth "
                                      << depth;
      EXPECT_EQ(beta, c.beta_after) << static_cast<int>(c.mode) << " (" << c.alpha << ", " << c.beta << ") depth "
                                    << depth;
    }
    // a deeper request only gets the move
    std::int32_t alpha = c.alpha, beta = c.beta;
    EXPECT_EQ(hash_probe(engine, 6, alpha, beta), move_a);
    EXPECT_EQ(alpha, c.alpha);
    EXPECT_EQ(beta, c.beta);
  }
}

TEST_F(HashTableTest, ProbeOfAnotherPositionInTheSlotChangesNothing) {
  at_key(0x0000000100000007);
  hash_store(engine, 5, move_a, Bound::INSIDE, 50);
  at_key(0x0000000200000007);  // same low 32 bits, so the same slot
  std::int32_t alpha = -100, beta = 200;
  EXPECT_EQ(hash_probe(engine, 1, alpha, beta), nullptr);
  EXPECT_EQ(alpha, -100);
  EXPECT_EQ(beta, 200);
  at_key(0x0000000100000008);  // another slot, empty
  EXPECT_EQ(hash_probe(engine, 0, alpha, beta), nullptr);
  EXPECT_EQ(alpha, -100);
  EXPECT_EQ(beta, 200);
}

TEST_F(HashTableTest, MateScoresAreStoredRelativeToTheNode) {
  struct Case {
    std::int32_t score;  // stored at ply 3
    std::int32_t held;   // in the slot
    std::int32_t read;   // read back at ply 5
  };
  const Case cases[] = {
      {9999990, 9999993, 9999988},
      {-9999990, -9999993, -9999988},
      {MATE_THRESHOLD, MATE_THRESHOLD + 3, MATE_THRESHOLD - 2},
      {-MATE_THRESHOLD, -MATE_THRESHOLD - 3, -MATE_THRESHOLD + 2},
      // Table wins and losses, just below the mates, are relative as well.
      {TABLE_WIN - 3, TABLE_WIN, TABLE_WIN - 5},
      {-TABLE_WIN + 3, -TABLE_WIN, -TABLE_WIN + 5},
      {MATE_THRESHOLD - 1, MATE_THRESHOLD + 2, MATE_THRESHOLD - 3},
      {TABLE_WIN_THRESHOLD, TABLE_WIN_THRESHOLD + 3, TABLE_WIN_THRESHOLD - 2},
      // Below them a score is the same at every ply.
      {TABLE_WIN_THRESHOLD - 1, TABLE_WIN_THRESHOLD - 1, TABLE_WIN_THRESHOLD - 1},
      {-TABLE_WIN_THRESHOLD + 1, -TABLE_WIN_THRESHOLD + 1, -TABLE_WIN_THRESHOLD + 1},
      {123, 123, 123},
  };
  for (const Case& c : cases) {
    clear_hash(engine);
    at_key(0x77, 3);
    hash_store(engine, 4, move_a, Bound::INSIDE, c.score);
    EXPECT_EQ(slot_of(0x77).score, c.held) << c.score;
    at_key(0x77, 5);
    std::int32_t alpha = -MATE_VALUE, beta = MATE_VALUE;
    hash_probe(engine, 4, alpha, beta);
    EXPECT_EQ(alpha, c.read) << c.score;
    EXPECT_EQ(beta, c.read) << c.score;
  }
}

TEST_F(HashTableTest, StoreKeepsDeeperResultsAndMoves) {
  const std::uint64_t key = 0x0000000500000009, other = 0x0000000600000009;  // one slot
  at_key(key);
  hash_store(engine, 4, move_a, Bound::BIGGER_EQ, 10);
  // a fail-low result without a move does not replace a slot with a move, even a deeper one
  hash_store(engine, 6, nullptr, Bound::LOWER_EQ, -5);
  at_key(other);
  hash_store(engine, 6, nullptr, Bound::LOWER_EQ, -5);
  HashEntry slot = slot_of(key);
  EXPECT_EQ(slot.key, key);
  EXPECT_EQ(slot.depth, 4);
  EXPECT_EQ(slot.move, move_a);
  EXPECT_EQ(slot.score, 10);
  EXPECT_EQ(slot.mode, Bound::BIGGER_EQ);
  // a shallower result never replaces
  hash_store(engine, 3, move_b, Bound::INSIDE, 1);
  EXPECT_EQ(slot_of(key).key, key);
  // an equal depth with a move replaces, whatever position the slot held
  hash_store(engine, 4, move_b, Bound::INSIDE, 1);
  slot = slot_of(key);
  EXPECT_EQ(slot.key, other);
  EXPECT_EQ(slot.move, move_b);
  EXPECT_EQ(slot.mode, Bound::INSIDE);
  // a result without a move fills a slot without one
  at_key(0x31);
  hash_store(engine, 2, nullptr, Bound::LOWER_EQ, -7);
  hash_store(engine, 2, nullptr, Bound::LOWER_EQ, -8);
  EXPECT_EQ(slot_of(0x31).score, -8);
  EXPECT_EQ(slot_of(0x31).move, nullptr);
}

TEST_F(HashTableTest, ClearedSlotsBehaveAsEmpty) {
  // after emptying, a slot has depth 0 and no move: shallow and move-less results are taken
  at_key(0x42);
  hash_store(engine, 9, move_a, Bound::BIGGER_EQ, 300);
  clear_hash(engine);
  std::int32_t alpha = -100, beta = 100;
  EXPECT_EQ(hash_probe(engine, 0, alpha, beta), nullptr);
  EXPECT_EQ(alpha, -100);
  EXPECT_EQ(beta, 100);
  EXPECT_EQ(slot_of(0x42).key, 0u);
  hash_store(engine, 0, nullptr, Bound::LOWER_EQ, -20);
  const HashEntry slot = slot_of(0x42);
  EXPECT_EQ(slot.key, 0x42u);
  EXPECT_EQ(slot.depth, 0);
  EXPECT_EQ(slot.move, nullptr);
  EXPECT_EQ(hashfull_permille(engine), 0);  // one slot in a quarter of a million
  // a negative depth is shallower than an empty slot
  at_key(0x43);
  hash_store(engine, -1, move_a, Bound::INSIDE, 5);
  EXPECT_EQ(slot_of(0x43).key, 0u);
}

TEST_F(HashTableTest, PrintHashInfoReport) {
  resize_quietly(2);
  EXPECT_EQ(output_of([&] { print_hash_info(engine); }),
            "hash table info: \n4 entries, 0 filled,4 not filled(0%)\ndepths statistics:\n"
            "INSIDE: 0\nBIGGER_EQ: 0\nLOWER_EQ: 0\nend hash info\n");
  at_key(4);  // slot 0
  hash_store(engine, 0, move_a, Bound::INSIDE, 1);
  at_key(5);  // slot 1: a depth beyond 99 is counted as filled but not listed
  hash_store(engine, 120, move_a, Bound::LOWER_EQ, 1);
  at_key(6);  // slot 2
  hash_store(engine, 3, move_a, Bound::BIGGER_EQ, 1);
  EXPECT_EQ(output_of([&] { print_hash_info(engine); }),
            "hash table info: \n4 entries, 3 filled,1 not filled(75%)\ndepths statistics:\n"
            " depth 0 - 1 entries\n depth 3 - 1 entries\n"
            "INSIDE: 1\nBIGGER_EQ: 1\nLOWER_EQ: 1\nend hash info\n");
  EXPECT_EQ(hashfull_permille(engine), 750);
}

TEST_F(HashTableTest, PrintHashInfoPercentageTruncates) {
  resize_quietly(4);
  for (std::uint64_t key = 1; key <= 3; ++key) {
    at_key(key);
    hash_store(engine, 2, move_a, Bound::INSIDE, 0);
  }
  const std::string text = output_of([&] { print_hash_info(engine); });
  EXPECT_NE(text.find("\n16 entries, 3 filled,13 not filled(18%)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n depth 2 - 3 entries\n"), std::string::npos) << text;
}

TEST_F(HashTableTest, MegabytesGiveTheLargestPowerOfTwoThatFits) {
  struct Case {
    std::int64_t megabytes;
    int exponent;
  } cases[] = {
      {1, 15}, {2, 16}, {3, 16}, {127, 21}, {128, 22}, {129, 22}, {255, 22}, {256, 23}, {65536, 31}, {200000, 31},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hash_exponent_for_megabytes(c.megabytes), c.exponent) << c.megabytes;
    EXPECT_LE((std::uint64_t{1} << c.exponent) * sizeof(HashEntry), std::uint64_t(c.megabytes) << 20) << c.megabytes;
  }
  // The default option is the table the engine starts with.
  EXPECT_EQ(hash_exponent_for_megabytes(DEFAULT_HASH_MB), 22);
  EXPECT_GE(max_hash_megabytes(), DEFAULT_HASH_MB);
  EXPECT_LE(max_hash_megabytes(), 65536);

  CaptureOutput out;
  EXPECT_TRUE(resize_hash_megabytes(engine, 1));
  EXPECT_EQ(engine.hash.slot_count, std::uint64_t{1} << 15);
  for (std::int64_t bad : {std::int64_t{0}, std::int64_t{-1}, max_hash_megabytes() + 1}) {
    EXPECT_FALSE(resize_hash_megabytes(engine, bad)) << bad;
    EXPECT_EQ(engine.hash.slot_count, std::uint64_t{1} << 15) << bad;
  }
  EXPECT_EQ(out.text(), "info string bad hash size\ninfo string bad hash size\ninfo string bad hash size\n");
}

#ifdef __linux__
namespace {

// The resident size of this process, in kB.
std::int64_t resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

}  // namespace

TEST_F(HashTableTest, ANewTableIsTouchedWhenItIsMade) {
  // A table's pages are all resident once it is made, before any search.
  CaptureOutput out;
  ASSERT_TRUE(resize_hash(engine, 15));
  const std::int64_t before = resident_kb();
  ASSERT_TRUE(resize_hash(engine, 21));  // 64 MB
  const std::int64_t after = resident_kb();
  ASSERT_GT(before, 0);
  EXPECT_GE(after - before, 60 * 1024) << before << " kB before, " << after << " kB after";
}
#endif

TEST(ZobristKeys, DrawnFromMt19937_64WithTheFixedSeed) {
  TestEngine own;
  Engine& engine = own.engine;
  std::mt19937_64 generator(436346436346346ULL);
  EXPECT_EQ(436346436346346ULL, (std::uint64_t{101594} << 32) + 3528876522ULL);
  for (int i = 0; i < PIECE_CODES * BOARD_SQUARES * 2; ++i)
    ASSERT_EQ(engine.keys.piece_square_keys[i], generator()) << i;
  EXPECT_EQ(engine.keys.side_key, generator());
  auto psk = [&](int code, int s, int slot) { return engine.keys.piece_square_keys[(code * 64 + s) * 2 + slot]; };
  for (int s = 0; s < 64; ++s) {
    std::uint64_t expected = 0;
    if (s >= 56) expected = psk(WHITE + PAWN, s, 0) ^ psk(WHITE + QUEEN, s, 0);
    if (s < 8) expected = psk(BLACK + PAWN, s, 1) ^ psk(BLACK + QUEEN, s, 1);
    EXPECT_EQ(engine.keys.promotion_keys[s], expected) << s;
  }
}

// The key of the board from the flat key table, each piece in its colour's slot.
std::uint64_t key_from_pieces(Engine& engine) {
  std::uint64_t key = 0;
  for (const auto& piece : engine.board.pieces)
    if (piece->square) {
      const int slot = colour_of(piece->code) == WHITE ? 0 : 1;
      key ^= engine.keys.piece_square_keys[(piece->code * 64 + piece->square->index) * 2 + slot];
    }
  return key;
}

TEST(PositionKey, IsTheXorOfThePiecesAndTheSideKeyForBlack) {
  TestEngine own;
  Engine& engine = own.engine;
  setup_initial_position(engine);
  EXPECT_EQ(compute_key(engine), key_from_pieces(engine));
  play_coordinate_move(engine, 3, 1, 3, 3);  // e2e4
  EXPECT_EQ(compute_key(engine), key_from_pieces(engine) ^ engine.keys.side_key);
  EXPECT_EQ(engine.ply_states[1].key, compute_key(engine));
}

TEST(PositionKey, IgnoresCastlingRightsAndTheEnPassantPawn) {
  TestEngine own;
  Engine& engine = own.engine;
  set_fen_silently(engine, "r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6");
  const std::uint64_t with_rights = compute_key(engine);
  set_fen_silently(engine, "r3k2r/8/8/3pP3/8/8/8/R3K2R w - -");
  EXPECT_EQ(compute_key(engine), with_rights);
  set_fen_silently(engine, "r3k2r/8/8/3pP3/8/8/8/R3K2R b - -");
  EXPECT_EQ(compute_key(engine), with_rights ^ engine.keys.side_key);
  set_fen_silently(engine, "r3k2r/8/8/3pP3/8/8/8/R3K2R x - -");
  EXPECT_EQ(compute_key(engine), with_rights);  // only Black to move adds the side key
}

}  // namespace
