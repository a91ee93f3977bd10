// Score reports of the trees in memory: lengths, fits and likelihoods of
// whole trees (scores, length, fit), per-character scores and homoplasy
// (cscores, chomo), taxa and nodes of each tree (tsize, tnodes, incltax), and
// the full optimisation of one tree that reconstructions and mapping use.
//
// Every report that changes a setting for its own optimisation holds the old
// value in a guard, so that an error half-way (a tree that does not match the
// active taxa, a user break, a refused warning) leaves the settings as they
// were before the command.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/diagnostics.h"
#include "trees/trees.h"

namespace {

// Turns a command's tree list into a mask, rescores each chosen tree and hands rows of values to
// the table printer. scores_report does this for scores, length and fit, which differ only in the
// weighting settings they put in force around it. The per-character reports do not compute steps
// themselves: they read what the latest scoring pass left in charcodes, so each tree must be
// scored immediately before its row is filled. Reports with one table per tree let the printer's
// return value choose the next tree, and zero ends the listing. with_state_sets runs a caller's
// function while the state sets of a tree are in place.
constexpr int LANDMARK_TYPE = 16;

// Longer titles are cut to fit tabletitle. std::string::copy writes no terminator, which is why
// one byte is held back and set by hand.
void set_title(const std::string& text) {
  const size_t n = std::min(text.size(), sizeof tabletitle - 1);
  text.copy(tabletitle, n);
  tabletitle[n] = 0;
}

// Prints a floating table without interruptions; decimals < 0 keeps the
// current precision. Returns the printer's step to the next table.
int print_floats(int first, int end, const double* values, int decimals) {
  // Both guards last until printable_floats has returned, so the old settings are back before the
  // caller acts on the step.
  const Keep<char> no_breaks = keep_breakable(0);
  const Keep<int> precision = keep_table_precision(decimals >= 0 ? decimals : table_precision);
  return printable_floats(first, end, values);
}

// A "!" before a tree list asks for polytomies taken as soft.
bool read_soft_mark() {
  if (peep() != '!') return false;
  gtch();
  return true;
}

// A row of per-character values, -1 where a character has none: kept as
// floats or as whole numbers, and printed the same way.
struct CharValues {
  explicit CharValues(bool as_floats) : floats(as_floats) {}
  // The cast drops any fraction, so a row made with floats false must be given whole values: 2.9
  // would be stored as 2.
  void put(int c, double v) {
    if (floats)
      fvalues[c] = v;
    else
      ivalues[c] = static_cast<int>(v);
  }
  double get(int c) const { return floats ? fvalues[c] : ivalues[c]; }
  // Returns the printer's step to the next table; decimals as for print_floats.
  int print(int decimals) {
    return floats ? print_floats(0, nc, fvalues.data(), decimals) : printable(0, nc, ivalues.data());
  }

