// Typo-tolerant name matching. Two words are aligned globally (Needleman-
// Wunsch with separate gap-opening and gap-extension costs) and the cost is
// turned into a similarity from 0 to 1; a word that matches nothing may then
// be offered the close candidates in a question to the user. The same
// alignment, with costs given by the user, measures the edit cost between the
// DNA or protein sequences of two taxa.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core_private.h"

CellCost** cellcost = nullptr;
int suscost = 1, gapcost = 1, gapextcost = 1;
double name_match_limit = 0.75;

void set_name_match_limit(double limit) { name_match_limit = limit; }

namespace {

constexpr int UNREACHABLE = 10000000;  // the cost of a state no alignment can be in
constexpr size_t WORD_CUT = 25;        // words are compared on their first 25 characters
constexpr char SENTINEL = 1;           // leads both copies, so that both begin alike
constexpr uint32_t SENTINEL_SET = 1;   // the same for sequences of state sets

// The typed word and the candidate as compared by the question.
char apspace[WORD_CUT + 1];
char srcspace[WORD_CUT + 1];

// What alloc_needwunsch_mem took for the matrix that cellcost points to.
struct MatrixRecord {
  CellCost** cells = nullptr;
  long long dim = 0;   // rows, and cells per row
  uint64_t bytes = 0;  // the pointer array and the rows together
};
MatrixRecord current;
// The matrices that were current when the later ones were taken, innermost last.
std::vector<MatrixRecord> earlier;

uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

int lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }

// Costs are ints; a sum beyond their range stays at the end of the range.
int plus(int a, int b) {
  int sum;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT_MAX : INT_MIN;
  return sum;
}

// The matrix kept for typo matching is locked in the arena under the tag
// admit_typos. Only that matrix outlives a command: any other one may already
// have been given back, so it is used only when its lock level is still the
// tag's own and it lies wholly inside that level.
CellCost** locked_matrix(long long rows, long long cols) {
  if (!cellcost || cellcost != current.cells || current.dim < rows || current.dim < cols) return nullptr;
  if (admit_typos < 1 || admit_typos > static_cast<unsigned>(numramlocks)) return nullptr;
  const ArenaLock& level = ramlocks[admit_typos];
  if (level.tag != &admit_typos) return nullptr;
  const uintptr_t start = addr(cellcost);
  if (start < addr(ramlocks[admit_typos - 1].low) || start + current.bytes > addr(level.low)) return nullptr;
  return cellcost;
}

// Fills cols by rows cells of m in global-alignment order: row i runs over
// the second sequence, column j over the first, and same(j, i) tells whether
// their elements match. A gap state adds the extension cost to a neighbour
// whose best value came from the same gap state (ties count as coming from
// it), else the opening cost. After each row, stop(least best value of the
// row) may end the filling; the result then is false.
template <class Same, class Stop>
bool fill_alignment(CellCost** m, int cols, int rows, Same same, Stop stop) {
  for (int i = 0; i < rows; ++i) {
    CellCost* row = m[i];
    const CellCost* up = i ? m[i - 1] : nullptr;
    int least = INT_MAX;
    for (int j = 0; j < cols; ++j) {
      CellCost& c = row[j];
      if (!i && !j) {
        c.gapa = c.gapb = UNREACHABLE;
        c.match = c.best = same(0, 0) ? 0 : suscost;
      } else {
        c.gapa = UNREACHABLE;
        c.gapb = UNREACHABLE;
        c.match = UNREACHABLE;
        if (j) {
          const CellCost& left = row[j - 1];
          c.gapa = plus(left.best, left.best == left.gapa ? gapextcost : gapcost);
        }
        if (i) {
          const CellCost& above = up[j];
          c.gapb = plus(above.best, above.best == above.gapb ? gapextcost : gapcost);
        }
        if (i && j) c.match = plus(up[j - 1].best, same(j, i) ? 0 : suscost);
        c.best = std::min({c.gapa, c.match, c.gapb});
      }
      least = std::min(least, c.best);
    }
    if (stop(least)) return false;
  }
  return true;
}

