// "unistd.h" for scripts. Calls on the script's own paths go to the system
// as they are. Descriptors are the standard ones and those the script made
// with dup: the program's own descriptors are out of a script's reach. What
// would take the whole program with it (fork, signals on a timer, a changed
// root or identity, a lower priority, a pause without end, raw memory) is refused with the
// system's way of saying no: -1 and errno.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/core.h"
#include "pico/interpreter.h"

namespace pico {

namespace {

// Carries out the POSIX calls of a script on behalf of the host program. Simple calls are stamped
// out by three macros, for a path argument, for no argument and for refusal; the rest are written
// by hand. Those that take a descriptor first test it against 0 to 2 and the set in the library
// state, which dup fills and close empties. Results the system writes mostly go to a local buffer
// and are then copied to script memory, whose size room_arg has checked. Long waits are cut up so
// that the user can break in.
int int_arg(Parser& p, std::vector<Value>& a, size_t k) { return static_cast<int32_t>(to_int(p, a[k])); }

// The stricter of the two tests, for calls that change or replace what a descriptor stands for.
// After dup(1) has answered 7, the script may close 7 but not 1, which the program still needs.
bool own_descriptor(Interp& pc, int fd) { return pc.clib->descriptors.count(fd) > 0; }

// A descriptor the script may read, write or ask about.
bool usable(Interp& pc, int fd) { return (fd >= 0 && fd <= 2) || own_descriptor(pc, fd); }

constexpr int slice_us = 100000;  // waits are slept in slices of this many microseconds

// The return value and errno are set together, so a refused call looks to the script like a failed
// system call.
Value refused(int error) {
  errno = error;
  return ret_int(-1);
}

// A buffer of n bytes of the script's, checked before the system fills it.
size_t room_arg(Parser& p, std::vector<Value>& a, size_t buf, size_t size) {
  // The size is read as a 32 bit int, so a negative one is seen as such and not as a huge count.
  // Zero or less gives 0 without looking at the buffer, and each caller decides what that means:
  // ERANGE, EINVAL or an empty read.
  const int64_t n = static_cast<int32_t>(to_int(p, a[size]));
  if (n <= 0) return 0;
  arg_bytes(p, a[buf], static_cast<size_t>(n), true);
  return static_cast<size_t>(n);
}

// The call is pasted in as an expression and may use path, p and a by name, so these names are
// part of the macro's contract. path is a local copy that lives until the system call has
// returned.
#define PATH1(Name, call)                                 \
  Value Name(Interp&, Parser& p, std::vector<Value>& a) { \
    const std::string path = arg_string(p, a[0]);         \
    return ret_int(call);                                 \
  }
#define PLAIN(Name, call) \
  Value Name(Interp&, Parser&, std::vector<Value>&) { return ret_int(call); }
#define REFUSE(Name, error) \
  Value Name(Interp&, Parser&, std::vector<Value>&) { return refused(error); }

PATH1(UnistdAccess, access(path.c_str(), int_arg(p, a, 1)))
PATH1(UnistdChown, chown(path.c_str(), static_cast<uid_t>(int_arg(p, a, 1)), static_cast<gid_t>(int_arg(p, a, 2))))
PATH1(UnistdLchown, lchown(path.c_str(), static_cast<uid_t>(int_arg(p, a, 1)), static_cast<gid_t>(int_arg(p, a, 2))))
PATH1(UnistdRmdir, rmdir(path.c_str()))
PATH1(UnistdUnlink, unlink(path.c_str()))
PATH1(UnistdTruncate, truncate(path.c_str(), int_arg(p, a, 1)))
PATH1(UnistdPathconf, pathconf(path.c_str(), int_arg(p, a, 1)))

PLAIN(UnistdGetdtablesize, getdtablesize())
PLAIN(UnistdGetegid, static_cast<int32_t>(getegid()))
PLAIN(UnistdGeteuid, static_cast<int32_t>(geteuid()))
PLAIN(UnistdGetgid, static_cast<int32_t>(getgid()))
PLAIN(UnistdGethostid, gethostid())
PLAIN(UnistdGetpagesize, getpagesize())
PLAIN(UnistdGetpgrp, getpgrp())
PLAIN(UnistdGetpid, getpid())
PLAIN(UnistdGetppid, getppid())
PLAIN(UnistdGetuid, static_cast<int32_t>(getuid()))

// A second copy of the program, signals that end it, a new root or identity,
// a pause with no end and raw memory are not for scripts.
REFUSE(UnistdFork, ENOSYS)
REFUSE(UnistdChroot, EPERM)
REFUSE(UnistdSetgid, EPERM)
REFUSE(UnistdSetuid, EPERM)
REFUSE(UnistdSetregid, EPERM)
REFUSE(UnistdSetreuid, EPERM)
REFUSE(UnistdSetpgid, EPERM)
REFUSE(UnistdSetpgrp, EPERM)
REFUSE(UnistdSetsid, EPERM)
REFUSE(UnistdTcsetpgrp, EPERM)
REFUSE(UnistdPause, EINTR)
REFUSE(UnistdSbrk, ENOMEM)

Value UnistdAlarm(Interp&, Parser&, std::vector<Value>&) { return ret_int(0); }
// Sets no timer. The answer 0 is the one that says no earlier alarm was pending; the result type
// is unsigned, so -1 would read as a very long remaining time.
Value UnistdUalarm(Interp&, Parser&, std::vector<Value>&) { return ret_int(0); }

// _exit ends the script, as exit() does; the program goes on.
Value Unistd_Exit(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int status = int_arg(p, a, 0);
  // The status is stored in both places before the throw, since nothing after it runs. The flag
  // true sets this apart from a return at the top level of a script, which throws ScriptEnd with
  // false.
  macro_hooks.set_exit_status(static_cast<double>(status));
  pc.ExitValue = status;
  throw ScriptEnd{true};
}

Value UnistdFchown(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int fd = int_arg(p, a, 0);
  // The standard descriptors are excluded too: a change of owner would stay on the program's own
  // output file or terminal.
  if (!own_descriptor(pc, fd)) return refused(EBADF);
  return ret_int(fchown(fd, static_cast<uid_t>(int_arg(p, a, 1)), static_cast<gid_t>(int_arg(p, a, 2))));
}

Value UnistdFtruncate(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int fd = int_arg(p, a, 0);
  // Only a descriptor made by dup can be cut, so output sent to a file through descriptor 1 can't
  // be shortened by that number.
  if (!own_descriptor(pc, fd)) return refused(EBADF);
  return ret_int(ftruncate(fd, int_arg(p, a, 1)));
}

Value UnistdGetlogin(Interp&, Parser& p, std::vector<Value>&) {
  return ret_int(static_cast<int64_t>(kept_text(p, "getlogin", getlogin())));
}

Value UnistdGetlogin_r(Interp&, Parser& p, std::vector<Value>& a) {
  const size_t n = room_arg(p, a, 0, 1);
  // The _r calls return the error number itself, not -1 with errno, so a buffer without room is
  // answered with ERANGE directly.
  if (n == 0) return ret_int(ERANGE);
  std::vector<char> buf(n, 0);
  const int r = getlogin_r(buf.data(), n);
  if (r == 0) put_string(p, arg_addr(p, a[0]), buf.data());
  return ret_int(r);
}

Value UnistdGetpass(Interp&, Parser& p, std::vector<Value>& a) {
  // The temporary string with the prompt lives until the end of the whole expression, so its
  // pointer is good for as long as getpass runs.
  return ret_int(static_cast<int64_t>(kept_text(p, "getpass", getpass(arg_string(p, a[0]).c_str()))));
}

// The working directory the script leaves is given back when it ends.
Value UnistdChdir(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::string path = arg_string(p, a[0]);
  // Must come before chdir, while the process is still in the directory that is to be given back.
  pc.clib->keep_start_dir();
  return ret_int(chdir(path.c_str()));
}

Value UnistdFchdir(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int fd = int_arg(p, a, 0);
  // The test stands before keep_start_dir, so a refused call leaves the library state as it was.
  if (!own_descriptor(pc, fd)) return refused(EBADF);
  pc.clib->keep_start_dir();
  return ret_int(fchdir(fd));
}

Value UnistdFdatasync(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int fd = int_arg(p, a, 0);
  if (!usable(pc, fd)) return refused(EBADF);
  return ret_int(fdatasync(fd));
}

Value UnistdFsync(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int fd = int_arg(p, a, 0);
  if (!usable(pc, fd)) return refused(EBADF);
  return ret_int(fsync(fd));
}

Value UnistdFpathconf(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int fd = int_arg(p, a, 0);
  if (!usable(pc, fd)) return refused(EBADF);
  return ret_int(fpathconf(fd, int_arg(p, a, 1)));
}

Value UnistdConfstr(Interp&, Parser& p, std::vector<Value>& a) {
  const int name = int_arg(p, a, 0);
  // With no buffer, confstr answers the size it needs, terminator included, or 0 for a name it
  // doesn't know or that has no value.
  const size_t need = confstr(name, nullptr, 0);
  // A null buffer counts as size 0: nothing is copied and the script learns only the needed size.
  const size_t n = arg_addr(p, a[1]) ? room_arg(p, a, 1, 2) : 0;
  // The system's configuration strings are short: a size beyond any of them
  // is taken as none rather than allocated.
  if (need > 0 && need < (size_t{1} << 20) && n > 0) {
    std::vector<char> buf(need + 1, 0);
    confstr(name, buf.data(), need);
    // The text is cut to n - 1 characters to leave room for the terminator. If 14 bytes are needed
    // and the script has 5, it gets 4 characters and the terminator, and the returned 14 tells it
    // that the text was cut.
    put_string(p, arg_addr(p, a[1]), std::string(buf.data()).substr(0, n - 1));
  }
  return ret_int(static_cast<int64_t>(need));
}

Value UnistdCtermid(Interp&, Parser& p, std::vector<Value>& a) {
  char buf[L_ctermid + 1] = {};
  ctermid(buf);
  // With a buffer, the script gets its own address back; with null, the text is kept by the
  // library and that address is returned.
  if (arg_addr(p, a[0])) {
    put_string(p, arg_addr(p, a[0]), buf);
    return ret_int(static_cast<int64_t>(arg_addr(p, a[0])));
  }
  return ret_int(static_cast<int64_t>(kept_text(p, "ctermid", buf)));
}

Value UnistdClose(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int fd = int_arg(p, a, 0);
  if (!own_descriptor(pc, fd)) return refused(EBADF);
  // The number leaves the set before close and whatever close answers. The system may hand the
  // same number out again for a file of the program, and a stale entry would open that file to the
  // script.
  pc.clib->descriptors.erase(fd);
  return ret_int(close(fd));
}

Value UnistdDup(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int fd = int_arg(p, a, 0);
  if (!usable(pc, fd)) return refused(EBADF);
  const int r = dup(fd);
  // Only a successful dup is recorded. This is what lets the script later close, lock or truncate
  // through the new number.
  if (r >= 0) pc.clib->descriptors.insert(r);
  return ret_int(r);
}

Value UnistdDup2(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int fd = int_arg(p, a, 0), to = int_arg(p, a, 1);
  // The target must already be the script's, because dup2 closes it first. It stays open under the
  // same number afterwards, so the set needs no change.
  if (!usable(pc, fd) || !own_descriptor(pc, to)) return refused(EBADF);
  return ret_int(dup2(fd, to));
}

Value UnistdGetcwd(Interp&, Parser& p, std::vector<Value>& a) {
  const size_t n = room_arg(p, a, 0, 1);
  if (n == 0) return refused(EINVAL);
  std::vector<char> buf(n, 0);
  // A path that doesn't fit makes getcwd fail with ERANGE in errno; the script then gets null and
  // its buffer is untouched.
  if (!getcwd(buf.data(), n)) return ret_int(0);
  put_string(p, arg_addr(p, a[0]), buf.data());
  return ret_int(static_cast<int64_t>(arg_addr(p, a[0])));
}

Value UnistdGetwd(Interp&, Parser& p, std::vector<Value>& a) {
  // getwd carries no size, so the limit is this local buffer: a longer path gives null.
  std::vector<char> buf(4096, 0);
  if (!getcwd(buf.data(), buf.size())) return ret_int(0);
  put_string(p, arg_addr(p, a[0]), buf.data());
  return ret_int(static_cast<int64_t>(arg_addr(p, a[0])));
}

Value UnistdIsatty(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int fd = int_arg(p, a, 0);
  // A descriptor out of reach is simply reported as no terminal, with 0 and not -1.
  if (!usable(pc, fd)) return ret_int(0);
  return ret_int(isatty(fd));
}

Value UnistdLseek(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int fd = int_arg(p, a, 0);
  if (!usable(pc, fd)) return refused(EBADF);
  return ret_int(static_cast<int32_t>(lseek(fd, int_arg(p, a, 1), int_arg(p, a, 2))));
}

Value UnistdRead(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int fd = int_arg(p, a, 0);
  if (!usable(pc, fd)) return refused(EBADF);
  const size_t n = room_arg(p, a, 1, 2);
  if (n == 0) return ret_int(0);
  // The system reads straight into script memory, so the pointer is asked for with the same n that
  // room_arg checked. The descriptor is tested earlier, and a size of zero never reaches the
  // system.
  return ret_int(static_cast<int32_t>(read(fd, arg_bytes(p, a[1], n, true), n)));
}

Value UnistdWrite(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int fd = int_arg(p, a, 0);
  if (!usable(pc, fd)) return refused(EBADF);
  const int64_t n = static_cast<int32_t>(to_int(p, a[2]));
  if (n <= 0) return ret_int(0);
  // write goes past the buffer of stdout. Text the program has printed but not yet sent must go
  // out first, or it would appear after the script's bytes.
  if (fd == 1) fflush(stdout);
  return ret_int(
      static_cast<int32_t>(write(fd, arg_bytes(p, a[1], static_cast<size_t>(n), false), static_cast<size_t>(n))));
}

Value UnistdLockf(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int fd = int_arg(p, a, 0);
  // A lock on a standard descriptor would be held by the program itself, so only the script's own
  // ones are accepted.
  if (!own_descriptor(pc, fd)) return refused(EBADF);
  return ret_int(lockf(fd, int_arg(p, a, 1), int_arg(p, a, 2)));
}

Value UnistdLink(Interp&, Parser& p, std::vector<Value>& a) {
  // Both path copies are temporaries of the one expression and stay alive until link has returned.
  return ret_int(link(arg_string(p, a[0]).c_str(), arg_string(p, a[1]).c_str()));
}

Value UnistdSymlink(Interp&, Parser& p, std::vector<Value>& a) {
  return ret_int(symlink(arg_string(p, a[0]).c_str(), arg_string(p, a[1]).c_str()));
}

// A lower priority would outlast the script and could not be raised back:
// only the current one is told.
Value UnistdNice(Interp&, Parser& p, std::vector<Value>& a) {
  if (int_arg(p, a, 0) != 0) return refused(EPERM);
  // nice can return -1 as a valid priority, so errno is cleared first: a -1 with errno still 0 is
  // a value and not a failure.
  errno = 0;
  return ret_int(nice(0));
}

Value UnistdReadlink(Interp&, Parser& p, std::vector<Value>& a) {
  const std::string path = arg_string(p, a[0]);
  const size_t n = room_arg(p, a, 1, 2);
  if (n == 0) return refused(EINVAL);
  std::vector<char> buf(n, 0);
  const ssize_t r = readlink(path.c_str(), buf.data(), n);
  // readlink adds no terminator, so exactly r bytes are copied and the script has to use the
  // returned length. On -1 or 0 nothing is written.
  if (r > 0) std::memcpy(arg_bytes(p, a[1], static_cast<size_t>(r), true), buf.data(), static_cast<size_t>(r));
  return ret_int(static_cast<int32_t>(r));
}

Value UnistdSync(Interp&, Parser&, std::vector<Value>&) {
  sync();
  return ret_void();
}

Value UnistdSysconf(Interp&, Parser& p, std::vector<Value>& a) { return ret_int(sysconf(int_arg(p, a, 0))); }

Value UnistdTcgetpgrp(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int fd = int_arg(p, a, 0);
  if (!usable(pc, fd)) return refused(EBADF);
  return ret_int(tcgetpgrp(fd));
}

Value UnistdTtyname(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int fd = int_arg(p, a, 0);
  if (!usable(pc, fd)) return ret_int(0);
  char buf[256];
  // A name too long for the local buffer counts as a failure and gives null.
  if (ttyname_r(fd, buf, sizeof buf) != 0) return ret_int(0);
  return ret_int(static_cast<int64_t>(kept_text(p, "ttyname", buf)));
}

Value UnistdTtyname_r(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int fd = int_arg(p, a, 0);
  // Error numbers are the return value here as well, so EBADF is returned and errno is not used.
  if (!usable(pc, fd)) return ret_int(EBADF);
  const size_t n = room_arg(p, a, 1, 2);
  if (n == 0) return ret_int(ERANGE);
  std::vector<char> buf(n, 0);
  const int r = ttyname_r(fd, buf.data(), n);
  if (r == 0) put_string(p, arg_addr(p, a[1]), buf.data());
  return ret_int(r);
}

Value UnistdUsleep(Interp&, Parser& p, std::vector<Value>& a) {
  const int us = int_arg(p, a, 0);
  if (us < 0) return refused(EINVAL);  // not a wait of an hour and more
  // A wait of 250000 is slept as 100000, 100000 and 50000. The user's stop is looked at before
  // each slice, so it takes effect within about a tenth of a second. A wait of 0 skips the loop.
  for (int left = us; left > 0; left -= slice_us) {
    intrupt(0);
    if (usleep(static_cast<useconds_t>(std::min(left, slice_us))) != 0) return ret_int(-1);
  }
  return ret_int(0);
}

// Slept in slices, the user may stop the script between them.
Value UnistdSleep(Interp&, Parser& p, std::vector<Value>& a) {
  const int s = int_arg(p, a, 0);
  for (int left = s; left > 0; --left) {
    intrupt(0);
    // A nonzero answer means that a signal cut the second short, and it is counted as not slept:
    // sleep(5) broken in its third second returns 3. Zero or a negative count returns at once.
    if (sleep(1) != 0) return ret_int(left);
  }
  return ret_int(0);
}

}  // namespace

// The argument count comes from the prototype and the handlers don't test it, so the two must
// agree. vfork shares the refusal of fork, and the empty entry closes the table.
const LibFuncEntry UnistdFunctions[] = {
    {UnistdAccess, "int access(char*, int);", nullptr},
    {UnistdAlarm, "unsigned int alarm(unsigned int);", nullptr},
    {UnistdChroot, "int chroot(char*);", nullptr},
    {UnistdChown, "int chown(char*, uid_t, gid_t);", nullptr},
    {UnistdFchown, "int fchown(int, uid_t, gid_t);", nullptr},
    {UnistdFtruncate, "int ftruncate(int, off_t);", nullptr},
    {UnistdGetdtablesize, "int getdtablesize(void);", nullptr},
    {UnistdGetegid, "gid_t getegid(void);", nullptr},
    {UnistdGeteuid, "uid_t geteuid(void);", nullptr},
    {UnistdGetgid, "gid_t getgid(void);", nullptr},
    {UnistdGethostid, "long gethostid(void);", nullptr},
    {UnistdGetlogin, "char *getlogin(void);", nullptr},
    {UnistdGetlogin_r, "int getlogin_r(char*, size_t);", nullptr},
    {UnistdGetpagesize, "int getpagesize(void);", nullptr},
    {UnistdGetpass, "char *getpass(char*);", nullptr},
    {UnistdGetpgrp, "pid_t getpgrp(void);", nullptr},
    {UnistdGetpid, "pid_t getpid(void);", nullptr},
    {UnistdGetppid, "pid_t getppid(void);", nullptr},
    {UnistdGetuid, "uid_t getuid(void);", nullptr},
    {UnistdLchown, "int lchown(char*, uid_t, gid_t);", nullptr},
    {UnistdFchdir, "int fchdir(int);", nullptr},
    {UnistdFdatasync, "int fdatasync(int);", nullptr},
    {UnistdFork, "pid_t fork(void);", nullptr},
    {UnistdFpathconf, "long fpathconf(int, int);", nullptr},
    {UnistdConfstr, "size_t confstr(int, char*, size_t);", nullptr},
    {UnistdCtermid, "char *ctermid(char*);", nullptr},
    {UnistdChdir, "int chdir(char*);", nullptr},
    {UnistdClose, "int close(int);", nullptr},
    {UnistdDup, "int dup(int);", nullptr},
    {UnistdDup2, "int dup2(int, int);", nullptr},
    {Unistd_Exit, "void _exit(int);", nullptr},
    {UnistdFsync, "int fsync(int);", nullptr},
    {UnistdGetcwd, "char *getcwd(char*, size_t);", nullptr},
    {UnistdGetwd, "char *getwd(char*);", nullptr},
    {UnistdIsatty, "int isatty(int);", nullptr},
    {UnistdLseek, "off_t lseek(int, off_t, int);", nullptr},
    {UnistdRead, "ssize_t read(int, void*, size_t);", nullptr},
    {UnistdRmdir, "int rmdir(char*);", nullptr},
    {UnistdSbrk, "void *sbrk(intptr_t);", nullptr},
    {UnistdLockf, "int lockf(int, int, off_t);", nullptr},
    {UnistdLink, "int link(char*, char *);", nullptr},
    {UnistdNice, "int nice(int);", nullptr},
    {UnistdPathconf, "long pathconf(char*, int);", nullptr},
    {UnistdPause, "int pause(void);", nullptr},
    {UnistdReadlink, "int readlink(char*, char*, size_t);", nullptr},
    {UnistdSetgid, "int setgid(gid_t);", nullptr},
    {UnistdSetpgid, "int setpgid(pid_t, pid_t);", nullptr},
    {UnistdSetpgrp, "pid_t setpgrp(void);", nullptr},
    {UnistdSetregid, "int setregid(gid_t, gid_t);", nullptr},
    {UnistdSetreuid, "int setreuid(uid_t, uid_t);", nullptr},
    {UnistdSetsid, "pid_t setsid(void);", nullptr},
    {UnistdSetuid, "int setuid(uid_t);", nullptr},
    {UnistdSymlink, "int symlink(char*, char *);", nullptr},
    {UnistdSync, "void sync(void);", nullptr},
    {UnistdSysconf, "long sysconf(int);", nullptr},
    {UnistdTcgetpgrp, "pid_t tcgetpgrp(int);", nullptr},
    {UnistdTcsetpgrp, "int tcsetpgrp(int, pid_t);", nullptr},
    {UnistdTruncate, "int truncate(char*, off_t);", nullptr},
    {UnistdTtyname, "char *ttyname(int);", nullptr},
    {UnistdTtyname_r, "int ttyname_r(int, char*, size_t);", nullptr},
    {UnistdUalarm, "useconds_t ualarm(useconds_t, useconds_t);", nullptr},
    {UnistdUsleep, "int usleep(useconds_t);", nullptr},
    {UnistdFork, "pid_t vfork(void);", nullptr},
    {UnistdSleep, "int sleep(int);", nullptr},
    {UnistdUnlink, "int unlink(char*);", nullptr},
    {UnistdWrite, "ssize_t write(int, void*, size_t);", nullptr},
    {},
};

void UnistdSetupFunc(Interp& pc) {
  // The name may already have been defined by another header, so it is looked up first and defined
  // only if absent.
  if (!VariableLookup(pc, pc.intern("NULL"))) define_int_constant(pc, "NULL", 0);
  define_library_variable(pc, "optarg", pc.CharPtrType, true);
  // These three start with the values the system's getopt variables hold at the moment of setup.
  define_int_constant(pc, "optind", optind, true);
  define_int_constant(pc, "opterr", opterr, true);
  define_int_constant(pc, "optopt", optopt, true);
}

}  // namespace pico
