// Names and numbers of the program's elements for scripts: name() gives the
// name of a taxon, character, state, block, group, host, taxonomic category
// or tree tag (as the "$" conversions of the command language do),
// namtonum() finds the number of an element by its name, and the isin?group
// functions tell whether a taxon, character, tree or host belongs to a group.
#include <algorithm>
#include <array>
#include <cstring>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "pico/pico.h"
#include "pico/program_library.h"
#include "trees/trees.h"

namespace pico {

namespace {

constexpr int GROUPS = 32;                // groups of taxa, characters and hosts
constexpr int LANDMARK_CHARACTER = 16;    // the data type of landmark configurations
constexpr size_t NAME_TEXT_SIZE = 10000;  // the text name() answers in

// The one text name() answers in: the same block at every call, so that a
// later call replaces the text an earlier one gave.
Addr name_text(Parser& p, const std::string& text) {
  Interp& pc = *p.pc;
  Addr& kept = pc.clib->kept_texts["name()"];
  if (!kept) kept = pc.alloc(&p, NAME_TEXT_SIZE, false);
  Block& b = pc.blocks[slot_of(kept)];
  b.read_only = false;
  put_string(p, kept, text.substr(0, NAME_TEXT_SIZE - 1));
  b.read_only = true;
  return kept;
}

std::string text_or_empty(const char* text) { return text ? text : ""; }

// The host groups as the parallel machine keeps them (none before it is built in).
ItemGroups host_groups() {
  const auto groups = item_groups[static_cast<int>(ItemKind::Host)];
  return groups ? groups() : ItemGroups{};
}

// The name of host n of the parallel machine (entering parallel mode when
// off); a host the machine does not have ends the script.
std::string script_host_name(Parser& p, int n) {
  if (n < 0) return parallel_hooks.host_name(n);
  if (n >= parallel_hooks.host_count()) library_fail(p, fmt("No host number %i", n));
  return parallel_hooks.host_name(n);
}

// The hosts of parallel mode, refused while it is off (what names the
// attempt); no more than the hosts that can belong to groups.
int script_host_count(const char* what) {
  const int hosts = parallel_hooks.hosts_entered();
  if (hosts <= 0) errmsg("P-XOL: must enter parallel mode before", what);
  return std::min(hosts, host_groups().items);
}

// The names of the host groups as they stand (null entries for none).
const char* const* script_host_group_names() {
  static std::array<const char*, GROUPS> names;
  const ItemGroups groups = host_groups();
  for (int g = 0; g < GROUPS; ++g) names[static_cast<size_t>(g)] = groups.name ? groups.name(g) : nullptr;
  return names.data();
}

bool script_host_in_group(int h, int g) {
  const ItemGroups groups = host_groups();
  return groups.member && groups.member(h, g);
}

bool bit_set(uint32_t word, int bit) { return word >> bit & 1; }

// A taxon name as output shows it: cut before "@" or "____" when names are cut.
std::string taxon_name(int t) {
  std::string name = text_or_empty(taxname[t]);
  if (max_namesize_on_output < 0) {
    const size_t cut = std::min(name.find('@'), name.find("____"));
    if (cut != std::string::npos) name.resize(cut);
  }
  return name;
}

std::string state_name(Parser& p, int c, int s) {
  const CharCode& code = charcodes[c];
  const bool landmark = code.datatype == LANDMARK_CHARACTER;
  const int points = data_kind(CharKind::landmarks).points(c);
  if (landmark) {
    if (s < 0 || s >= points) library_fail(p, "no such landmark in character");
  } else if (s < 0 || s >= std::max(code.numstates, code.allstates)) {
    library_fail(p, "no such state in character");
  }
  const int slots = landmark && points >= 0 ? points : maxstate;
  const char* name = charnames && charnames[c] && statenames && statenames[c] && s < slots ? statenames[c][s] : nullptr;
  if (name && *name) return name;
  return fmt(landmark ? "Land. %i" : "State %i", s);
}

std::string bit_letters(uint32_t bits) {
  std::string text;
  for (int b = 0; b < 32; ++b)
    if (bit_set(bits, b)) text += static_cast<char>(b < 10 ? '0' + b : 'A' + b - 10);
  return text;
}

// The text of name() for an option that takes one number.
std::string one_number_name(Parser& p, const std::string& option, int n) {
  const unsigned u = static_cast<unsigned>(n);
  if (option == "taxon") {
    if (!datatag || n < 0 || n >= nt) library_fail(p, "wrong taxon number");
    return taxon_name(n);
  }
  if (option == "host") return script_host_name(p, n);
  if (option == "hgroup") {
    if (u >= GROUPS) library_fail(p, "Wrong host number (must be 0-31)");
    return parallel_hooks.host_group_name(n);
  }
  if (option == "character") {
    if (!datatag || n < 0 || n >= nc) library_fail(p, "wrong character number");
    if (charnames && charnames[n] && *charnames[n]) return charnames[n];
    return fmt("Char. %i", n);
  }
  if (option == "block") {
    if (n < 0 || n > nblocks) library_fail(p, fmt("no block %i defined (only %i blocks)", n, nblocks));
    if (blockname && blockname[n] && *blockname[n]) return blockname[n];
    return fmt("Block %i", n);
  }
  if (option == "agroup") {
    if (u >= GROUPS) library_fail(p, "Cannot have more than 32 groups of taxa");
    if (!datatag) library_fail(p, "No data file has been read!");
    return bit_set(taxgroupdef, n) && taxgroupname ? text_or_empty(taxgroupname[n]) : "undefined";
  }
  if (option == "tgroup") {
    if (n < 0 || n >= num_treegroups) library_fail(p, "Cannot have that many groups of taxa");
    const bool defined = treegroupdef && bit_set(treegroupdef[n / 32], n % 32);
    return defined && treegroupname ? text_or_empty(treegroupname[n]) : "undefined";
  }
  if (option == "xgroup") {
    if (u >= GROUPS) library_fail(p, "Cannot have more than 32 groups of characters");
    return datatag && bit_set(chargroupdef, n) && chargroupname ? text_or_empty(chargroupname[n]) : "undefined";
  }
  if (option == "bitset") return bit_letters(u);
  if (option == "dnabitset") {
    if (u > 15) library_fail(p, "A dna bit-set cannot exceed 15!");
    if (n == 0) return "";
    fill_antidnamask();
    return std::string(1, antidnamask[n]);
  }
  if (option == "taxonomy") {
    if (!allow_taxonomy || !taxonomy_tree) library_fail(p, "Taxonomy is not enabled");
    if (!datatag) library_fail(p, "Cannot refer to taxonomy before reading matrix");
    if (n < 0 || n >= taxonomy_tree[nt]) library_fail(p, "No such group in taxonomy");
    return taxonomy_names ? text_or_empty(taxonomy_names[n]) : "";
  }
  if (option == "ttag") {
    const bool tags = txtdatin && txtr && txtrmsg;
    if (!tags) return "";
    if (n < 0 || n >= txtr[nt] || n >= nodz) library_fail(p, "No such node in tagged tree");
    return text_or_empty(txtrmsg[n]);
  }
  library_fail(p, "unrecognized option for \"name()\"");
}

// The first index below count whose name is present and matches (exactly,
// or loosely: the name begins with the text, case ignored); -1 when none.
int find_match_for_name(const std::string& name, const char* const* names, int count, int matchtype) {
  if (!names) return -1;
  for (int i = 0; i < count; ++i) {
    if (!names[i]) continue;
    if (matchtype ? name == names[i] : namediff(name.c_str(), names[i]) == 0) return i;
  }
  return -1;
}

// What a membership function checks: the kind's letter and word, its
// element count and group count, the group names and the membership bit.
struct GroupKind {
  const char* word;
  int elements;
  int groups;
  const char* const* names;
  bool (*member)(int element, int group);
};

GroupKind group_kind(char kind) {
  switch (kind) {
    case 'a':
      return {"taxon", datatag ? nt : 0, GROUPS, taxgroupname,
              [](int e, int g) { return taxgroup && bit_set(taxgroup[e], g); }};
    case 'x':
      return {"character", datatag ? nc : 0, GROUPS, chargroupname,
              [](int e, int g) { return chargroup && bit_set(chargroup[e], g); }};
    case 't':
      return {"tree", trees_in_mem, num_treegroups, treegroupname,
              [](int e, int g) { return treegroup && treegroup[e] && bit_set(treegroup[e][g / 32], g % 32); }};
    default:
      return {"host", script_host_count("accessing \"isinhgroup\""), GROUPS, script_host_group_names(),
              script_host_in_group};
  }
}

Value chk_group_membership(Interp& pc, Parser& p, std::vector<Value>& a, char kind) {
  const std::vector<int> more = CatchArgs(p, a, 2);
  pico_parse_state = &p;
  const GroupKind k = group_kind(kind);
  const int n = num_arg(p, a[0]);
  if (n < 0 || n >= k.elements) library_fail(p, fmt("No %s number %i", k.word, n));
  int g;
  if (addr_arg(p, a[1]) != 0) {
    const std::string name = text_arg(pc, p, a[1]);
    g = find_match_for_name(name, k.names, k.groups, 1);
    if (g < 0) library_fail(p, fmt("No %s named %s", k.word, name.c_str()));
  } else {
    if (more.empty()) library_fail(p, fmt("if %s group name is NULL, then arg3 (group number) is mandatory", k.word));
    g = more[0];
    if (g < 0 || g >= k.groups) library_fail(p, fmt("no %s group number %i", k.word, g));
  }
  return int_value(pc, k.member(n, g) ? 1 : 0);
}

}  // namespace

Value GetName(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::vector<int> nums = CatchArgs(p, a, 1);
  pico_parse_state = &p;
  const std::string option = text_arg(pc, p, a[0]);
  std::string text;
  if (option == "dataset") {
    if (!nums.empty()) library_fail(p, "too many arguments");
    text = datatag ? dataname : "NULL";
  } else if (option == "state") {
    CheckNumArgs(nums.size(), 2, 2, p);
    CheckCharNum(nums[0], p);
    text = state_name(p, nums[0], nums[1]);
  } else {
    CheckNumArgs(nums.size(), 1, 1, p);
    text = one_number_name(p, option, nums[0]);
  }
  // The answer takes the declared type, a pointer to char.
  Value r;
  r.ival = static_cast<int64_t>(name_text(p, text));
  (void)pc;
  return r;
}

Value NamToNumFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::vector<int> more = CatchArgs(p, a, 2);
  pico_parse_state = &p;
  if (more.size() > 1) library_fail(p, "too many arguments");
  const int matchtype = more.empty() ? 1 : more[0];
  if (matchtype != 0 && matchtype != 1) library_fail(p, "type of matching must be 0 (loose) or 1 (exact)");
  const std::string type = text_arg(pc, p, a[0]);
  const std::string name = text_arg(pc, p, a[1]);
  int found = -1;
  if (type == "taxon") {
    if (datatag) found = find_match_for_name(name, taxname, nt, matchtype);
  } else if (type == "taxonomy") {
    if (datatag && allow_taxonomy && taxonomy_tree)
      found = find_match_for_name(name, taxonomy_names, taxonomy_tree[nt], matchtype);
  } else if (type == "hgroup") {
    found = find_match_for_name(name, script_host_group_names(), GROUPS, matchtype);
  } else if (type == "character") {
    if (datatag) found = find_match_for_name(name, charnames, nc, matchtype);
  } else if (type == "block") {
    // Block names are numbered from 1; entry 0 names all the data.
    if (blockname && nblocks > 0) {
      const int i = find_match_for_name(name, blockname + 1, nblocks, matchtype);
      found = i < 0 ? -1 : i + 1;
    }
  } else if (type == "agroup") {
    if (datatag) found = find_match_for_name(name, taxgroupname, GROUPS, matchtype);
  } else if (type == "tgroup") {
    if (datatag) found = find_match_for_name(name, treegroupname, num_treegroups, matchtype);
  } else if (type == "xgroup") {
    if (datatag) found = find_match_for_name(name, chargroupname, GROUPS, matchtype);
  } else {
    library_fail(p, "unrecognized option for \"namtonum()\"");
  }
  return int_value(pc, found);
}

Value IsinAgroupFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return chk_group_membership(pc, p, a, 'a'); }
Value IsinXgroupFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return chk_group_membership(pc, p, a, 'x'); }
Value IsinTgroupFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return chk_group_membership(pc, p, a, 't'); }
Value IsinHgroupFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return chk_group_membership(pc, p, a, 'h'); }

}  // namespace pico
