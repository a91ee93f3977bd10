// The tree buffer: its layout in the arena, its growth and shrinking with
// the character-name block and the constraints above it, the order of its
// trees, tree groups, and the commands hold and keep.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "trees/tree_store.h"

// Lays the tree table, rows, check records, group sets and scope lists one after another at the
// low end of the arena, and lays them out again whenever the number of slots changes. Slots from 0
// to trees_in_mem - 1 hold trees, each slot pairing a row pointer in mem_tree with a bit set in
// treegroup, so code that moves a tree must move both. Resizing first puts slots back in physical
// row order, copies small tables to the high end, releases the lock levels, lays out anew and
// locks again. Additions, removals and the group routines work on the slots in place.
TreeMemory tree_memory;  // the trees in memory: the buffer, its check chains, the vault, the tree groups and the scopes
int change_trees_in_mem = -1;
int num_treegroups = 64, treegroupcells = 2;
int autotreegroups = 1;
int allow_hold_changes = 0;
int recalctree = 0;

Keep<int> keep_trees_in_mem(int count) { return Keep<int>(tree_memory.trees_in_mem, count); }
void set_trees_in_mem(int count) { tree_memory.trees_in_mem = count; }
void set_maxtrees(int slots) { tree_memory.maxtrees = slots; }
Keep<int> keep_maxtrees(int slots) { return Keep<int>(tree_memory.maxtrees, slots); }
void lay_out_tree_group_words() {
  tree_memory.treegroupdef = static_cast<uint32_t*>(zloram(8 * static_cast<uint64_t>(std::max(treegroupcells, 0))));
}
// At least one row is taken even with no groups, while only the num_treegroups real ones receive a
// default name.
void lay_out_tree_group_names() {
  tree_memory.treegroupname = reinterpret_cast<char**>(zloray(std::max(num_treegroups, 1), Namesize, 1));
  for (int g = 0; g < num_treegroups; ++g)
    std::snprintf(treegroupname[g], static_cast<size_t>(Namesize), "Group_%i", g);
}
// Lowers or raises the count alone: rows and group sets keep their contents and recalctree is not
// set, unlike in take_next_tree_slot.
void truncate_tree_buffer(int count) { tree_memory.trees_in_mem = count; }

// Counts the slot at index trees_in_mem as a tree. Its row and group set are taken as they stand
// and maxtrees is not consulted, so a free slot must be there beforehand.
void take_next_tree_slot() {
  ++tree_memory.trees_in_mem;
  recalctree = 1;
}

// Rounds up to whole 32-bit cells: 64 groups need 2 cells, 65 need 3. The cell count is also the
// distance between the sets of neighbouring trees, so sets laid out under one count cannot be read
// under another.
void set_treegroup_count(int groups) {
  num_treegroups = groups;
  treegroupcells = (num_treegroups + 31) / 32;
}

void set_next_auto_treegroup(int group) { tree_memory.nextautotreegroup = group >= num_treegroups ? 0 : group; }
void set_allow_hold_changes(int value) { allow_hold_changes = value; }
Keep<int> keep_allow_hold_changes(int value) { return Keep<int>(allow_hold_changes, value); }
Keep<int> keep_change_trees_in_mem(int count) { return Keep<int>(change_trees_in_mem, count); }
void set_auto_tree_groups(bool on) { autotreegroups = on ? 1 : 0; }
Keep<int> keep_autotreegroups(int value) { return Keep<int>(autotreegroups, value); }
void mark_trees_changed() { recalctree = 1; }

