// tune_mpi.h: halvore-tune across the ranks of an MPI job. Rank 0 runs the
// tournament: it reads the files, mutates, ranks, prints and writes, and
// hands each round's games to the other ranks, which only play the games
// they are sent. The build compiles tune_mpi.cpp when it finds an MPI
// library and tune_mpi_none.cpp otherwise; without MPI, or outside mpirun,
// there is one rank and the games run on local workers.
#pragma once

#include "tuning/tuning.h"

// Joins the MPI job when this process was started by mpirun as one of its
// ranks, and returns the number of ranks; 1 otherwise (a job of one rank is
// left at once: it plays on local workers like a plain run).
int start_mpi(int* argc, char*** argv);
// This process's rank; 0 outside an MPI job.
int mpi_rank();
// On the ranks other than 0: plays the games rank 0 sends, round after
// round, until rank 0 ends the run. Returns the process's exit status.
int serve_mpi_games();
// On rank 0 of a job of several ranks: the round player that spreads the
// games over the other ranks.
RoundPlayer mpi_round_player();
// Leaves the MPI job; on rank 0 it first tells the other ranks that the run
// is over. Does nothing outside a job.
void finish_mpi();