  bool floats;
  // Both rows are sized from nc at construction, so the object must not outlive a change in the
  // number of characters. The row not selected by floats just stays at -1.
  std::vector<double> fvalues = std::vector<double>(static_cast<size_t>(nc), -1.0);
  std::vector<int> ivalues = std::vector<int>(static_cast<size_t>(nc), -1);
};

bool is_landmark(const CharCode& cc) { return cc.datatype == LANDMARK_TYPE; }

// The first active landmark character, among the listed ones first (listed
// may be null).
int first_active_landmark(const signed char* listed) {
  // Pass 0 looks only at listed characters and pass 1 at all of them. With active landmarks 2 and
  // 7 and only 7 listed, the result is 7; with a null list the search starts at pass 1, which
  // never reads listed, and gives 2.
  for (int pass = listed ? 0 : 1; pass < 2; ++pass)
    for (int c = 0; c < nc; ++c)
      if (charcodes[c].active && is_landmark(charcodes[c]) && (pass || listed[c] > 0)) return c;
  // Character 0 is also the answer when no active landmark exists, so callers test actlandnc
  // first.
  return 0;
}

[[noreturn]] void no_soft_landmarks(int c) {
  myerr("Polytomies for landmark characters (e.g. char. %i) cannot be optimized as \"soft\"", c);
}

// A negative unit number means that the character belongs to no complex. The units() test comes
// first, so unit_of is not asked when there are no complexes.
bool in_complex(int c) { return output_kind(CharKind::links).units() && output_kind(CharKind::links).unit_of(c) >= 0; }

// Steps of a character on the tree last scored: the floating steps of
// continuous and landmark characters, the integer steps of the others.
double char_steps(const CharCode& cc) { return cc.continuous || is_landmark(cc) ? cc.auxsteps : cc.cursteps; }

// The lock level that the likelihood form of scores takes when empirical
// state frequencies are used; released when the report ends.
unsigned scores_liktag = 0;

// Taking the lock is separate from constructing it, because only one form of the report needs it.
// The destructor does nothing unless take() completed, and otherwise cleans up on normal and error
// exits alike.
struct LikelihoodLock {
  bool held = false;
  void take() {
    lockram(&scores_liktag);
    held = true;
  }
  ~LikelihoodLock() {
    if (!held) return;
    output_kind(CharKind::lik).done();
    wipetag_held(&opttag);
    wipetag_held(&scores_liktag);
  }
};

// The report of scores, also run by length and fit.
void scores_report() {
  notreeerror();
  bool soft = false, fits = false, mk = false, imp = false;
  // Marks may come in any order and may be repeated. Conflicts between marks are tested after the
  // loop, so "!&" and "&!" are refused alike; the tests for "*" depend only on settings and are
  // made at once.
  for (int c = peep(); c == '!' || c == '*' || c == '&' || c == '|'; c = peep()) {
    gtch();
    if (c == '!') {
      soft = true;
    } else if (c == '&') {
      mk = true;
    } else if (c == '|') {
      imp = true;
    } else {
      if (userdef_weighting_func) errmsg("With user weighting functions, cannot do fits");
      if (dopiwe && doautowt) errmsg("\"Fits\" cannot be calculated with auto-weighted optimization");
      fits = true;
    }
  }
  if (mk && imp) errmsg("You have to choose either \"&\" or \"|\"");
  const bool lik = mk || imp;
  if (soft) {
    if (lik) errmsg("Cannot do \"soft\" polytomies with \"&\" or \"|\"");
    if (fits) errmsg("Cannot do \"soft\" polytomies with \"*\"");
    if (actlandnc) no_soft_landmarks(first_active_landmark(nullptr));
  }
  // Memory is prepared in one of three ways before the tree list is read: the ordinary
  // optimisation buffers, a release of those and of the search memory for likelihoods with
  // empirical frequencies, or the likelihood layout for the remaining case.
  if (!lik) {
    optmem();
  } else if (output_kind(CharKind::lik).empirical_frequencies()) {
    wipetag(&opttag);
    tree_store_hooks.release_search_memory();
  } else {
    output_kind(CharKind::lik).lay_out();
  }
  const TreeChoice trees = read_tree_choice();
  // The printing branches at the end pick fvalues under these same conditions. A new kind of
  // fractional score must be added in both places, or the table would show a row still filled with
  // -1.
  const bool floats = dopiwe || num_continuous_chars || lik || actlandnc;
  // Rows are indexed by tree number, not by position in the list, so trees that were not chosen
  // keep -1.
  std::vector<double> fvalues(trees.mask.size(), -1.0);
  std::vector<int> ivalues(trees.mask.size(), -1);
  // Declared outside the loop so that the lock spans all the trees and the printing of the table.
  LikelihoodLock lock;
  if (lik && output_kind(CharKind::lik).empirical_frequencies()) lock.take();
  int done = 0;
  for (int i = 0; i < trees_in_mem; ++i) {
    if (!trees[i]) continue;
    double value;
    if (lik) {
      // Reporting is silenced for this one likelihood only; the guard ends before the progress
      // message below.
      const Keep<char> quiet = keep_report_status(0);
      value = output_kind(CharKind::lik).likelihood(i, mk);
    } else {
      value = soft ? softpolyoptimize(mem_tree[i]) : packdownpass(mem_tree[i]);
      // antipiwe() is given no tree, so it has to follow the packdownpass of this tree directly.
      // Its result then replaces the adjusted homoplasy.
      if (dopiwe && fits) value = antipiwe();
    }
    if (floats)
      fvalues[i] = value;
    else
      ivalues[i] = static_cast<int>(value);
    dildit(++done, trees.total, "Optimizing");
  }
  erdil();
  // Only the weighted and length titles use this note, since soft polytomies were already refused
  // for likelihoods.
  const std::string soft_note = soft ? " (soft polytomies)" : "";
  if (lik) {
    std::string title = mk ? "Likelihoods (negLogs, Mk model" : "Likelihoods (negLogs, Implik model";
    if (output_kind(CharKind::links).units()) title += " with dependences";
    if (mk && output_kind(CharKind::lik).without_invariants())
      title += ", ascertainment\n             bias corrected in independent characters";
    if (!output_kind(CharKind::lik).exact_rates()) title += ",\n             values approximated with products of Pij";
    set_title(title + ")");
    printable_floats(0, trees_in_mem, fvalues.data());
  } else if (dopiwe) {
    set_title(fits ? "Total fit" : (doautowt ? "Auto-weighted scores" : "Adjusted homoplasy") + soft_note);
    printable_floats(0, trees_in_mem, fvalues.data());
  } else {
    set_title("Tree lengths" + soft_note);
    // Continuous cells are held in thousandths, hence three decimals. Once landmarks contribute to
    // the length, the current table precision is used instead.
    if (num_continuous_chars)
      print_floats(0, trees_in_mem, fvalues.data(), actlandnc ? -1 : 3);
    else if (actlandnc)
      print_floats(0, trees_in_mem, fvalues.data(), -1);
    else
      printable(0, trees_in_mem, ivalues.data());
  }
}

}  // namespace

