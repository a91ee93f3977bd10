// The landmark reports on the trees in memory: the score of each tree (with
// the positions of its internal nodes when asked), the score of every point
// of a configuration, and one point mapped many times on one tree to show
// how far the random tie-breaks let its ancestral positions vary.
#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

// The refusal text in effect_multi_mapping spells this bound out as 10000, so the two must change
// together. It also limits memory, since each replication there gets a position array of nodz
// entries.
constexpr int MOST_REPLICATIONS = 10000;

bool skipping_warned = false;  // the warning on characters that are no configurations is given once

// The null and range tests come first because goestoland is indexed by c; a negative entry marks a
// character that is no configuration.
bool is_configuration(int c) { return goestoland && c >= 0 && c < nc && goestoland[c] >= 0; }

// A list read into a mask: an empty list selects everything; otherwise only
// the items listed without a minus sign.
std::vector<signed char> read_list(int end, const char* kind, const char* const* names, bool* given = nullptr) {
  // At least one element is allocated so that data() can be passed on even when end is 0.
  std::vector<signed char> mask(static_cast<size_t>(std::max(end, 1)));
  const bool listed = read_scope(mask.data(), 0, end, kind, names, option_word_ends(names)) != 0;
  if (given) *given = listed;
  // The mask leaves here as plain 0 or 1. A list holding only items with a minus sign therefore
  // selects nothing, which a caller can tell from an empty list through given.
  for (int i = 0; i < end; ++i) mask[i] = listed ? mask[i] > 0 : 1;
  return mask;
}

void print_float_table(const std::string& title, const std::vector<double>& values) {
  // The title goes through "%s" because it can contain a character name, and a percent sign in it
  // must not act as a format. A title longer than tabletitle is cut.
  std::snprintf(tabletitle, sizeof tabletitle, "%s", title.c_str());
  printable_floats(0, static_cast<int>(values.size()), values.data());
}

// The map of count point records from first, or of their copies, for the
// window's landmark viewer.
LandmarkMapView map_view(std::string title, const LandPoint* points, int count, int first_point, bool copies) {
  LandmarkMapView view;
  view.title = std::move(title);
  view.first_point = first_point;
  view.count = count;
  view.copies = copies;
  // Positions are laid out flat, nodz nodes per point and three numbers per node, so node v of
  // point i starts at 3 * (i * nodz + v). With nodz 10, node 4 of point 2 starts at 72. A point
  // without positions is filled with LAND_MISSING to keep this indexing true.
  view.positions.reserve(3 * static_cast<size_t>(count) * nodz);
  for (int i = 0; i < count; ++i) {
    view.config.push_back(points[i].config);
    for (int v = 0; v < nodz; ++v) {
      const LandCoord q = points[i].positions ? points[i].positions[v] : LandCoord{LAND_MISSING, 0, 0};
      view.positions.insert(view.positions.end(), {q.x, q.y, q.z});
    }
  }
  return view;
}

// A score as the tables print it.
std::string score_text(double score) { return fmt(fmt("%%.%if", table_precision).c_str(), score); }

}  // namespace

// Null until a window registers its viewer, so callers test it, along with preview_trees, before
// each call.
void (*landmark_viewer)(const int* tree, const LandmarkMapView& map) = nullptr;
void set_landmark_viewer(void (*viewer)(const int* tree, const LandmarkMapView& map)) { landmark_viewer = viewer; }

// Prints one row per internal node, from nt up to but not including tree[nt], the slot that holds
// the end of the nodes in use. A nodito other than -1 limits the output to that single node.
void show_htu_landmark_rows(const int* tree, const LandPoint* points, int count) {
  // The doubled percent survives the first formatting: with table_precision 2 the result is
  // "%+.2f", which prints 1.5 as +1.50.
  const std::string number = fmt("%%+.%if", table_precision);
  for (int n = nt; n < tree[nt]; ++n) {
    if (nodito != -1 && nodito != n) continue;
    std::string row = fmt("HTU_%-8i ", n);
    for (int k = 0; k < count; ++k) {
      const LandPoint& p = points[k];
      // The bar marks the passage from one configuration to the next, so copies of a single point,
      // which share their config, are printed without any.
      if (k && p.config != points[k - 1].config) row += " | ";
      const LandCoord q = p.positions ? p.positions[n] : LandCoord{LAND_MISSING, 0, 0};
      if (land_missing(q)) {
        row += "   ?   ";
        continue;
      }
      row += "  " + fmt(number.c_str(), q.x) + "," + fmt(number.c_str(), q.y);
      if (p.dims == 3) row += "," + fmt(number.c_str(), q.z);
    }
    joinem(row, "\n");
  }
}

