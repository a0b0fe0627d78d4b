// tune_mpi.h: halvore-tune across the ranks of an MPI job (mpi_tasks.h).
// Rank 0 runs the tournament: it reads the files, mutates, ranks, prints and
// writes, and shares each round (or check match of the guard) with the other
// ranks, which only play the games dealt to them. Without MPI, or outside
// mpirun, there is one rank and the games run on local workers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "eval/eval_params.h"
#include "tuning/tuning.h"

// On the ranks other than 0: plays the games rank 0 deals, round after
// round, until rank 0 ends the run. Returns the process's exit status.
int serve_mpi_games();
// On rank 0 of a job of several ranks: the round player that spreads the
// games over the other ranks.
RoundPlayer mpi_round_player();
// Leaves the MPI job; on rank 0 it first tells the other ranks that the run
// is over. Does nothing outside a job.
void finish_mpi();

// A round as the ranks receive it: `round` points at the sets held beside
// it, so a received round stays where it is made.
struct ReceivedRound {
  Round round;
  EvalParams judge;
  std::vector<EvalParams> sets;  // by participant; unused where the participant has none
};

// What the games of a round need, as one block of bytes: a header line
// (tournament round or check match, the number of participants, the margin
// or the check's node limit, the length of the text), the text (the start
// text of a round, the openings of a check one a line), the judge of a
// round, which participants hold a set, and those sets. Sets travel as raw
// bytes: the ranks must run on machines of one architecture. Never empty.
std::string pack_round(const Round& round);
// The round of pack_round's bytes; none for bytes it did not write.
std::unique_ptr<ReceivedRound> unpack_round(const std::string& bytes);