TreeChoice read_tree_choice() {
  TreeChoice choice;
  // At least one entry is allocated so that read_scope gets a usable pointer even with no trees in
  // memory; the mask is cut back to the true count afterwards.
  choice.mask.assign(static_cast<size_t>(std::max(trees_in_mem, 1)), 0);
  // When no list is read, every tree is chosen. With three trees and a list naming 0 and 2, the
  // mask becomes 1, 0, 1 and total is 2.
  if (!read_scope(choice.mask.data(), 0, trees_in_mem, "tree", nullptr))
    std::fill(choice.mask.begin(), choice.mask.end(), 1);
  choice.mask.resize(static_cast<size_t>(trees_in_mem));
  choice.total =
      static_cast<int>(std::count_if(choice.mask.begin(), choice.mask.end(), [](signed char m) { return m > 0; }));
  return choice;
}

void optimize(int* tree) {
  output_kind(CharKind::links).not_optimised();
  // The order is fixed: the uppass completes the preliminary state sets that the downpass leaves
  // at the nodes.
  downpass(tree);
  uppass(tree);
}

void scorescom() { scores_report(); }

void lengthcom() {
  if (!dopiwe) {
    scores_report();
    return;
  }
  notreeerror();
  // Equal weights for the run: implied weighting, its weighting sets and the
  // extended switch go off, and come back however the report ends. Memory
  // laid out for equal weights would not suit extended implied weighting, so
  // it goes too when the report laid it out.
  struct EqualWeights {
    // Members are initialised in order of declaration, so these two record the state before the
    // guards below change it. Moving them after the guards would make extended_was_on read the
    // zero just set.
    const bool was_locked = opttag != 0;
    const bool extended_was_on = xdopiwe_stat != 0;
    const Keep<int> piwe = keep_dopiwe(0);
    const Keep<int> sets = keep_xdopiwe_numsets(0);
    const Keep<unsigned char> extended = keep_xdopiwe_stat(0);
    EqualWeights() = default;
    // A copy would restore the settings and release the memory a second time.
    EqualWeights(const EqualWeights&) = delete;
    EqualWeights& operator=(const EqualWeights&) = delete;
    // The body runs before the member guards are undone, so the memory goes while equal weights
    // are still in force. If opttag was already locked on entry, the layout belongs to earlier
    // work and stays.
    ~EqualWeights() {
      if (extended_was_on && !was_locked) wipetag_held(&opttag);
    }
  } equal;
  scores_report();
}

void fitcom() {
  if (dopiwe) {
    scores_report();
    return;
  }
  notreeerror();
  // Buffers laid out with implied weighting off are dropped here, so that optmem() in the report
  // lays them out again with it on.
  wipetag(&opttag);
  const Keep<int> piwe = keep_dopiwe(1);
  scores_report();
}

