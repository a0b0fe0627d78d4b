// platform.h is the one place where the engine meets the operating system:
// whether standard input holds something to read, how much memory the
// machine has, and how a file name the engine composes is opened. Each
// system has its own implementation file; the build picks one.
#pragma once

#include <cstdint>
#include <string>

// Prepares standard input for polling. Called once at start-up, before
// anything reads standard input: where the system cannot look into the
// input pipe without reading it, a reader thread takes the input over here.
void init_standard_input();

// True when a read from standard input would find data, an end of input, or
// when that cannot be told; never blocks. Characters already fetched by the
// stream count first.
bool input_pending();

// The machine's physical memory in bytes, or UINT64_MAX when unknown.
std::uint64_t physical_memory_bytes();

// The file name as the engine composes it ("autotuning\best_conf_1.txt"),
// with the backslash as directory separator, turned into a name this system
// opens.
std::string native_path(const std::string& file_name);
