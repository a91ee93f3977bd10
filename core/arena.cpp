// The memory arena: one block taken once from the system allocator, handed
// out from its bottom (growing up) and from its top (growing down) by
// bumping a pointer. Nothing is freed piece by piece: both ends return to
// their floor and ceiling after every command, and a lock level makes what
// lies below the current ends permanent until its tag is wiped.
//
// The two ends live at the two ends of a long stretch of address space
// that the system holds back without memory behind it (pages get memory
// when first written), and the arena's size is a bound on what both ends
// hold together. Growing the arena raises the bound: nothing in it moves,
// and the data, trees and settings it holds stay where they are.
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core_private.h"

uint64_t Minram = 0x1000000;
char *botram = nullptr, *memseg = nullptr, *topram = nullptr, *minseg = nullptr, *maxeg = nullptr, *loseg = nullptr,
     *hiseg = nullptr;
ArenaLock ramlocks[MAX_RAMLOCKS + 1];
int numramlocks = 0;
int autoset_ram = 1, allow_extra_sch_mem = 1;
double ram_x_proportion = 0;
uint64_t ram_ceiling = 0;

Keep<int> keep_arena_size() { return Keep<int>(autoset_ram, 0); }

namespace {

// The lock tags that the memory report names, as their owners named them.
unsigned* named_tags[static_cast<int>(LockRole::Count)] = {};

unsigned tag_of(LockRole role) {
  const unsigned* tag = named_tags[static_cast<int>(role)];
  return tag ? *tag : 0;
}

// Owner of entry 0 of the lock stack (the floor and ceiling of a new arena).
unsigned base_lock_tag = 0;

constexpr uint64_t NO_FIT = UINT64_MAX;  // a byte count no arena can hold

uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

char* up8(char* p) {
  uintptr_t a = addr(p);
  return p + ((8 - (a & 7)) & 7);
}
char* down8(char* p) { return p - (addr(p) & 7); }

// Only called on sizes that passed the free-space test, so it cannot wrap.
uint64_t round8(uint64_t n) { return (n + 7) & ~uint64_t{7}; }

uint64_t distance(const char* from, const char* to) {
  return addr(to) > addr(from) ? static_cast<uint64_t>(addr(to) - addr(from)) : 0;
}

// Bytes of count elements of size bytes; NO_FIT when negative or too large.
uint64_t span(long long count, long long size) {
  if (count <= 0 || size <= 0) return 0;
  uint64_t bytes;
  if (__builtin_mul_overflow(static_cast<uint64_t>(count), static_cast<uint64_t>(size), &bytes)) return NO_FIT;
  return bytes;
}

uint64_t current_use() { return distance(botram, loseg) + distance(hiseg, topram); }

void before_taking() { other_hooks.arena_taking(); }

// How far the two ends have reached since the arena was laid out: all the
// arena has written lies below the first mark or above the second.
char *reached_low = nullptr, *reached_high = nullptr;

void note_peak() {
  long long use = static_cast<long long>(current_use());
  if (use > maxramused) maxramused = use;
  if (addr(loseg) > addr(reached_low)) reached_low = loseg;
  if (addr(hiseg) < addr(reached_high)) reached_high = hiseg;
}

// Sizes of a row-pointer matrix: the pointer array, one row and the block of
// all rows, in 64 bits; a size that cannot be represented is refused.
struct RaySizes {
  uint64_t pointers = 0, row = 0, block = 0;
};
RaySizes ray_sizes(long long rows, long long n, long long size) {
  RaySizes s;
  if (rows <= 0) return s;
  if (n < 0 || size < 0) errmsg("Cannot allocate that much RAM!");
  uint64_t r = static_cast<uint64_t>(rows);
  if (__builtin_mul_overflow(r, uint64_t{sizeof(void*)}, &s.pointers) ||
      __builtin_mul_overflow(static_cast<uint64_t>(n), static_cast<uint64_t>(size), &s.row) ||
      __builtin_mul_overflow(r, s.row, &s.block) || s.pointers > NO_FIT - 8 || s.block > NO_FIT - 8)
    errmsg("Cannot allocate that much RAM!");
  return s;
}

void set_rows(void** matrix, long long rows, char* block, uint64_t row) {
  for (long long i = 0; i < rows; ++i) matrix[i] = block + static_cast<uint64_t>(i) * row;
}

// Takes a pointer array and a data block at the low end without writing the
// pointers, so that callers may first move data that the array will cover.
void** take_low_ray(const RaySizes& s, char** block) {
  void** ray = static_cast<void**>(loram(s.pointers));
  *block = static_cast<char*>(loram(s.block));
  return ray;
}

// The level a lock tag holds, clamped to the stack.
int level_of(unsigned tag) { return tag <= static_cast<unsigned>(numramlocks) ? static_cast<int>(tag) : 0; }

uint64_t between_levels(unsigned upper, unsigned lower) {
  return distance(giveme_protralo(level_of(lower)), giveme_protralo(level_of(upper)));
}

// Releases a tag's level and every level above it.
void release_level(unsigned* tag) {
  unsigned k = tag ? *tag : 0;
  if (k < 1 || k > static_cast<unsigned>(numramlocks) || ramlocks[k].tag != tag) errmsg("Unlock error");
  for (int i = numramlocks; i >= static_cast<int>(k); --i)
    if (ramlocks[i].tag) *ramlocks[i].tag = 0;
  numramlocks = static_cast<int>(k) - 1;
  loseg = minseg = ramlocks[k - 1].low;
  hiseg = maxeg = ramlocks[k - 1].high;
}

// The block starts a stretch of span bytes; the high end starts at its top.
void set_empty_arena(char* block, uint64_t span) {
  memseg = botram = block;
  if (block) {
    minseg = loseg = up8(block);
    topram = block + span - 16;
    maxeg = hiseg = down8(topram);
    if (addr(hiseg) < addr(loseg)) maxeg = hiseg = loseg;
  } else {
    topram = minseg = loseg = maxeg = hiseg = nullptr;
  }
  numramlocks = 0;
  ramlocks[0] = {&base_lock_tag, minseg, maxeg};
  reached_low = loseg;
  reached_high = hiseg;
}

// The typo-matching ray lives at the bottom of a new arena, locked under
// the tag admit_typos (whose value is then its level).
void lock_typo_matrix() {
  if (!admit_typos) return;
  alloc_needwunsch_mem(26, 26);
  lockram(reinterpret_cast<unsigned*>(&admit_typos));
}

// The start of a small system file, as text (empty when it cannot be read).
std::string system_file_text(const char* path) {
  std::string text;
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return text;
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  if (n > 0) text.assign(buffer, static_cast<size_t>(n));
  return text;
}

// The number a system file starts with; none (UINT64_MAX) when there is no
// such file or it starts with no number ("max").
uint64_t system_file_number(const char* path) {
  const std::string text = system_file_text(path);
  if (text.empty() || text[0] < '0' || text[0] > '9') return UINT64_MAX;
  return std::strtoull(text.c_str(), nullptr, 10);
}

// The memory limit of the control group the process runs in (cgroup v2's
// memory.max); none when there is no such file or it says "max".
uint64_t group_memory_limit() { return system_file_number("/sys/fs/cgroup/memory.max"); }

// Bytes the machine can spare now: the memory the system reports available
// (free, or held by caches it gives back), and no more than what the
// process's control group has left under its limit. None (UINT64_MAX) when
// neither can be read.
uint64_t spare_memory() {
  uint64_t spare = UINT64_MAX;
  const std::string info = system_file_text("/proc/meminfo");
  if (const size_t at = info.find("MemAvailable:"); at != std::string::npos)
    spare = sat_mul(std::strtoull(info.c_str() + at + 13, nullptr, 10), 1024);
  const uint64_t limit = group_memory_limit(), used = system_file_number("/sys/fs/cgroup/memory.current");
  if (limit != UINT64_MAX && used != UINT64_MAX) spare = std::min(spare, limit > used ? limit - used : 0);
  return spare;
}

// What the machine can give this process: its physical memory, or the
// smaller limit on the address space, the data segment or the process's
// control group.
uint64_t machine_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  uint64_t most = pages > 0 && page > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page) : UINT64_MAX;
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (!getrlimit(resource, &limit) && limit.rlim_cur != RLIM_INFINITY)
      most = std::min<uint64_t>(most, limit.rlim_cur);
  }
  return std::min(most, group_memory_limit());
}

