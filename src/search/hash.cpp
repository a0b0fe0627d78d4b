// hash.cpp draws the position keys and runs the transposition table: resize,
// clear, probe, store and the two reports.
#include "search/hash.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "board/engine.h"
#include "platform/platform.h"
#include "search/random.h"
#include "search/search.h"

namespace {

// The seed is set before the first draw, so which key each square gets depends on this value and
// on the order of the draws in init_zobrist_keys.
constexpr std::uint64_t KEY_SEED = 436346436346346;
constexpr std::uint64_t MEGABYTE = 1024 * 1024;

std::uint64_t current_key(Engine& engine) { return engine.ply_states[engine.ply].key; }

// The low bits of the key pick the slot, which works because slot_count is a power of two. There
// is one slot per index and no second place to look: with 1024 slots, keys 5 and 1029 both land in
// slot 5, so callers must compare the full key themselves.
HashSlot& raw_slot(Engine& engine, std::uint64_t key) {
  return engine.hash.entries.get()[static_cast<std::uint32_t>(key) & engine.hash.hash_mask];
}

// A slot that holds a position for the running search: stored since the
// table was last emptied (generation 0 is an empty slot).
bool is_current(Engine& engine, const HashEntry& e) {
  // clear_hash raises oldest_generation and so shuts out earlier entries; age_hash leaves it
  // alone, so they stay readable.
  return e.generation != 0 && e.generation >= engine.hash.oldest_generation;
}

// One slot's words as an entry; the key comes out wrong, not torn, when
// another thread wrote some of the words meanwhile.
HashEntry read_slot(const HashSlot& slot) {
  const std::uint64_t check = slot.check.load(std::memory_order_relaxed);
  const std::uint64_t move = slot.move.load(std::memory_order_relaxed);
  const std::uint64_t data = slot.data.load(std::memory_order_relaxed);
  const std::uint64_t generation = slot.generation.load(std::memory_order_relaxed);
  HashEntry e;
  // Undoes the xor of write_slot. Words from two different writes give a key that almost surely
  // fails the comparison in hash_probe, so no lock is needed.
  e.key = check ^ move ^ data ^ generation;
  e.move = reinterpret_cast<const Move*>(static_cast<std::uintptr_t>(move));
  e.score = static_cast<std::int32_t>(static_cast<std::uint32_t>(data));
  e.mode = static_cast<Bound>(static_cast<std::int32_t>((data >> 32) & 0xff));
  e.depth = static_cast<std::int16_t>(static_cast<std::uint16_t>(data >> 40));
  e.generation = static_cast<std::uint32_t>(generation);
  return e;
}

void write_slot(HashSlot& slot, const HashEntry& e) {
  const std::uint64_t move = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(e.move));
  // Score takes bits 0 to 31, mode 32 to 39, depth 40 to 55. Each value goes through an unsigned
  // type of its own width first; otherwise the sign bits of a negative score, say -1, would spill
  // over the mode and the depth. A depth must fit in 16 signed bits to come back unchanged.
  const std::uint64_t data = std::uint64_t{static_cast<std::uint32_t>(e.score)} |
                             std::uint64_t{static_cast<std::uint8_t>(static_cast<std::int32_t>(e.mode))} << 32 |
                             std::uint64_t{static_cast<std::uint16_t>(static_cast<std::int16_t>(e.depth))} << 40;
  const std::uint64_t generation = e.generation;
  slot.check.store(e.key ^ move ^ data ^ generation, std::memory_order_relaxed);
  slot.move.store(move, std::memory_order_relaxed);
  slot.data.store(data, std::memory_order_relaxed);
  slot.generation.store(generation, std::memory_order_relaxed);
}

// Every slot empty: all words 0.
void empty_slots(HashSlot* slots, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) {
    slots[i].check.store(0, std::memory_order_relaxed);
    slots[i].move.store(0, std::memory_order_relaxed);
    slots[i].data.store(0, std::memory_order_relaxed);
    slots[i].generation.store(0, std::memory_order_relaxed);
  }
}

}  // namespace

