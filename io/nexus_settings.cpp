// Taxon and character settings read from NEXUS files: delete, undelete,
// exclude, include, ctype, weights and usertype, at the top level of the file
// and in ASSUMPTIONS blocks, with the list reader they share.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "io/io_private.h"
#include "optim/optim.h"  // USERTYPE fills the named step matrices of optimisation; CTYPE gives them out

namespace {

constexpr int IMPOSSIBLE_USERTYPE_COST = 32767;
constexpr int MAX_WEIGHT = 1000;
constexpr size_t MAX_DIGITS_SHOWN = 24;  // digits of a number kept for a message that refuses it

bool is_blank(int c) { return c >= 0 && c <= 32; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The characters after a "-" that leave a range open to the last item.
bool ends_open_range(int c) {
  return c == EOF || is_blank(c) || (c != ',' && std::strchr("|.@!&()*+-/;<=>[]{}", c) && c);
}

// The characters that end a name word of a list.
bool ends_name_word(int c) { return c == EOF || is_blank(c) || (c && std::strchr("@!&()*,-/;<=>[]{}|", c)); }

// The next character, left unread.
int nexus_peek_here() {
  const int c = nexus_gtch();
  nexus_ungtch();
  return c;
}

// A number right at the input (no blanks skipped); -1 when none, -2 when it
// is beyond n and failed is given (else that is an error).
int number_here(int n, const char* word, bool* failed = nullptr) {
  int c = nexus_gtch();
  if (!is_digit(c)) {
    nexus_ungtch();
    return -1;
  }
  long long value = 0;
  std::string digits;
  for (; is_digit(c); c = nexus_gtch()) {
    if (value <= INT_MAX) value = value * 10 + (c - '0');
    if (digits.size() < MAX_DIGITS_SHOWN) digits += static_cast<char>(c);
  }
  refuse_exponent_after(c, digits, false);
  nexus_ungtch();
  if (value > n) {
    if (failed) return -2;
    errmsg("No", word, value > INT_MAX ? std::string("number") : std::to_string(value));
  }
  return static_cast<int>(value);
}

// The sets of taxa and characters that the file defines (CHARSET, TAXSET),
// which lists may name.
struct NamedSet {
  std::string kind;  // the item word: "character" or "taxon"
  std::string name;
  std::vector<unsigned char> mask;  // as nexus_scope fills it, for the items there were
};
std::vector<NamedSet> named_sets;

const NamedSet* named_set(const char* kind, const char* name, int n) {
  for (const NamedSet& set : named_sets)
    if (set.kind == kind && set.mask.size() == static_cast<size_t>(n) + 1 && same_but_case(set.name, name)) return &set;
  return nullptr;
}

// A word of a list into cmdname (up to a blank or a delimiter, not taken).
int list_word() {
  int c = nexus_gtnb();
  size_t n = 0;
  while (!ends_name_word(c)) {
    if (n < CMDNAME_SIZE - 1) cmdname[n++] = static_cast<char>(c);
    c = nexus_gtch();
  }
  cmdname[n] = '\0';
  if (!is_blank(c)) nexus_ungtch();
  return static_cast<int>(n);
}

// The name starts with the word, case-insensitively.
bool name_starts_with(const char* name, const char* word) {
  for (; *word; ++word, ++name)
    if (std::tolower(static_cast<unsigned char>(*word)) != std::tolower(static_cast<unsigned char>(*name)))
      return false;
  return true;
}

// The NEXUS numbers (from 1) of the items in a mask, each followed by a blank.
std::string listed_numbers(const std::vector<unsigned char>& mask) {
  std::string text;
  for (size_t i = 1; i < mask.size(); ++i)
    if (mask[i]) text += std::to_string(i) + " ";
  return text;
}

// The common start of every command: data needed, search and optimisation
// memory discarded.
void start_command(const char* action) {
  nodaterror(action);
  on_characters_changed.run();
}

// The characters were changed: their derived values are recomputed.
void end_character_command() {
  derived_values_out_of_date();
  set_charcodes();
}

std::vector<unsigned char> new_mask(int n) { return std::vector<unsigned char>(static_cast<size_t>(n) + 1, 0); }

// Reads a token of a ctype group into cmdname, ending at a blank, ":", "," or
// ";". Returns 1 when a ":" ended it (and was taken).
int type_token() {
  int c = nexus_gtnb();
  size_t n = 0;
  while (c != EOF && !is_blank(c) && c != ':' && c != ',' && c != ';') {
    if (n < CMDNAME_SIZE - 1) cmdname[n++] = static_cast<char>(c);
    c = nexus_gtch();
  }
  cmdname[n] = '\0';
  if (c == ':') return 1;
  if (!is_blank(c)) nexus_ungtch();
  return 0;
}

bool lower_abbrev(const char* word, const char* key) {
  const size_t n = std::strlen(word);
  if (!n || n > std::strlen(key)) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) != key[i]) return false;
  return true;
}

