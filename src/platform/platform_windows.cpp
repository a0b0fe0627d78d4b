// platform_windows.cpp: the platform layer on Windows.
//
// Standard input is an interactive console (a person at the chess command
// line) or an anonymous pipe (a chess GUI that started the engine). The two
// are told apart on the first poll and watched differently: a console by its
// queue of input events, a pipe by peeking at the number of bytes waiting.
//
// Some pipes cannot be peeked at: under Wine, a pipe from a Linux process
// answers PeekNamedPipe with "not supported", and waiting on its handle is
// always signalled. Polling such a pipe would either block a running search
// in the middle of a line read or report input that is not there. For those
// pipes alone, a reader thread takes standard input over at start-up: it
// reads the pipe and hands whole lines to the stream that the console, the
// UCI loop and the search read from, so that "pending" means a whole line
// (or the end of input) is there to be read, as on every other input.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

#include "platform/platform.h"

namespace {

// Console modes that let window-size and mouse events into the input queue.
constexpr DWORD WINDOW_AND_MOUSE_INPUT = ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT;

// The lines the reader thread has received, as a stream buffer for std::cin.
// Only bytes up to the last line end are handed out before the end of input,
// so a reader never waits for the rest of a line that is still on its way.
class LineQueueBuffer : public std::streambuf {
 public:
  LineQueueBuffer() {
    InitializeCriticalSection(&lock_);
    InitializeConditionVariable(&changed_);
  }
  LineQueueBuffer(const LineQueueBuffer&) = delete;
  LineQueueBuffer& operator=(const LineQueueBuffer&) = delete;

  // Called by the reader thread with the bytes it read.
  void push(const char* data, std::size_t count) {
    EnterCriticalSection(&lock_);
    received_.append(data, count);
    const std::size_t line_end = received_.find_last_of('\n');
    if (line_end != std::string::npos && line_end + 1 > ready_) ready_ = line_end + 1;
    LeaveCriticalSection(&lock_);
    WakeAllConditionVariable(&changed_);
  }

  // Called by the reader thread when the input has ended: the rest is handed
  // out as it is.
  void finish() {
    EnterCriticalSection(&lock_);
    ended_ = true;
    ready_ = received_.size();
    LeaveCriticalSection(&lock_);
    WakeAllConditionVariable(&changed_);
  }

  // A whole line, or the end of input, is waiting.
  bool line_or_end_waiting() {
    if (gptr() < egptr()) return true;
    EnterCriticalSection(&lock_);
    const bool waiting = ready_ > taken_ || ended_;
    LeaveCriticalSection(&lock_);
    return waiting;
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    EnterCriticalSection(&lock_);
    while (ready_ == taken_ && !ended_) SleepConditionVariableCS(&changed_, &lock_, INFINITE);
    const std::size_t count = std::min(ready_ - taken_, sizeof chunk_);
    std::memcpy(chunk_, received_.data() + taken_, count);
    taken_ += count;
    // Drop what has been handed out once it is most of the buffer.
    if (taken_ > 4096 && taken_ * 2 > received_.size()) {
      received_.erase(0, taken_);
      ready_ -= taken_;
      taken_ = 0;
    }
    LeaveCriticalSection(&lock_);
    if (count == 0) return traits_type::eof();
    setg(chunk_, chunk_, chunk_ + count);
    return traits_type::to_int_type(*gptr());
  }

  std::streamsize showmanyc() override {
    EnterCriticalSection(&lock_);
    const std::size_t ready = ready_ - taken_;
    const bool ended = ended_;
    LeaveCriticalSection(&lock_);
    if (ready > 0) return static_cast<std::streamsize>(ready);
    return ended ? -1 : 0;
  }

 private:
  CRITICAL_SECTION lock_;
  CONDITION_VARIABLE changed_;
  std::string received_;   // bytes read from the pipe, from the last compaction on
  std::size_t ready_ = 0;  // bytes of received_ that may be handed out
  std::size_t taken_ = 0;  // bytes of received_ already handed out
  bool ended_ = false;
  char chunk_[4096];
};

LineQueueBuffer* line_queue = nullptr;  // set when the reader thread runs

DWORD WINAPI read_standard_input(LPVOID parameter) {
  const HANDLE handle = static_cast<HANDLE>(parameter);
  char buffer[4096];
  DWORD count = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &count, nullptr) && count > 0) line_queue->push(buffer, count);
  line_queue->finish();
  return 0;
}

