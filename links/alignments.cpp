// Alignments of sets of ambiguous homology: the least cost that any
// alignment of a set can have (character steps and part originations, each
// minimised over all alignments), and the command hambaln that applies a
// chosen alignment to the data, undoes it, or sets the most levels a set
// may have.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"

namespace {

size_t z(int i) { return static_cast<size_t>(i); }

// A cell holds no data when all bits but the top one are set (missing and
// inapplicable alike).
bool no_data(uint32_t v) {
  const uint32_t inapp = static_cast<uint32_t>(INAPPSET);
  return (v & inapp) == inapp;
}
bool has_data(int t, int c) { return !no_data(matrix_cell(t, c)); }

int character(const AmbalnSet& s, int level, int part, int position) {
  return s.chars[z(level)][z(part * s.chars_per_group + position)];
}

bool taxon_counts(int t) { return !check_only_active_taxa || (taxact && taxact[t]); }

// The largest cost of a step-matrix character (its cost of arising).
int gain_of(int c) {
  const CharCode& cc = charcodes[c];
  int most = 0;
  if (cc.sankoff && cc.costs)
    for (int a = 0; a < cc.numstates; ++a)
      for (int b = 0; b < cc.numstates; ++b) most = std::max(most, cc.costs[a][b]);
  return most;
}

// The enumeration of the alignments of one set and the evaluation of each.
struct AlignmentSearch {
  const AmbalnSet& s;
  std::vector<std::vector<int>> frame;  // gframe: per level, per base part, the part matched (-1 none)
  std::vector<uint8_t> levelinOGIG;
  std::vector<uint8_t> allinapp_at_base;
  bool og_is_all_inap = false;
  bool some_ig_is_all_inap = false;
  long long globcharmin = LLONG_MAX, globhommin = LLONG_MAX;
  // Within a complex: per character its outgroup code (1 may be
  // inapplicable there, 2 applicable there, 4 applicable elsewhere), and
  // the gain cost of each member; what the survey finds otherwise.
  const uint8_t* og_code = nullptr;
  const int* gmaco = nullptr;

  explicit AlignmentSearch(const AmbalnSet& set) : s(set) {}

  int base_parts() const { return s.groups[0]; }

  int cost(int level, int part, int b) const {
    const int c = level == 0 ? s.costs[0][z(b)][0] : s.costs[z(level)][z(part)][z(b)];
    return c < 0 ? 1 : c;
  }

  void survey() {
    const int g = s.chars_per_group;
    levelinOGIG.assign(z(s.levels), 0);
    for (int l = 0; l < s.levels; ++l)
      for (const int c : s.chars[z(l)]) {
        if (has_data(outgroup, c)) levelinOGIG[z(l)] |= 1;
        for (int t = 0; t < nt && !(levelinOGIG[z(l)] & 2); ++t)
          if (taxon_counts(t) && has_data(t, c)) levelinOGIG[z(l)] |= 2;
      }
    for (int l = 0; l < s.levels; ++l)
      for (int m = 0; m < s.levels; ++m)
        if (m != l && (levelinOGIG[z(m)] & 2)) levelinOGIG[z(l)] |= 4;
    allinapp_at_base.assign(z(base_parts()), 0);
    if (s.allinapp)
      for (int b = 0; b < base_parts(); ++b) {
        bool empty = true;
        for (int k = 0; k < g; ++k) empty = empty && charcodes[character(s, 0, b, k)].states == 0;
        allinapp_at_base[z(b)] = empty;
      }
    og_is_all_inap = true;
    for (int l = 0; l < s.levels; ++l)
      for (const int c : s.chars[z(l)])
        if (has_data(outgroup, c)) og_is_all_inap = false;
    for (int t = 0; t < nt; ++t) {
      if (t == outgroup || !taxon_counts(t)) continue;
      bool none = true;
      for (int l = 0; l < s.levels && none; ++l)
        for (const int c : s.chars[z(l)])
          if (has_data(t, c)) none = false;
      if (none) some_ig_is_all_inap = true;
    }
  }

