// fuzz_support.h: what the fuzz targets share: a silent std::cout, a standard
// input that never holds a line, a private temporary folder for the readers
// that take a file name, and the engine's start-up.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>

#include "board/board.h"
#include "board/engine.h"
#include "eval/eval_params.h"
#include "moves/move_table.h"
#include "search/hash.h"

// The fuzz targets work on the process's main engine.
inline Engine& engine = main_engine;

namespace fuzz {

// The transposition table while fuzzing: 2^16 slots instead of the start-up
// 2^22, so that "info" (which walks the table) and the searches stay fast.
constexpr int FUZZ_HASH_EXPONENT = 16;

// Swallows everything written to it.
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// std::cout goes nowhere, unless HALVORE_FUZZ_VERBOSE is set (handy when
// replaying one input by hand: `./fuzz_uci crash-file`).
inline void silence_output() {
  static NullBuffer sink;
  if (std::getenv("HALVORE_FUZZ_VERBOSE") == nullptr) std::cout.rdbuf(&sink);
}

// Standard input becomes the read end of a pipe whose write end stays open:
// the search's input poll always finds nothing pending and never an end of
// input, so no fuzz input is ever read or stopped by what the terminal holds.
inline void quiet_standard_input() {
  int ends[2];
  if (::pipe(ends) != 0) {
    std::perror("pipe");
    std::abort();
  }
  if (::dup2(ends[0], STDIN_FILENO) < 0) {
    std::perror("dup2");
    std::abort();
  }
  ::close(ends[0]);
  // ends[1] is deliberately kept open for the whole run.
}

// A folder of this process for the files handed to the file readers; removed
// when the process ends normally. The name is never freed, so the clean-up
// at exit can still read it.
inline const std::string& temp_dir() {
  static const std::string* const dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvore-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    const std::string* name = new std::string(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(temp_dir(), ignored);
    });
    return name;
  }();
  return *dir;
}

// Writes the bytes of one input to a file of the temporary folder and returns
// its name.
inline std::string write_temp_file(const char* name, const std::uint8_t* data, std::size_t size) {
  const std::string path = temp_dir() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) {
    std::perror("writing the temporary input file");
    std::abort();
  }
  return path;
}

// What the entry function does before its loop, plus the small table.
inline void start_engine() {
  silence_output();
  quiet_standard_input();
  setup_initial_position(engine);
  if (!resize_hash(engine, FUZZ_HASH_EXPONENT)) std::abort();
}

// The state every input starts from, put back at both ends of an input: an
// input that leaves the engine as it found it has freed all it allocated, so
// libFuzzer's leak check has no reason to run it a second time.
inline void reset_position() { setup_initial_position(engine); }

// Stops the run when a property the engine promises does not hold; libFuzzer
// reports it as a crash and saves the input.
inline void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

}  // namespace fuzz