void display_htu_landmarks(const int* tree, const LandPoint* points, int count) {
  if (show_htus) show_htu_landmark_rows(tree, points, count);
}

// Under weighting sets, a set is scored whole: all its configurations and
// all their landmarks, or none.
void check_land_wtsets_selection(const signed char* characters, const signed char* landmarks, int most) {
  // With no user-defined sets there is nothing to keep whole. Otherwise in and out record, per set
  // number, whether some active member was chosen and whether some was left out.
  if (!xdopiwe_isinset_user) return;
  std::vector<int> in, out;
  for (int c = 0; c < nc; ++c) {
    const int set = xdopiwe_isinset_user[c];
    if (!is_configuration(c) || !charcodes[c].active || set < 0) continue;
    // Both vectors grow together to set + 1 entries, so set 3 met first gives each four entries,
    // with the new ones zero.
    if (static_cast<int>(in.size()) <= set) {
      in.resize(static_cast<size_t>(set) + 1);
      out.resize(static_cast<size_t>(set) + 1);
    }
    (characters[c] > 0 ? in : out)[static_cast<size_t>(set)] = 1;
    // The landmark mask has only most entries, so p is compared with most before landmarks[p] is
    // read.
    for (int p = 0; p < gnumrecs[goestoland[c]]; ++p)
      if (p >= most || landmarks[p] <= 0)
        errmsg("To optimize landmarks with sets under weighting sets,\nyou must include all the landmarks of each set");
  }
  // Only a set with members on both sides is refused; one that is wholly left out passes.
  for (size_t s = 0; s < in.size(); ++s)
    if (in[s] && out[s])
      errmsg("To optimize landmarks with sets under weighting sets,\nmust include all configs. in each set");
}

void test_validity_of_land_selection_for_xpiwe(const signed char* characters, const signed char* landmarks, int most) {
  if (dopiwe && xdopiwe_stat) check_land_wtsets_selection(characters, landmarks, most);
}

