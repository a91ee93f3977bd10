// The small services of landmark characters that the rest of the program
// calls: the landmark score of a tree, the minimum and maximum possible
// lengths of points and the usmin option that sets them, the values that
// expressions read, the landmark parts of apomorphies, branch lengths and
// collapsing, and the optimiser's own random numbers.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/search.h"
#include "trees/trees.h"

int did_searched_minima = 0;
int now_marking_tree = -1;
std::vector<unsigned> thread_ranseed_list;

int* landmark_tree(int t, bool with_memory) {
  int* tree = gettre(t);
  check_taxon_composition(tree);
  if (with_memory) {
    optmem();
    tplotmem();
  }
  mkoptlist(nodlist, tree);
  int children = 0;
  for (int ch = lef[nt]; ch >= 0; ch = sis[ch]) ++children;
  if (children > 2) errmsg("To optimize landmarks, trees must have a basal dichotomy");
  return tree;
}

// Lowers a point's minimum to a length found below it (warning when the
// difference is not a rounding error).
void lower_minimum(LandPoint& p, int character, int index, double length) {
  if (length >= p.minscore) return;
  if (length > 0 && (p.minscore - length) / length > 0.001)
    mywarn(
        "Ch. %i, landmark %i, user min. set to %6f, but found a tree with %6f\nMinimum will be updated (this may "
        "affect previous calculations).",
        character, index, p.minscore, length);
  lower_landmark_minimum(p.config, p.minscore - length);
  p.minscore = length;
}

// The concavity and the factor of a character's fit.
void concavity_of(int c, double& k, double& f) {
  k = konk;
  f = 1;
  if (dopiwe && xdopiwe_stat && multik_is_on && multik_userk && multik_userk[c] >= 0) {
    k = multik_userk[c];
    f = multik_equal_factor(c);
  }
}

namespace {

bool is_configuration(int c) { return goestoland && c >= 0 && c < nc && goestoland[c] >= 0; }

// The scoring memory, prepared when neither it nor the search memory is held.
void ready_packing() {
  if (!opttag && !schtag) optmem();
}

// How a character's points count under extended implied weighting: 0 as
// usual, 1 constant weight, 2 in a weighting set.
int xpiwe_mode(int c) {
  if (!dopiwe || !xdopiwe_stat) return 0;
  if (xdopiwe_isinset_user && xdopiwe_isinset_user[c] >= 0) return 2;
  if (xdopiwe_fixwt_user && xdopiwe_fixwt_user[c]) return 1;
  return 0;
}

// The length of the branch below node with both ends present, or -1.
double branch_distance(const LandPoint& p, int node, int parent) {
  const LandCoord &a = p.positions[node], &b = p.positions[parent];
  if (land_missing(a) || land_missing(b)) return -1;
  return p.dims == 3 ? land_distance(a, b) : Distanciero_2d(a.x, a.y, b.x, b.y);
}

bool counts_for_branches(const LandPoint& p) {
  return p.positions && p.character >= 0 && p.character < nc && charcodes[p.character].active;
}

}  // namespace

double lmarkscore_all(int t) {
  int* tree = landmark_tree(t, true);
  if (dopiwe && xdopiwe_stat) set_all_wtsets_to_zero();
  double total = 0;
  for (int c = 0; c < nc; ++c) {
    if (!is_configuration(c)) continue;
    const int conf = goestoland[c];
    double k, f;
    concavity_of(c, k, f);
    const int mode = xpiwe_mode(c);
    CharCode& cc = charcodes[c];
    double sum = 0;
    reset_landrandseed();
    for (int i = 0; i < gnumrecs[conf]; ++i) {
      LandPoint& p = landlist[landstartpoint[conf] + i];
      if (!p.positions) continue;
      if (threads_to_use) reset_landrandseed();
      const double length = landoptimize(tree, &p);
      if (mode == 1) {
        p.score = length * p.userwt - p.minscore;
      } else if (mode == 2) {
        p.score = length - p.minscore;
      } else if (dopiwe) {
        lower_minimum(p, c, i, length);
        const double e = length - p.minscore;
        p.score = e / (k + e) * p.weight * f;
        sum += p.score;
      } else {
        p.score = length;
        sum += length;
      }
    }
    cc.charfit = cc.auxsteps = sum;
    if (dopiwe) charfit_value(&cc);
    total += sum;
  }
  if (dopiwe && xdopiwe_stat && xdopiwe_isinset_user) {
    put_wtsets_in_charcodes();
    for (int c = 0; c < nc; ++c)
      if (is_configuration(c) && charcodes[c].active && xdopiwe_isinset_user[c] >= 0) total += charcodes[c].charfit;
  }
  return total;
}