// The state of the first poll, kept for the rest of the run.
bool input_initialised = false;
HANDLE input_handle = nullptr;
bool input_is_pipe = false;

void initialise_polling() {
  input_initialised = true;
  input_handle = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(input_handle, &mode)) {
    input_is_pipe = true;  // a pipe or a file
    return;
  }
  // A console: window and mouse events no longer enter the queue, and what
  // is queued now is dropped.
  SetConsoleMode(input_handle, mode & ~WINDOW_AND_MOUSE_INPUT);
  FlushConsoleInputBuffer(input_handle);
}

}  // namespace

void init_standard_input() {
  const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  if (GetFileType(handle) != FILE_TYPE_PIPE) return;
  DWORD available = 0;
  if (PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) return;  // peeking works
  if (GetLastError() == ERROR_BROKEN_PIPE) return;  // the writer has gone: reads find the rest, then the end
  // A pipe that cannot be peeked at: a reader thread takes it over. The
  // queue lives as long as the process (it is never destroyed, so the thread
  // can never write into a queue that exit has already torn down).
  line_queue = new LineQueueBuffer;
  std::cin.rdbuf(line_queue);
  const HANDLE thread = CreateThread(nullptr, 0, read_standard_input, handle, 0, nullptr);
  if (thread)
    CloseHandle(thread);
  else
    line_queue->finish();  // no thread: the engine sees the end of input
}

bool input_pending() {
  if (line_queue) return line_queue->line_or_end_waiting();
  // Characters already fetched by the stream count first.
  if (std::cin.rdbuf()->in_avail() > 0) return true;
  if (!input_initialised) initialise_polling();
  if (input_is_pipe) {
    DWORD available = 0;
    if (!PeekNamedPipe(input_handle, nullptr, 0, nullptr, &available, nullptr)) return true;  // let the reader find out
    return available > 0;
  }
  DWORD events = 0;
  if (!GetNumberOfConsoleInputEvents(input_handle, &events)) return true;
  return events > 1;  // a single event does not count as input
}

std::uint64_t physical_memory_bytes() {
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return UINT64_MAX;
  return status.ullTotalPhys;
}

char folder_list_separator() { return ';'; }

std::string native_path(const std::string& file_name) { return file_name; }

bool standard_output_is_terminal() {
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
         GetConsoleMode(handle, &mode);
}

bool standard_error_is_terminal() {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
         GetConsoleMode(handle, &mode);
}

bool replace_file(const std::string& source, const std::string& target) {
  // A plain rename refuses an existing target on Windows.
  return MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

namespace {

std::atomic<bool> interrupts_held{false};
std::atomic<bool> interrupt_flag{false};
std::atomic<bool> catching_interrupts{false};

// Console control events arrive on a thread of their own. While interrupts
// are held that thread waits; afterwards it passes the event on to the
// default handler, which ends the process.
BOOL WINAPI wait_for_release(DWORD) {
  while (interrupts_held.load()) Sleep(10);
  return FALSE;
}

// With interrupts caught, the first Ctrl-C or Ctrl-Break is noted and the
// process goes on; a second one, or a close or log-off, takes the default
// road.
BOOL WINAPI note_interrupt(DWORD event) {
  if (!catching_interrupts.load()) return FALSE;
  if ((event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) || interrupt_flag.load()) return FALSE;
  interrupt_flag.store(true);
  return TRUE;
}

}  // namespace

void hold_interrupts() {
  static const bool installed = SetConsoleCtrlHandler(wait_for_release, TRUE) != 0;
  (void)installed;
  interrupts_held.store(true);
}

void release_interrupts() { interrupts_held.store(false); }

// Large pages on Windows need a privilege a user rarely holds; the table uses
// normal pages.
void advise_large_pages(void*, std::size_t) {}

void catch_interrupts() {
  catching_interrupts.store(true);
  static const bool installed = SetConsoleCtrlHandler(note_interrupt, TRUE) != 0;
  (void)installed;
}

bool interrupt_requested() { return interrupt_flag.load(); }

void set_interrupt_requested(bool requested) { interrupt_flag.store(requested); }