void cscorescom() {
  notreeerror();
  optmem();
  const bool floats = dopiwe || num_continuous_chars || actlandnc;
  const bool soft = read_soft_mark();
  const TreeChoice trees = read_tree_choice();
  // A slash ends the tree list, and the character list follows it.
  if (peep() == '/') gtch();
  std::vector<signed char> listed(static_cast<size_t>(std::max(nc, 1)), 0);
  if (!read_scope(listed.data(), 0, nc, "character", charnames)) std::fill(listed.begin(), listed.end(), 1);
  if (soft && actlandnc) no_soft_landmarks(first_active_landmark(listed.data()));
  CharValues values(floats);
  // Setting the switch to its own value changes nothing now; the guard is there to undo
  // label_tables_by_characters when the command ends.
  const Keep<int> chartable = keep_ischartable(ischartable);
  bool noted = false;
  int step = 1;
  for (int i = 0; i < trees_in_mem; i += step) {
    // Reset on each turn so that trees passed over advance by one. After a table the printer's
    // value is used: a return of 2 at tree 4 goes on to tree 6.
    step = 1;
    if (!trees[i]) continue;
    intrupt(1);
    int* tree = mem_tree[i];
    double total;
    if (soft) {
      total = softpolyoptimize(tree);
    } else if (dopiwe) {
      total = packdownpass(tree);
    } else {
      // Needed where the steps of single characters are read after the pass; the setting ends with
      // this block.
      const Keep<int> linksteps = keep_must_allocate_linksteps(1);
      total = packdownpass(tree);
    }
    std::string title;
    if (dopiwe) {
      title = fmt(doautowt ? "Tree %i, auto-weighted score %f" : "Tree %i, total adjusted homoplasy %f", i, total);
      for (int c = 0; c < nc; ++c) {
        const CharCode& cc = charcodes[c];
        // A character with equal minimum and maximum steps cannot vary in homoplasy, so it stays
        // at -1. Members of a complex are still shown, because they carry an even share of the
        // homoplasy of the whole complex, and auto-weighting shows every listed active character.
        if (listed[c] > 0 && cc.active && (doautowt || cc.minsteps != cc.maxsteps || in_complex(c)))
          values.put(c, cc.charfit);
      }
    } else {
      if (actlandnc)
        title = fmt("Tree %i, total length %.5f", i, total);
      else if (num_continuous_chars)
        title = fmt("Tree %i, total length %.3f", i, total);
      else
        title = fmt("Tree %i, total length %i", i, static_cast<int>(total));
      for (int c = 0; c < nc; ++c) {
        const CharCode& cc = charcodes[c];
        if (listed[c] > 0 && cc.active) values.put(c, floats ? char_steps(cc) : cc.cursteps);
      }
    }
    label_tables_by_characters(true);
    set_title(title + (soft ? " (soft polytomies)" : ""));
    if (output_kind(CharKind::links).units()) {
      if (!noted) {
        noted = true;
        if (dopiwe)
          joinem(
              "\nN.B. For characters with dependences, the \"score\" is the total amount of \n     homoplasy evenly "
              "distributed among all the characters in the complex.\n\n");
        else if (warning)
          joinem(
              "\nN.B. For characters with dependences, the overall homoplasy of the\n     complex is minimized. This "
              "can be achievable with different\n     numbers of steps in the member characters (i.e. steps may \n    "
              " not be unique). View reconstructions to resolve ambiguity.\n\n");
      }
      double sum = 0;
      for (int c = 0; c < nc; ++c) {
        const double v = values.get(c);
        if (charcodes[c].active && v != -1) sum += charcodes[c].weight * v;
      }
      // The tolerance is relative for large totals and absolute for small ones, so rounding does
      // not trigger the note: a total of 250 allows a difference of 0.00025, a total of 0.5 allows
      // 0.000001.
      if (std::fabs(sum - total) > 1e-6 * std::max(1.0, std::fabs(total)))
        joinem(
            "\nN.B. For characters with dependences, the individual scores are shown\n     (i.e. not including "
            "penalties/discounts). Penalties/discounts\n     are included in the total scores.\n\n");
    }
    step = values.print(!dopiwe && num_continuous_chars && !actlandnc ? 3 : -1);
    if (!step) break;
  }
  erdil();
}