void init_zobrist_keys(ZobristKeys& keys) {
  seed_random(KEY_SEED);
  for (std::uint64_t& key : keys.piece_square_keys) key = next_random();
  keys.side_key = next_random();
  // Two keys lie side by side for each piece code and square: code 1, square 3, slot 1 is index
  // (64 + 3) * 2 + 1 = 135. White pieces use slot 0, black ones slot 1.
  auto psk = [&keys](int code, int s, int slot) { return keys.piece_square_keys[(code * 64 + s) * 2 + slot]; };
  for (int s = 0; s < BOARD_SQUARES; ++s) {
    keys.promotion_keys[s] = 0;
    // One xor with this key takes the pawn off the last rank and puts the queen there. Squares off
    // the promotion ranks keep 0, which changes nothing.
    if (s >= 56) keys.promotion_keys[s] = psk(WHITE + PAWN, s, 0) ^ psk(WHITE + QUEEN, s, 0);
    if (s < 8) keys.promotion_keys[s] = psk(BLACK + PAWN, s, 1) ^ psk(BLACK + QUEEN, s, 1);
  }
  for (int code = 0; code < PIECE_CODES; ++code)
    for (int s = 0; s < BOARD_SQUARES; ++s) keys.piece_keys[code][s] = psk(code, s, colour_of(code) == WHITE ? 0 : 1);
}

namespace {

// A table larger than the machine's memory would only fail later, when the
// system runs out of pages; such sizes are refused up front.
bool fits_in_memory(std::int64_t n) { return (std::uint64_t{1} << n) * sizeof(HashSlot) <= physical_memory_bytes(); }

}  // namespace

// The smallest exponent is returned even if it does not fit; resize_hash tests the memory again.
int max_hash_exponent() {
  int n = MAX_HASH_EXPONENT;
  while (n > MIN_HASH_EXPONENT && !fits_in_memory(n)) --n;
  return n;
}

int hash_exponent_for_megabytes(std::int64_t megabytes) {
  int n = MIN_HASH_EXPONENT;
  // Tests the next size up, so n ends as the largest exponent whose table fits. With 32-byte slots
  // and 100 megabytes, 2^21 slots take 64 and 2^22 would take 128, so n is 21 if the limits allow
  // it. A negative size would turn into a huge unsigned one, so the caller checks the range first.
  while (n < MAX_HASH_EXPONENT && (std::uint64_t{2} << n) * sizeof(HashSlot) <= std::uint64_t(megabytes) * MEGABYTE)
    ++n;
  return n;
}

std::int64_t max_hash_megabytes() {
  const std::uint64_t largest_table = (std::uint64_t{1} << MAX_HASH_EXPONENT) * sizeof(HashSlot) / MEGABYTE;
  return static_cast<std::int64_t>(std::min(physical_memory_bytes() / MEGABYTE, largest_table));
}

bool resize_hash_megabytes(Engine& engine, std::int64_t megabytes) {
  if (megabytes < MIN_HASH_MB || megabytes > max_hash_megabytes()) {
    std::cout << "info string bad hash size" << std::endl;
    return false;
  }
  return resize_hash(engine, hash_exponent_for_megabytes(megabytes));
}

// Each refusal returns before the table is touched, so the old one stays in use. The new block is
// allocated while the old one is still held, so both need room for a moment.
bool resize_hash(Engine& engine, std::int64_t n) {
  if (n < MIN_HASH_EXPONENT || n > MAX_HASH_EXPONENT) {
    std::cout << "info string bad hash size" << std::endl;
    return false;
  }
  const std::uint64_t count = std::uint64_t{1} << n;
  HashSlot* storage = nullptr;
  if (fits_in_memory(n)) storage = static_cast<HashSlot*>(std::malloc(count * sizeof(HashSlot)));
  if (!storage) {
    std::cout << "info string unable to allocate hash in memory" << std::endl;
    return false;
  }
  // Large pages first, then every page written: a page's first touch is
  // slow, and a search on the clock must not be the one that pays for it.
  advise_large_pages(storage, count * sizeof(HashSlot));
  // malloc gives raw bytes; the atomics must be constructed before empty_slots may store into
  // them.
  std::uninitialized_default_construct_n(storage, count);
  empty_slots(storage, count);
  HashTable& table = engine.hash;
  table.entries.reset(storage);
  table.slot_count = count;
  table.hash_mask = static_cast<std::uint32_t>(count - 1);
  table.generation = 1;  // every slot is at generation 0: empty
  table.oldest_generation = 1;
  table.filled = 0;
  engine.filled_pending = 0;
  return true;
}