// Scores whole configurations on each chosen tree. The result is either one total per tree in a
// final table or, with show_htus on, a total line and node positions per configuration.
void effect_mapping() {
  const int trees = notreeerror();
  const std::vector<signed char> chosen = read_list(trees, "tree", nullptr);
  gotc('/');
  bool listed = false;
  std::vector<signed char> chars = read_list(nc, "character", charnames, &listed);
  if (listed && std::none_of(chars.begin(), chars.begin() + nc, [](signed char v) { return v > 0; }))
    errmsg("No landmark character specified");
  // Inactive characters are passed over without a warning and may stay selected even when they are
  // no configurations. The loops below must therefore test active before they use goestoland[c] as
  // an index.
  for (int c = 0; c < nc; ++c) {
    if (chars[c] <= 0 || !charcodes[c].active || is_configuration(c)) continue;
    if (!skipping_warned) {
      skipping_warned = true;
      mywarn("Some characters (e.g. %i) are not landmark configs; they'll be skipped", c);
    }
    chars[c] = 0;
  }
  optmem();
  tplotmem();
  int points = 0, selected_trees = 0;
  for (int c = 0; c < nc; ++c)
    if (chars[c] > 0 && charcodes[c].active) points += gnumrecs[goestoland[c]];
  for (int t = 0; t < trees; ++t) selected_trees += chosen[t] > 0;
  // The table has an entry for every tree in memory so that positions match tree numbers; trees
  // that were not chosen keep -1.
  std::vector<double> results(static_cast<size_t>(trees), -1.0);
  long long done = 0;
  for (int t = 0; t < trees; ++t) {
    if (chosen[t] <= 0) continue;
    int* tree = landmark_tree(t, false);
    double tree_sum = 0;
    bool optimised = false;
    for (int c = 0; c < nc; ++c) {
      if (chars[c] <= 0 || !charcodes[c].active) continue;
      const int conf = goestoland[c], n = gnumrecs[conf];
      LandPoint* first = landlist + landstartpoint[conf];
      double k, f;
      concavity_of(c, k, f);
      double sum = 0;
      // The seed is reset at each configuration, and at each point as well when threads are in
      // use, so that a score does not hang on what was mapped earlier.
      reset_landrandseed();
      for (int i = 0; i < n; ++i) {
        dildit(done++, static_cast<long long>(points) * selected_trees, "Mapping");
        LandPoint& p = first[i];
        if (!p.positions) continue;
        if (threads_to_use) reset_landrandseed();
        const double length = landoptimize(tree, &p);
        // Under implied weighting the score rises with the excess e over the point's minimum, as e
        // / (k + e). With length 5, minscore 2 and k 3, e is 3 and the fraction 0.5, then
        // multiplied by the point's weight and f. lower_minimum has to run before e is taken,
        // because e is measured from minscore.
        if (dopiwe) {
          if (!xdopiwe_stat) lower_minimum(p, c, i, length);
          const double e = length - p.minscore;
          sum += e / (k + e) * p.weight * f;
        } else {
          sum += length;
        }
      }
      optimised = true;
      tree_sum += sum;
      if (show_htus) {
        erdil();
        joinem(fmt("TOTAL (tree %i, char. %i, %i points): %f", t, c, n, sum), "\n");
      } else {
        // tree_sum is a running total, so the value left after the last configuration is the score
        // of the tree.
        results[static_cast<size_t>(t)] = tree_sum;
      }
      if (preview_trees && landmark_viewer)
        landmark_viewer(tree, map_view(std::string(30, ' ') +
                                           fmt("Tree %i, char. %i, %i points (score: %s)", t, c, n, score_text(sum)),
                                       first, n, landstartpoint[conf], false));
      display_htu_landmarks(tree, first, n);
    }
    // Whether any character is mapped depends on the character selection alone, which is the same
    // for all trees. If the first chosen tree had none, the others would have none either.
    if (!optimised) break;
  }
  erdil();
  if (!show_htus)
    print_float_table(fmt("Score for %i landmark points", points) + (dopiwe ? " (weighted)" : ""), results);
}

