// temp_dir.h: scratch folders and file text for the tests. Standard library
// only, so that the end-to-end tests, which do not link the engine, can use it
// as well as the unit tests, on every system the engine builds for.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

// A fresh folder under the system's temporary directory, removed with
// everything in it when the object dies.
class TempDir {
 public:
  TempDir() {
    // A random name, created only if nobody has it yet (create_directory
    // reports whether it made the folder).
    static std::mt19937_64 names{std::random_device{}()};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path candidate = base / ("halvore-test-" + std::to_string(names() % 1000000000000ULL));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        path_ = std::filesystem::absolute(candidate);
        return;
      }
    }
    throw std::runtime_error("no fresh temporary folder under " + base.string());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The full path text of `name` inside the folder; file("") is the folder
  // itself followed by a separator, ready for a name to be appended.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

  // Writes `text` byte for byte to `name` inside the folder, replacing any
  // file there and creating the folders on the way. Returns the full path.
  std::string write(const std::string& name, const std::string& text) const {
    const std::filesystem::path target = path_ / name;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + target.string());
    return target.string();
  }

 private:
  std::filesystem::path path_;
};

// Makes `folder` the working directory for the lifetime of the object, then
// restores the one that was current before.
class EnterFolder {
 public:
  explicit EnterFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~EnterFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  EnterFolder(const EnterFolder&) = delete;
  EnterFolder& operator=(const EnterFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

// The whole content of a file, byte for byte; empty when it cannot be read.
inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