void print_size_line(const char* indent, uint64_t bytes, const char* what) {
  joinem(indent);
  writembytes(bytes, 0);
  joinem(what);
}

// The stretch of address space held back for the arena (its start is
// memseg) and its length.
char* reserved = nullptr;
uint64_t reserved_size = 0;

// Bytes rounded up to whole pages; NO_FIT when that cannot be represented.
uint64_t whole_pages(uint64_t bytes) {
  static const uint64_t page = [] {
    const long p = sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<uint64_t>(p) : uint64_t{4096};
  }();
  return bytes > NO_FIT - page ? NO_FIT : (bytes + page - 1) / page * page;
}

// How far the arena may grow: what the machine gives, but under a limit on
// the address space only half of it, so that the rest of the program keeps
// room of its own.
uint64_t reservation_for(uint64_t size) {
  uint64_t most = most_ram();
  rlimit limit{};
  if (!getrlimit(RLIMIT_AS, &limit) && limit.rlim_cur != RLIM_INFINITY)
    most = std::min<uint64_t>(most, limit.rlim_cur / 2);
  return whole_pages(std::max(size, most));
}

void release_block() {
  if (reserved) munmap(reserved, reserved_size);
  reserved = nullptr;
  reserved_size = 0;
}

// A stretch for an arena of size bytes, with room to grow when the system
// holds back that much; null when it gives not even size bytes.
char* take_block(uint64_t size) {
  for (uint64_t room : {reservation_for(size), whole_pages(size)}) {
    if (room == NO_FIT || room < size) continue;
    void* p = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) continue;
    // Large pages for the arena where the system gives them on request: the
    // node rows and search buffers laid out in it are touched a page at a
    // time when a search starts, and walked all over during it.
    madvise(p, room, MADV_HUGEPAGE);
    reserved = static_cast<char*>(p);
    reserved_size = room;
    return reserved;
  }
  return nullptr;
}

