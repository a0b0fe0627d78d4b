// param_reader.cpp: placeholder until the reader lands.
#include "params/param_file.h"
bool read_param_file(EvalParams&, const std::string&) { return false; }