  // The entries of the taxa at higher levels moved into the base parts
  // they are matched with; the character steps and origination costs of
  // the result; the base cells given back their own entries.
  void one_aln_cost() {
    const int g = s.chars_per_group;
    struct Moved {
      int taxon, character;
      uint32_t was;
    };
    std::vector<Moved> moved;  // base cells that received data, with their own entries
    for (int t = 0; t < nt; ++t)
      for (int b = 0; b < base_parts(); ++b) {
        bool own = false;
        for (int k = 0; k < g && !own; ++k) own = has_data(t, character(s, 0, b, k));
        if (own) continue;
        for (int l = 1; l < s.levels; ++l) {
          const int p = frame[z(l)][z(b)];
          if (p < 0) continue;
          bool some = false;
          for (int k = 0; k < g && !some; ++k) some = has_data(t, character(s, l, p, k));
          if (!some) continue;
          for (int k = 0; k < g; ++k) {
            const int from = character(s, l, p, k), to = character(s, 0, b, k);
            if (charcodes[from].weight == 0 && jaking) continue;
            moved.push_back({t, to, matrix_cell(t, to)});
            set_matrix_cell(t, to, matrix_cell(t, from));
          }
          break;
        }
      }
    long long charmin = 0;
    const std::vector<int>& base = s.chars[0];
    for (const int c : base) {
      set_one_charcode(c);
      charmin += static_cast<long long>(charcodes[c].minsteps) * charcodes[c].weight;
    }
    for (const int c : base) {
      const CharCode& cc = charcodes[c];
      if (!cc.states) continue;
      if (og_code) {
        if ((og_code[c] & 7) != 5) continue;
      } else {
        if (has_data(outgroup, c)) continue;
        bool elsewhere = false;
        for (int t = 0; t < nt && !elsewhere; ++t) elsewhere = t != outgroup && taxon_counts(t) && has_data(t, c);
        if (!elsewhere) continue;
      }
      const int gain = gmaco && ismembnum && ismembnum[c] >= 0 ? gmaco[ismembnum[c]] : gain_of(c);
      charmin += static_cast<long long>(cc.weight) * (cc.sankoff ? gain : cc.additive ? cc.minsteps : 1);
    }
    bool counted = false;
    const int last = base.back();
    for (int l = s.levels - 1; l >= 1; --l) {
      if (s.groups[z(l)] == base_parts() || !(levelinOGIG[z(l)] & 1)) continue;
      if (!counted && !(levelinOGIG[z(l)] & 2)) continue;
      counted = true;
      const CharCode& cc = charcodes[last];
      const long long each = static_cast<long long>(cc.weight) * (cc.sankoff    ? gain_of(last)
                                                                  : cc.additive ? cc.minsteps
                                                                                : 1);
      charmin += each * (base_parts() - s.groups[z(l)]);
    }
    // Origination costs: each base part pays once, the least that any level
    // asks of it. The cost matrix charges a base part once when parts come
    // to stand for it (or cease to), whatever the number of levels that do,
    // so a sum over the levels would put the minimum above the length of
    // some trees.
    long long hommin = 0;
    const long long none = LLONG_MAX;
    if (og_is_all_inap && s.allinapp) {
      for (int b = 0; b < base_parts(); ++b) {
        long long least = none;
        for (int l = 0; l < s.levels; ++l)
          if ((levelinOGIG[z(l)] & 2) && frame[z(l)][z(b)] >= 0)
            least = std::min<long long>(least, cost(l, frame[z(l)][z(b)], b));
        if (least != none) hommin += least;
      }
    } else {
      int o = 0;
      for (int l = 0; l < s.levels; ++l)
        if (levelinOGIG[z(l)] & 1) {
          o = l;
          break;
        }
      for (int b = 0; b < base_parts(); ++b) {
        const bool in_o = frame[z(o)][z(b)] >= 0;
        long long least = none;
        for (int l = 0; l < s.levels; ++l) {
          if (l == o) continue;
          const int p = frame[z(l)][z(b)];
          if (p >= 0) {
            least = std::min<long long>(least, cost(l, p, b));
          } else if (in_o) {
            const bool exempt = s.allinapp && (allinapp_at_base[z(b)] || some_ig_is_all_inap);
            least = std::min<long long>(least, exempt ? 0 : cost(0, -1, b));
          }
        }
        if (least != none) hommin += least;
      }
    }
    for (auto m = moved.rbegin(); m != moved.rend(); ++m) set_matrix_cell(m->taxon, m->character, m->was);
    globcharmin = std::min(globcharmin, charmin);
    globhommin = std::min(globhommin, hommin);
  }