double lmarkscore_choice(int t, int g, int first, int end) {
  if (g < 0 || g >= landnc) return 0;
  int* tree = landmark_tree(t, true);
  end = std::min(end, gnumrecs[g]);
  const int c = landlist[landstartpoint[g]].character;
  double k, f;
  concavity_of(c, k, f);
  const bool constant = dopiwe && xdopiwe_stat && xdopiwe_fixwt_user && xdopiwe_fixwt_user[c];
  double total = 0;
  reset_landrandseed();
  for (int i = std::max(first, 0); i < end; ++i) {
    LandPoint& p = landlist[landstartpoint[g] + i];
    if (!p.positions) continue;
    if (threads_to_use) reset_landrandseed();
    const double length = landoptimize(tree, &p);
    if (constant) {
      total += (length - p.minscore) * charcodes[c].weight * xdopiwe_factor;
    } else if (dopiwe) {
      lower_minimum(p, c, i, length);
      const double e = length - p.minscore;
      total += e / (k + e) * p.weight * f;
    } else {
      total += length;
    }
  }
  return total;
}

double return_one_land_min(int character, int point) {
  if (!is_configuration(character)) return 0;
  const int conf = goestoland[character];
  dofermatpoint = landims[conf] == 3 ? dofermatpoint_3d : dofermatpoint_2d;
  auto one = [&](int p) {
    const double m = landusermins[landstartpoint[conf] + p];
    return m >= 0 ? m : size_largest_triplet_unpacked(conf, p);
  };
  if (point >= gnumrecs[conf]) return 0;
  if (point >= 0) return one(point);
  double sum = 0;
  for (int p = 0; p < gnumrecs[conf]; ++p) sum += one(p);
  return sum;
}

// The length on the bush: the outgroup and one internal node below the root,
// every other active taxon on that node; only this character active.
double return_one_land_max(int character, int point) {
  if (!is_configuration(character) || nodz < nt + 2) return 0;
  const int conf = goestoland[character];
  if (point >= gnumrecs[conf]) return 0;
  std::deque<Keep<uint8_t>> active;
  for (int c = 0; c < nc; ++c) active.emplace_back(charcodes[c].active, c == character);
  wipetag(&opttag);
  double result;
  {
    const Keep<int> piwe = keep_dopiwe(1);
    optmem();
    const Keep<int> plain = keep_dopiwe(0);
    std::vector<int> bush = minima_bush();
    LandPoint* p = point >= 0 ? &landlist[landstartpoint[conf] + point] : nullptr;
    if (p) p->factor = 1;
    packdownpass(bush.data());
    result = p ? p->score : charcodes[character].auxsteps;
  }
  wipetag(&opttag);
  return result;
}

namespace {

// The kind of character of landmark configurations.
bool landmark_kind(const CharCode& cc) { return cc.datatype == 16; }

}  // namespace

double total_steps_bound(bool least, bool active_taxa) {
  if (active_taxa)
    set_all_charcodes();
  else
    set_charcodes();
  const DataKind& links = data_kind(CharKind::links);
  if (least && links.allowed()) {
    compare_needs.find_complexes();
    if (links.units()) {
      wipetag(&opttag);
      tree_store_hooks.release_search_memory();
      const Keep<int> only_active = keep_check_only_active_taxa(active_taxa ? 1 : check_only_active_taxa);
      links.lay_out();
    }
  }
  long long whole = 0;
  double fractional = 0;
  // With sets of ambiguous homology the least cost of each complex stands
  // for its members' own minima (added below).
  const bool complexes_whole = least && links.alignments();
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    if (!cc.active || (complexes_whole && links.unit_of(c) >= 0)) continue;
    if (cc.continuous)
      fractional += cc.weight * (least ? cc.contmin : cc.contmax);
    else if (landmark_kind(cc))
      fractional += least ? return_one_land_min(c, -1) : return_one_land_max(c, -1);
    else
      whole += static_cast<long long>(cc.weight) * (least ? cc.minsteps : cc.maxsteps);
  }
  if (complexes_whole) fractional += links.minimum_extra();
  return static_cast<double>(whole) + fractional;
}