// Empties the table without writing to the slots: going from generation 7 to 8 makes
// oldest_generation 8, and is_current then rejects every entry of 7. Only when the counter wraps
// to 0, the mark of an empty slot, must the slots be wiped, since old entries with high
// generations would look current again.
void clear_hash(Engine& engine) {
  HashTable& table = engine.hash;
  if (++table.generation == 0) {
    empty_slots(table.entries.get(), table.slot_count);
    table.generation = 1;
  }
  table.oldest_generation = table.generation;
  table.filled = 0;
  engine.filled_pending = 0;
}

// Unlike clear_hash, this keeps oldest_generation, so earlier entries still answer probes, while
// hash_store lets them be replaced as if their slots were empty.
void age_hash(Engine& engine) {
  HashTable& table = engine.hash;
  if (++table.generation == 0) {
    empty_slots(table.entries.get(), table.slot_count);
    table.generation = 1;
    table.oldest_generation = 1;
  }
  // The count is of this generation's positions, as after emptying.
  table.filled = 0;
  engine.filled_pending = 0;
}

// Stores count newly filled slots in filled_pending, which spares them an atomic addition each;
// the sum reaches the shared counter here, so a report must call this first.
void flush_filled(Engine& engine) {
  if (engine.filled_pending == 0) return;
  engine.hash.filled.fetch_add(static_cast<std::uint64_t>(engine.filled_pending), std::memory_order_relaxed);
  engine.filled_pending = 0;
}

HashEntry hash_slot(Engine& engine, std::uint64_t index) {
  const HashEntry e = read_slot(engine.hash.entries.get()[index]);
  return is_current(engine, e) ? e : HashEntry{0, 0, Bound::INSIDE, nullptr, 0, 0};
}

HashEntry hash_entry(Engine& engine) {
  const std::uint64_t key = current_key(engine);
  const HashEntry e = read_slot(raw_slot(engine, key));
  if (!is_current(engine, e) || e.key != key) return HashEntry{0, 0, Bound::INSIDE, nullptr, 0, 0};
  return e;
}

const Move* hash_probe(Engine& engine, std::int32_t depth, std::int32_t& alpha, std::int32_t& beta) {
  const HashEntry e = hash_entry(engine);
  if (e.generation == 0) return nullptr;  // no entry for the position
  if (e.depth < depth) return e.move;
  std::int32_t s = e.score;
  // Mates and table wins are stored as seen from the root of their line:
  // from here they are this node's ply nearer.
  const std::int32_t ply = static_cast<std::int32_t>(engine.ply);
  if (s >= TABLE_WIN_THRESHOLD)
    s -= ply;
  else if (s <= -TABLE_WIN_THRESHOLD)
    s += ply;
  if (e.mode == Bound::INSIDE) {
    alpha = s;
    beta = s;
  } else if (e.mode == Bound::LOWER_EQ) {
    if (s < beta) {
      beta = s;
      if (s <= alpha) alpha = s;
    }
  } else {
    if (s > alpha) {
      if (s >= beta) {
        alpha = s;
        beta = s;
      } else {
        alpha = s;
      }
    }
  }
  return e.move;
}