// Homoplasy is found by scoring each tree with plain steps and subtracting the minimum of each
// character. The minimum comes from a different place for continuous, landmark and other
// characters.
void chomocom() {
  notreeerror();
  {
    // Minimum and maximum steps as implied weighting needs them.
    const Keep<int> piwe = keep_dopiwe(1);
    optmem();
  }
  if (output_kind(CharKind::links).alignments())
    errmsg(
        "Sorry, with characters of ambiguous homology, you cannot\nunambiguously allocate homoplasy to individual "
        "characters\n(e.g. homoplasy may result from the same homology arising\nrepeatedly), and individual minima "
        "for characters cannot be\ncalculated. Therefore, you cannot calculate homoplasy for the\nindividual "
        "characters, only total homoplasy and score.\n");
  const bool floats = num_continuous_chars || actlandnc;
  const bool soft = read_soft_mark();
  const TreeChoice trees = read_tree_choice();
  CharValues values(floats);
  const Keep<int> chartable = keep_ischartable(ischartable);
  bool noted = false;
  int step = 1;
  for (int i = 0; i < trees_in_mem; i += step) {
    step = 1;
    if (!trees[i]) continue;
    int* tree = mem_tree[i];
    {
      // Plain steps, without implied weighting or weighting factors.
      const Keep<int> piwe = keep_dopiwe(0);
      // These guards cover the scoring alone. If weighting factors were left on, the counts could
      // not be compared with the minima subtracted below.
      const Keep<int> plain = keep_avoid_all_wt_factors(1);
      if (soft) {
        softpolyoptimize(tree);
      } else {
        const Keep<int> linksteps = keep_must_allocate_linksteps(1);
        packdownpass(tree);
      }
    }
    // Evaluated after the scoring block has closed, so dopiwe is the user's setting again and not
    // the temporary zero. With weighting sets in use, the row holds whole step counts and no
    // minimum is subtracted.
    const bool weighting_sets = dopiwe && xdopiwe_stat && xdopiwe_numsets > 0;
    double total = 0;
    for (int c = 0; c < nc; ++c) {
      const CharCode& cc = charcodes[c];
      double v = -1;
      if (cc.active) {
        if (weighting_sets)
          v = char_steps(cc);
        else if (cc.continuous)
          v = cc.auxsteps - cc.contmin;
        else if (is_landmark(cc))
          v = cc.auxsteps - output_kind(CharKind::landmarks).minimum(c);
        else
          v = cc.cursteps - cc.minsteps;
        // Keeps an active character from falling below zero, where it could be confused with the
        // -1 of a character without a value.
        v = std::max(v, 0.0);
        if (!floats) v = static_cast<int>(v);
        // The total is weighted but the row is not: 5 steps with a minimum of 2 and a weight of 3
        // show as 3 and add 9.
        if (v > 0) total += v * cc.weight;
      }
      // Every character is written for every tree, inactive ones as -1, so nothing carries over
      // from the previous tree in the shared row.
      values.put(c, v);
    }
    if (output_kind(CharKind::links).units() && warning && !noted) {
      noted = true;
      joinem(
          "\nN.B. For characters in a complex, the overall homoplasy of the\n     complex is minimized. This can be "
          "achievable with different\n     numbers of steps in the member characters (i.e. steps may \n     not be "
          "unique). View reconstructions to resolve ambiguity.\n\n");
    }
    if (actlandnc)
      set_title(fmt("Tree %i, homoplasy (total %.5f)", i, total));
    else if (num_continuous_chars)
      set_title(fmt("Tree %i, homoplasy (total %.3f)", i, total));
    else
      set_title(fmt("Tree %i, homoplasy (total %.0f)", i, total));
    label_tables_by_characters(true);
    step = values.print(num_continuous_chars && !actlandnc ? 3 : -1);
    if (!step) break;
  }
}

void tsizecom() {
  const TreeChoice trees = read_tree_choice();
  std::vector<int> values(trees.mask.size(), -1);
  int done = 0;
  for (int i = 0; i < trees_in_mem; ++i) {
    if (!trees[i]) continue;
    dildit(done++, trees.total, "Counting taxa");
    values[i] = terminals_in(mem_tree[i]);
  }
  erdil();
  set_title("Number of taxa included in tree(s)");
  printable(0, trees_in_mem, values.data());
}