double character_steps_bound(int c, int point, bool least, bool active_taxa) {
  const CharCode& cc = charcodes[c];
  {
    const Keep<int> only_active = keep_check_only_active_taxa(active_taxa ? 1 : check_only_active_taxa);
    set_one_charcode(c);
  }
  if (cc.continuous) return least ? cc.contmin : cc.contmax;
  if (landmark_kind(cc)) return least ? return_one_land_min(c, point) : return_one_land_max(c, point);
  return least ? cc.minsteps : cc.maxsteps;
}

double character_extra_steps(int c) {
  const CharCode& cc = charcodes[c];
  if (landmark_kind(cc)) return cc.auxsteps - return_one_land_min(c, -1);
  if (cc.continuous) return cc.auxsteps - cc.contmin;
  return cc.cursteps - cc.minsteps;
}

double tree_homoplasy(double value) {
  double sum = 0;
  if (data_kind(CharKind::links).units()) {
    // Complexes share their steps among their members: the least possible
    // weighted score comes off the score.
    for (int c = 0; c < nc; ++c) {
      const CharCode& cc = charcodes[c];
      if (!cc.active) continue;
      const double least = landmark_kind(cc) ? return_one_land_min(c, -1) : cc.continuous ? cc.contmin : cc.minsteps;
      sum += cc.weight * least;
    }
    return value - sum;
  }
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].active) sum += character_extra_steps(c);
  return sum;
}

void all_land_minima_to_redo(int rescaled) {
  if (!landusermins) return;
  for (int p = 0; p < totlands; ++p)
    if (landusermins[p] >= 0) landusermins[p] = rescaled ? -3 : -2;
}

double must_re_search_lands_error(int point) {
  const double m = landusermins[point];
  if (m == -2)
    errmsg(
        "Sorry, under implied weighs, activating/deactivating taxa\nrequires re-calculation of minima.  Calculate "
        "again, \nwith \"lmark usmin =!\"");
  if (m == -3)
    errmsg(
        "Sorry, under implied weighs, rescaling requires re-calculation of minima.\nCalculate again, with \"lmark "
        "usmin =!\"");
  return m;
}