void hash_store(Engine& engine, std::int32_t depth, const Move* move, Bound mode, std::int32_t score) {
  const std::uint64_t key = current_key(engine);
  HashSlot& slot = raw_slot(engine, key);
  const HashEntry e = read_slot(slot);
  // An entry kept from an earlier search gives way to any store.
  const bool current = e.generation == engine.hash.generation;
  const std::int32_t slot_depth = current ? e.depth : 0;
  const Move* slot_move = current ? e.move : nullptr;
  const bool was_filled = current && e.key != 0;
  if (depth < slot_depth) return;
  if (!move && slot_move) return;
  const std::int32_t ply = static_cast<std::int32_t>(engine.ply);
  if (score >= TABLE_WIN_THRESHOLD)
    score += ply;
  else if (score <= -TABLE_WIN_THRESHOLD)
    score -= ply;
  write_slot(slot, HashEntry{key, score, mode, move, depth, engine.hash.generation});
  if (!was_filled && key != 0) ++engine.filled_pending;
  if (was_filled && key == 0) --engine.filled_pending;
}

int hashfull_permille(Engine& engine) {
  flush_filled(engine);
  const HashTable& table = engine.hash;
  if (table.slot_count == 0) return 0;
  const float ratio = static_cast<float>(static_cast<double>(table.filled.load(std::memory_order_relaxed)) /
                                         static_cast<double>(table.slot_count));
  // The fraction is cut off, not rounded: 1 slot in 3 gives 333.
  return static_cast<int>(static_cast<double>(ratio) * 1000.0);
}

void print_hash_info(Engine& engine) {
  flush_filled(engine);
  const HashTable& table = engine.hash;
  std::uint64_t filled = 0;
  std::uint64_t by_depth[MAX_PLY] = {};
  std::uint64_t by_mode[3] = {};
  // An empty table needs no scan: every count is 0.
  const std::uint64_t scanned = table.filled == 0 ? 0 : table.slot_count;
  for (std::uint64_t i = 0; i < scanned; ++i) {
    const HashEntry e = hash_slot(engine, i);
    if (e.key == 0) continue;
    ++filled;
    // Depths outside the array are left out here but still counted in filled, so the lines by
    // depth may add up to less.
    if (e.depth >= 0 && e.depth < MAX_PLY) ++by_depth[e.depth];
    const auto mode = static_cast<std::int32_t>(e.mode);
    if (mode >= 0 && mode <= 2) ++by_mode[mode];
  }
  const std::uint64_t slots = table.slot_count;
  std::cout << "hash table info: " << std::endl;
  std::cout << slots << " entries, " << filled << " filled," << (slots - filled) << " not filled"
            << "(" << (slots ? filled * 100 / slots : 0) << "%)" << std::endl;
  std::cout << "depths statistics:" << std::endl;
  for (int d = 0; d < MAX_PLY; ++d)
    if (by_depth[d]) std::cout << " depth " << d << " - " << by_depth[d] << " entries" << std::endl;
  std::cout << "INSIDE: " << by_mode[static_cast<int>(Bound::INSIDE)] << std::endl;
  std::cout << "BIGGER_EQ: " << by_mode[static_cast<int>(Bound::BIGGER_EQ)] << std::endl;
  std::cout << "LOWER_EQ: " << by_mode[static_cast<int>(Bound::LOWER_EQ)] << std::endl;
  std::cout << "end hash info" << std::endl;
}

namespace {
// Must be a power of two, because the functions below use BUSY_SLOTS - 1 as a mask.
constexpr std::size_t BUSY_SLOTS = 1 << 14;
std::atomic<std::uint64_t> busy_keys[BUSY_SLOTS];
}  // namespace

// True for the caller's own mark too, so ask before calling mark_busy.
bool busy_elsewhere(std::uint64_t key) {
  return busy_keys[key & (BUSY_SLOTS - 1)].load(std::memory_order_relaxed) == key;
}

// Overwrites whatever key shares the slot: after 5, marking 16389 hides the mark of 5. The table
// is therefore only a hint.
void mark_busy(std::uint64_t key) { busy_keys[key & (BUSY_SLOTS - 1)].store(key, std::memory_order_relaxed); }

void unmark_busy(std::uint64_t key) {
  std::uint64_t expected = key;
  // Clears the slot only if it still holds this key, so a mark that has since replaced it
  // survives.
  busy_keys[key & (BUSY_SLOTS - 1)].compare_exchange_strong(expected, 0, std::memory_order_relaxed);
}
