// The memory of a script: every variable, literal and allocated block is a
// block of its own, addressed by block number, generation and offset, so that
// every access can be checked against its block. Variables of running
// functions count against the stack size; allocations against a ceiling.
#include <sys/resource.h>

#include <algorithm>
#include <cstring>

#include "core/core.h"
#include "pico/interpreter.h"

namespace pico {

namespace {

constexpr size_t heap_ceiling = size_t{256} << 20;  // bytes a script may hold in blocks
// The program's own stack left to a script: the stack limit less a margin
// for what runs below the script and for the error report.
size_t machine_stack_room() {
  static const size_t room = [] {
    constexpr size_t margin = size_t{2} << 20;
    rlimit r{};
    size_t limit = size_t{8} << 20;
    if (getrlimit(RLIMIT_STACK, &r) == 0 && r.rlim_cur != RLIM_INFINITY) limit = r.rlim_cur;
    if (r.rlim_cur == RLIM_INFINITY) limit = size_t{64} << 20;
    limit = std::min(limit, size_t{64} << 20);
    return limit > 2 * margin ? limit - margin : limit / 2;
  }();
  return room;
}
constexpr int offset_bits = 32;

uint32_t block_of(Addr a) { return static_cast<uint32_t>((a >> offset_bits) & 0xffffff); }
uint8_t gen_of(Addr a) { return static_cast<uint8_t>(a >> 56); }
uint32_t offset_of(Addr a) { return static_cast<uint32_t>(a); }

}  // namespace

Interp::Interp(size_t stack_size) : StackSize(stack_size) {
  empty_name = intern("");
  blocks.emplace_back();  // block 0 stands for the null pointer
}

Interp::~Interp() = default;

Name Interp::intern(const std::string& s) { return &*strings.insert(s).first; }

Addr Interp::alloc(Parser* p, size_t n, bool on_stack) {
  if (n == 0) n = 1;
  if (n > 0x7fffffff) {
    if (p) ProgramFail(*p, "(VariableAlloc) out of memory");
    ProgramFailNoParser("(VariableAlloc) out of memory");
  }
  if (on_stack ? stack_used + n > StackSize : heap_used + n > heap_ceiling) {
    if (!on_stack && !p) return 0;
    if (p) ProgramFail(*p, "(VariableAlloc) out of memory");
    ProgramFailNoParser("(VariableAlloc) out of memory");
  }
  uint32_t slot;
  if (!free_blocks.empty()) {
    slot = free_blocks.back();
    free_blocks.pop_back();
  } else {
    if (blocks.size() >= 0xffffff) ProgramFailNoParser("(VariableAlloc) out of memory");
    slot = static_cast<uint32_t>(blocks.size());
    blocks.emplace_back();
  }
  Block& b = blocks[slot];
  b.bytes.assign(n, 0);
  b.live = true;
  b.on_stack = on_stack;
  b.from_malloc = false;
  b.read_only = false;
  (on_stack ? stack_used : heap_used) += n;
  return (static_cast<Addr>(b.gen) << 56) | (static_cast<Addr>(slot) << offset_bits);
}

void Interp::release(Addr a) {
  uint32_t slot = block_of(a);
  if (slot == 0 || slot >= blocks.size()) return;
  Block& b = blocks[slot];
  if (!b.live || b.gen != gen_of(a)) return;
  (b.on_stack ? stack_used : heap_used) -= b.bytes.size();
  std::vector<uint8_t>().swap(b.bytes);
  b.live = false;
  ++b.gen;  // old addresses of the block no longer reach it
  free_blocks.push_back(slot);
}

uint8_t* Interp::mem(Parser& p, Addr a, size_t n, bool write) {
  if (a == 0) ProgramFail(p, "NULL pointer dereference");
  uint32_t slot = block_of(a);
  if (slot == 0 || slot >= blocks.size() || !blocks[slot].live || blocks[slot].gen != gen_of(a))
    ProgramFail(p, "access through a pointer to memory that is no longer there");
  Block& b = blocks[slot];
  uint64_t off = offset_of(a);
  if (off + n > b.bytes.size()) ProgramFail(p, "access outside the bounds of an array or block");
  if (write && b.read_only) ProgramFail(p, "can't write into a string constant");
  return b.bytes.data() + off;
}

std::string Interp::read_string(Parser& p, Addr a) {
  uint8_t* start = mem(p, a, 1);
  const Block& b = blocks[block_of(a)];
  size_t room = b.bytes.size() - offset_of(a);
  const void* end = memchr(start, 0, room);
  if (!end) ProgramFail(p, "string without an end inside its array or block");
  return std::string(reinterpret_cast<const char*>(start), static_cast<const uint8_t*>(end) - start);
}

void Interp::check_depth(Parser& p) {
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  if (machine_stack_base && machine_stack_base - here > static_cast<std::ptrdiff_t>(machine_stack_room()))
    ProgramFail(p,
                "nested too deeply for the program's stack (functions, blocks or expressions inside one another); "
                "nest less deeply");
}

}  // namespace pico
