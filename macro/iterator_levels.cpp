// The levels of the iterators whose bodies run nested (reconstructions, tree
// travelling, combinations): the outermost iterator lays out one record set
// for all levels in the macro memory, each level remembers where its memory
// began, and an iterator gives back exactly its own level's memory when it
// ends, or everything when an error unwinds past all levels.
#include <cctype>
#include <string>
#include <string_view>

#include "core/core.h"
#include "macro/macro_state.h"

CurseRecsArrays curse_recs_arrays;
char** cursinsts = nullptr;
int curse_recs_level = 0;
int gkeep_reconstructing = 0;
unsigned char* gskipdades = nullptr;
int gskipdades_nodes = 0;

namespace {

int levels_laid_out = 0;  // the tables are in the macro memory

}  // namespace

int iterating_at_any_level() { return levels_laid_out; }

int alloc_curse_recs_mem() {
  char* mark = maclomark();
  const int level = curse_recs_level;
  // The tables hold max_curse_recs_level entries: a deeper iterator would
  // write past them.
  if (level >= macro_settings.max_curse_recs_level)
    myerr("Iterators can be nested only %i levels deep\nChange maximum recursion with \"combine=N;\"",
          macro_settings.max_curse_recs_level);
  if (!level || !levels_laid_out) {
    carve_curse_recs_arrays();
    levels_laid_out = 1;
  }
  curse_recs_arrays.cursinsts_start[level] = mark;
  cursinsts[level] = nullptr;
  return level;
}

void give_back_curse_recs_level(int level) {
  void* mark = curse_recs_arrays.cursinsts_start[level];
  if (!level) {
    levels_laid_out = 0;
    cursinsts = nullptr;
  }
  macloset(mark);
}

void ramreset_after_curse_recs(int level) {
  if (!levels_laid_out) return;
  curse_recs_level = level;
  gskipdades = nullptr;
  gskipdades_nodes = 0;
  char* mark = static_cast<char*>(curse_recs_arrays.cursinsts_start[level]);
  if (!level) {
    levels_laid_out = 0;
    cursinsts = nullptr;
  }
  // Called while an error unwinds: a mark outside the used part is left alone.
  if (mark >= macro_ram.ramnovarnames && mark <= macro_ram.macram_loseg) macro_ram.macram_loseg = mark;
}

void set_the_skipdes() {
  if (!gskipdades || curse_recs_level < 1 || !levels_laid_out) return;
  const double value = cell_value(curse_recs_arrays.curse_recs_varstart[curse_recs_level - 1]);
  const int node = static_cast<int>(value);
  if (node >= 0 && node < gskipdades_nodes) gskipdades[node] = 1;
}

namespace {

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The stored text ends with the word, not preceded by a letter (the marker
// byte counts as a non-letter).
bool ends_with_word(const char* body, const char* end, std::string_view word, bool whole) {
  const auto n = static_cast<long>(word.size());
  if (end - body < n || std::string_view(end - n, static_cast<size_t>(n)) != word) return false;
  return !whole || end - body == n || !std::isalpha(static_cast<unsigned char>(end[-n - 1]));
}

}  // namespace

char* store_iterator_body(const IteratorBody& kind) {
  InputLevel* const input = curproc;
  const int input_index = curlevel();
  char* const body = maclomark();
  char* p = body;
  chkram(p + 2);
  if (kind.marker) *p++ = kind.marker;
  char* const text = p;
  *p = '\0';
  int depth = 1;
  for (;;) {
    // The text is copied raw: quoted references, "$", "#" and commas are
    // expanded only when a run reads it.
    if (input->ended || curlevel() < input_index) errmsg("Found end-of-file:", kind.expecting);
    const int c = truly_clean_gtch();
    if (c <= 0) errmsg("Found end-of-file:", kind.expecting);
    if (is_space(c) && p > text && is_space(p[-1])) {
      if (c == '\n' || c == '\r') p[-1] = '\n';
      continue;
    }
    chkram(p + 4);
    *p++ = static_cast<char>(c);
    *p = '\0';
    if (c != kind.opener.back() && c != kind.closer.back() &&
        (kind.other_opener.empty() || c != kind.other_opener.back()))
      continue;
    if (ends_with_word(body, p, kind.opener, true)) {
      ++depth;
      if (curlevel() + depth >= maxnest) errmsg(kind.nesting);
    } else if (!kind.other_opener.empty() && ends_with_word(body, p, kind.other_opener, true)) {
      ++depth;
      if (kind.other_opened) kind.other_opened();
    } else if (ends_with_word(body, p, kind.closer, false) && --depth == 0) {
      char* end = p - kind.closer.size();
      *end++ = ';';
      *end++ = NESTED_TEXT_END;
      *end++ = '\0';
      stripe_comments_out(text);
      macloram(static_cast<long>(end - body));
      return body;
    }
  }
}

int read_iterator_variable(std::string* name) {
  const int base = read_var_base(nullptr);
  if (base < 0) errmsg("Sorry, expected a variable name/number");
  if (base >= Maxvars) errmsg("No variable number", base);
  const int cell = resolve_var_cell(base);
  macro_list.liststart = base;
  macro_list.shifted_liststart = cell;
  macro_vars.dims_already_checked = 0;
  const char* stored = macro_vars.usvarname[base];
  *name = stored ? stored : "";
  return cell;
}

void set_max_iterator_level(const char* iterator) {
  if (levels_laid_out || curse_recs_level)
    myerr("Maximum level of recursion for %s can't be set while iterating!", iterator);
  if (peep() != ';') {
    const int levels = imacnu();
    if (levels < 1) myerr("Maximum level of recursion for %s must be >= 1 ", iterator);
    macro_settings.max_curse_recs_level = levels;
  }
  myp("Maximum level of recursion for %s is %i", iterator, macro_settings.max_curse_recs_level);
}
