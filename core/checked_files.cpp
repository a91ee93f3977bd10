// Output files whose every write is checked. A file that replaces its target
// is written beside it under a name of its own and renamed over it only when
// every write, the flush to disk and the close succeeded, so that a full
// disk, a directory that went away or any other failure leaves the old file
// as it was (or no file, when there was none). Targets that cannot be
// replaced by renaming (terminals, pipes, devices such as /dev/null) and
// files that grow as the program runs (written from their start or at their
// end) are written in place, with the same checks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core_private.h"

namespace {

// Every file open now, so that the end of the program can finish those
// kept open across commands and give up the others. The list outlives every
// file: files that are globals of other folders may go after it otherwise.
std::vector<CheckedFile*>& open_files() {
  static auto* files = new std::vector<CheckedFile*>;
  return *files;
}

// The names of the files being written beside their targets, for the
// signal that ends the program: it removes them, as a finished or given-up
// file removes its own. A signal handler reads them, so the slots are
// lock-free atomics and each name stays put while it is listed.
constexpr int PART_SLOTS = 64;
std::atomic<const char*> part_names[PART_SLOTS];
static_assert(std::atomic<const char*>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

void list_part(const char* name) {
  for (std::atomic<const char*>& slot : part_names) {
    const char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, name)) return;
  }
}

void unlist_part(const char* name) {
  for (std::atomic<const char*>& slot : part_names) {
    const char* listed = name;
    if (slot.compare_exchange_strong(listed, nullptr)) return;
  }
}

void remove_parts_and_end(int sig) {
  for (std::atomic<const char*>& slot : part_names)
    if (const char* name = slot.exchange(nullptr)) ::unlink(name);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
  ::raise(sig);
}

// A name beside the target for the file being written: in the same
// directory, hidden, and unlike any other this process made.
std::string name_beside(const std::string& target, unsigned serial) {
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // The added part must not make the name longer than a directory entry may be.
  constexpr size_t BASE_MAX = 200;
  if (base.size() > BASE_MAX) base.resize(BASE_MAX);
  return dir + "." + base + fmt(".%i-%u.part", static_cast<int>(getpid()), serial);
}

// The directory that holds a path, for making its entries durable.
std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the renaming durable: the directory's entries reach the disk. Some
// file systems cannot sync a directory; the rename has happened anyway.
void sync_directory(const std::string& path) {
  const int fd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Syncing a terminal, a pipe or a device may be refused as meaningless.
bool sync_refused_as_meaningless(int err) { return err == EINVAL || err == EROFS || err == ENOTSUP; }

// Whether the file info names is a file of commands being read at some
// input level: writing it would destroy the text still to be run.
bool is_open_input(const struct stat& info) {
  for (int i = 0; i <= curlevel(); ++i) {
    FILE* source = procnest[static_cast<size_t>(i)]->source;
    struct stat in;
    if (source && fileno(source) >= 0 && ::fstat(fileno(source), &in) == 0 && in.st_dev == info.st_dev &&
        in.st_ino == info.st_ino && S_ISREG(in.st_mode))
      return true;
  }
  return false;
}

// The descriptor already open for target when it names one (/dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N), or when it is the file behind
// standard output or error; -1 otherwise. Such a file is written through
// that descriptor, where its writer stands, so that what it holds stays.
int open_descriptor_for(const std::string& target, const struct stat* info) {
  if (target == "/dev/stdout") return STDOUT_FILENO;
  if (target == "/dev/stderr") return STDERR_FILENO;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const size_t n = std::strlen(prefix);
    if (target.compare(0, n, prefix) || target.size() == n ||
        target.find_first_not_of("0123456789", n) != std::string::npos || target.size() > n + 6)
      continue;
    return std::atoi(target.c_str() + n);
  }
  if (!info || !S_ISREG(info->st_mode)) return -1;
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat out;
    if (::fstat(fd, &out) == 0 && out.st_dev == info->st_dev && out.st_ino == info->st_ino) return fd;
  }
  return -1;
}

}  // namespace

CheckedFile::~CheckedFile() { give_up(); }

void refuse_input_as_output(const std::string& target, const char* what) {
  struct stat found;
  if (::stat(target.c_str(), &found) == 0 && is_open_input(found))
    errmsg(fmt("Cannot write %s %s: it is a file of commands being read", what, target));
}