// Bytes the two ends may hold together: the arena's size less the 16 bytes
// kept clear at its top, in whole words.
uint64_t capacity() { return Minram > 16 ? (Minram - 16) & ~uint64_t{7} : 0; }

// Bytes the two ends hold, measured from where they started.
uint64_t held() { return distance(ramlocks[0].low, loseg) + distance(hiseg, ramlocks[0].high); }

// The arena's size less what the locks hold at the high end: the distance
// from the block's start to the ceiling when the ends lay size bytes apart.
uint64_t below_ceiling() {
  const uint64_t high = distance(maxeg, ramlocks[0].high), all = capacity() + distance(memseg, ramlocks[0].low);
  return all > high ? all - high : 0;
}

// Grows the arena by at least more bytes of free space: never past what the
// machine gives (most_ram), and by no more than it can spare now, so that a
// count given in a command cannot take the memory that the system and other
// programs are using.
bool grow_arena(uint64_t more) {
  if (!autoset_ram || iamslave || !memseg) return false;
  const uint64_t most = std::min({most_ram(), reserved_size, sat_add(Minram, spare_memory())});
  // The size is taken down to whole words: 8 more bytes cover that.
  const uint64_t need = sat_add(sat_add(Minram, more), 8);
  if (need > most) return false;
  // Half as much again as the arena had, in whole megabytes, so that a
  // command that keeps asking does not grow it a little at a time.
  uint64_t size = std::max(need, sat_add(Minram, Minram / 2));
  if (size > 1000016) size = (size - 16 + 999999) / 1000000 * 1000000 + 16;
  Minram = std::min(most, size);
  return true;
}

}  // namespace

bool ram_room(uint64_t n) { return n <= vailram() || grow_arena(n - vailram()); }

// ---------------------------------------------------------------------------
// Allocation
// ---------------------------------------------------------------------------

void* loram(uint64_t n) {
  before_taking();
  if (!ram_room(n)) ramerr();
  char* p = loseg;
  loseg += round8(n);
  note_peak();
  return p;
}

void* zloram(uint64_t n) {
  void* p = loram(n);
  std::memset(p, 0, n);
  return p;
}

void* fulloram(uint64_t n) {
  void* p = loram(n);
  std::memset(p, 0xff, n);
  return p;
}

void* safloram(uint64_t n) {
  before_taking();
  if (!ram_room(n)) errmsg("Not enough RAM");
  return loram(n);
}

