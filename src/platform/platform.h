// platform.h is the one place where the engine meets the operating system:
// whether standard input holds something to read, whether standard output is
// a terminal, how much memory the machine has, how a file name the engine
// composes is opened, how a file is replaced in one step, and how an
// interrupt is held back while files are being replaced. Each system has its
// own implementation file; the build picks one. Worker processes have their
// own header, workers.h.
#pragma once

#include <cstddef>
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
// Asks the system to back a large block of memory (the transposition table)
// with large pages where it can, which saves most address-translation misses
// of random table access. Changes nothing the engine sees; pages are still
// given to the block only when first touched. A no-op where unsupported.
void advise_large_pages(void* block, std::size_t bytes);

// The file name as the engine composes it ("autotuning\best_conf_1.txt"),
// with the backslash as directory separator, turned into a name this system
// opens.
std::string native_path(const std::string& file_name);
// The character between the folders of a list of folders (the SyzygyPath
// option): ':' on POSIX systems, ';' on Windows, where ':' follows a drive.
char folder_list_separator();

// True when standard output is a terminal rather than a file or a pipe.
bool standard_output_is_terminal();
// The same for the error stream, where the tools draw their progress lines.
bool standard_error_is_terminal();

// Puts the file `source` in the place of `target` in one step: a reader of
// `target` finds either the old file or the new one, never a mixture, and an
// existing `target` is replaced. Both are names as this system opens them
// (see native_path). False when that fails; both files are then as before.
bool replace_file(const std::string& source, const std::string& target);

// Between these two calls an interrupt (Ctrl-C) or a termination request
// waits; it takes effect, ending the process, at release. The tournament
// holds interrupts while it renames its best-set files into place, so that
// the files on disk always come from one finished iteration.
void hold_interrupts();
void release_interrupts();

// The tools' orderly stop. After catch_interrupts an interrupt (Ctrl-C) or a
// termination request no longer ends the process: it is recorded, and
// interrupt_requested() tells the tool at its next safe point, which then
// leaves its files whole, says what it kept and ends. A second interrupt
// ends the process at once, as without the call. The engine itself never
// calls it: there an interrupt ends the process as it always did.
void catch_interrupts();
bool interrupt_requested();
// For tests: as if an interrupt had (or had not) arrived.
void set_interrupt_requested(bool requested);
