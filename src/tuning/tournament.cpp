// tournament.cpp: placeholder until the tournament lands.
#include "tuning/tuning.h"
void run_tuning_tournament() {}