// Tabulates the score of every point, one table per tree and configuration. It overwrites charfit
// and auxsteps of the chosen characters and, in most weighting modes, the score of the points.
// Unlike effect_mapping it drops characters that are no configurations silently.
void effect_cmapping() {
  const int trees = notreeerror();
  const std::vector<signed char> chosen = read_list(trees, "tree", nullptr);
  gotc('/');
  std::vector<signed char> chars = read_list(nc, "character", charnames);
  int most = 0;
  for (int c = 0; c < nc; ++c) {
    if (!is_configuration(c)) chars[c] = 0;
    if (chars[c] > 0) most = std::max(most, gnumrecs[goestoland[c]]);
  }
  // One landmark mask serves all chosen configurations, by landmark number, so it is as long as
  // the largest of them. Without a second slash all landmarks stay selected.
  std::vector<signed char> marks(static_cast<size_t>(std::max(most, 1)), 1);
  if (gotc('/') && most > 0) marks = read_list(most, "landmark", named_single_landlist(chars.data()));
  test_validity_of_land_selection_for_xpiwe(chars.data(), marks.data(), most);
  optmem();
  tplotmem();
  const bool sets = dopiwe && xdopiwe_stat && xdopiwe_isinset_user;
  long long total = 0, done = 0;
  for (int c = 0; c < nc; ++c)
    if (chars[c] > 0) total += gnumrecs[goestoland[c]];
  total *= std::count_if(chosen.begin(), chosen.begin() + trees, [](signed char v) { return v > 0; });
  for (int t = 0; t < trees; ++t) {
    if (chosen[t] <= 0) continue;
    int* tree = landmark_tree(t, false);
    if (sets) set_all_wtsets_to_zero();
    std::vector<std::vector<double>> values(static_cast<size_t>(nc));
    for (int c = 0; c < nc; ++c) {
      if (chars[c] <= 0) continue;
      const int conf = goestoland[c], n = gnumrecs[conf];
      auto& v = values[static_cast<size_t>(c)];
      // Points that are left out or have no positions are not scored in the loop below and keep
      // this -1.
      v.assign(static_cast<size_t>(n), -1.0);
      CharCode& cc = charcodes[c];
      // Both sums are built up again point by point for this tree, and charfit ends up in the
      // table's title.
      cc.charfit = cc.auxsteps = 0;
      double k, f;
      concavity_of(c, k, f);
      // Mode 0 scores each point by itself, 1 is a user-fixed weight and 2 membership in a
      // weighting set. Membership is tested first, so a character with both gets 2.
      int mode = 0;
      if (dopiwe && xdopiwe_stat) {
        if (xdopiwe_isinset_user && xdopiwe_isinset_user[c] >= 0)
          mode = 2;
        else if (xdopiwe_fixwt_user && xdopiwe_fixwt_user[c])
          mode = 1;
      }
      reset_landrandseed();
      for (int i = 0; i < n; ++i) {
        if (marks[i] <= 0) continue;
        dildit(done++, total, "Mapping");
        LandPoint& p = landlist[landstartpoint[conf] + i];
        if (!p.positions) continue;
        if (threads_to_use) reset_landrandseed();
        double length = landoptimize(tree, &p);
        // In these modes a point cannot be given its final value yet, since the weight depends on
        // the configuration or set as a whole. The excess is kept in p.score, the lengths are
        // summed in auxsteps, and the value in v is replaced after all configurations are done.
        if (mode == 1 || mode == 2) {
          if (mode == 1) length *= p.userwt;
          p.score = length - p.minscore;
          v[i] = length;
          cc.auxsteps += length;
        } else if (dopiwe) {
          lower_minimum(p, c, i, length);
          const double e = length - p.minscore;
          v[i] = p.weight * e / (k + e) * f;
          cc.charfit += v[i];
          cc.auxsteps += e;
        } else {
          p.score = length;
          v[i] = length;
          cc.charfit += length;
          cc.auxsteps += length;
        }
      }
    }
    // Three steps in a fixed order: charfit_value for every character concerned, then the set
    // results, which need all members finished, and last the copying of the point scores into the
    // table.
    if (dopiwe && xdopiwe_stat) {
      for (int c = 0; c < nc; ++c) {
        if (chars[c] <= 0) continue;
        const bool in_set = xdopiwe_isinset_user && xdopiwe_isinset_user[c] >= 0;
        const bool fixed = xdopiwe_fixwt_user && xdopiwe_fixwt_user[c];
        if (!in_set && !fixed) continue;
        charfit_value(&charcodes[c]);
        const int conf = goestoland[c];
        if (fixed)
          for (int i = 0; i < gnumrecs[conf]; ++i) landlist[landstartpoint[conf] + i].score *= xdopiwe_factor;
      }
      if (sets) put_wtsets_in_charcodes();
      for (int c = 0; c < nc; ++c) {
        if (chars[c] <= 0) continue;
        const bool in_set = xdopiwe_isinset_user && xdopiwe_isinset_user[c] >= 0;
        const bool fixed = xdopiwe_fixwt_user && xdopiwe_fixwt_user[c];
        if (!in_set && !fixed) continue;
        const int conf = goestoland[c];
        for (int i = 0; i < gnumrecs[conf]; ++i)
          if (marks[i] > 0) values[static_cast<size_t>(c)][i] = landlist[landstartpoint[conf] + i].score;
      }
    }
    erdil();
    for (int c = 0; c < nc; ++c) {
      if (chars[c] <= 0) continue;
      // The object is not read again, but it must live until the table below has been printed with
      // its labels.
      const Keep<int> labels = keep_islandtable(c);
      const char* name = charnames && charnames[c] && *charnames[c] ? charnames[c] : nullptr;
      print_float_table(name ? fmt("Tree %i, ch. %i - %s (score %.6f)", t, c, name, charcodes[c].charfit)
                             : fmt("Tree %i, ch. %i (score %.6f)", t, c, charcodes[c].charfit),
                        values[static_cast<size_t>(c)]);
    }
  }
}