namespace {

constexpr int STARTING_SLOTS = 100;

// Physical row 0 and tree-group set 0 of the whole buffer (vault included).
int* tree_rows = nullptr;
uint32_t* group_sets = nullptr;

uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
// Negative counts become 0 here, since a direct cast to unsigned would turn them into enormous
// sizes.
uint64_t count_of(long long n) { return n > 0 ? static_cast<uint64_t>(n) : 0; }
// What the arena takes for n bytes (it hands out multiples of 8).
uint64_t taken(uint64_t n) { return n > UINT64_MAX - 7 ? UINT64_MAX : (n + 7) & ~uint64_t{7}; }
// The product saturates, so an oversized request stays huge and fails the room test, where a
// wrapped product would look small enough to pass.
uint64_t words(long long n) { return sat_mul(count_of(n), 4); }
uint64_t row_bytes() { return words(nodz); }
uint64_t set_bytes() { return words(treegroupcells); }

// Bytes of the tree-buffer region for n slots, in the order it is laid out.
uint64_t region_bytes(int n) {
  // Each term stands for one request in take_region, rounded as the arena rounds it. A table added
  // there needs a term here, or reset_maxtrees places the names and the room test by a wrong end.
  const uint64_t slots = count_of(n);
  uint64_t b = taken(sat_mul(slots, sizeof(int*)));
  b = sat_add(b, taken(sat_mul(slots, row_bytes())));
  b = sat_add(b, taken(sat_mul(slots, sizeof(TreeCheck))));
  b = sat_add(b, taken(TREECHK_HEADS * sizeof(TreeCheck)));
  b = sat_add(b, taken(sat_mul(twin_bucket_count(n), sizeof(TwinBucket))));
  b = sat_add(b, taken(sat_mul(slots, sizeof(uint32_t*))));
  b = sat_add(b, taken(sat_mul(slots, set_bytes())));
  b = sat_add(b, taken(words(nt)));
  b = sat_add(b, taken(words(nc)));
  b = sat_add(b, taken(words(nodz)));
  b = sat_add(b, taken(words(n)));
  return sat_add(b, taken(words(nc)));
}

// Bytes of the constraint region as it exists now.
uint64_t constraint_bytes() {
  // A table that is absent counts nothing. A present matrix counts its nodz row pointers, its nodz
  // rows and its 16 words of steps per cell, matching what reset_maxtrees takes again.
  uint64_t b = 0;
  if (constmat)
    b = sat_add(b, sat_add(taken(sat_mul(count_of(nodz), sizeof(uint32_t*))),
                           sat_add(taken(sat_mul(count_of(nodz), words(poscells))), taken(words(16LL * poscells)))));
  if (anticonstmat)
    b = sat_add(b, sat_add(taken(sat_mul(count_of(nodz), sizeof(uint32_t*))),
                           sat_add(taken(sat_mul(count_of(nodz), words(anticells))), taken(words(16LL * anticells)))));
  if (constree) b = sat_add(b, taken(words(nodz)));
  return b;
}

// Looks at the definitions only; bits left in the sets of single trees do not count.
bool some_group_defined() {
  if (!treegroupdef) return false;
  for (int w = 0; w < treegroupcells; ++w)
    if (treegroupdef[w]) return true;
  return false;
}

// First working row and first working group set (after the vault's).
int* working_rows() { return tree_rows + static_cast<ptrdiff_t>(have_vault ? max_vault_trees : 0) * nodz; }

void copy_set(uint32_t* to, const uint32_t* from) {
  if (to != from) std::memmove(to, from, set_bytes());
}
void clear_set(uint32_t* set) { std::memset(set, 0, set_bytes()); }

// Takes the region for n slots at the low end of the arena. The first kept
// rows of the old buffer (rows) are moved to follow the new table before
// the table is written, so that a growing table may cover where they were.
void take_region(int n, const int* rows, int kept) {
  const uint64_t slots = count_of(n);
  tree_memory.mem_tree = static_cast<int**>(loram(sat_mul(slots, sizeof(int*))));
  tree_rows = static_cast<int*>(loram(sat_mul(slots, row_bytes())));
  // Going from 100 to 200 slots with 8-byte pointers grows the table from 800 to 1600 bytes, so
  // the rows start 800 bytes higher and overlap their old place; memmove copes with that. Filling
  // mem_tree first would overwrite the first old rows.
  if (rows && kept > 0) std::memmove(tree_rows, rows, sat_mul(count_of(kept), row_bytes()));
  for (int i = 0; i < n; ++i) mem_tree[i] = tree_rows + static_cast<ptrdiff_t>(i) * nodz;

  tree_memory.treechk = loram_of<TreeCheck>(slots);
  // The arena hands out raw storage, so each record is constructed in place before anything reads
  // it.
  for (int i = 0; i < n; ++i) new (&treechk[i]) TreeCheck();
  point_records(treechk, mem_tree, n);
  tree_memory.treechklist = loram_of<TreeCheck>(TREECHK_HEADS);
  for (int i = 0; i < TREECHK_HEADS; ++i) new (&treechklist[i]) TreeCheck();
  const uint64_t buckets = twin_bucket_count(n);
  tree_memory.twin_buckets = loram_of<TwinBucket>(buckets);
  for (uint64_t i = 0; i < buckets; ++i) new (&tree_memory.twin_buckets[i]) TwinBucket();
  // Usable as a mask only when the bucket count is a power of two: 64 buckets give 63, which keeps
  // the low six bits of a value.
  tree_memory.twin_mask = static_cast<uint32_t>(buckets - 1);

  tree_memory.treegroup = loram_of<uint32_t*>(slots);
  // Zeroed, so each slot starts in no group; a caller that wants to keep memberships has to copy
  // them back afterwards.
  group_sets = static_cast<uint32_t*>(zloram(sat_mul(slots, set_bytes())));
  for (int i = 0; i < n; ++i) treegroup[i] = group_sets + static_cast<ptrdiff_t>(i) * treegroupcells;

  uint32_t* const taxa_words = zloram_of<uint32_t>(count_of(nt));
  place_group_words(taxa_words, zloram_of<uint32_t>(count_of(nc)));
  tree_memory.taxscopelist = zloram_of<int>(count_of(nodz));
  tree_memory.treescopelist = loram_of<int>(slots);
  std::fill_n(treescopelist, n, 1);
  tree_memory.charscopelist = zloram_of<int>(count_of(nc));
}

// Moves the character-name block by d bytes (a multiple of 8) and every
// reference into it. References that point elsewhere (block names kept with
// the data) are left alone.
char* shift_charnames(ptrdiff_t d) {
  // The old bounds stay in lo and hi throughout, because the entries still hold old addresses
  // after the bytes have moved. With lo 1000, hi 1400 and d 80, an entry of 1200 becomes 1280,
  // while one of 1600 stays.
  char* const lo = reinterpret_cast<char*>(charnames);
  char* const hi = hicname;
  if (!lo || !hi || hi <= lo || !d) return hi;
  std::memmove(lo + d, lo, static_cast<size_t>(hi - lo));
  auto inside = [lo, hi](const void* p) { return p && addr(p) >= addr(lo) && addr(p) < addr(hi); };
  auto shifted = [d](auto* p) { return reinterpret_cast<decltype(p)>(reinterpret_cast<char*>(p) + d); };
  // Both tests are made before shift_name_tables, since a table pointer that has already been
  // shifted could no longer be compared with the old bounds.
  const bool blocks_inside = inside(blockname);
  const bool states_inside = inside(statenames);
  shift_name_tables(d, states_inside, blocks_inside);
  for (int c = 0; c < nc; ++c) {
    if (inside(charnames[c])) charnames[c] = shifted(charnames[c]);
    // A state table that lies outside the block is skipped with all its entries.
    if (!states_inside || !inside(statenames[c])) continue;
    statenames[c] = shifted(statenames[c]);
    // The number of names in a state table is maxstate, except for landmark characters, which have
    // one per point; a negative point count falls back to maxstate.
    int entries = maxstate;
    if (charcodes && charcodes[c].datatype == 16) {
      const int points = data_kind(CharKind::landmarks).points(c);
      if (points >= 0) entries = points;
    }
    for (int s = 0; s < entries; ++s)
      if (inside(statenames[c][s])) statenames[c][s] = shifted(statenames[c][s]);
  }
  // The block table has nblocks + 1 entries, hence the inclusive bound.
  if (blocks_inside)
    for (int b = 0; b <= nblocks; ++b)
      if (inside(blockname[b])) blockname[b] = shifted(blockname[b]);
  tree_memory.hicname = hi + d;
  return hicname;
}

void report_space() { spewem("Space for", maxtrees, "trees in memory"); }

[[noreturn]] void no_tree_space(long long n) { errmsg("Cannot make tree space for", n, "trees"); }

}  // namespace

