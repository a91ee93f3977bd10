// A PVM daemon of a test's own: a virtual machine of this host alone, its
// files (socket, log, address) in a scratch folder under the test's temporary
// folder given as PVM_TMP, with a scratch PVM_ROOT that lends the installed
// PVM's programs. It is started by the constructor and halted by the
// destructor, also when the test fails; the scratch folder goes with it.
// started() is false (with why()) where PVM cannot run here, and the test
// skips. PVM refuses to run as root unless PVM_ALLOW_ROOT is set: the test
// sets it, its daemon serving this host alone.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

class PvmDaemon {
 public:
  PvmDaemon() {
    namespace fs = std::filesystem;
    const fs::path installed = "/usr/lib/pvm3";
    if (!fs::exists(installed / "lib/pvmd")) {
      why_ = "PVM is not installed (no /usr/lib/pvm3/lib/pvmd)";
      return;
    }
    std::string pattern = (fs::path(::testing::TempDir()) / "xol-pvm.XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      why_ = "no scratch folder";
      return;
    }
    scratch_ = pattern;
    std::error_code ec;
    fs::create_directories(scratch_ / "root", ec);
    fs::create_directories(scratch_ / "tmp", ec);
    for (const char* part : {"lib", "conf", "include"})
      if (fs::exists(installed / part)) fs::create_directory_symlink(installed / part, scratch_ / "root" / part, ec);
    setenv("PVM_ROOT", (scratch_ / "root").c_str(), 1);
    setenv("PVM_TMP", (scratch_ / "tmp").c_str(), 1);
    setenv("PVM_ALLOW_ROOT", "yes", 1);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    host_ = host;
    FILE* hostfile = std::fopen((scratch_ / "hostfile").c_str(), "w");
    if (hostfile) {
      std::fprintf(hostfile, "%s\n", host);
      std::fclose(hostfile);
    }
    const std::string program = (installed / "lib/pvmd").string();
    const std::string hostfile_name = (scratch_ / "hostfile").string();
    const std::string out = (scratch_ / "daemon.out").string();
    // The daemon keeps the memory it relays messages through (as
    // with_pvmd.sh): its environment is made here, before the fork.
    std::vector<std::string> settings;
    std::string tunables = "GLIBC_TUNABLES=";
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind(tunables, 0) == 0) {
        if (entry.size() > tunables.size()) tunables = entry + ":";
      } else {
        settings.push_back(entry);
      }
    }
    settings.push_back(tunables + "glibc.malloc.mmap_threshold=16777216:glibc.malloc.trim_threshold=67108864");
    std::vector<char*> daemon_environment;
    for (std::string& entry : settings) daemon_environment.push_back(entry.data());
    daemon_environment.push_back(nullptr);
    // The daemon dies with the test, also when the test ends without its
    // destructor (a crash).
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int in = open("/dev/null", O_RDONLY);
      const int log = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || log < 0) _exit(127);
      dup2(in, 0);
      dup2(log, 1);
      dup2(log, 2);
      // The daemon closes every descriptor its open-files limit allows in
      // each task it starts: it runs under the usual limit (as with_pvmd.sh).
      rlimit files{};
      if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur > 1024) {
        files.rlim_cur = 1024;
        setrlimit(RLIMIT_NOFILE, &files);
      }
      char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(hostfile_name.c_str()), nullptr};
      execve(program.c_str(), argv, daemon_environment.data());
      _exit(127);
    }
    if (pid_ <= 0) {
      why_ = "the PVM daemon could not be started";
      return;
    }
    // The daemon writes its address file once it is ready.
    for (int i = 0; i < 200 && !started_; ++i) {
      for (const auto& entry : fs::directory_iterator(scratch_ / "tmp", ec))
        if (entry.path().filename().string().rfind("pvmd.", 0) == 0) started_ = true;
      if (!started_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!started_) why_ = "the PVM daemon did not start";
  }

  ~PvmDaemon() {
    if (pid_ > 0) {
      // The console halts the daemon (the test process left the machine
      // before, so that the halt does not end it too).
      const std::string halt = "(echo halt | timeout 10 pvm) > /dev/null 2>&1";
      if (std::system(halt.c_str()) != 0) {
      }
      int status = 0;
      for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    if (!scratch_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(scratch_, ec);
    }
  }
  PvmDaemon(const PvmDaemon&) = delete;
  PvmDaemon& operator=(const PvmDaemon&) = delete;

  bool started() const { return started_; }
  const std::string& why() const { return why_; }
  const std::string& host() const { return host_; }  // the name of this host
  const std::filesystem::path& scratch() const { return scratch_; }

 private:
  pid_t pid_ = -1;
  bool started_ = false;
  std::string why_, host_;
  std::filesystem::path scratch_;
};
