// tune_mpi_none.cpp: halvore-tune built without an MPI library: always a
// single rank, whose games run on local workers.
#include "tune_mpi.h"

int start_mpi(int*, char***) { return 1; }

int mpi_rank() { return 0; }

int serve_mpi_games() { return 0; }

RoundPlayer mpi_round_player() { return RoundPlayer{}; }

void finish_mpi() {}
