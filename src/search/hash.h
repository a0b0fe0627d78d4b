// hash.h holds the position keys and the transposition table of the search.
//
// One position, one slot: the slot index is the low 32 bits of the key masked
// by hash_mask. A slot stores the score (mate scores relative to the node),
// the best move, the kind of bound and the remaining depth of the search that
// stored it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "board/types.h"
#include "moves/move.h"

struct Engine;

struct ZobristKeys {
  std::uint64_t piece_square_keys[PIECE_CODES * BOARD_SQUARES * 2];  // (code * 64 + s) * 2 + slot
  std::uint64_t side_key;
  std::uint64_t promotion_keys[BOARD_SQUARES];
  // The key of a piece code on a square in the code's own colour slot: the
  // only slot ever used, gathered once for the hot paths.
  std::uint64_t piece_keys[PIECE_CODES][BOARD_SQUARES];
};

// The kind of bound a slot's score is. A scoped enumeration, so that a
// store whose kind and score change places does not compile.
enum class Bound : std::int32_t {
  INSIDE = 0,     // exact score
  BIGGER_EQ = 1,  // failed high: the score is at least this
  LOWER_EQ = 2,   // failed low: the score is at most this
};

struct HashEntry {
  std::uint64_t key;  // 0 marks an empty slot
  std::int32_t score;
  Bound mode;
  const Move* move;
  std::int32_t depth;
  // Search generation that wrote the slot; a slot of an older generation
  // reads as empty, which lets a search empty the table at once.
  std::uint32_t generation;
};

// A slot as the table stores it: four words that every search thread may
// read and write at once, each alone. The first holds the key mixed with
// the other three (key ^ move ^ data ^ generation), so a slot whose words
// come from two different stores reads back with a key no position has,
// and a probe takes it for a miss instead of a torn entry. Relaxed loads
// and stores of aligned words cost what plain ones do. An all-zero slot is
// empty: key 0 in generation 0. 32 bytes, as a HashEntry.
struct HashSlot {
  std::atomic<std::uint64_t> check;
  std::atomic<std::uint64_t> move;
  std::atomic<std::uint64_t> data;  // score (bits 0-31), bound (32-39), depth (40-55)
  std::atomic<std::uint64_t> generation;
};
static_assert(sizeof(HashSlot) == 32);

struct FreeDeleter {
  void operator()(HashSlot* p) const { std::free(p); }
};

struct HashTable {
  std::uint32_t hash_mask = 0;
  std::unique_ptr<HashSlot, FreeDeleter> entries;
  std::uint64_t slot_count = 0;
  std::uint32_t generation = 1;
  // Slots of this generation or a later one hold positions; older ones read
  // as empty. Emptying the table moves it up to the current generation;
  // keeping the entries for the next search (age_hash) leaves it.
  std::uint32_t oldest_generation = 1;
  // Counts the games started on the table (new_game), so that every engine
  // on it knows when the history it kept belongs to an earlier game.
  std::uint64_t game = 0;
  // Slots holding a position in this generation. Every search thread counts
  // its own stores (Engine::filled_pending) and adds them here now and then,
  // on a cache line of their own, so that the threads do not fight over it.
  alignas(64) std::atomic<std::uint64_t> filled = 0;
};

// Table sizes as exponents: 2^n slots. The slot index is a 32-bit mask, so
// 2^31 slots is the most the table can address.
constexpr int MIN_HASH_EXPONENT = 1;
constexpr int MAX_HASH_EXPONENT = 31;

// The Hash option, in megabytes: the table gets the largest power-of-two
// number of slots that fits (128 MB: 2^22 slots of 32 bytes).
constexpr std::int64_t DEFAULT_HASH_MB = 128;
constexpr std::int64_t MIN_HASH_MB = 1;

void init_zobrist_keys(ZobristKeys& keys);
// Gives the table 2^n empty slots, every page of it touched at once, so
// that no search pays for the table's first use. A size out of range, or one
// larger than the machine's memory or than the system grants, is refused
// with an "info string" line and the current table stays.
bool resize_hash(Engine& engine, std::int64_t n);
// The largest exponent resize_hash can accept on this machine.
int max_hash_exponent();
// The table for a Hash option of `megabytes`: refused as resize_hash refuses
// ("bad hash size" below MIN_HASH_MB or above max_hash_megabytes).
bool resize_hash_megabytes(Engine& engine, std::int64_t megabytes);
// The size exponent of a table of `megabytes` (at least MIN_HASH_MB).
int hash_exponent_for_megabytes(std::int64_t megabytes);
// The largest Hash option this machine can hold: its memory in megabytes,
// and no more than the largest table the slot index reaches.
std::int64_t max_hash_megabytes();
void clear_hash(Engine& engine);
// A new search that keeps what the last one stored: the entries stay, and
// give way to the new search's stores before anything else.
void age_hash(Engine& engine);
// The current position's entry as it stands, read without touching a
// window; generation 0 (and key 0, no move) when the table holds none.
HashEntry hash_entry(Engine& engine);
const Move* hash_probe(Engine& engine, std::int32_t depth, std::int32_t& alpha, std::int32_t& beta);
void hash_store(Engine& engine, std::int32_t depth, const Move* move, Bound mode, std::int32_t score);
// Adds the engine's own count of newly filled slots to the table's.
void flush_filled(Engine& engine);
// Per mille of the slots filled, the engine's own count included.
int hashfull_permille(Engine& engine);
void print_hash_info(Engine& engine);

// The slot at an index as the table reads it: an empty slot when it belongs to
// an older generation.
HashEntry hash_slot(Engine& engine, std::uint64_t index);

// The positions being searched right now by some search thread (a small
// table of keys, shared by the threads of a search). With several threads, a
// node puts off a move whose position another thread is searching, so that
// the threads spread over the tree instead of searching the same nodes side
// by side. A heuristic only: a lost or stale mark changes the move order,
// never a score.
bool busy_elsewhere(std::uint64_t key);
void mark_busy(std::uint64_t key);
void unmark_busy(std::uint64_t key);
