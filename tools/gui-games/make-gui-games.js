#!/usr/bin/env node
// make-gui-games.js writes random legal games as a GUI would send them to the
// engine, with chess.js deciding what is legal, so that the engine's own move
// rules are checked against an implementation that shares nothing with them.
//
// Run from the repository root, after `npm install` in tools/gui-games:
//
//   node tools/gui-games/make-gui-games.js --games 300 --seed 20250611 \
//        --max-plies 200 --out tests/data/gui-games.txt
//
// Those are the defaults, so the bare command writes the same file.
//
// Output: '#' comment lines (how the file was made and what it holds), then
// one game a line: the moves in coordinate form (from and to squares, the
// lower-case promotion letter for promotions, castling as the king's
// two-square move), " | ", and chess.js's FEN of the final position. A game
// ends at checkmate, stalemate or the ply cap; the draw rules (repetition,
// fifty moves, insufficient material) do not end it, since an interface
// sends moves whatever they are. Every third game also ends at its first
// en-passant chance after ply 16, so that final positions with an
// en-passant square are in the file too.
//
// The choice of moves is random but weighted towards the rarer moves that
// move rules get wrong: castling (queenside most of all), promotions (the
// four pieces alike), en-passant captures and the double steps that allow
// them, and moves that attack the b-square of a side that may still castle
// queenside (a castle that passes beside an attacked b1/b8 is legal).
// The PRNG is the script's own, so the same seed gives the same file.
'use strict';

const fs = require('fs');
const path = require('path');
const { Chess } = require('chess.js');

function parseArguments(argv) {
  const options = { games: 300, seed: 20250611, maxPlies: 200, out: 'tests/data/gui-games.txt' };
  const names = { '--games': 'games', '--seed': 'seed', '--max-plies': 'maxPlies', '--out': 'out' };
  for (let i = 0; i < argv.length; i += 2) {
    const key = names[argv[i]];
    if (!key || i + 1 >= argv.length) {
      throw new Error(`usage: make-gui-games.js [--games N] [--seed S] [--max-plies P] [--out FILE]`);
    }
    options[key] = key === 'out' ? argv[i + 1] : Number.parseInt(argv[i + 1], 10);
  }
  for (const key of ['games', 'seed', 'maxPlies']) {
    if (!Number.isInteger(options[key]) || options[key] < 0) throw new Error(`bad value for ${key}`);
  }
  return options;
}

// SplitMix32-style generator: 32-bit state, every seed usable.
function makeRandom(seed) {
  let state = seed >>> 0;
  return function next() {
    state = (state + 0x9e3779b9) >>> 0;
    let z = state;
    z = Math.imul(z ^ (z >>> 16), 0x85ebca6b) >>> 0;
    z = Math.imul(z ^ (z >>> 13), 0xc2b2ae35) >>> 0;
    return (z ^ (z >>> 16)) >>> 0;
  };
}

// An index drawn with the given positive integer weights.
function pickWeighted(random, weights) {
  const total = weights.reduce((sum, w) => sum + w, 0);
  let r = random() % total;
  for (let i = 0; i < weights.length; ++i) {
    if (r < weights[i]) return i;
    r -= weights[i];
  }
  return weights.length - 1;
}

const other = (colour) => (colour === 'w' ? 'b' : 'w');
const bSquare = (colour) => (colour === 'w' ? 'b1' : 'b8');

function uciText(move) {
  return move.from + move.to + (move.promotion ? move.promotion : '');
}

// Does a double step land beside an enemy pawn, so that en passant becomes
// possible on the next move?
function doubleStepBesideEnemyPawn(chess, move) {
  if (!move.isBigPawn()) return false;
  const file = move.to.charCodeAt(0);
  for (const side of [-1, 1]) {
    const f = file + side;
    if (f < 97 || f > 104) continue;
    const piece = chess.get(String.fromCharCode(f) + move.to[1]);
    if (piece && piece.type === 'p' && piece.color !== move.color) return true;
  }
  return false;
}

const FILES = 'abcdefgh';
const fileOf = (square) => FILES.indexOf(square[0]);
const rankOf = (square) => Number(square[1]) - 1;
const squareAt = (file, rank) => FILES[file] + (rank + 1);

// Does the piece the move puts on its target square attack `target` from
// there? The board is the one before the move, with the move's from-square
// taken as empty. Discovered attacks are not counted: this only steers the
// choice of moves.
function attacksFromTarget(chess, move, target) {
  const type = move.promotion || move.piece;
  const fx = fileOf(move.to), fy = rankOf(move.to);
  const dx = fileOf(target) - fx, dy = rankOf(target) - fy;
  if (dx === 0 && dy === 0) return false;
  const adx = Math.abs(dx), ady = Math.abs(dy);
  if (type === 'n') return (adx === 1 && ady === 2) || (adx === 2 && ady === 1);
  if (type === 'k') return adx <= 1 && ady <= 1;
  if (type === 'p') return adx === 1 && dy === (move.color === 'w' ? 1 : -1);
  const straight = dx === 0 || dy === 0, diagonal = adx === ady;
  if (!((straight && (type === 'r' || type === 'q')) || (diagonal && (type === 'b' || type === 'q')))) return false;
  const sx = Math.sign(dx), sy = Math.sign(dy);
  for (let x = fx + sx, y = fy + sy; x !== fx + dx || y !== fy + dy; x += sx, y += sy) {
    const square = squareAt(x, y);
    if (square !== move.from && chess.get(square)) return false;
  }
  return true;
}