  // Fills level l from part p on; a complete alignment is evaluated.
  void curse_alns(int l, int p) {
    if (l == s.levels) {
      one_aln_cost();
      return;
    }
    if (p == s.groups[z(l)]) {
      curse_alns(l + 1, 0);
      return;
    }
    const uint32_t mask = s.masks[z(l)][z(p)];
    for (int b = 0; b < base_parts(); ++b) {
      if (frame[z(l)][z(b)] >= 0 || !((mask >> b) & 1u)) continue;
      // Non-invertible: the parts keep the order of the base parts.
      if (s.kind != 1) {
        bool later = false;
        for (int e = b + 1; e < base_parts(); ++e) later = later || frame[z(l)][z(e)] >= 0;
        if (later) continue;
      }
      frame[z(l)][z(b)] = p;
      curse_alns(l, p + 1);
      frame[z(l)][z(b)] = -1;
    }
  }

  // The least character steps plus the least origination costs; 0 when
  // no alignment is possible.
  int run(const NucleusRecord* x = nullptr, const int* p = nullptr, int np = 0, int some_ig = 0) {
    frame.assign(z(s.levels), std::vector<int>(z(base_parts()), -1));
    for (int b = 0; b < base_parts(); ++b) frame[0][z(b)] = b;
    survey();
    if (x) {
      // The outgroup has nothing of the set in any of its recoded states:
      // no base character applicable, no part aligned.
      some_ig_is_all_inap = some_ig != 0;
      og_is_all_inap = true;
      for (int i = 0; i < np && og_is_all_inap; ++i)
        for (int l = 0; l < s.levels && og_is_all_inap; ++l)
          for (const int c : s.chars[z(l)]) {
            const int e = ismembnum && ismembnum[c] >= 0 ? x->combs[p[i]][ismembnum[c]] : -1;
            if (l == 0 ? e >= 0 : e < -2) {
              og_is_all_inap = false;
              break;
            }
          }
    }
    curse_alns(1, 0);
    if (globcharmin == LLONG_MAX || globhommin == LLONG_MAX) return 0;
    const long long sum = globcharmin + globhommin;
    return sum > impossible_cost ? impossible_cost : static_cast<int>(sum);
  }
};

// A taxon scored in a base part and at the same position of a higher level.
bool scored_twice(const AmbalnSet& s) {
  for (int t = 0; t < nt; ++t)
    for (int b = 0; b < s.groups[0]; ++b)
      for (int k = 0; k < s.chars_per_group; ++k) {
        if (!has_data(t, character(s, 0, b, k))) continue;
        for (int l = 1; l < s.levels; ++l)
          for (int p = 0; p < s.groups[z(l)]; ++p)
            if (has_data(t, character(s, l, p, k))) return true;
      }
  return false;
}

void set_code(int t, int c, uint32_t v) { set_matrix_cell(t, c, v); }

void set_weight(int c, int w) {
  charcodes[c].weight = w;
  charcodes[c].changed = 1;
}
void set_active(int c, int on) {
  charcodes[c].active = static_cast<uint8_t>(on);
  charcodes[c].changed = 1;
}

// The first level at which taxon t has data (-1: none).
std::vector<int> taxon_levels(const AmbalnSet& s) {
  std::vector<int> at(z(nt), -1);
  for (int t = 0; t < nt; ++t)
    for (int l = 0; l < s.levels && at[z(t)] < 0; ++l)
      for (const int c : s.chars[z(l)])
        if (has_data(t, c)) {
          at[z(t)] = l;
          break;
        }
  return at;
}

// Checks a chosen alignment; false when it breaks the order or homologies of the set.
bool alignment_fits(const AmbalnSet& s, const std::vector<std::vector<int>>& a, const std::string& var) {
  const int bases = s.groups[0];
  bool fits = true;
  if (s.kind != 1)
    for (int l = 1; l < s.levels; ++l) {
      int last = -1, first_b = -1, last_b = -1, matched = 0;
      for (int b = 0; b < bases; ++b) {
        const int p = a[z(l)][z(b)];
        if (p < 0) continue;
        if (p < last) fits = false;
        last = p;
        if (first_b < 0) first_b = b;
        last_b = b;
        ++matched;
      }
      if (s.kind == 2 && matched && last_b - first_b + 1 != matched) fits = false;
    }
  for (int l = 1; l < s.levels; ++l) {
    int matched = 0;
    std::vector<int> seen(z(s.groups[z(l)]), 0);
    for (int b = 0; b < bases; ++b) {
      const int p = a[z(l)][z(b)];
      if (p >= bases)
        myerr("Sorry, alignment is badly formed in \"%s\".\nAll values must be 0-%i (or negative for no match)", var,
              bases - 1);
      if (p < 0) continue;
      ++matched;
      if (p < s.groups[z(l)]) ++seen[z(p)];
    }
    if (matched != s.groups[z(l)])
      myerr("Too many or too few matches specified in \"%s\" for level %i (need %i groups)", var, l, s.groups[z(l)]);
    for (const int n : seen)
      if (n != 1) myerr("Every group of every level should be specified once\n(and only once) in variable \"%s\"", var);
    for (int b = 0; b < bases; ++b) {
      const int p = a[z(l)][z(b)];
      if (p >= 0 && !((s.masks[z(l)][z(p)] >> b) & 1u)) fits = false;
    }
  }
  return fits;
}

void unrealize_named(AmbalnSet& s) {
  if (!s.realised) return;
  joinem(fmt("Un-realizing homology of \"%s\"\n", s.name));
  unrealize_homology(s);
}

}  // namespace

