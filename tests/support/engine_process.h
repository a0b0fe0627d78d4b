// engine_process.h runs the built engine (or another program) as a child
// process with pipes on its standard input and output, for the end-to-end
// tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

class EngineProcess {
 public:
  // Starts `binary` (no arguments) in `workdir` (empty: the current folder).
  explicit EngineProcess(const std::string& binary = HALVORE_BINARY, const std::string& workdir = "")
      : EngineProcess(std::vector<std::string>{binary}, workdir) {}

  // Starts the program `command`[0] (looked up on PATH when it has no
  // slash) with the arguments that follow, in `workdir`, with the variables
  // of `environment` ("NAME=value") added to the test's own. Its error
  // stream goes to the file `error_file`, or stays the test's when empty.
  EngineProcess(const std::vector<std::string>& command, const std::string& workdir,
                const std::vector<std::string>& environment = {}, const std::string& error_file = "") {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // A process group of its own, so that whatever it starts in turn (the
      // tournament's workers, the program behind a wrapper such as faketime)
      // ends with it.
      setpgid(0, 0);
      dup2(to_child[0], STDIN_FILENO);
      dup2(from_child[1], STDOUT_FILENO);
      close(to_child[0]);
      close(to_child[1]);
      close(from_child[0]);
      close(from_child[1]);
      if (!error_file.empty()) {
        const int error = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (error < 0) _exit(127);
        dup2(error, STDERR_FILENO);
        close(error);
      }
      if (!workdir.empty() && chdir(workdir.c_str()) != 0) _exit(127);
      for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
      std::vector<char*> arguments;
      for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
      arguments.push_back(nullptr);
      execvp(arguments[0], arguments.data());
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
    signal(SIGPIPE, SIG_IGN);
  }

  ~EngineProcess() {
    close_input();
    if (pid_ > 0) kill(-pid_, SIGKILL);  // the whole group, also after the process itself ended
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // Writes text to the engine's standard input as it stands.
  void send(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(in_, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  // Reads output until `marker` occurs after position `from` in everything
  // read so far, or the timeout passes, or the output ends. Returns whether
  // the marker was seen.
  bool wait_for(const std::string& marker, int timeout_ms = 10000, std::size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (output_.find(marker, from) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0 || !read_some(static_cast<int>(left))) return false;
    }
    return true;
  }

  // Closes the engine's standard input (end of input).
  void close_input() {
    if (in_ >= 0) {
      close(in_);
      in_ = -1;
    }
  }

  // Reads all remaining output and waits for the process; returns its exit
  // status, or -1 when it did not end in time (it is then killed).
  int finish(int timeout_ms = 20000) {
    close_input();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      if (!read_some(static_cast<int>(left))) break;
    }
    int status = 0;
    if (!eof_) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      reaped_ = true;
      return -1;
    }
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }

 private:
  // One read with a timeout; false at the end of output or on timeout.
  bool read_some(int timeout_ms) {
    if (eof_) return false;
    pollfd fd{out_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return false;
    char buffer[65536];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool eof_ = false;
  bool reaped_ = false;
  std::string output_;
};

// Runs the engine with the whole input at once and returns its output and
// exit status; for scripts without searches, whose output does not depend on
// timing.
struct EngineRun {
  std::string output;
  int status;
};
inline EngineRun run_engine(const std::string& input, const std::string& workdir = "") {
  EngineProcess engine(HALVORE_BINARY, workdir);
  engine.send(input);
  const int status = engine.finish();
  return EngineRun{engine.output(), status};
}

// A program run to its end with nothing on its standard input: what it wrote
// to standard output and to the error stream, and its exit status (-1 when it
// did not end within `timeout_ms`).
struct ToolRun {
  std::string output;
  std::string errors;
  int status;
};
inline ToolRun run_program(const std::vector<std::string>& command, const std::string& workdir = "",
                           const std::vector<std::string>& environment = {}, int timeout_ms = 20000) {
  TempDir scratch;
  const std::string error_file = scratch.file("errors.txt");
  EngineProcess process(command, workdir, environment, error_file);
  const int status = process.finish(timeout_ms);
  return ToolRun{process.output(), read_text(error_file), status};
}

// The engine's default parameter set as "halvore-params defaults" writes it,
// and that set with one line replaced: fixtures that follow the parameter
// layout, whatever terms it holds.
inline std::string default_param_text() {
  TempDir dir;
  const ToolRun run = run_program({HALVORE_PARAMS_BINARY, "defaults", dir.file("defaults.txt")});
  if (run.status != 0) throw std::runtime_error("halvore-params defaults failed: " + run.errors);
  return read_text(dir.file("defaults.txt"));
}
inline std::string default_param_text_with(const std::string& line, const std::string& replacement) {
  std::string text = default_param_text();
  const std::size_t at = text.find(line + "\n");
  if (at == std::string::npos) throw std::runtime_error("no line '" + line + "' in the default set");
  return text.replace(at, line.size(), replacement);
}

// Replaces the figures that depend on timing ("info nps N", "info time N")
// by "#", so that search transcripts compare exactly.
inline std::string normalise_timing(const std::string& text) {
  std::string result;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t prefix = 0;
    for (const char* word : {"info nps ", "info time "}) {
      const std::string w = word;
      if (text.compare(i, w.size(), w) == 0 && i + w.size() < text.size() &&
          std::isdigit(static_cast<unsigned char>(text[i + w.size()])))
        prefix = w.size();
    }
    if (prefix == 0) {
      result += text[i++];
      continue;
    }
    result.append(text, i, prefix);
    result += '#';
    i += prefix;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  }
  return result;
}