void tnodescom() {
  bool forks = false;
  if (peep() == '*') {
    gtch();
    forks = true;
  }
  // The list is read here and not through read_tree_choice because a lone "/" has a meaning of its
  // own: the last tree in memory.
  TreeChoice trees;
  trees.mask.assign(static_cast<size_t>(std::max(trees_in_mem, 1)), 0);
  if (!read_scope(trees.mask.data(), 0, trees_in_mem, "tree", nullptr)) {
    if (peep() == '/') {
      gtch();
      std::fill(trees.mask.begin(), trees.mask.end(), 0);
      if (trees_in_mem) trees.mask[trees_in_mem - 1] = 1;
    } else {
      std::fill(trees.mask.begin(), trees.mask.end(), 1);
    }
  }
  trees.mask.resize(static_cast<size_t>(trees_in_mem));
  if (!forks) {
    std::vector<int> values(trees.mask.size(), -1);
    // tree[nt] is one past the highest node in use and the root is node nt, so the count leaves
    // out the root. With 10 taxa and tree[10] equal to 19, the nodes are 10 to 18 and the table
    // shows 8.
    for (int i = 0; i < trees_in_mem; ++i)
      if (trees[i]) values[i] = mem_tree[i][nt] - nt - 1;
    set_title("Nodes in trees");
    printable(0, trees_in_mem, values.data());
    newln();
    return;
  }
  int step = 1;
  for (int i = 0; i < trees_in_mem; i += step) {
    step = 1;
    if (!trees[i]) continue;
    const int* tree = mem_tree[i];
    getnodfork(tree, nodfork);
    set_title(fmt("Forks in tree %i", i));
    // The range starts at nt, so the table lists internal nodes only, the root included.
    step = printable(nt, tree[nt], nodfork);
    newln();
    if (!step) break;
  }
}

void incltaxcom() {
  bool excluded = false;
  const int c = peep();
  // "]" asks for the taxa left out, while "[" asks for those included, which is also the default.
  if (c == '[' || c == ']') {
    gtch();
    excluded = c == ']';
  }
  const TreeChoice trees = read_tree_choice();
  std::vector<int> values(static_cast<size_t>(std::max(nt, 1)), -4);
  const Keep<int> taxtable = keep_istaxtable(istaxtable);
  int step = 1;
  for (int i = 0; i < trees_in_mem; i += step) {
    step = 1;
    if (!trees[i]) continue;
    const int* tree = mem_tree[i];
    int count = 0;
    for (int t = 0; t < nt; ++t) {
      // A taxon whose entry in the tree is zero is absent from it. The comparison with excluded
      // flips the test: an entry of 14 is marked in the included list and unmarked in the excluded
      // one.
      const bool marked = (tree[t] != 0) != excluded;
      values[t] = marked ? -5 : -4;
      count += marked;
    }
    std::string title;
    if (!excluded)
      title = fmt("Taxa included in tree %i", i);
    else
      title = fmt(count ? "Taxa excluded from tree %i" : "No taxa excluded from tree %i", i);
    set_title(title + fmt(" (%i taxa)", count));
    label_tables_by_taxa(true);
    step = printable(0, nt, values.data());
    // Taxon labels are switched off after each table; if printing fails first, the guard on
    // istaxtable restores the setting.
    label_tables_by_taxa(false);
    newln();
    if (!step) break;
  }
}

// A negative c covers all active characters, otherwise c alone is active during the run. With down
// set, read sees the preliminary sets of the downpass, otherwise those after both passes. For a
// single character it must copy what it wants to keep, as the buffers are released on return.
void with_state_sets(int* tree, int c, bool down, const std::function<void()>& read) {
  const auto pass = [&] {
    optmem();
    if (down)
      downpass(tree);
    else
      optimize(tree);
    read();
  };
  if (c < 0) return pass();
  // Declared before only, and therefore destroyed after it: the other characters become active
  // again first, then the buffers laid out for one character are released. Both must outlive
  // pass(), because read runs inside it.
  const ReleaseOptimBuffers release;
  const OnlyCharacterActive only(c);
  pass();
}