void* hiram(uint64_t n) {
  before_taking();
  if (!ram_room(n)) ramerr();
  hiseg -= round8(n);
  note_peak();
  return hiseg;
}

void* zhiram(uint64_t n) {
  void* p = hiram(n);
  std::memset(p, 0, n);
  return p;
}

void** loray(long long rows, long long n, long long size) {
  RaySizes s = ray_sizes(rows, n, size);
  char* block;
  void** ray = take_low_ray(s, &block);
  set_rows(ray, rows, block, s.row);
  return ray;
}

void** zloray(long long rows, long long n, long long size) {
  RaySizes s = ray_sizes(rows, n, size);
  char* block;
  void** ray = take_low_ray(s, &block);
  std::memset(block, 0, s.block);
  set_rows(ray, rows, block, s.row);
  return ray;
}

void** hiray(long long rows, long long n, long long size) {
  RaySizes s = ray_sizes(rows, n, size);
  void** ray = static_cast<void**>(hiram(s.pointers));
  char* block = static_cast<char*>(hiram(s.block));
  set_rows(ray, rows, block, s.row);
  return ray;
}

void* uniloralloc(void* array, long long oldn, long long newn, long long size) {
  if (newn > oldn) {
    long long more;
    loram(__builtin_sub_overflow(newn, oldn, &more) ? NO_FIT : span(more, size));
  }
  return array;
}

void* unihiralloc(void* array, long long oldn, long long newn, long long size) {
  if (newn <= oldn) return array;
  long long more;
  uint64_t keep = span(oldn, size);
  if (keep == NO_FIT || __builtin_sub_overflow(newn, oldn, &more)) ramerr();
  void* start = hiram(span(more, size));
  std::memmove(start, array, keep);
  return start;
}

void** locraso(void** matrix, long long oldrows, long long newrows, long long n, long long size) {
  RaySizes olds = ray_sizes(oldrows, n, size), news = ray_sizes(newrows, n, size);
  char* oldblock = reinterpret_cast<char*>(matrix) + round8(olds.pointers);
  loset(matrix);
  char* block;
  void** fresh = take_low_ray(news, &block);
  long long kept = std::min(oldrows, newrows);
  if (kept > 0) std::memmove(block, oldblock, static_cast<uint64_t>(kept) * news.row);
  set_rows(fresh, newrows, block, news.row);
  return fresh;
}

void** loralloc(void** matrix, long long rows, long long oldn, long long newn, long long size) {
  if (newn <= oldn || rows <= 0) return matrix;
  RaySizes olds = ray_sizes(rows, oldn, size), news = ray_sizes(rows, newn, size);
  char* oldblock = reinterpret_cast<char*>(matrix) + round8(olds.pointers);
  loset(matrix);
  char* block;
  void** fresh = take_low_ray(news, &block);
  // Rows only move up, so going from the last row down never overwrites a
  // row that is still to be moved.
  for (long long i = rows - 1; i >= 0; --i)
    std::memmove(block + static_cast<uint64_t>(i) * news.row, oldblock + static_cast<uint64_t>(i) * olds.row, olds.row);
  set_rows(fresh, rows, block, news.row);
  return fresh;
}

// ---------------------------------------------------------------------------
// Marks and ends
// ---------------------------------------------------------------------------

char* losegis() { return loseg; }
char* lomark() { return loseg; }
char* hisegis() { return hiseg; }
char* himark() { return hiseg; }

void loset(void* mark) {
  char* m = up8(static_cast<char*>(mark));
  if (addr(m) < addr(minseg) || addr(m) > addr(loseg)) errmsg("Heap deallocation error");
  loseg = m;
}

void hiset(void* mark) {
  char* m = down8(static_cast<char*>(mark));
  if (addr(m) < addr(hiseg) || addr(m) > addr(maxeg)) errmsg("Heap deallocation error");
  hiseg = m;
}

void give_back_low(void* mark) {
  char* m = up8(static_cast<char*>(mark));
  if (addr(m) >= addr(minseg) && addr(m) <= addr(loseg)) loseg = m;
}

void give_back_high(void* mark) {
  char* m = down8(static_cast<char*>(mark));
  if (addr(m) >= addr(hiseg) && addr(m) <= addr(maxeg)) hiseg = m;
}

ArenaMark::ArenaMark(End end) : end_(end), mark_(end == Low ? loseg : hiseg) {}