int do_all_aln_combs(int n, const int* gain, const int* p, int np, const uint8_t* og_code, int some_ig) {
  long long total = 0;
  xnuc[n].asymmetry |= 3;
  std::vector<const AmbalnSet*> sets;
  for (int k = 0; k < xnuc[n].members; ++k) {
    const AmbalnSet* s = ambaln_of(xnuc[n].chars[k]);
    if (s && std::find(sets.begin(), sets.end(), s) == sets.end()) sets.push_back(s);
  }
  for (const AmbalnSet* s : sets)
    if (scored_twice(*s)) return 0;
  for (const AmbalnSet* s : sets) {
    AlignmentSearch search(*s);
    search.og_code = og_code;
    search.gmaco = gain;
    total += search.run(&xnuc[n], p, np, some_ig);
    for (const int c : s->chars[0]) set_one_charcode(c);
  }
  return static_cast<int>(std::min<long long>(total, impossible_cost));
}

int aln_minimum_of_set(const AmbalnSet& s) {
  if (scored_twice(s)) return 0;
  const int m = AlignmentSearch(s).run();
  for (const int c : s.chars[0]) set_one_charcode(c);
  return m;
}

void realize_homology(AmbalnSet& s) {
  if (s.levels >= 2) {
    const int g = s.chars_per_group, bases = s.groups[0];
    const std::vector<int> at = taxon_levels(s);
    for (int l = 1; l < s.levels; ++l)
      for (int t = 0; t < nt; ++t) {
        if (at[z(t)] != l) continue;
        for (int b = 0; b < bases; ++b) {
          const int p = s.alignment[z(l)][z(b)];
          if (p < 0) continue;
          for (int k = 0; k < g; ++k) set_code(t, character(s, 0, b, k), matrix_cell(t, character(s, l, p, k)));
          set_code(t, character(s, l, p, 0), 2);
        }
      }
    for (int l = 1; l < s.levels; ++l)
      for (const int c : s.chars[z(l)]) set_active(c, 0);
    for (int l = 1; l < s.levels; ++l)
      for (int b = 0; b < bases; ++b) {
        const int p = s.alignment[z(l)][z(b)];
        if (p < 0) continue;
        set_active(character(s, l, p, 0), 1);
        if (s.costs[0][z(b)][0] >= 0) set_weight(character(s, l, p, 0), s.costs[0][z(b)][0]);
      }
    for (int l = 1; l < s.levels; ++l)
      for (int b = 0; b < bases; ++b) {
        const int p = s.alignment[z(l)][z(b)];
        if (p >= 0 && s.costs[z(l)][z(p)][z(b)] >= 0) set_weight(character(s, l, p, 0), s.costs[z(l)][z(p)][z(b)]);
      }
    // Taxa scored at level 0 get state 0 in the first character of every
    // higher part; what they had there (data of their own, or a blank in a
    // part that no base part takes) is kept to be put back.
    s.overwritten.clear();
    for (int t = 0; t < nt; ++t) {
      if (at[z(t)] != 0) continue;
      for (int l = 1; l < s.levels; ++l)
        for (int p = 0; p < s.groups[z(l)]; ++p) {
          const int c = character(s, l, p, 0);
          s.overwritten.push_back({static_cast<uint32_t>(t), static_cast<uint32_t>(c), matrix_cell(t, c)});
          set_code(t, c, 1);
        }
    }
  }
  s.realised = 1;
  derived_values_out_of_date();
}