namespace {

// The lengths of the chosen points on a tree, with every weighting factor
// ignored, become their minima.
void handle_tree_land_minima(int t, const std::vector<signed char>& chars, const std::vector<signed char>& points) {
  wipetag(&schtag);
  int* tree = landmark_tree(t, true);
  const Keep<int> plain = keep_avoid_all_wt_factors(1);
  for (int c = 0; c < nc; ++c) {
    if (chars[c] <= 0 || !is_configuration(c)) continue;
    const int conf = goestoland[c];
    reset_landrandseed();
    for (int i = 0; i < gnumrecs[conf] && i < static_cast<int>(points.size()); ++i) {
      LandPoint& p = landlist[landstartpoint[conf] + i];
      if (points[i] <= 0 || !p.positions) continue;
      landusermins[landstartpoint[conf] + i] = landoptimize(tree, &p);
    }
  }
}

// The search packing of the landmark configurations alone (every weight
// 1), as the searches prepare it.
void pack_configurations_for_search() {
  std::deque<Keep<uint8_t>> active;
  std::deque<Keep<int32_t>> weights;
  for (int c = 0; c < nc; ++c) {
    active.emplace_back(charcodes[c].active, is_configuration(c));
    weights.emplace_back(charcodes[c].weight, 1);
  }
  for (const CommandEntry* e = comtable; e && e->name; ++e)
    if (std::string_view(e->name) == "sectsch") precheck(e->handler, ';');
}

// Each selected point alone (user weight 1, factor 1, its character's
// weight 1) gets as minimum the score of a Wagner tree swapped by TBR.
void set_searched_user_minima(const std::vector<signed char>& chars, const std::vector<signed char>& points) {
  auto selected = [&](const LandPoint& p) {
    return chars[static_cast<size_t>(p.character)] > 0 && p.landmark < static_cast<int>(points.size()) &&
           points[static_cast<size_t>(p.landmark)] > 0;
  };
  int total = 0, done = 0;
  for (int i = 0; i < totpoints; ++i) total += selected(landlist[i]);
  std::deque<Keep<double>> kept;
  for (int i = 0; i < totpoints; ++i) {
    kept.emplace_back(landlist[i].userwt, 0.0);
    kept.emplace_back(landlist[i].factor, 1.0);
  }
  const Keep<char> quiet = keep_report_status(0);
  int stopped_at = -1;
  for (int i = 0; i < totpoints && !userstop; ++i) {
    LandPoint& p = landlist[i];
    if (!selected(p)) continue;
    dildit(done, total, "Calculating");
    const Keep<int32_t> weight(charcodes[p.character].weight, 1);
    p.userwt = 1;
    const double score = wagner_and_tbr(trees_in_mem);
    p.userwt = 0;
    if (userstop) {
      stopped_at = i;
      break;
    }
    landusermins[landstartpoint[p.config] + p.landmark] = score;
    ++done;
  }
  erdil();
  std::string text = fmt("Calculated minima for %i ", done);
  if (done != total) text += fmt("of %i ", total);
  text += "landmarks";
  if (stopped_at >= 0)
    text += fmt("\n(search interrupted on character %i, landmark %i)", landlist[stopped_at].character,
                landlist[stopped_at].landmark);
  joinem(text, "\n");
  did_searched_minima = 1;
}

void list_minima() {
  joinem("lmark usmin ", "\n");
  for (int c = 0; c < nc; ++c) {
    if (!is_configuration(c)) continue;
    const int conf = goestoland[c];
    for (int p = 0; p < gnumrecs[conf]; ++p) {
      joinem(fmt("  =%-2.3f %3i/%-3i  ", landlist[landstartpoint[conf] + p].minscore, c, p));
      if (p % 4 == 3) joinem("\n");
    }
    if (gnumrecs[conf] % 4) joinem("\n");
  }
  joinem(";", "\n");
}

}  // namespace

// usmin: with nothing more, lists the minima (estimated where none is set);
// otherwise groups "=" value, "=*", "=(tree)" with a list of characters and
// after "/" of points. Every weight counts as 1 and only the landmark
// configurations are active while the minima are found.
void handle_land_minima() {
  wipetag(&opttag);
  wipetag(&schtag);
  if (!landnc) errmsg("No landmark data read!");
  {
    std::deque<Keep<uint8_t>> active;
    std::deque<Keep<int32_t>> weights;
    for (int c = 0; c < nc; ++c) {
      active.emplace_back(charcodes[c].active, is_configuration(c));
      weights.emplace_back(charcodes[c].weight, 1);
    }
    if (peep() == ';') {
      const Keep<int> piwe = keep_dopiwe(1);
      optmem();
      list_minima();
      wipetag(&opttag);
      return;
    }
  }
  const Keep<int> piwe = keep_dopiwe(0);
  // Whatever ends the option, the search state this command opened is
  // closed and its memory goes; a state it did not open is left alone.
  struct SearchEnd {
    bool opened = false;
    ~SearchEnd() {
      if (!opened) return;
      close_search();
      wipetag(&schtag);
    }
  } search_end;
  bool warned = false, by_trees = false;
  while (gotc('=')) {
    double value = 0;
    int tree = -1;
    bool search = false;
    if (gotc('*')) {
      value = -1;
    } else if (gotc('!')) {
      if (by_trees) errmsg("Cannot use search and tree scores together\n(use separate \"lmark usmin\" commands)");
      search = true;
      if (!schtag) {
        search_end.opened = true;
        pack_configurations_for_search();
      }
    } else if (gotc('(')) {
      tree = gtnu();
      isatree(tree);
      if (!gotc(')')) errmsg("Expected closing parenthesis");
    } else {
      value = gtdouble();
      if (value < 0) errmsg("Give a minimum of 0 or more, \"*\", or \"(tree)\"");
    }
    std::vector<signed char> chars(static_cast<size_t>(nc));
    const bool listed = read_scope(chars.data(), 0, nc, "character", charnames, option_word_ends(charnames)) != 0;
    bool other = false;
    int most = 0;
    for (int c = 0; c < nc; ++c) {
      if (!listed) chars[c] = 1;
      if (chars[c] > 0 && !is_configuration(c)) {
        other = listed;
        chars[c] = 0;
      }
      if (chars[c] > 0) most = std::max(most, gnumrecs[goestoland[c]]);
    }
    if (other && !warned && !menuing) {
      warned = true;
      warnem("Some of the characters given are not landmark\nconfigurations. They will be ignored.");
    }
    std::vector<signed char> points(static_cast<size_t>(std::max(most, 1)), 1);
    if (gotc('/') && most > 0 &&
        !read_scope(points.data(), 0, most, "landmark", named_single_landlist(chars.data()),
                    option_word_ends(named_single_landlist(chars.data()))))
      std::fill(points.begin(), points.end(), 1);
    if (tree >= 0) {
      by_trees = true;
      handle_tree_land_minima(tree, chars, points);
      continue;
    }
    if (search) {
      if (trees_in_mem >= maxtrees) errmsg("To calculate minimum, there must be space in memory for at least one tree");
      set_searched_user_minima(chars, points);
      if (userstop) break;
      continue;
    }
    for (int c = 0; c < nc; ++c) {
      if (chars[c] <= 0) continue;
      const int conf = goestoland[c];
      for (int p = 0; p < gnumrecs[conf] && p < most; ++p)
        if (points[p] > 0) landusermins[landstartpoint[conf] + p] = value;
    }
    did_searched_minima = 0;
  }
  wipetag(&opttag);
}

