// see.h: static exchange evaluation, the material balance of the captures
// on one square that a move starts, worked out without making any of them.
#pragma once

#include <cstdint>

#include "moves/move.h"

struct Engine;

// Exchange values are kept within +-SEE_LIMIT, so that a caller may negate
// them or add them to a search score without overflow, whatever material
// values a parameter set holds. A king move onto a square the other side
// attacks loses the king and is worth -SEE_LIMIT.
constexpr std::int32_t SEE_LIMIT = 1 << 28;

// The material the side to move wins (positive) or loses (negative), in the
// set's material values (engine.params.material_value, indexed by piece
// code), when it plays `move` on the current board and both sides then go on
// capturing on the move's target square with their least valuable piece
// while it pays (the swap-list algorithm, with x-rays through sliders).
//
// `move` must be a move of the side to move on the board. The details:
//   - a quiet move is worth 0 minus what the other side wins by taking the
//     moved piece; a castle is worth 0;
//   - an en-passant capture takes the pawn on its en_passant_victim square;
//   - a pawn that reaches the last rank, by the move or by a recapture,
//     becomes a queen: it gains queen minus pawn, and the queen is what the
//     other side can take next;
//   - "least valuable" goes by the capturing side's material values, the
//     piece type breaking ties (pawn, knight, bishop, rook, queen); the king
//     comes last, and captures only when the other side has nothing left
//     that attacks the square;
//   - pins are ignored, and so is check: every piece that reaches the square
//     may capture on it.
// Allocates nothing and leaves the board untouched; the cost is a few table
// look-ups per piece that takes part in the exchange.
std::int32_t see(Engine& engine, const Move* move);

// Whether see(engine, move) >= threshold. Bounds read off the move itself
// answer many calls (a capture of a piece worth more than the capturer, a
// capture that falls short even when nothing recaptures) without looking
// for the attackers of the square; the rest run the full exchange.
bool see_at_least(Engine& engine, const Move* move, std::int32_t threshold);