// Does the move aim a piece at the opponent's b-square while the opponent
// may still castle queenside and the square is not attacked yet?
function attacksQueensideBSquare(chess, move, opponentMayCastleQueenside) {
  if (!opponentMayCastleQueenside) return false;
  const square = bSquare(other(move.color));
  return attacksFromTarget(chess, move, square) && !chess.isAttacked(square, move.color);
}

// Does the move clear b1, c1 or d1 (b8, c8, d8) for a side that may still
// castle queenside, or take that right away by a king or rook move?
function queensideHomeSquares(colour) {
  const rank = colour === 'w' ? '1' : '8';
  return ['b' + rank, 'c' + rank, 'd' + rank];
}

function moveWeight(chess, move, rights) {
  if (move.isQueensideCastle()) return 240;
  if (move.isKingsideCastle()) return 120;
  if (move.isPromotion()) return 60;  // each of the four pieces
  if (move.isEnPassant()) return 160;
  if (doubleStepBesideEnemyPawn(chess, move)) return 24;
  if (attacksQueensideBSquare(chess, move, rights[other(move.color)].q)) return 40;
  if (rights[move.color].q) {
    if (queensideHomeSquares(move.color).includes(move.from)) return 16;
    if (move.piece === 'k' || (move.piece === 'r' && move.from[0] === 'a')) return 1;
  }
  return 4;
}

// Plays one game; with `stopAtEnPassant` it also ends at the first position
// after ply 16 whose FEN names an en-passant square.
function playGame(random, maxPlies, stopAtEnPassant, stats) {
  const chess = new Chess();
  const words = [];
  while (words.length < maxPlies) {
    if (stopAtEnPassant && words.length >= 16 && chess.fen().split(' ')[3] !== '-') break;
    const moves = chess.moves({ verbose: true });
    if (moves.length === 0) break;  // checkmate or stalemate
    const rights = { w: chess.getCastlingRights('w'), b: chess.getCastlingRights('b') };
    const move = moves[pickWeighted(random, moves.map((m) => moveWeight(chess, m, rights)))];
    if (move.isQueensideCastle()) {
      ++stats.queensideCastles;
      if (chess.isAttacked(bSquare(move.color), other(move.color))) ++stats.queensideCastlesBAttacked;
    }
    if (move.isKingsideCastle()) ++stats.kingsideCastles;
    if (move.isPromotion()) ++stats.promotions[move.promotion];
    if (move.isEnPassant()) ++stats.enPassant;
    chess.move(move);
    words.push(uciText(move));
  }
  if (chess.isCheckmate()) ++stats.checkmates;
  else if (chess.isStalemate()) ++stats.stalemates;
  else if (words.length < maxPlies) ++stats.enPassantEnds;
  else ++stats.capped;
  stats.plies += words.length;
  return `${words.join(' ')} | ${chess.fen()}`;
}

function main() {
  const options = parseArguments(process.argv.slice(2));
  const random = makeRandom(options.seed);
  const stats = {
    plies: 0,
    queensideCastles: 0,
    queensideCastlesBAttacked: 0,
    kingsideCastles: 0,
    promotions: { q: 0, r: 0, b: 0, n: 0 },
    enPassant: 0,
    checkmates: 0,
    enPassantEnds: 0,
    stalemates: 0,
    capped: 0,
  };
  const lines = [];
  for (let i = 0; i < options.games; ++i) lines.push(playGame(random, options.maxPlies, i % 3 === 2, stats));

  const chessVersion = require('chess.js/package.json').version;
  const p = stats.promotions;
  const header = [
    `# Random legal games from the start position, one a line: the moves in coordinate`,
    `# form, " | ", and the final position's FEN, both from chess.js ${chessVersion}`,
    `# (its FEN names an en-passant square only when the capture is legal).`,
    `# Made by: node tools/gui-games/make-gui-games.js --games ${options.games} --seed ${options.seed}` +
      ` --max-plies ${options.maxPlies} --out ${options.out}`,
    `# Games: ${options.games} (${stats.checkmates} checkmates, ${stats.stalemates} stalemates,` +
      ` ${stats.enPassantEnds} at an en-passant chance, ${stats.capped} at the ply cap), plies: ${stats.plies}`,
    `# Queenside castles: ${stats.queensideCastles} (${stats.queensideCastlesBAttacked} with the b-square` +
      ` attacked), kingside castles: ${stats.kingsideCastles}`,
    `# Promotions: ${p.q} queen, ${p.r} rook, ${p.b} bishop, ${p.n} knight; en-passant captures: ${stats.enPassant}`,
  ];
  fs.mkdirSync(path.dirname(options.out), { recursive: true });
  fs.writeFileSync(options.out, header.concat(lines).join('\n') + '\n');
  process.stderr.write(header.slice(4).join('\n') + '\n');
}

main();