ArenaMark::~ArenaMark() {
  if (end_ == Low)
    give_back_low(mark_);
  else
    give_back_high(mark_);
}

void freelo() { loseg = minseg; }
void freehi() { hiseg = maxeg; }
void freeli() {
  loseg = minseg;
  hiseg = maxeg;
}

void ram_refresh() {
  freeli();
  parallel_hooks.command_memory_freed();
}

uint64_t vailram() {
  const uint64_t bound = capacity(), used = held();
  return bound > used ? std::min(bound - used, distance(loseg, hiseg)) : 0;
}

bool ram_room_above(const char* low, uint64_t n) {
  const uint64_t room = sat_add(vailram(), distance(low, loseg));
  return n <= room || ram_room(sat_add(vailram(), n - room));
}

uint64_t used_ram() { return distance(memseg, loseg); }

void giveram(int* out) { *out = Minram > 16 ? static_cast<int>((Minram - 16) / 1000000) : 0; }

char* giveme_protralo(int level) {
  if (level < 0 || level > MAX_RAMLOCKS) level = 0;
  return ramlocks[level].low;
}

uint64_t getTagLowSize(int level) { return distance(ramlocks[0].low, giveme_protralo(level)); }

int giveramperc() {
  for (LockRole role : {LockRole::Search, LockRole::Optimisation})
    if (unsigned* tag = named_tags[static_cast<int>(role)]; tag && *tag) wipetag(tag);
  uint64_t hundredth = below_ceiling() / 100;
  if (!hundredth) return 100;
  return static_cast<int>(distance(memseg, loseg) / hundredth);
}

// ---------------------------------------------------------------------------
// Locks
// ---------------------------------------------------------------------------

void lockram(unsigned* tag) {
  if (numramlocks >= MAX_RAMLOCKS) errmsg("Too many ram locks");
  if (!tag) errmsg("Void lock tag");
  ++numramlocks;
  ramlocks[numramlocks] = {tag, loseg, hiseg};
  *tag = static_cast<unsigned>(numramlocks);
  minseg = loseg;
  maxeg = hiseg;
}

void wipetag(unsigned* tag) {
  if (tag && !*tag) return;
  other_hooks.arena_releasing(tag);
  release_level(tag);
}

void wipetag_held(unsigned* tag) {
  if (!tag || !*tag) return;
  const unsigned k = *tag;
  if (k > static_cast<unsigned>(numramlocks) || ramlocks[k].tag != tag) {
    *tag = 0;
    return;
  }
  wipetag(tag);
}

void freelock(unsigned* tag) { release_level(tag); }

void release_levels_down_to(unsigned level) {
  while (numramlocks > 0 && static_cast<unsigned>(numramlocks) >= level) {
    ArenaLock& top = ramlocks[numramlocks];
    other_hooks.arena_releasing(top.tag);
    if (top.tag) *top.tag = 0;
    --numramlocks;
    loseg = minseg = ramlocks[numramlocks].low;
    hiseg = maxeg = ramlocks[numramlocks].high;
  }
}

// ---------------------------------------------------------------------------
// Making the arena
// ---------------------------------------------------------------------------