void unrealize_homology(AmbalnSet& s) {
  if (s.levels >= 2) {
    const int g = s.chars_per_group, bases = s.groups[0];
    for (int l = 1; l < s.levels; ++l)
      for (int t = 0; t < nt; ++t)
        for (int b = 0; b < bases; ++b) {
          const int p = s.alignment[z(l)][z(b)];
          if (p < 0) continue;
          const uint32_t f = matrix_cell(t, character(s, l, p, 0));
          if (no_data(f)) continue;
          if (f == 1) {
            set_code(t, character(s, l, p, 0), MISSING);
            continue;
          }
          for (int k = 0; k < g; ++k) {
            set_code(t, character(s, l, p, k), matrix_cell(t, character(s, 0, b, k)));
            set_code(t, character(s, 0, b, k), MISSING);
          }
        }
    for (const std::array<uint32_t, 3>& e : s.overwritten)
      if (static_cast<int>(e[0]) < nt && static_cast<int>(e[1]) < nc)
        set_code(static_cast<int>(e[0]), static_cast<int>(e[1]), e[2]);
    s.overwritten.clear();
    for (int l = 1; l < s.levels; ++l) {
      for (const int c : s.chars[z(l)]) set_active(c, 1);
      bool some = false;
      for (int b = 0; b < bases; ++b) some = some || s.alignment[z(l)][z(b)] >= 0;
      if (!some) continue;
      for (int m = 0; m < s.groups[z(l)] && m < bases; ++m)
        set_weight(character(s, l, m, 0), charcodes[character(s, 0, m, 0)].weight);
    }
  }
  s.realised = 0;
  derived_values_out_of_date();
}

void hambalncom() {
  const int c = peep();
  if (c == '^') {
    gtnb();
    if (datatag)
      errmsg("Maximum number of levels for possible homologies\ncan be changed only before reading dataset...");
    const int n = gtnu();
    if (n < 2) errmsg("Expected maximum level for possible homologies, 2-n");
    // Every level holds a part of its own, and a set's tables grow with the
    // square of its levels.
    if (n > most_ambaln_levels) myerr("Cannot allow more than %i levels of possible homologies", most_ambaln_levels);
    ambaln_max_levels = n;
    joinem(fmt("Setting maximum levels of possible homologies to %i\n", n));
    return;
  }
  if (c == '-') {
    gtnb();
    release_link_buffers();
    while (peep() != ';' && peep() != EOF) {
      if (peep() >= '0' && peep() <= '9') {
        int sets = 0;
        for (int i = 0; i < ambalnbassiz; ++i) sets += ambalnbase[i].in_use != 0;
        getscope(0, sets - 1, "alignment set");
        for (int i = scopis[0]; i <= scopis[1]; ++i) unrealize_named(*giveme_ambaln_set(i));
      } else {
        unrealize_named(*get_an_ambaln_set("="));
      }
    }
    return;
  }
  if (c != '=') return;
  if (!links_needs.macros_on()) errmsg("Option \"hambaln =\" requires that macros be ON");
  release_link_buffers();
  gtnb();
  std::vector<const AmbalnSet*> done;
  while (peep() != ';' && peep() != EOF) {
    AmbalnSet& s = *get_an_ambaln_set("=");
    if (std::find(done.begin(), done.end(), &s) != done.end())
      warnem(
          fmt("An alignment for set \"%s\" was realized already; this realization\nwill be lost if you realize the set "
              "again (with different matches)",
              s.name));
    done.push_back(&s);
    if (s.realised) unrealize_homology(s);
    std::vector<std::vector<int>> chosen(z(s.levels), std::vector<int>(z(s.groups[0]), -1));
    const std::string var = links_needs.read_alignment(chosen, s.levels, s.groups[0]);
    if (!alignment_fits(s, chosen, var)) {
      joinem(fmt("Skipping set \"%s\" (realization violates constraints)\n", s.name));
      continue;
    }
    for (int l = 1; l < s.levels; ++l)
      for (int b = 0; b < s.groups[0]; ++b) s.alignment[z(l)][z(b)] = chosen[z(l)][z(b)];
    joinem(fmt("Realizing homology for set \"%s\"\n", s.name));
    realize_homology(s);
  }
}