int land_has_weighted_points(int character) {
  if (!is_configuration(character) || !landuserwts) return 0;
  const int conf = goestoland[character];
  for (int p = 0; p < gnumrecs[conf]; ++p)
    if (landuserwts[landstartpoint[conf] + p] > 0) return 1;
  return 0;
}

double giveme_a_land_factor(int g, int l) {
  ready_packing();
  return landlist[landstartpoint[g] + l].factor;
}

double giveme_a_land_wt(int g, int l) {
  ready_packing();
  const double u = landuserwts[landstartpoint[g] + l];
  return u >= 0 ? u : 1;
}

double giveme_a_land_maxptdist(int g, int l) {
  ready_packing();
  return landlist[landstartpoint[g] + l].maxdist;
}

double land_point_coordinate(int g, int l, int node, int axis) {
  optmem();
  const LandPoint& p = landlist[landstartpoint[g] + l];
  if (!p.positions || node < 0 || node >= nodz) return LAND_MISSING;
  const LandCoord& q = p.positions[node];
  return axis == 0 ? q.x : axis == 1 ? q.y : q.z;
}

double land_cell_size(int g, int l, int axis) {
  optmem();
  const LandPoint& p = landlist[landstartpoint[g] + l];
  const double div = divcells > 0 ? divcells : 1;
  return (axis == 0 ? p.xmax - p.xmin : axis == 1 ? p.ymax - p.ymin : p.zmax - p.zmin) / div;
}

int land_dimension_of(int character) {
  if (character < 0 || character >= nc) return 0;
  if (is_configuration(character)) return landims[goestoland[character]];
  return charcodes[character].continuous ? 1 : 0;
}

int is_land_point_an_apo(int node, int other, int g, int p) {
  if (!landlist || g < 0 || g >= landnc || p < 0 || p >= gnumrecs[g]) return 0;
  const LandPoint& lp = landlist[landstartpoint[g] + p];
  if (!lp.positions) return 0;
  const LandCoord &a = lp.positions[node], &b = lp.positions[other];
  if (land_missing(a)) return 0;
  auto moved = [](double u, double v) {
    const double d = std::fabs(u - v);
    return d > min_coord_shif && d > 1e-8;
  };
  return moved(a.x, b.x) || moved(a.y, b.y) || (lp.dims == 3 && moved(a.z, b.z));
}