bool CheckedFile::open(const std::string& target, const char* what, Mode mode) {
  refuse_input_as_output(target, what);
  struct stat found;
  const bool found_target = ::stat(target.c_str(), &found) == 0;
  give_up();
  target_ = target;
  what_ = what;
  failure_ = 0;
  kept_ = false;
  in_place_ = false;
  const bool appending = mode == Mode::Append;
  const bool growing = appending || mode == Mode::InPlace;
  target_existed_ = false;
  written_ = target;
  std::string real = target;
  struct stat info;
  if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    // A link is followed: the file it names is replaced, and the link stays.
    if (char* resolved = ::realpath(target.c_str(), nullptr)) {
      real = resolved;
      std::free(resolved);
    }
  }
  const bool exists = ::stat(real.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    failure_ = EISDIR;
    return false;
  }
  target_existed_ = exists;
  in_place_ = growing || (exists && !S_ISREG(info.st_mode));
  target_real_ = real;
  const int open_fd = open_descriptor_for(target, found_target ? &found : nullptr);
  if (open_fd >= 0) {
    // Written where the descriptor stands, after what was written through it.
    in_place_ = true;
    std::fflush(nullptr);
    const int fd = ::fcntl(open_fd, F_DUPFD_CLOEXEC, 3);
    stream_ = fd < 0 ? nullptr : ::fdopen(fd, appending ? "a" : "w");
    if (!stream_) {
      failure_ = errno;
      if (fd >= 0) ::close(fd);
      return false;
    }
    open_files().push_back(this);
    return true;
  }
  if (in_place_) {
    stream_ = std::fopen(real.c_str(), appending ? "a+" : "w");
    if (!stream_) {
      failure_ = errno;
      return false;
    }
    // Found again by its whole path when it is finished, whatever the
    // working directory is by then.
    if (char* resolved = ::realpath(real.c_str(), nullptr)) {
      target_real_ = resolved;
      std::free(resolved);
    }
    open_files().push_back(this);
    return true;
  }
  static unsigned serial = 0;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    written_ = name_beside(real, ++serial);
    fd = ::open(written_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    failure_ = errno;
    return false;
  }
  list_part(written_.c_str());
  // The new file gets the old one's permissions; a new target gets those
  // that the file mode creation mask gives any new file.
  if (exists) ::fchmod(fd, info.st_mode & 07777);
  stream_ = ::fdopen(fd, "w");
  if (!stream_) {
    failure_ = errno;
    ::close(fd);
    ::unlink(written_.c_str());
    unlist_part(written_.c_str());
    return false;
  }
  open_files().push_back(this);
  if (mode == Mode::ReplaceKeepingContents && exists && !copy_old_contents()) {
    give_up();
    return false;
  }
  return true;
}

bool CheckedFile::copy_old_contents() {
  FILE* old = std::fopen(target_real_.c_str(), "rb");
  if (!old) {
    failure_ = errno;
    return false;
  }
  char block[8192];
  size_t n;
  bool ok = true;
  while (ok && (n = std::fread(block, 1, sizeof block, old)) > 0) ok = write(std::string_view(block, n));
  if (std::ferror(old)) {
    if (!failure_) failure_ = EIO;
    ok = false;
  }
  std::fclose(old);
  return ok;
}

bool CheckedFile::write(std::string_view text) {
  if (!stream_) return false;
  if (failure_) return false;
  errno = 0;
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) note_failure();
  return !failure_;
}

bool CheckedFile::flush() {
  if (!stream_) return false;
  errno = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) note_failure();
  return !failure_;
}

bool CheckedFile::failed() {
  if (stream_ && !failure_ && std::ferror(stream_)) note_failure();
  return failure_ != 0;
}

void CheckedFile::note_failure() {
  if (!failure_) failure_ = errno ? errno : EIO;
}

bool CheckedFile::finish() {
  if (!stream_) return false;
  flush();
  if (!failure_ && ::fsync(fileno(stream_)) != 0 && !(in_place_ && sync_refused_as_meaningless(errno))) note_failure();
  if (!failure_ && in_place_ && !still_at_target()) failure_ = ENOENT;
  errno = 0;
  if (std::fclose(stream_) != 0) note_failure();
  stream_ = nullptr;
  forget();
  if (in_place_) return !failure_;
  if (!failure_ && std::rename(written_.c_str(), target_real_.c_str()) != 0) note_failure();
  if (failure_) ::unlink(written_.c_str());
  unlist_part(written_.c_str());
  if (failure_) return false;
  sync_directory(target_real_);
  return true;
}

bool CheckedFile::still_at_target() const {
  // A file written in place whose name was removed meanwhile (or its
  // directory) took every write, and none of it can be found.
  struct stat mine, now;
  if (::fstat(fileno(stream_), &mine) != 0 || !S_ISREG(mine.st_mode)) return true;
  return ::stat(target_real_.c_str(), &now) == 0 && now.st_dev == mine.st_dev && now.st_ino == mine.st_ino;
}

void CheckedFile::give_up() {
  if (!stream_) return;
  std::fclose(stream_);
  stream_ = nullptr;
  forget();
  if (in_place_) return;
  ::unlink(written_.c_str());
  unlist_part(written_.c_str());
}

void CheckedFile::forget() {
  kept_ = false;
  std::vector<CheckedFile*>& files = open_files();
  files.erase(std::remove(files.begin(), files.end(), this), files.end());
}

std::string CheckedFile::reason() const { return std::strerror(failure_ ? failure_ : EIO); }

std::string CheckedFile::failure() const {
  std::string text = fmt("Cannot write %s %s (%s)", what_, target_, reason());
  if (in_place_) return text;
  return text + (target_existed_ ? ": the file is left as it was" : ": no file was written");
}

void CheckedFile::finish_or_refuse() {
  if (!finish()) errmsg(failure());
}

void remove_unfinished_files_on_signals() {
  struct sigaction action {};
  action.sa_handler = remove_parts_and_end;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal that the caller set to be ignored stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

void finish_kept_files() {
  close_logfile_at_end();
  // A copy: finishing and giving up take files off the list.
  const std::vector<CheckedFile*> files = open_files();
  for (CheckedFile* file : files) {
    if (!file->kept_open()) {
      file->give_up();
      continue;
    }
    if (!file->finish()) error_without_unwinding(file->failure());
  }
}