// Maps n copies of one point on one tree, reading the replications, tree, configuration and
// landmark in that order. The spread between copies shows the ambiguity.
void effect_multi_mapping() {
  if (!landnc) errmsg("No landmark characters to map");
  const int n = gtnu();
  if (n < 1 || n > MOST_REPLICATIONS) errmsg("Indicate number of replications (0 < N <= 10000)");
  const int t = gtnu();
  isatree(t);
  check_taxon_composition(gettre(t));
  const int c = get_a_config();
  const int l = get_a_land(c);
  // The choice packs up to three letters, one per byte with the lowest first, and zero bytes are
  // skipped: 0x4241 gives "AB".
  if (usambchoice[c]) {
    std::string letters;
    for (int k = 0; k < 3; ++k)
      if (const int ch = (usambchoice[c] >> (8 * k)) & 0xff) letters += static_cast<char>(ch);
    mywarn("Ambiguity in ch. %i is solved as %s;\nOnly remaining ambiguity will be displayed.", c, letters);
  }
  optmem();
  tplotmem();
  const LandPoint& original = landlist[landstartpoint[goestoland[c]] + l];
  LandPoint* copies = loram_of<LandPoint>(static_cast<uint64_t>(n));
  // Copying the struct would leave all copies pointing at the original's positions, so each gets
  // its own array. Terminals keep their coordinates and internal nodes start as missing.
  for (int k = 0; k < n; ++k) {
    copies[k] = original;
    copies[k].positions = loram_of<LandCoord>(static_cast<uint64_t>(nodz));
    for (int v = 0; v < nodz; ++v)
      copies[k].positions[v] = original.positions && v < nt ? original.positions[v] : LandCoord{LAND_MISSING, 0, 0};
  }
  // The seed is reset once, before the loop; resetting it per replication would start every copy
  // from the same point and hide the variation this command is meant to show.
  reset_landrandseed();
  int* tree = landmark_tree(t, false);
  double least = LAND_UNREACHABLE, most = -LAND_UNREACHABLE, sum = 0;
  {
    // Shaking is forced on, with 2 when the user has it off, and the enclosing block confines the
    // setting to the replications.
    const Keep<int> shaken(shake_grid, shake_grid ? shake_grid : 2);
    for (int k = 0; k < n; ++k) {
      dildit(k, n, "Working");
      // Without grid cells the taxa's positions are the only candidates, so they stay.
      const Keep<int> terms(add_termpoints, copies[k].ncells ? 0 : add_termpoints);
      const Keep<int> multi(showing_multi_points, 1);
      const double length = copies[k].positions ? landoptimize(tree, &copies[k]) : 0;
      least = std::min(least, length);
      most = std::max(most, length);
      sum += length;
    }
  }
  erdil();
  const char* cname = charnames && charnames[c] && *charnames[c] ? charnames[c] : nullptr;
  std::string head = cname ? fmt("Multiple mapping: tree %i, ch. %i (%s), land. %i", t, c, cname, l)
                           : fmt("Multiple mapping: tree %i, ch. %i, land. %i", t, c, l);
  if (statenames && statenames[c] && statenames[c][l] && *statenames[c][l]) head += fmt(" (%s)", statenames[c][l]);
  joinem(head, "\n");
  // These are plain lengths as landoptimize returns them, without weights or minimum taken off: 4,
  // 5 and 6 give an average of 5 (4 - 6).
  joinem(fmt("%i replications: average %f (%f - %f)", n, sum / n, least, most), "\n");
  if (preview_trees && landmark_viewer) {
    const Keep<int> multi(showing_multi_points, 1);
    const Keep<int> lines(showlines, 0);
    landmark_viewer(tree,
                    map_view(std::string(30, ' ') + fmt("Tree %i, %i points (score: %s - ", t, n, score_text(least)) +
                                 score_text(most) + ")",
                             copies, n, landstartpoint[goestoland[c]] + l, true));
  }
  // Columns here are replications, not landmarks: column k shows where copy k placed the same
  // point.
  display_htu_landmarks(tree, copies, n);
}