// Fresh memory costs a page fault a page, and on some machines (virtual ones
// above all) a fault of a 4 KB page takes 15-20 microseconds: laying out a
// data set of a few megabytes, read from a file or received from a master,
// then spends more time in faults than in the reading. So blocks of up to
// 16 MB (data being read, message buffers and fragments, a sector's data
// laid out) come from the allocator's heap, up to 64 MB freed at its top are
// kept rather than given back, and the heap's first 48 MB are marked for
// large pages (one fault a 2 MB page, where the system gives them on
// request). Nothing is touched here: the stretch gets memory only as it is
// used. With the allocator's own thresholds every large block mapped fresh
// memory and gave it back when freed: six tasks laying out their sectors at
// once doubled each one's time in the faults and address-space changes.
void heap_in_large_pages() {
  constexpr size_t block_bytes = size_t{16} << 20, kept = size_t{64} << 20, stretch = size_t{48} << 20;
  constexpr size_t large = size_t{2} << 20;
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(block_bytes));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kept));
  // The heap grows by the stretch at once, and what it grows by is marked.
  mallopt(M_TOP_PAD, static_cast<int>(stretch));
  void* block = std::malloc(large);
  const auto start = reinterpret_cast<uintptr_t>(block);
  const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
  // Only when the block lies in the heap (a memory checker's allocator keeps
  // regions of its own): the whole large pages from the block to the heap's end.
  if (block && end > start && end - start <= kept) {
    const uintptr_t from = (start + large - 1) & ~(large - 1), to = end & ~(large - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
  std::free(block);
  mallopt(M_TOP_PAD, 128 << 10);
}

void release_arena() {
  if (!memseg) return;
  // Worker threads may still read the old block.
  other_hooks.arena_releasing(nullptr);
  release_block();
  set_empty_arena(nullptr, 0);
}

namespace {

// A new arena of the size asked for would take a stretch as long as the one
// held (a kept task sized again for every job): the stretch serves again,
// with what the old arena wrote cleared, so that it reads as a new one,
// without giving its pages back to the system and faulting them in anew.
bool reuse_block() {
  if (!reserved || !memseg || reservation_for(Minram) != reserved_size) return false;
  // Worker threads may still read the old arena.
  other_hooks.arena_releasing(nullptr);
  char* const end = reserved + reserved_size;
  const uint64_t low = distance(reserved, std::min(reached_low, end));
  if (low) std::memset(reserved, 0, low);
  char* const high = std::max(reached_high, reserved + low);
  if (addr(high) < addr(end)) std::memset(high, 0, static_cast<size_t>(end - high));
  set_empty_arena(reserved, reserved_size);
  return true;
}

}  // namespace

void ramset() {
  // A new arena holds no lock level: every tag that still names a level of
  // the old one is cleared, so that no owner later releases a level of the
  // new arena that another owner took. Typo matching, whose tag is also its
  // switch, stays on; the callers take its matrix again.
  const bool typos_on = admit_typos != 0;
  for (int level = numramlocks; level >= 1; --level)
    if (unsigned* tag = ramlocks[level].tag; tag && *tag == static_cast<unsigned>(level)) *tag = 0;
  if (typos_on) admit_typos = 1;
  if (Minram < 16) Minram = 16;
  if (reuse_block()) return;
  release_arena();
  char* block = take_block(Minram);
  bool halved = false;
  while (!block) {
    halved = true;
    Minram /= 2;
    block = take_block(Minram);
    if (Minram <= 100) {
      if (Minram < 16 && block) {
        release_block();
        block = nullptr;
      }
      set_empty_arena(block, reserved_size);
      joinem("Allocation failure: not enough RAM available,\ncan't recover from error");
      newln();
      errmsg();
    }
  }
  set_empty_arena(block, reserved_size);
  if (halved) {
    joinem("Allocation failure: not enough RAM available,\nallocated only ");
    writembytes(vailram(), 1);
    errmsg();
  }
}

uint64_t most_ram() {
  static const uint64_t machine = machine_memory();
  return ram_ceiling && ram_ceiling < machine ? ram_ceiling : machine;
}

void set_arena_size(uint64_t bytes) { Minram = bytes; }

void ram_autoreset(uint64_t size) {
  Minram = size;
  ramset();
  lock_typo_matrix();
}

// ---------------------------------------------------------------------------
// Reports
// ---------------------------------------------------------------------------

void showram() {
  joinem("XOL - max. ram = ");
  writembytes(below_ceiling(), 1);
  if (!data_hooks.loaded()) {
    joinem("No ram used yet");
    newln();
    return;
  }
  show_ram_use();
}

void name_lock_tag(LockRole role, unsigned* tag) { named_tags[static_cast<int>(role)] = tag; }

unsigned lock_level(LockRole role) { return tag_of(role); }

void show_ram_use() {
  const unsigned data_only_level = tag_of(LockRole::DataOnly), data_level = tag_of(LockRole::Data);
  const unsigned names_level = tag_of(LockRole::CharacterNames), constraints_level = tag_of(LockRole::Constraints);
  const unsigned optimisation_level = tag_of(LockRole::Optimisation), search_level = tag_of(LockRole::Search);
  print_size_line("  ", vailram(), " unused");
  newln();
  print_size_line("  ", distance(memseg, loseg), " in use:");
  newln();
  print_size_line("    ", getTagLowSize(level_of(data_only_level)), " for data matrix (");
  joinem(intvert(data_hooks.characters()), " chars., ", intvert(data_hooks.taxa()), " taxa)");
  newln();
  print_size_line("    ", between_levels(data_level, data_only_level), " for ");
  joinem(intvert(tree_hooks.limit()), " trees");
  if (const int vault = tree_hooks.vault_size()) joinem(fmt(" (plus vault of %i trees)", vault));
  newln();
  unsigned below = constraints_level ? constraints_level : names_level ? names_level : data_level;
  if (optimisation_level) {
    print_size_line("    ", between_levels(optimisation_level, below), " for tree optimization");
    if (other_hooks.packed_for_likelihood()) joinem(" and ML calculations");
    newln();
  }
  if (search_level) {
    print_size_line("    ", between_levels(search_level, below), " for tree searches");
    newln();
  }
  if (constraints_level) {
    print_size_line("    ", between_levels(constraints_level, names_level ? names_level : data_level),
                    " for constraint definitions");
    newln();
  }
  if (names_level) {
    print_size_line("    ", between_levels(names_level, data_level), " for character names");
    newln();
  }
}

void reset_ram_measure() {
  maxramused = maxram_so_far = 0;
  maxramused = static_cast<long long>(current_use()) + 8;
}

void ramerr() {
  if (iamslave) parallel_hooks.ram_error();
  errmsg(current_command ? current_command : "", "- out of ram (change \"hold\" and/or \"mxram\")");
}

// ---------------------------------------------------------------------------
// The mxram command
// ---------------------------------------------------------------------------

namespace {

// The size of mxram N in bytes, N read whole as a number of millions of
// bytes; refused when it is not a number or more than the machine can give.
uint64_t read_ram_size() {
  double millions = 0;
  std::string text;
  if (!gtnumber(&millions, &text)) errmsg("Can't read", text, "as a number of Mbytes");
  const double bytes = millions * 1000000.0 + 16;
  if (!(bytes <= static_cast<double>(most_ram())))
    errmsg("Can't set mxram to", text, "Mbytes: this machine can give", mbytes_text(most_ram()), "at the most");
  return static_cast<uint64_t>(bytes);
}

// A sign right after "+" or "-" starts a signed number, not the option.
void refuse_signed_size(int sign) {
  const int next = gtch();
  ungtch();
  if ((next < '0' || next > '9') && next != '.') return;
  double ignored = 0;
  std::string text;
  gtnumber(&ignored, &text);
  errmsg("Can't set mxram to", std::string(1, static_cast<char>(sign)) + text,
         "(the size is a number of Mbytes, without a sign)");
}

}  // namespace

void ramreset() {
  int c = peep();
  if ((c >= '0' && c <= '9') || c == '.') {
    // Checked before anything changes: a size that cannot be had keeps the data.
    const uint64_t size = read_ram_size();
    if (data_hooks.loaded()) {
      warnem("Re-setting RAM will discard current data (and trees)");
      parallel_hooks.refuse_in_task();
      parallel_hooks.leave_parallel_mode();
    }
    // Discard the data set as every other road does, so that nothing that
    // lived in the old block (links, landmark data, names, the open tree
    // file's heading, the records of a data set whose reading stopped half
    // way) is left pointing into it.
    data_hooks.discard();
    Minram = size;
    ramset();
    lock_typo_matrix();
    showram();
    return;
  }
  if (gotc('*')) {
    double proportion = 0;
    std::string text;
    if (!gtnumber(&proportion, &text) || proportion <= 0) errmsg("Specify proportion of expected RAM (can't be zero!)");
    ram_x_proportion = proportion == 1 ? 0 : proportion;
    return;
  }
  if (gotc('[')) {
    autoset_ram = 1;
    joinem("If needed, ", "increasing memory when reading a dataset\n");
  } else if (gotc(']')) {
    autoset_ram = 0;
    joinem("Never ", "increasing memory when reading a dataset\n");
  } else if (gotc('+')) {
    refuse_signed_size('+');
    allow_extra_sch_mem = 1;
    joinem("Minimum extra memory for searches is 5%");
    newln();
  } else if (gotc('-')) {
    refuse_signed_size('-');
    allow_extra_sch_mem = 0;
    joinem("No extra memory for searches");
    newln();
  } else {
    showram();
  }
}