long long text_length(const char* s, const char* end) {
  if (!s) return 0;
  if (!end) return static_cast<long long>(std::strlen(s));
  return end > s ? end - s : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The matrix
// ---------------------------------------------------------------------------

void alloc_needwunsch_mem(int a, int b) {
  const long long n = std::max(1LL, std::max<long long>(a, b) + 1);
  char* const start = lomark();
  CellCost** cells = reinterpret_cast<CellCost**>(loray(n, n, sizeof(CellCost)));
  // Matrices at or above the new one's place, or outside the arena, are gone.
  std::erase_if(earlier,
                [&](const MatrixRecord& r) { return addr(r.cells) < addr(botram) || addr(r.cells) >= addr(start); });
  earlier.push_back(current);
  current = {cells, n, static_cast<uint64_t>(lomark() - start)};
  cellcost = cells;
}

void free_needwunsch_mem() {
  // Only the last allocation at the low end can be given back; anything else
  // goes with the scratch memory of the command.
  if (cellcost && cellcost == current.cells && addr(cellcost) >= addr(minseg) &&
      addr(cellcost) + current.bytes == addr(lomark()))
    loset(cellcost);
  if (earlier.empty()) {
    current = {};
  } else {
    current = earlier.back();
    earlier.pop_back();
  }
  cellcost = current.cells;
}

// ---------------------------------------------------------------------------
// Similarity of two words
// ---------------------------------------------------------------------------

double needwunsch_cmp(const char* a, const char* b, const char* a_end, const char* b_end, double x) {
  suscost = gapcost = gapextcost = 1;
  const long long alen = text_length(a, a_end), blen = text_length(b, b_end);
  if (!alen || !blen) return !alen && !blen ? 1.0 : 0.0;
  if (alen == 1 && blen == 1 && lower(*a) != lower(*b)) return 0.0;
  if (alen >= INT_MAX - 4 || blen >= INT_MAX - 4) errmsg("Cannot allocate that much RAM!");
  ArenaMark scratch;
  const char* sa = a;
  const char* sb = b;
  long long la = alen, lb = blen;
  if (vailram() >= static_cast<uint64_t>(alen + blen + 4)) {
    char* copy = static_cast<char*>(loram(static_cast<uint64_t>(alen + blen + 4)));
    copy[0] = SENTINEL;
    std::memcpy(copy + 1, a, static_cast<size_t>(alen));
    copy[alen + 1] = '\0';
    char* copyb = copy + alen + 2;
    copyb[0] = SENTINEL;
    std::memcpy(copyb + 1, b, static_cast<size_t>(blen));
    copyb[blen + 1] = '\0';
    sa = copy;
    sb = copyb;
    ++la;
    ++lb;
  }
  CellCost** m = locked_matrix(lb, la);
  if (!m) m = reinterpret_cast<CellCost**>(loray(lb, la, sizeof(CellCost)));
  const double e = static_cast<double>(x < 0 ? std::max(alen, blen) : std::min(alen, blen));
  const bool whole = fill_alignment(
      m, static_cast<int>(la), static_cast<int>(lb), [&](int j, int i) { return lower(sa[j]) == lower(sb[i]); },
      [&](int least) { return x > 0 && name_match_limit > 1.0 - least / e; });
  double similarity = 0.0;
  if (whole) {
    const int d = m[lb - 1][la - 1].best;
    similarity = d == 0 ? 1.0 : std::max(0.0, 1.0 - d / e);
  }
  return similarity;
}

// ---------------------------------------------------------------------------
// The question
// ---------------------------------------------------------------------------

int ask_did_you_mean(const char* typed, const char* name, const char* kind) {
  if (!typed) typed = "";
  if (!name) name = "";
  if (!kind) kind = "";
  const size_t n = strnlen(typed, WORD_CUT);
  std::memcpy(apspace, typed, n);
  apspace[n] = '\0';
  const size_t m = strnlen(name, n);
  std::memcpy(srcspace, name, m);
  srcspace[m] = '\0';
  const double similarity = needwunsch_cmp(apspace, srcspace, nullptr, nullptr, name_match_limit);
  if (similarity == 1.0) return 1;
  if (similarity < name_match_limit) return 0;
  const std::string question =
      fmt("\n\rDid you mean:\n\r%13s \"%s\"\n\r\ninstead of:\n\r              \"%s\" ?", kind, name, apspace);
  const int answer = GTK_Message_Box("WARNING", question.c_str(), 24);
  if (answer == 1) return 1;
  if (answer == 2) {
    if (menuing) myerr("Can't match %s name!", kind);
    return -1;
  }
  return 0;
}

int needwunsch_typo(const char* typed, const char* name, const char* kind) {
  if (inbground) return 0;  // nobody to answer
  return ask_did_you_mean(typed, name, kind);
}

// ---------------------------------------------------------------------------
// Names in data files
// ---------------------------------------------------------------------------

int needwunsch_matchdiff(const char* name, int taxon) {
  char** names = data_hooks.taxon_names();
  if (!name || !names || taxon < 0 || taxon >= data_hooks.taxa() || !names[taxon]) return 1;
  const char* other = names[taxon];
  const size_t namelen = std::strlen(name), otherlen = std::strlen(other);
  const int last_cut = data_hooks.last_name_cut(), other_cut = data_hooks.taxon_name_cut(taxon);
  const size_t namecut = last_cut >= 0 ? std::min(namelen, static_cast<size_t>(last_cut)) : namelen;
  const size_t othercut = other_cut >= 0 ? std::min(otherlen, static_cast<size_t>(other_cut)) : otherlen;
  const double similarity = needwunsch_cmp(name, other, name + namecut, other + othercut, name_match_limit);
  if (similarity == 1.0) return 0;
  if (similarity < name_match_limit) return 1;
  if (report_status && !jaking) erdil_forgood();
  myp(" \n");
  myp("Taxon names:\n  %s", name);
  myp(" \n");
  myp("  %s", other);
  myp(" \n");
  const std::string question = fmt("Are\n   %s\nand\n   %s\nthe same ? ", name, other);
  if (GTK_Message_Box("WARNING", question.c_str(), 10)) {
    myp("Considered the same...");
    myp(" \n");
    return 0;
  }
  myp("Considered as different...");
  myp(" \n");
  return 1;
}

char* cut_on_underscs(char* name) {
  if (!name || !*name) return nullptr;
  char* run = std::strstr(name + 1, "____");
  if (run) *run = '\0';
  return run;
}

// ---------------------------------------------------------------------------
// Edit cost of two taxa
// ---------------------------------------------------------------------------

int needwunsch_sets_cost(const uint32_t* a, int la, const uint32_t* b, int lb, int trace, int sub, int open, int ext) {
  suscost = sub;
  gapcost = open;
  gapextcost = ext;
  if (la <= 0 && lb <= 0) return 0;
  la = std::max(la, 0);
  lb = std::max(lb, 0);
  ArenaMark scratch;
  // Copies led by the sentinel, so that both begin alike.
  auto led = [](const uint32_t* seq, int n) {
    uint32_t* copy = loram_of<uint32_t>(static_cast<uint64_t>(n) + 1);
    copy[0] = SENTINEL_SET;
    if (n) std::memcpy(copy + 1, seq, static_cast<size_t>(n) * sizeof(uint32_t));
    return copy;
  };
  const uint32_t* sa = led(a, la++);
  const uint32_t* sb = led(b, lb++);
  alloc_needwunsch_mem(la, lb);
  CellCost** m = cellcost;
  fill_alignment(
      m, la, lb, [&](int j, int i) { return (sa[j] & sb[i]) != 0; }, [](int) { return false; });
  int cost = 0;
  if (!trace) {
    cost = m[lb - 1][la - 1].best;
  } else {
    // Back from the end along the moves that gave each cell its best value;
    // ties are broken at random. Moves along a gap count.
    int i = lb - 1, j = la - 1, gaps = 0;
    while (i > 0 || j > 0) {
      const CellCost& c = m[i][j];
      enum Move { Left, Diagonal, Up };
      Move moves[3];
      int k = 0;
      if (j > 0 && c.gapa == c.best) moves[k++] = Left;
      if (i > 0 && j > 0 && c.match == c.best) moves[k++] = Diagonal;
      if (i > 0 && c.gapb == c.best) moves[k++] = Up;
      if (!k) break;
      const Move move = moves[k == 1 ? 0 : std::rand() % k];
      if (move != Up) --j;
      if (move != Left) --i;
      if (move != Diagonal) ++gaps;
    }
    cost = gaps / 2;
  }
  free_needwunsch_mem();
  return cost;
}

int needwunsch_edit_cost(int a, int b, int trace, int sub, int open, int ext) {
  isatax(a);
  isatax(b);
  // The gap state is that of the first active character's data type.
  uint32_t gap = 0;
  int active = 0;
  const int characters = data_hooks.characters();
  for (int c = 0; c < characters; ++c) {
    if (!data_hooks.character_active(c)) continue;
    const int type = data_hooks.character_type(c);
    if (type != 2 && type != 4) errmsg("Edit cost is valid only for DNA/PROT data");
    if (!active++) gap = type == 2 ? 16u : (1u << 21);
  }
  // Each taxon's cells over the active characters, gaps left out.
  ArenaMark scratch;
  auto sequence = [&](int taxon, int* length) {
    uint32_t* seq = loram_of<uint32_t>(static_cast<uint64_t>(active) + 1);
    int n = 0;
    for (int c = 0; c < characters; ++c) {
      if (!data_hooks.character_active(c)) continue;
      const uint32_t cell = data_hooks.cell(taxon, c);
      if (cell != gap) seq[n++] = cell;
    }
    *length = n;
    return seq;
  };
  int la = 0, lb = 0;
  const uint32_t* sa = sequence(a, &la);
  const uint32_t* sb = sequence(b, &lb);
  return needwunsch_sets_cost(sa, la, sb, lb, trace, sub, open, ext);
}

// ---------------------------------------------------------------------------
// Command words open to typo matching
// ---------------------------------------------------------------------------

void set_typolimit() {
  for (int i = 0; comtable[i].name; ++i)
    if (!std::strcmp(comtable[i].name, "zzz")) {
      typolimit = i;
      return;
    }
}