// Replaces the records only; no arena memory is given back here.
void reset_tree_records() {
  node_arrays = NodeArrays{};
  tree_memory = TreeMemory{};
  constraint_set = ConstraintSet{};
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

void lay_out_tree_buffer() {
  // The counts are settled before take_region, which sizes everything by maxtrees. The null row
  // pointer tells it that no earlier trees are to be carried over.
  tree_memory.hicname = nullptr;
  have_vault = 0;
  tree_memory.trees_in_vault = 0;
  tree_memory.trees_in_mem = 0;
  tree_memory.maxtrees = tree_memory.realmaxtrees = STARTING_SLOTS;
  take_region(maxtrees, nullptr, 0);
}

// Returns 1 when the buffer has been laid out for n slots. With mode 0 a lack of data, a bad n or
// too little room returns 0, and with another mode it is an error; mode 1 also reports the size. A
// vault is an error in either case, and resampling or a running search returns 0 unless
// allow_hold_changes is set.
int reset_maxtrees(int n, int mode) {
  char* const high_mark = hisegis();
  if (have_vault) errmsg("Cannot increase tree-space when tree-vault is set");
  if ((jaking || search_hooks.recursion_level()) && !allow_hold_changes) return 0;
  if (!datatag) {
    if (!mode) return 0;
    errmsg("Must read data before", "re-setting maxtrees");
  }
  if (n < 1) {
    if (!mode) return 0;
    no_tree_space(n);
  }
  // Rows are carried over by physical position but group sets by slot, so slot i must point to row
  // i before either is copied.
  reset_tree_order();
  // Only mode 1 stops here for an unchanged size; mode 0 goes on and lays everything out again.
  if (n == maxtrees && mode == 1) {
    report_space();
    return 1;
  }

  // Groups are kept for counted trees, rows for every surviving slot. With 100 slots and 30 trees,
  // n = 50 gives 30 kept trees and 50 kept rows; n = 20 gives 20 of each.
  const int kept_trees = std::min(trees_in_mem, n);
  const int kept_rows = std::min(maxtrees, n);
  char* const base = giveme_protralo(static_cast<int>(datatag) - 1);
  const bool names_held = cnamestag && charnames;
  if (names_held) {
    // Without a recorded end inside the names' lock level, the level's end is the block's.
    char* const level_end = giveme_protralo(static_cast<int>(cnamestag));
    if (!hicname || addr(hicname) <= addr(charnames) || addr(hicname) > addr(level_end))
      tree_memory.hicname = level_end;
  }
  const uint64_t names_bytes = names_held ? static_cast<uint64_t>(hicname - reinterpret_cast<char*>(charnames)) : 0;
  const bool consts_held = consttag != 0;
  const bool had_pos = consts_held && constmat, had_anti = consts_held && anticonstmat,
             had_ctree = consts_held && constree;

  // Everything kept aside goes to the high end, below what the running
  // command took from there; the new layout must stay clear of it.
  uint64_t aside = taken(sat_mul(count_of(kept_trees), set_bytes()));
  // These terms mirror the hiram calls below. The constraint matrices are set aside with nt rows,
  // although they are laid out with nodz.
  aside = sat_add(aside, sat_add(taken(words(nt)), taken(words(nc))));
  if (had_pos) aside = sat_add(aside, taken(sat_mul(count_of(nt), words(poscells))));
  if (had_anti) aside = sat_add(aside, taken(sat_mul(count_of(nt), words(anticells))));
  if (had_ctree) aside = sat_add(aside, taken(words(nodz)));
  const uint64_t new_region = region_bytes(n);
  // Measured before the buffer's contents are set aside (which forgets them).
  const uint64_t buffer_bytes = taken(tree_store_hooks.bytes_with_buffer());
  // Only growth is tested for room. The margin adds 40 bytes per nodz and 80 more, so nodz 100
  // gives 4080 bytes.
  if (n > maxtrees) {
    const uint64_t margin = sat_add(sat_mul(40, count_of(nodz)), 80);
    uint64_t need = sat_add(sat_add(new_region, names_bytes), consts_held ? constraint_bytes() : 0);
    need = sat_add(need, buffer_bytes);
    need = sat_add(sat_add(need, aside), margin);
    // Too little room grows the arena, when the machine gives it.
    if (addr(high_mark) < addr(base) || !ram_room_above(base, sat_add(need, 1))) {
      // Nothing has been moved or released yet, so a refusal leaves the buffer in use at its old
      // size.
      if (!mode) return 0;
      no_tree_space(n);
    }
  }
  char* const new_end = base + new_region;

  auto* kept_sets = static_cast<uint32_t*>(hiram(sat_mul(count_of(kept_trees), set_bytes())));
  // The sets are copied away because take_region zeroes the new ones, unlike the rows, which it
  // moves itself.
  for (int i = 0; i < kept_trees; ++i) copy_set(kept_sets + static_cast<ptrdiff_t>(i) * treegroupcells, treegroup[i]);
  auto* kept_tax = hiram_of<uint32_t>(count_of(nt));
  auto* kept_chr = hiram_of<uint32_t>(count_of(nc));
  if (nt > 0) std::memcpy(kept_tax, taxgroup, words(nt));
  if (nc > 0) std::memcpy(kept_chr, chargroup, words(nc));
  uint32_t* kept_pos = nullptr;
  uint32_t* kept_anti = nullptr;
  int* kept_ctree = nullptr;
  if (had_pos) {
    kept_pos = static_cast<uint32_t*>(hiram(sat_mul(count_of(nt), words(poscells))));
    for (int t = 0; t < nt; ++t)
      std::memcpy(kept_pos + static_cast<ptrdiff_t>(t) * poscells, constmat[t], words(poscells));
  }
  if (had_anti) {
    kept_anti = static_cast<uint32_t*>(hiram(sat_mul(count_of(nt), words(anticells))));
    for (int t = 0; t < nt; ++t)
      std::memcpy(kept_anti + static_cast<ptrdiff_t>(t) * anticells, anticonstmat[t], words(anticells));
  }
  if (had_ctree) {
    kept_ctree = hiram_of<int>(count_of(nodz));
    std::memcpy(kept_ctree, constree, words(nodz));
  }
  // The lowest address of the copies, needed because the release below can raise the high end
  // above them.
  char* const aside_low = hisegis();
  const bool typos_on = admit_typos != 0;
  int* const old_rows = tree_rows;

  // Release what lies on the region (search and optimisation memory, the
  // constraints and the character names), and the region itself, lock by lock
  // from the top, so that each owner hears of its memory going; the memory of
  // the running command and the copies above are taken again at once.
  tree_store_hooks.set_aside_with_buffer(base);
  if (datatag) release_levels_down_to(datatag);
  // If the release leaves the high end at 9000 and the copies start at 8000, taking 1000 bytes
  // covers them again before anything else can be placed there.
  if (addr(hisegis()) > addr(aside_low)) hiram(static_cast<uint64_t>(hisegis() - aside_low));

  // The names must lie clear of the new region while it is laid out, and of
  // what is laid out again with the tree buffer just above it (a taxonomy).
  char* const laid_end = new_end + buffer_bytes;
  // Names that already start at or above laid_end stay where they are. Their bytes are unprotected
  // after the release, so they must be out of the way before take_region writes.
  if (names_held && addr(charnames) < addr(laid_end))
    move_charnames_up(static_cast<long long>(laid_end - reinterpret_cast<char*>(charnames)));

  take_region(n, old_rows, kept_rows);
  tree_memory.trees_in_mem = kept_trees;
  tree_memory.maxtrees = tree_memory.realmaxtrees = n;
  // Slots beyond the kept trees keep the zeroed sets they got from take_region.
  for (int i = 0; i < kept_trees; ++i) copy_set(treegroup[i], kept_sets + static_cast<ptrdiff_t>(i) * treegroupcells);
  if (nt > 0) std::memcpy(taxgroup, kept_tax, words(nt));
  if (nc > 0) std::memcpy(chargroup, kept_chr, words(nc));
  tree_store_hooks.lay_out_with_buffer();
  // The locks keep the ceiling they had; nothing is taken from the high end
  // until the copies have been put back.
  hiset(maxeg);
  // The locks are retaken from the bottom up: data, names, constraints. Each level must hold all
  // its memory before its lock, which is why the hook that lays out memory along with the buffer
  // runs before this one.
  lockram(&datatag);

  if (names_held) {
    // The names may still sit above the end of the data level. They are brought down to it first,
    // and loram then claims exactly the bytes they already occupy, without a copy.
    if (reinterpret_cast<char*>(charnames) != losegis()) move_charnames_down(hicname);
    loram(static_cast<uint64_t>(hicname - losegis()));
    lockram(&cnamestag);
  }
  if (consts_held) {
    if (had_pos) {
      constraint_set.constmat = reinterpret_cast<uint32_t**>(zloray(nodz, poscells, sizeof(uint32_t)));
      // The step tables come back zeroed and not from a copy, as do the matrix rows from nt
      // upwards.
      consteps = zloram_of<int>(16 * count_of(poscells));
      for (int t = 0; t < nt; ++t)
        std::memcpy(constmat[t], kept_pos + static_cast<ptrdiff_t>(t) * poscells, words(poscells));
    }
    if (had_anti) {
      constraint_set.anticonstmat = reinterpret_cast<uint32_t**>(zloray(nodz, anticells, sizeof(uint32_t)));
      anticonsteps = zloram_of<int>(16 * count_of(anticells));
      for (int t = 0; t < nt; ++t)
        std::memcpy(anticonstmat[t], kept_anti + static_cast<ptrdiff_t>(t) * anticells, words(anticells));
    }
    if (had_ctree) {
      constraint_set.constree = loram_of<int>(count_of(nodz));
      std::memcpy(constree, kept_ctree, words(nodz));
    }
    lockram(&consttag);
  }
  retake_typo_matrix(typos_on);
  // The running command keeps what it had taken from the high end.
  if (addr(hisegis()) > addr(high_mark)) hiram(static_cast<uint64_t>(hisegis() - high_mark));

  recalctree = 1;
  if (mode == 1) report_space();
  tree_memory.realmaxtrees = maxtrees;
  return 1;
}

// Rounds up, so the block clears at least the distance asked for: 13 becomes 16. A distance of
// zero or less moves nothing, and the end of the block is returned either way.
char* move_charnames_up(long long d) {
  // A displacement that is not a multiple of 8 would leave the tables of
  // references in the block misaligned.
  const long long aligned = d > 0 ? (d + 7) & ~7LL : 0;
  return shift_charnames(static_cast<ptrdiff_t>(aligned));
}

// A non-null end replaces hicname first and so decides how many bytes are moved.
char* move_charnames_down(char* end) {
  if (end) tree_memory.hicname = end;
  if (!charnames || !hicname) return hicname;
  const ptrdiff_t gap = reinterpret_cast<char*>(charnames) - losegis();
  if (gap <= 0) return hicname;
  // Rounded down, as rounding up would carry the block below losegis, onto memory in use: a gap of
  // 21 moves it by 16 and leaves 5.
  return shift_charnames(-(gap & ~static_cast<ptrdiff_t>(7)));
}

// ---------------------------------------------------------------------------
// Order, additions and removals
// ---------------------------------------------------------------------------

void reset_tree_order() {
  // The rows themselves stay put and the slots are pointed back at them, so trees return to
  // physical order and their group sets have to follow.
  if (!mem_tree || !tree_rows) return;
  int* const rows = working_rows();
  if (some_group_defined() && trees_in_mem > 0) {
    // Asks for more than temp needs: 2 cells and 100 slots give 1600 bytes, against 800 for the
    // sets.
    const uint64_t need = sat_mul(sat_mul(4, count_of(treegroupcells + 2LL)), count_of(maxtrees));
    if (ram_room(sat_add(need, 1))) {
      ArenaMark scratch(ArenaMark::High);
      auto* temp = static_cast<uint32_t*>(hiram(sat_mul(count_of(maxtrees), set_bytes())));
      std::vector<char> seen(static_cast<size_t>(maxtrees), 0);
      for (int i = 0; i < trees_in_mem; ++i) {
        // With nodz 50, a pointer 150 ints past the first row is row 3, so the set of slot i is
        // filed under 3, the slot that will point to that row.
        const ptrdiff_t row = (mem_tree[i] - rows) / nodz;
        if (row < 0 || row >= maxtrees) continue;
        copy_set(temp + row * treegroupcells, treegroup[i]);
        seen[static_cast<size_t>(row)] = 1;
      }
      for (int p = 0; p < trees_in_mem; ++p) {
        // A slot whose row belonged to no counted tree has no set to inherit and is emptied.
        if (seen[static_cast<size_t>(p)])
          copy_set(treegroup[p], temp + static_cast<ptrdiff_t>(p) * treegroupcells);
        else
          clear_set(treegroup[p]);
      }
    } else {
      warnem("\nNote: tree-groups will become invalid\n(not enough memory to keep them)\n");
      // Clearing the definitions makes treegroup_name return null for every group; the bits in the
      // trees' own sets are left.
      std::memset(treegroupdef, 0, set_bytes());
    }
  }
  // All slots are put back, the unused ones too, so later additions find their rows in order.
  for (int i = 0; i < maxtrees; ++i) mem_tree[i] = rows + static_cast<ptrdiff_t>(i) * nodz;
  point_records(treechk, mem_tree, maxtrees);
}

// Counts a tree in the next slot, growing the buffer if grow allows; the nodes are not written
// here. With a name and automatic groups on, the tree also becomes the sole member of the next
// group in rotation.
void trinc(const char* name, int grow) {
  if (trees_in_mem >= maxtrees) {
    if (!grow) errmsg("No space to store new trees (increase maxtrees)");
    // Goes to the next multiple of ten above maxtrees: 100 and 105 both give 110.
    const int value = maxtrees / 10 * 10 + 10;
    mywarn("To store a new tree, maxtrees will be increased to %i", value);
    if (!reset_maxtrees(value, 0)) errmsg("No space to store new trees (increase maxtrees)");
  }
  // Looked up only after any growth, which rebuilds the table of sets.
  uint32_t* const set = treegroup[trees_in_mem];
  clear_set(set);
  if (name && autotreegroups && treegroupname && treegroupdef && num_treegroups > 0) {
    const int g = nextautotreegroup;
    const uint32_t bit = 1u << (g % 32);
    const int word = g / 32;
    std::snprintf(treegroupname[g], static_cast<size_t>(Namesize), "%s", name);
    // The rotation reuses group numbers, so earlier members are taken out before the new tree goes
    // in.
    for (int i = 0; i < trees_in_mem; ++i) treegroup[i][word] &= ~bit;
    set[word] |= bit;
    treegroupdef[word] |= bit;
    if (++tree_memory.nextautotreegroup >= num_treegroups) tree_memory.nextautotreegroup = 0;
  }
  ++tree_memory.trees_in_mem;
}

// Element nt of the tree gives the number of ints to copy, clamped to a row: with nodz 20, a value
// of 15 copies 15 and leaves the rest of the row as it was. The caller must have made sure of a
// free slot and sets recalctree itself if needed.
void stortree(const int* tree) {
  const int count = std::clamp(tree[nt], 0, nodz);
  std::memcpy(mem_tree[trees_in_mem], tree, words(count));
  clear_set(treegroup[trees_in_mem]);
  ++tree_memory.trees_in_mem;
}

// The mask needs an entry per tree, and a positive one keeps it. Mask 1, 0, 1 copies tree 2 into
// slot 1 and leaves two trees. Since kept never passes j, no tree is overwritten before it is
// read.
void effect_tree_choice(const signed char* mask) {
  recalctree = 1;
  if (trees_in_mem <= 0) return;
  int kept = 0;
  for (int j = 0; j < trees_in_mem; ++j) {
    if (mask[j] <= 0) continue;
    if (kept != j) {
      copy_set(treegroup[kept], treegroup[j]);
      std::memmove(mem_tree[kept], mem_tree[j], row_bytes());
    }
    ++kept;
  }
  // The vacated sets are emptied because take_next_tree_slot would otherwise hand their groups to
  // a later tree.
  for (int i = kept; i < trees_in_mem; ++i) clear_set(treegroup[i]);
  tree_memory.trees_in_mem = kept;
}

// Each later tree moves down one slot, so indices above i held by the caller are one too high
// afterwards. An index out of range is ignored.
void deletree(int i) {
  if (i < 0 || i >= trees_in_mem) return;
  for (int j = i; j + 1 < trees_in_mem; ++j) {
    std::memmove(mem_tree[j], mem_tree[j + 1], row_bytes());
    copy_set(treegroup[j], treegroup[j + 1]);
  }
  --tree_memory.trees_in_mem;
  // After the decrement, trees_in_mem is the index of the slot just vacated.
  clear_set(treegroup[trees_in_mem]);
  recalctree = 1;
}

// ---------------------------------------------------------------------------
// Tree groups
// ---------------------------------------------------------------------------

namespace {
// Group 37 is bit 5 of cell 1. A null set counts as empty; the range of g is left to the callers.
bool bit_in(const uint32_t* set, int g) { return set && (set[g / 32] >> (g % 32)) & 1u; }
}  // namespace

// Null stands both for a number out of range and for an undefined group, so the default names stay
// hidden until a group is defined.
const char* treegroup_name(int g) {
  if (g < 0 || g >= num_treegroups || !treegroupname || !bit_in(treegroupdef, g)) return nullptr;
  return treegroupname[g];
}

// Reads the tree's own bit without asking whether the group is defined.
int tree_in_group(int tree, int g) {
  if (tree < 0 || tree >= trees_in_mem || g < 0 || g >= num_treegroups || !treegroup) return 0;
  return bit_in(treegroup[tree], g);
}

// Replaces the membership outright: trees without a positive mark leave the group. Null marks give
// a defined but empty group, and a null name is stored as an empty one.
void set_tree_group(int g, const int* marks, const char* name) {
  if (g < 0 || g >= num_treegroups || !treegroup || !treegroupdef || !treegroupname) return;
  const uint32_t bit = 1u << (g % 32);
  const int word = g / 32;
  for (int t = 0; t < trees_in_mem; ++t) {
    if (marks && marks[t] > 0)
      treegroup[t][word] |= bit;
    else
      treegroup[t][word] &= ~bit;
  }
  treegroupdef[word] |= bit;
  std::snprintf(treegroupname[g], static_cast<size_t>(Namesize), "%s", name ? name : "");
}

// Keeps one group's definition, name and members for the destructor to put back. The address of
// the set table is kept too, and a null there marks an object with nothing to restore.
TreeGroupKept::TreeGroupKept(int g) : group_(g), table_(treegroup) {
  if (g < 0 || g >= num_treegroups || !treegroup || !treegroupdef || !treegroupname) {
    table_ = nullptr;
    return;
  }
  defined_ = bit_in(treegroupdef, g);
  name_ = treegroupname[g];
  for (int t = 0; t < trees_in_mem; ++t) members_.push_back(static_cast<char>(bit_in(treegroup[t], g)));
}

TreeGroupKept::~TreeGroupKept() {
  // A different set table means the buffer has been laid out elsewhere since, and then nothing is
  // put back.
  if (!table_ || table_ != treegroup || group_ >= num_treegroups || !treegroupdef || !treegroupname) return;
  const uint32_t bit = 1u << (group_ % 32);
  const int word = group_ / 32;
  // Members are restored by slot, not by following trees that moved. Trees added since keep their
  // bit as it is, and slots no longer in use are passed over.
  const int kept = std::min(trees_in_mem, static_cast<int>(members_.size()));
  for (int t = 0; t < kept; ++t) {
    if (members_[static_cast<size_t>(t)])
      treegroup[t][word] |= bit;
    else
      treegroup[t][word] &= ~bit;
  }
  if (defined_)
    treegroupdef[word] |= bit;
  else
    treegroupdef[word] &= ~bit;
  std::snprintf(treegroupname[group_], static_cast<size_t>(Namesize), "%s", name_.c_str());
}

// The vault has its own count and sets, so the index here is a position in the vault and not in
// working memory.
int vault_tree_in_group(int tree, int g) {
  if (!have_vault || tree < 0 || tree >= trees_in_vault || g < 0 || g >= num_treegroups || !vault_treegroup) return 0;
  return bit_in(vault_treegroup[tree], g);
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

void keepcom() {
  // Only shortens: a negative count, or one not below trees_in_mem, changes nothing and merely
  // reports. The dropped trees are the last ones.
  const int n = gtcount();
  if (n >= 0 && n < trees_in_mem) {
    tree_memory.trees_in_mem = n;
    recalctree = 1;
  }
  spewem(trees_in_mem, "trees in memory");
}

void holdcom() {
  if (!datatag) errmsg("Must read data before", "re-setting maxtrees");
  long long limit = -1;  // none given
  const int sign = peep();
  if (sign == '+' || sign == '-') {
    gtch();
    long long m;
    if (peep() == sign) {
      gtch();
      m = 1;
    } else {
      m = gtcount();
    }
    // Relative limits start from the trees held, not from maxtrees. With 30 trees, +5 gives 35, -5
    // gives 25, ++ gives 31, and -50 stops at 1.
    if (m >= 0) limit = sign == '+' ? trees_in_mem + m : std::max(1LL, trees_in_mem - m);
  } else {
    limit = gtcount();
  }
  if (peep() == '/') {
    gtch();
    // A slash turns the number into a vault size; without a usable number, set_vault gets -1.
    set_vault(limit < 0 ? -1 : static_cast<int>(std::min<long long>(limit, INT32_MAX)));
    return;
  }
  if (limit < 1) {
    report_space();
    if (have_vault) myp("Tree-vault set for %i trees\n", max_vault_trees);
    return;
  }
  // The limit is a long long up to here, so it is checked before the cast to int could change it.
  if (limit > INT32_MAX) no_tree_space(limit);
  search_hooks.refuse_while_resampling();
  // Must come before the resize, which refuses to run while a vault is set; the warning below then
  // uses the count left after unvaulting.
  unvault_the_trees();
  if (trees_in_mem > limit)
    warnem("There are", trees_in_mem, "trees in memory.", "\nResetting maxtrees to", limit, "will discard",
           trees_in_mem - limit, "trees");
  reset_maxtrees(static_cast<int>(limit), 1);
}
