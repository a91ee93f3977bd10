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

bool is_blank(int c) { return c >= 0 && c <= 32; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The characters after a "-" that leave a range open to the last item.
bool ends_open_range(int c) {
  return c == EOF || is_blank(c) || (c != ',' && std::strchr("|.@!&()*+-/;<=>[]{}", c) && c);
}

// The characters that end a name word of a list.
bool ends_name_word(int c) { return c == EOF || is_blank(c) || (c && std::strchr("@!&()*,-/;<=>[]{}|", c)); }

// A number right at the input (no blanks skipped); -1 when none.
int number_here(int n, const char* word) {
  int c = nexus_gtch();
  if (!is_digit(c)) {
    nexus_ungtch();
    return -1;
  }
  long long value = 0;
  for (; is_digit(c); c = nexus_gtch())
    if (value <= INT_MAX) value = value * 10 + (c - '0');
  nexus_ungtch();
  if (value > n) errmsg("No", word, value > INT_MAX ? std::string("number") : std::to_string(value));
  return static_cast<int>(value);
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

}  // namespace

int cmdisall() {
  return std::strlen(cmdname) == 3 && std::tolower(static_cast<unsigned char>(cmdname[0])) == 'a' &&
         std::tolower(static_cast<unsigned char>(cmdname[1])) == 'l' &&
         std::tolower(static_cast<unsigned char>(cmdname[2])) == 'l';
}

int nexus_scope(unsigned char* mask, int n, const char* word, char** names) {
  std::memset(mask, 0, static_cast<size_t>(n) + 1);
  for (;;) {
    const int c = nexus_peep();
    if (c == EOF) return 0;
    if (c == ';' || c == ',') {
      nexus_gtch();
      return c == ',';
    }
    if (is_digit(c) || c == '-') {
      int low = 0;
      if (is_digit(c)) low = number_here(n, word);
      int high = low;
      if (nexus_gtch() == '-') {
        const int next = nexus_gtch();
        nexus_ungtch();
        if (ends_open_range(next)) {
          high = n;
          if (next == '.') nexus_gtch();  // "5-." runs to the last item too
        } else {
          high = number_here(n, word);
          if (high < 0) errmsg("Expecting", word, "number");
        }
        if (high < low) std::swap(low, high);
      } else {
        nexus_ungtch();
      }
      for (int i = low; i <= high; ++i) mask[i] = 1;
      continue;
    }
    if (!list_word()) errmsg("Expected a", word, "name");
    if (cmdisall()) {
      std::memset(mask, 1, static_cast<size_t>(n) + 1);
      continue;
    }
    if (!names) errmsg("Expecting", word, "number");
    bool found = false;
    for (int i = 0; i < n; ++i)
      if (names[i] && name_starts_with(names[i], cmdname)) {
        mask[i + 1] = 1;
        found = true;
      }
    if (!found) errmsg("No", word, "named", cmdname);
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
    for (int d = nexus_gtch(); is_digit(d); d = nexus_gtch())
      if (weight <= MAX_WEIGHT) weight = weight * 10 + (d - '0');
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
  // The name: a token up to a blank, "(", "=" or ";".
  int c = nexus_gtnb();
  std::string name;
  while (c != EOF && !is_blank(c) && c != '(' && c != '=' && c != ';') {
    name += static_cast<char>(c);
    c = nexus_gtch();
  }
  if (!is_blank(c)) nexus_ungtch();
  if (name.empty()) nexerr("expected name of usertype");
  if (name.size() >= STEPMATRIX_NAMESIZE)
    nexerr(fmt("usertype name %s is longer than %i characters", name, STEPMATRIX_NAMESIZE - 1));
  geteq(name.c_str());
  int states = 0;
  c = nexus_gtnb();
  while (is_digit(c)) {
    if (states <= STEPMATRIX_STATES) states = states * 10 + (c - '0');
    c = nexus_gtch();
  }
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
  int(&costs)[STEPMATRIX_STATES][STEPMATRIX_STATES] = stepmatrix[slot];
  for (int a = 0; a < STEPMATRIX_STATES; ++a)
    for (int b = 0; b < STEPMATRIX_STATES; ++b) costs[a][b] = a == b ? 0 : 1;
  for (int from = 0; from < states; ++from)
    for (int to = 0; to < states; ++to) {
      c = nexus_gtnb();
      int cost = 0;
      if (c == 'i' || c == 'I') {
        cost = IMPOSSIBLE_USERTYPE_COST;
      } else if (c == '-') {
        cost = 0;
      } else if (is_digit(c)) {
        long long value = 0;
        for (; is_digit(c); c = nexus_gtch())
          if (value <= IMPOSSIBLE_USERTYPE_COST) value = value * 10 + (c - '0');
        nexus_ungtch();
        cost = static_cast<int>(std::min<long long>(value, IMPOSSIBLE_USERTYPE_COST));
      } else {
        nexerr("expected cost");
      }
      const int a = order[static_cast<size_t>(from)], b = order[static_cast<size_t>(to)];
      costs[a][b] = a == b ? 0 : cost;
    }
  std::memcpy(stepmatrixname[slot], name.c_str(), name.size() + 1);
  defstepmat[slot] = 1;
  ++nexus_usertype_count;
}

void read_nexus_assumptions() {
  for (;;) {
    int c = nexus_gtnb();
    if (c == EOF) return;
    if (c == ';') continue;
    if (!std::isalpha(c)) {
      // Passed over up to its ";".
      while (c != EOF && c != ';') c = nexus_gtch();
      continue;
    }
    nexus_ungtch();
    nexus_word();
    const std::string word = cmdname;
    if (word == "end" || (word.size() >= 3 && lower_abbrev(word.c_str(), "endblock"))) return;
    if (lower_abbrev(word.c_str(), "ctype")) {
      read_nexus_ctype();
    } else if (lower_abbrev(word.c_str(), "exclude")) {
      read_nexus_exclude(0);
    } else if (lower_abbrev(word.c_str(), "include")) {
      read_nexus_exclude(1);
    } else if (lower_abbrev(word.c_str(), "weights")) {
      read_nexus_weights();
    } else if (lower_abbrev(word.c_str(), "usertype")) {
      read_nexus_usertypes();
    } else {
      do c = nexus_gtch();
      while (c != EOF && c != ';');
    }
  }
}