// User types of the file that were passed over (cost trees, real costs).
std::vector<std::string> usertypes_not_read;

// A character type of NEXUS that the program has not (irreversible, Dollo,
// stratigraphic), or a user type of the file that was passed over.
bool type_not_used(const std::string& type) {
  for (const char* kind : {"irrev", "irrev.up", "irrev.down", "dollo", "dollo.up", "dollo.down", "strat"})
    if (same_but_case(type, kind)) return true;
  for (const std::string& name : usertypes_not_read)
    if (name == type) return true;
  return false;
}

// The words of a qualifier in parentheses after a name ("(STEPMATRIX)",
// "(VECTOR)", "(CHARACTERS = matrix)"), lower-cased; empty when none follows.
std::string qualifier() {
  if (nexus_peep() != '(') return {};
  nexus_gtch();
  std::string text;
  for (int c; (c = nexus_gtch()) != EOF && c != ')';) {
    if (c == ';') {
      nexus_ungtch();  // the command's end, for its reader
      break;
    }
    text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// CHARSET or TAXSET (kind "character" or "taxon") after its word: a named
// list that later lists may name. One that cannot be read is passed over.
void read_set_definition(const char* kind, const char* command) {
  if (nexus_peep() == '*') nexus_gtch();
  const std::string name = nexus_name_word();
  const bool vector_form = qualifier().find("vector") != std::string::npos;
  const bool characters = !std::strcmp(kind, "character");
  if (name.empty() || vector_form || !datatag || nexus_peep() != '=') {
    note_skipped(std::string(command) + (name.empty() ? "" : " " + name));
    skip_nexus_command();
    return;
  }
  nexus_gtch();
  const int n = characters ? nc : nt;
  std::vector<unsigned char> mask = new_mask(n), part = new_mask(n);
  bool failed = false;
  for (int more = 1; more && !failed;) {
    more = nexus_scope(part.data(), n, kind, characters ? charnames : taxname, &failed);
    for (size_t i = 0; i < mask.size(); ++i) mask[i] |= part[i];
  }
  if (failed) {
    note_skipped(std::string(command) + " " + name);
    return;
  }
  named_sets.erase(
      std::remove_if(named_sets.begin(), named_sets.end(),
                     [&](const NamedSet& set) { return set.kind == kind && same_but_case(set.name, name); }),
      named_sets.end());
  named_sets.push_back({kind, name, std::move(mask)});
}

// The commands that SETS and ASSUMPTIONS blocks share: TITLE, LINK, CHARSET
// and TAXSET. Returns 0 when the word in cmdname is none of them, 1 when the
// command was read, -1 when the block belongs to a matrix other than the
// one read (the block is then passed over whole).
int shared_block_command(const char* block) {
  if (!std::strcmp(cmdname, "title")) {
    skip_nexus_command();
  } else if (!std::strcmp(cmdname, "link")) {
    if (!nexus_link_elsewhere()) return 1;
    note_skipped(fmt("%s block of another matrix", block));
    gotoend();
    return -1;
  } else if (!std::strcmp(cmdname, "charset")) {
    read_set_definition("character", "CHARSET");
  } else if (!std::strcmp(cmdname, "taxset")) {
    read_set_definition("taxon", "TAXSET");
  } else {
    return 0;
  }
  return 1;
}

// The word of the next command of a block into cmdname (blanks, comments,
// extra ";" and commands that start with no letter passed over); false at
// the block's END or ENDBLOCK, or at the end of the file.
bool next_block_command() {
  for (;;) {
    const int c = nexus_gtnb();
    if (c == EOF) return false;
    if (c == ';') continue;
    if (!std::isalpha(c)) {
      skip_nexus_command();
      continue;
    }
    nexus_ungtch();
    nexus_word();
    const size_t n = std::strlen(cmdname);
    return std::strcmp(cmdname, "end") && !(n >= 3 && lower_abbrev(cmdname, "endblock"));
  }
}

// A command a block passes over: named in the warning, passed up to its ";".
void skip_unused_command(const char* block) {
  note_skipped(fmt("%s (%s block)", nexus_upper(cmdname), block));
  skip_nexus_command();
}

}  // namespace

int cmdisall() {
  return std::strlen(cmdname) == 3 && std::tolower(static_cast<unsigned char>(cmdname[0])) == 'a' &&
         std::tolower(static_cast<unsigned char>(cmdname[1])) == 'l' &&
         std::tolower(static_cast<unsigned char>(cmdname[2])) == 'l';
}

void forget_nexus_sets() {
  named_sets.clear();
  usertypes_not_read.clear();
}

int nexus_scope(unsigned char* mask, int n, const char* word, char** names, bool* failed) {
  std::memset(mask, 0, static_cast<size_t>(n) + 1);
  // A list that cannot be read: an error, or, when the caller asks, the rest
  // of the command passed over.
  auto give_up = [failed](const std::vector<std::string>& pieces) {
    if (!failed) errmsg_pieces(pieces);
    *failed = true;
    skip_nexus_command();
    nexus_gtch();
    return 0;
  };
  for (;;) {
    const int c = nexus_peep();
    if (c == EOF) return 0;
    if (c == ';' || c == ',') {
      nexus_gtch();
      return c == ',';
    }
    std::string digits;
    if (is_digit(c)) {
      for (int d = nexus_gtch(); is_digit(d); d = nexus_gtch()) digits += static_cast<char>(d);
      nexus_ungtch();
    }
    const int after = digits.empty() ? c : nexus_peek_here();
    // A name may start with digits (3rdpos); a number ends at a delimiter.
    if (!digits.empty() && !ends_name_word(after) && after != '\\' && after != '.') {
      list_word();
      const std::string whole_word = digits + cmdname;
      std::snprintf(cmdname, CMDNAME_SIZE, "%s", whole_word.c_str());
    } else if (c == '.') {
      // "." is the last item.
      nexus_gtch();
      mask[n] = 1;
      continue;
    } else if (!digits.empty() || c == '-') {
      const long long first = digits.empty() ? 0 : std::atoll(digits.substr(0, 18).c_str());
      if (first > n) return give_up({"No", word, digits.size() > 9 ? std::string("number") : digits});
      int low = static_cast<int>(first), high = low;
      if (nexus_gtch() == '-') {
        const int next = nexus_gtch();
        nexus_ungtch();
        if (ends_open_range(next)) {
          high = n;
          if (next == '.') nexus_gtch();  // "5-." runs to the last item too
        } else {
          high = number_here(n, word, failed);
          if (high < 0) return give_up({"Expecting", word, "number"});
        }
        if (high < low) std::swap(low, high);
      } else {
        nexus_ungtch();
      }
      // A step after the range (4-457\3: every third item).
      int step = 1;
      if (nexus_peep() == '\\') {
        nexus_gtch();
        while (is_blank(nexus_peek_here())) nexus_gtch();
        step = number_here(INT_MAX, word, failed);
        if (step < 1) return give_up({"Expecting", word, "step"});
      }
      for (long long i = low; i <= high; i += step) mask[i] = 1;
      continue;
    } else if (!list_word()) {
      return give_up({"Expected a", word, "name"});
    }
    if (cmdisall()) {
      std::memset(mask, 1, static_cast<size_t>(n) + 1);
      continue;
    }
    if (const NamedSet* set = named_set(word, cmdname, n)) {
      for (int i = 1; i <= n; ++i) mask[i] |= set->mask[static_cast<size_t>(i)];
      continue;
    }
    if (!names) return give_up({"Expecting", word, "number"});
    bool found = false;
    for (int i = 0; i < n; ++i)
      if (names[i] && name_starts_with(names[i], cmdname)) {
        mask[i + 1] = 1;
        found = true;
      }
    if (!found) return give_up({"No", word, "named", cmdname});
  }
}

void read_nexus_delete(int activate) {
  start_command("deleting/undeleting taxa");
  std::vector<unsigned char> mask = new_mask(nt);
  nexus_scope(mask.data(), nt, "taxon", taxname);
  if (!activate && outgroup >= 0 && outgroup < nt && mask[static_cast<size_t>(outgroup) + 1])
    errmsg("Cannot deactivate", taxname[outgroup], "(it is current outgroup)");
  spewem(activate ? "Undeleting:" : "Deleting:", listed_numbers(mask));
  for (int t = 0; t < nt; ++t)
    if (mask[static_cast<size_t>(t) + 1]) taxact[t] = static_cast<uint8_t>(activate ? 1 : 0);
  int active = 0;
  for (int t = 0; t < nt; ++t) active += taxact[t] ? 1 : 0;
  if (active < 4) {
    for (int t = 0; t < nt; ++t) taxact[t] = 1;
    errmsg("Cannot have less than 4 active taxa");
  }
}

void read_nexus_exclude(int include) {
  start_command("including/excluding characters");
  std::vector<unsigned char> mask = new_mask(nc);
  nexus_scope(mask.data(), nc, "character", charnames);
  for (int c = 0; c < nc; ++c)
    if (mask[static_cast<size_t>(c) + 1]) {
      charcodes[c].active = static_cast<uint8_t>(include ? 1 : 0);
      charcodes[c].changed = 1;
    }
  spewem(include ? "Including:" : "Excluding:", listed_numbers(mask));
  end_character_command();
}

void read_nexus_ctype() {
  start_command("setting character types");
  std::vector<unsigned char> mask = new_mask(nc);
  int more = 1;
  bool any = false;
  while (more) {
    const int colon = type_token();
    if (!cmdname[0]) {
      if (any) break;
      errmsg("Expected character type after \"ctype\"");
    }
    any = true;
    const std::string type = cmdname;
    int matrix_number = -1;
    const bool ordered = lower_abbrev(type.c_str(), "ordered");
    const bool unordered = !ordered && lower_abbrev(type.c_str(), "unordered");
    if (!ordered && !unordered && type_not_used(type)) {
      // The characters keep their types.
      note_skipped("CTYPE " + type);
      if (!colon) getsemic(type.c_str());
      bool failed = false;
      more = nexus_scope(mask.data(), nc, "character", charnames, &failed);
      continue;
    }
    if (!ordered && !unordered) {
      for (int m = 0; m < nexus_usertype_count && m < NUM_STEPMATRICES; ++m)
        if (defstepmat[m] && type == stepmatrixname[m]) {
          matrix_number = m;
          break;
        }
      if (matrix_number < 0) nexerr(fmt("type %s is not defined", type));
      if (nc && !charcodes[0].costs) errmsg("Sankoff characters have been disabled");
    }
    if (!colon) getsemic(type.c_str());
    more = nexus_scope(mask.data(), nc, "character", charnames);
    for (int c = 0; c < nc; ++c) {
      if (!mask[static_cast<size_t>(c) + 1]) continue;
      CharCode& cc = charcodes[c];
      cc.changed = 1;
      if (matrix_number < 0) {
        cc.additive = ordered ? 1 : 0;
        cc.sankoff = 0;
        continue;
      }
      if (cc.costs)
        for (int a = 0; a < maxstate; ++a)
          for (int b = 0; b < maxstate; ++b)
            cc.costs[a][b] =
                a < STEPMATRIX_STATES && b < STEPMATRIX_STATES ? stepmatrix[matrix_number][a][b] : (a == b ? 0 : 1);
      cc.sankoff = 1;
      isacstree(&cc);
    }
    if (matrix_number < 0)
      spewem(ordered ? "Ordered characters:" : "Unordered characters:", listed_numbers(mask));
    else
      spewem(fmt("Type \"%s\" characters:", type), listed_numbers(mask));
  }
  end_character_command();
}

void read_nexus_weights() {
  start_command("setting character weights");
  std::vector<unsigned char> mask = new_mask(nc);
  int more = 1;
  while (more) {
    const int c = nexus_peep();
    if (!is_digit(c)) nexerr("expected character weight");
    long long weight = 0;
    std::string digits;
    int d = nexus_gtch();
    for (; is_digit(d); d = nexus_gtch()) {
      if (weight <= MAX_WEIGHT) weight = weight * 10 + (d - '0');
      if (digits.size() < MAX_DIGITS_SHOWN) digits += static_cast<char>(d);
    }
    refuse_exponent_after(d, digits, false);
    nexus_ungtch();
    // Weights outside 1 to 1000 cannot be held by a character.
    if (weight < 1 || weight > MAX_WEIGHT) nexerr(fmt("character weight must be between 1 and %i", MAX_WEIGHT));
    getsemic("character weight");
    more = nexus_scope(mask.data(), nc, "character", charnames);
    for (int ch = 0; ch < nc; ++ch)
      if (mask[static_cast<size_t>(ch) + 1]) {
        charcodes[ch].weight = static_cast<int32_t>(weight);
        charcodes[ch].changed = 1;
      }
    spewem(fmt("Character weight %i:", static_cast<int>(weight)), listed_numbers(mask));
  }
  end_character_command();
}

void read_nexus_usertypes() {
  if (!allow_sankoff) errmsg("Sankoff characters have been disabled");
  if (nexus_usertype_count >= NUM_STEPMATRICES) errmsg("Cannot define more than 32 usertypes");
  const int slot = nexus_usertype_count;
  const std::string name = nexus_name_word();
  if (name.empty()) nexerr("expected name of usertype");
  if (name.size() >= STEPMATRIX_NAMESIZE)
    nexerr(fmt("usertype name %s is longer than %i characters", name, STEPMATRIX_NAMESIZE - 1));
  // A user type given as a tree of states (CSTREE) is not read; characters
  // of that type keep theirs.
  if (qualifier().find("cstree") != std::string::npos) {
    note_skipped(fmt("USERTYPE %s (CSTREE)", name));
    usertypes_not_read.push_back(name);
    skip_nexus_command();
    return;
  }
  geteq(name.c_str());
  int states = 0;
  std::string digits;
  int c = nexus_gtnb();
  while (is_digit(c)) {
    if (states <= STEPMATRIX_STATES) states = states * 10 + (c - '0');
    if (digits.size() < MAX_DIGITS_SHOWN) digits += static_cast<char>(c);
    c = nexus_gtch();
  }
  if (!digits.empty()) refuse_exponent_after(c, digits, false);
  nexus_ungtch();
  if (states > STEPMATRIX_STATES) nexerr("can' define usertypes over 32 states");
  std::vector<int> order;
  for (int i = 0; i < states; ++i) {
    const int symbol = nexus_gtnb();
    const uint32_t set = symbol >= 0 && symbol < 256 ? tmpmask[symbol] : 0;
    if (!set || (set & (set - 1)) || __builtin_ctz(set) >= STEPMATRIX_STATES)
      nexerr("expected list of (single) states");
    order.push_back(__builtin_ctz(set));
  }
  int costs[STEPMATRIX_STATES][STEPMATRIX_STATES];
  for (int a = 0; a < STEPMATRIX_STATES; ++a)
    for (int b = 0; b < STEPMATRIX_STATES; ++b) costs[a][b] = a == b ? 0 : 1;
  // Costs that are not whole numbers cannot be held: the user type is then
  // passed over.
  bool fractional = false;
  for (int from = 0; from < states; ++from)
    for (int to = 0; to < states; ++to) {
      c = nexus_gtnb();
      int cost = 0;
      if (c == 'i' || c == 'I') {
        // "i" (or "inf") is impossible.
        while (std::isalpha(nexus_peek_here())) nexus_gtch();
        cost = IMPOSSIBLE_USERTYPE_COST;
      } else if (c == '-' || (c == '.' && !is_digit(nexus_peek_here()))) {
        // "-" and "." (the diagonal) cost nothing.
        cost = 0;
      } else if (is_digit(c) || c == '.') {
        long long value = 0;
        std::string cost_digits;
        for (; is_digit(c); c = nexus_gtch()) {
          if (value <= IMPOSSIBLE_USERTYPE_COST) value = value * 10 + (c - '0');
          if (cost_digits.size() < MAX_DIGITS_SHOWN) cost_digits += static_cast<char>(c);
        }
        if (c == '.')
          for (cost_digits += '.', c = nexus_gtch(); is_digit(c); c = nexus_gtch()) {
            if (c != '0') fractional = true;
            if (cost_digits.size() < MAX_DIGITS_SHOWN) cost_digits += static_cast<char>(c);
          }
        refuse_exponent_after(c, cost_digits, true);
        nexus_ungtch();
        cost = static_cast<int>(std::min<long long>(value, IMPOSSIBLE_USERTYPE_COST));
      } else {
        nexerr("expected cost");
      }
      const int a = order[static_cast<size_t>(from)], b = order[static_cast<size_t>(to)];
      costs[a][b] = a == b ? 0 : cost;
    }
  if (fractional) {
    note_skipped(fmt("USERTYPE %s (costs that are not whole numbers)", name));
    usertypes_not_read.push_back(name);
    return;
  }
  std::memcpy(stepmatrix[slot], costs, sizeof costs);
  std::memcpy(stepmatrixname[slot], name.c_str(), name.size() + 1);
  defstepmat[slot] = 1;
  ++nexus_usertype_count;
}

void read_nexus_assumptions() {
  while (next_block_command()) {
    const int shared = shared_block_command("ASSUMPTIONS");
    if (shared < 0) return;
    if (shared) continue;
    if (lower_abbrev(cmdname, "ctype")) {
      read_nexus_ctype();
    } else if (lower_abbrev(cmdname, "exclude")) {
      read_nexus_exclude(0);
    } else if (lower_abbrev(cmdname, "include")) {
      read_nexus_exclude(1);
    } else if (lower_abbrev(cmdname, "weights")) {
      read_nexus_weights();
    } else if (lower_abbrev(cmdname, "usertype")) {
      read_nexus_usertypes();
    } else {
      skip_unused_command("ASSUMPTIONS");
    }
  }
}

void read_nexus_sets() {
  while (next_block_command()) {
    const int shared = shared_block_command("SETS");
    if (shared < 0) return;
    if (!shared) skip_unused_command("SETS");
  }
}
