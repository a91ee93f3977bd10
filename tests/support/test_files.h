// Files of the tests: a scratch directory of one test's own, the whole text
// of a file or of an open stream, the output of a shell command, and a disk
// that is full at a given size.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A fresh directory for the files of one test, removed with all it holds
// when the ScratchDir goes.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/xol_test_XXXXXX";
    if (::mkdtemp(pattern))
      dir_ = pattern;
    else
      ADD_FAILURE() << "cannot make a scratch directory";
  }
  ~ScratchDir() {
    if (old_) {
      if (::chdir(old_)) ADD_FAILURE() << "cannot go back to " << old_;
      std::free(old_);
    }
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& dir() const { return dir_; }
  // The path of a file in the directory.
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Writes text to a file of the directory, byte for byte; its path.
  std::string write(const std::string& name, const std::string& text) const {
    const std::string file = path(name);
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out) ADD_FAILURE() << "cannot write " << file;
    return file;
  }
  // Makes the directory the working directory until the ScratchDir goes.
  void enter() {
    old_ = ::getcwd(nullptr, 0);
    if (::chdir(dir_.c_str())) ADD_FAILURE() << "cannot enter " << dir_;
  }

 private:
  std::string dir_;
  char* old_ = nullptr;  // the working directory before enter()
};

// All the text of a file ("" when it cannot be read).
inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// All the text of an open stream, from its start; writing goes on at its end.
inline std::string stream_text(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fseek(f, 0, SEEK_END);
  return text;
}

// Runs a shell command; its standard output (standard error as the
// command leaves it).
inline std::string shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Files may grow to no more than limit bytes while the object lives: a write
// past that fails as on a full disk ("File too large").
class DiskFullAt {
 public:
  explicit DiskFullAt(rlim_t limit) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit now = old_;
    now.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &now);
  }
  ~DiskFullAt() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  DiskFullAt(const DiskFullAt&) = delete;
  DiskFullAt& operator=(const DiskFullAt&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};