namespace {

// The edge that joins the root's two children is one branch, which the tree
// length counts once; the root itself is never moved by the passes. So
// branches are measured with the root standing at one of its children (a
// taxon when there is one, else the higher-numbered): the other child's
// branch is then the whole edge, and the lengths of all branches add up to
// the tree length.
int root_stand(int c1, int c2) {
  if (c1 < 0 || c2 < 0) return c1 >= 0 ? c1 : c2;
  if (c1 < nt) return c1;
  if (c2 < nt) return c2;
  return std::max(c1, c2);
}
// From a parent array (tree[nt] nodes in use), and from the child lists of
// the tree last optimised.
int root_stand_in(const int* tree) {
  int c[2] = {-1, -1}, found = 0;
  for (int x = 0; x < tree[nt] && x < nodz && found < 2; ++x)
    if (x != nt && tree[x] == nt) c[found++] = x;
  return root_stand(c[0], c[1]);
}
int root_stand_in_lists() {
  const int c1 = lef ? lef[nt] : -1;
  return root_stand(c1, c1 >= 0 && sis ? sis[c1] : -1);
}

// Calls visit(point, length) for every point that counts for branches and has
// both ends of the branch from ancestor to node, until visit returns true;
// says whether one did. The root (ancestor) stands at node slot `stand`.
// The root as node and a tree without landmark points visit nothing.
template <class Visit>
bool visit_branch_lengths(int node, int ancestor, int stand, Visit visit) {
  if (node == nt || ancestor <= 0 || !landlist) return false;
  const int other = ancestor == nt ? stand : ancestor;
  if (other < 0 || other == node) return false;
  for (int k = 0; k < totpoints; ++k) {
    const LandPoint& p = landlist[k];
    if (!counts_for_branches(p)) continue;
    const double d = branch_distance(p, node, other);
    if (d >= 0 && visit(p, d)) return true;
  }
  return false;
}

}  // namespace

double brlen_4_lands(int node, const int* tree) {
  double total = 0;
  if (node == nt) return total;
  const int stand = tree[node] == nt ? root_stand_in(tree) : -1;
  visit_branch_lengths(node, tree[node], stand, [&](const LandPoint& p, double d) {
    total += d * p.factor * charcodes[p.character].weight * p.userwt;
    return false;
  });
  return total;
}

namespace {
// A point supports a branch when it moves along it by more than the
// smallest change that counts; a point that adds no length (no weight, no
// scale) supports nothing, so that points left out by resampling do not
// hold groups together.
bool supports(const LandPoint& p, double d) {
  return p.userwt > 0 && p.factor != 0 && charcodes[p.character].weight > 0 && d > min_coord_shif && d >= 1e-8;
}
}  // namespace

int land_branch_support(int node, int ancestor) {
  const int stand = ancestor == nt ? root_stand_in_lists() : -1;
  return visit_branch_lengths(node, ancestor, stand, supports) ? 1 : 0;
}

int is_land_branch_sup(int node, const int* tree) {
  if (node == nt) return 0;
  const int stand = tree[node] == nt ? root_stand_in(tree) : -1;
  return visit_branch_lengths(node, tree[node], stand, supports) ? 1 : 0;
}

double landcost_of_loosing_branch(int node, const int* tree) {
  double total = 0;
  if (node == nt) return total;
  const int stand = tree[node] == nt ? root_stand_in(tree) : -1;
  visit_branch_lengths(node, tree[node], stand, [&](const LandPoint& p, double d) {
    const double w = charcodes[p.character].weight;
    if (dopiwe) {
      const double g = p.divscore - p.minscore;
      total += ((d + g) / (konk + d + g) - g / (konk + g)) * p.weight * w;
    } else {
      total += d * p.factor * w * p.userwt;
    }
    return false;
  });
  return total;
}

double Distanciero_3d(double x1, double y1, double z1, double x2, double y2, double z2) {
  const double dx = x1 - x2, dy = y1 - y2, dz = z1 - z2;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void landrandinit(int k) {
  const unsigned seed =
      base_landrandseed ? static_cast<unsigned>(base_landrandseed) : static_cast<unsigned>(std::time(nullptr));
  if (k < 0) {
    landrandseed = seed;
  } else if (static_cast<size_t>(k) < thread_ranseed_list.size()) {
    thread_ranseed_list[static_cast<size_t>(k)] = seed;
  }
}

int landrand(int k) {
  if (k < 0) return landrand();
  if (static_cast<size_t>(k) >= thread_ranseed_list.size()) return 0;
  unsigned& s = thread_ranseed_list[static_cast<size_t>(k)];
  s = s * 1103515245u + 12345u;
  return static_cast<int>((s >> 16) & 0x7fff);
}

void alloc_thread_ranseed_list(int n) { thread_ranseed_list.assign(static_cast<size_t>(std::max(n, 0)), 1u); }
