// A packing of random search data written by hand for the engine's tests:
// characters of every cell group (2-, 4-, 8-, 16- and 32-bit fields, step
// matrices, continuous ranges) laid out in the packed rows, records and
// cost vectors that the search packing would build, in plain vectors; and
// the score of any tree counted character by character (the cheapest
// assignment of states, by brute force over the subtree costs).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "tests/support/brute_lengths.h"

// Draws random characters, lays them out in vectors the object owns and points the engine's
// globals into those vectors, while keeping the plain characters to recount any tree
// independently. The calls go in order: make fills chars, lay_out numbers them and publishes the
// packing, and only then do char_steps and score work, since they read globals and weighting sets
// that lay_out fills. The object must outlive every engine call that uses the packing.
// record_index, word_of and shift_of turn a character's number within its group into its place in
// the packed data.
enum class Weighting { uniform, classes, individual, implied, extended };

struct HandChar {
  int group = 0;                // 0..2 bit-packed (2, 4, 8 bits), 3: 16-bit, 4: 32-bit, 5: Sankoff, 6: continuous
  int states = 2;               // states (discrete)
  std::vector<uint32_t> cells;  // per terminal its states (missing: all n bits), or its range
  std::vector<std::vector<int>> costs;  // Sankoff: cost from s to t
  bool ancestral = false;               // Sankoff: the root takes one of terminal 0's states
  int weight = 1, base = 1, internal = 0, divisor = 1;
  int32_t code = 0;  // extended implied weighting: 0 own fit, 0x10000001 constant, 0x30000000 + set
  int record = -1;   // its record (continuous: its index)
};

class HandPacking {
 public:
  std::vector<HandChar> chars;
  int taxa = 0;
  Weighting weighting = Weighting::uniform;

  // Random characters of every kind for `taxa` terminals.
  void make(std::mt19937& rng, int taxa_, Weighting w, int scale = 1) {
    taxa = taxa_;
    weighting = w;
    chars.clear();
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    // pick(n) gives 0 to n - 1, so any group can come out empty. The braces fix the order of the
    // draws, and scale enlarges only the three bit-packed groups.
    const int counts[7] = {pick(40 * scale), pick(20 * scale), pick(8 * scale), pick(4), pick(3), pick(4), pick(3)};
    const int max_states[5] = {2, 4, 8, 16, 32};
    for (int g = 0; g < 7; ++g)
      for (int i = 0; i < counts[g]; ++i) {
        HandChar c;
        c.group = g;
        // Beyond the 2-bit group the state count is too large for the next narrower field: 3 to 4,
        // 5 to 8, 9 to 16 and 17 to 32 states.
        if (g < 5)
          c.states = g == 0 ? 2 : std::max(2, max_states[g] / 2 + 1 + pick(max_states[g] / 2));
        else if (g == 5)
          c.states = 2 + pick(5);
        c.cells.resize(static_cast<size_t>(taxa));
        // Shifting a 32-bit value by 32 is undefined, so 32 states need their own case.
        const uint32_t all = c.states >= 32 ? 0xFFFFFFFFu : (1u << c.states) - 1;
        for (int t = 0; t < taxa; ++t) {
          if (g == 6) {
            if (pick(10) == 0) {
              // Low end 0 and high end 65535: this range overlaps every other one and so never
              // adds a gap.
              c.cells[t] = 0xFFFF0000u;
            } else {
              // The high end stays below 23000 and fits its 16 bits. Three times in four the range
              // is a single point.
              const uint32_t lo = static_cast<uint32_t>(pick(20000)), hi = lo + (pick(4) ? 0 : pick(3000));
              c.cells[t] = lo | hi << 16;
            }
            continue;
          }
          const int kind = pick(12);
          // Few states in use, so that sets meet often.
          const int used = std::min(c.states, 2 + pick(3));
          if (kind == 0)
            c.cells[t] = all;
          else if (kind == 1)
            c.cells[t] = (1u << pick(used)) | (1u << pick(used));
          else
            c.cells[t] = 1u << pick(used);
        }
        if (g == 5) {
          // The diagonal stays 0 and the other costs are drawn as 1 to 4, each direction on its
          // own. The detour loop below needs the intermediate state k outermost to find the
          // cheapest path in one pass: a cost of 4 with a detour of 1 + 1 becomes 2.
          c.costs.assign(static_cast<size_t>(c.states), std::vector<int>(static_cast<size_t>(c.states), 0));
          for (int s = 0; s < c.states; ++s)
            for (int t = 0; t < c.states; ++t)
              if (s != t) c.costs[s][t] = 1 + pick(4);
          // The triangle inequality holds, as the program's cost tables keep it.
          for (int k = 0; k < c.states; ++k)
            for (int s = 0; s < c.states; ++s)
              for (int t = 0; t < c.states; ++t) c.costs[s][t] = std::min(c.costs[s][t], c.costs[s][k] + c.costs[k][t]);
          c.ancestral = pick(5) == 0;
          c.divisor = 1 + pick(2);
        }
        switch (w) {
          case Weighting::uniform:
            break;
          case Weighting::classes:
          case Weighting::individual:
            c.weight = pick(5);  // 0 included
            break;
          case Weighting::implied:
          case Weighting::extended:
            c.weight = 1 + pick(3);
            c.base = 1 + pick(3);
            c.internal = pick(3) ? 0 : pick(4);
            break;
        }
        if (w == Weighting::extended) {
          const int k = pick(6);
          // Half the draws keep the character's own fit, one in six takes the constant code, and
          // two in six join set 0 or 1.
          c.code = k < 3 ? 0 : k == 3 ? 0x10000001 : 0x30000000 + pick(2);
          // With its own fit a Sankoff character carries its divisor, 1 or 2, in the code; score
          // divides the extra steps by it.
          if (g == 5 && c.code == 0) c.code = c.divisor;
        } else if (g == 5) {
          c.code = c.divisor;
        }
        chars.push_back(c);
      }
    // Under class weights the 2-, 4- and 8-bit characters of one word share a weight.
    if (w == Weighting::classes) {
      int word_of_group[3] = {16, 8, 4}, at[3] = {0, 0, 0}, weight[3] = {1, 1, 1};
      for (HandChar& c : chars)
        if (c.group < 3) {
          // A new weight is drawn at the first character of each word, such as the 17th 2-bit one.
          // This matches word_of because lay_out numbers each group in the order of chars.
          if (at[c.group]++ % word_of_group[c.group] == 0) weight[c.group] = pick(4);
          c.weight = weight[c.group];
        }
    }
  }

  // Lays the characters out in the globals of the packed search data.
  void lay_out() {
    packing_state.ntax = packing_state.realntax = data_set.nt = taxa;
    // Terminals are nodes 0 to taxa - 1, the root is node taxa and the other internal nodes
    // follow: 5 taxa give nodes 0 to 8.
    packing_state.hinod = data_set.nodz = 2 * taxa - 1;
    int fields[7] = {};
    // Numbers run separately within each group. Every offset below and all the place methods
    // depend on them, so this comes first.
    for (HandChar& c : chars) c.record = fields[c.group]++;
    // nc2, nc4 and nc8 are cumulative ends in words, each group rounded up to whole words: 17, 9
    // and 5 characters give 2, 4 and 6. nc16 and nc32 count characters instead.
    nc2 = (fields[0] + 15) / 16;
    nc4 = nc2 + (fields[1] + 7) / 8;
    nc8 = nc4 + (fields[2] + 3) / 4;
    nc16 = fields[3];
    nc32 = fields[4];
    ncsan16 = 0;
    ncsan32 = fields[5];
    num_cont = true_num_cont = fields[6];
    // From here the offsets are in words of a row: two 16-bit characters share a word, and each
    // 32-bit or Sankoff character takes a whole one.
    type32shift = nc8 + (nc16 + 1) / 2;
    san16shift = san32shift = type32shift + nc32;
    char_cells = san32shift + ncsan32;
    // Counts fields, not characters, so the padding at the end of a group has records too: ends 2,
    // 4 and 6 give 32 + 16 + 8 = 56. The 16-bit group is likewise rounded up to an even number.
    num_packed_chars = 16 * nc2 + 8 * (nc4 - nc2) + 4 * (nc8 - nc4);
    non_sankoff_chars = belowsan = num_packed_chars + ((nc16 + 1) & ~1) + nc32;
    totnc = belowsan + ncsan32;
    have_unpacked = nc16 || nc32 || ncsan32 || num_cont;
    step_lag = 0;
    continuous_step_lag = 0;
    uniform_weights = weighting == Weighting::uniform;
    store_individual_weights = weighting != Weighting::uniform && weighting != Weighting::classes;
    weighting_switches.dopiwe = weighting == Weighting::implied || weighting == Weighting::extended;
    xdopiwe_stat = weighting == Weighting::extended;
    weighting_switches.doautowt = 0;
    have_asymmetric = 0;
    records.assign(static_cast<size_t>(totnc), PackedCharRecord{});
    indcc = records.data();
    // The spare element keeps the pointer on real storage when there are no bit-packed words.
    globwts_v.assign(static_cast<size_t>(nc8) + 1, 1);
    globwts = globwts_v.data();
    // All bits set makes the unused fields of a shared word read as missing entries; set_cell
    // later changes only the fields of real characters.
    rows.assign(static_cast<size_t>(hinod) * 5 * char_cells, 0xFFFFFFFFu);
    nodes.assign(static_cast<size_t>(hinod), PackedNodeSets{});
    // One flat vector holds five rows per node: with 11 words a row, row 1 of node 2 starts at (2
    // * 5 + 1) * 11 = 121. Resizing the vector would leave these pointers dangling.
    for (int v = 0; v < hinod; ++v)
      for (int r = 0; r < 5; ++r) nodes[v].row[r] = &rows[(static_cast<size_t>(v) * 5 + r) * char_cells];
    pem = nodes.data();
    cont_records.assign(static_cast<size_t>(num_cont), ContinuousRecord{});
    contcodes = cont_records.data();
    // The extra cell in each row keeps the addresses below valid when there are no continuous
    // characters.
    cont_rows.assign(static_cast<size_t>(hinod) * 3 * (num_cont + 1), 0);
    cont_nodes.assign(static_cast<size_t>(hinod), ContinuousNodeRows{});
    for (int v = 0; v < hinod; ++v)
      for (int r = 0; r < 3; ++r) cont_nodes[v].row[r] = &cont_rows[(static_cast<size_t>(v) * 3 + r) * (num_cont + 1)];
    contmat = cont_nodes.data();
    cost_rows.clear();
    cost_ptrs.assign(static_cast<size_t>(hinod) * 4 * (ncsan32 + 1), nullptr);
    costs_v.assign(static_cast<size_t>(hinod), SankoffNodeCosts{});
    sankoff_rows.clear();
    sankoff_row_ptrs.clear();
    // The cost rows of all Sankoff characters are joined in the order of chars. The later loop
    // must visit them in the same order, as at_row counts through them: after a 3-state character
    // the next one starts at row 3.
    for (HandChar& c : chars)
      if (c.group == 5)
        for (auto& r : c.costs) sankoff_rows.emplace_back(r.begin(), r.end());
    size_t at_row = 0;
    sankoff_row_ptrs.resize(sankoff_rows.size());
    for (size_t i = 0; i < sankoff_rows.size(); ++i) sankoff_row_ptrs[i] = sankoff_rows[i].data();
    cost_rows.assign(static_cast<size_t>(hinod) * 4 * ncsan32 * 32, 0);
    for (int v = 0; v < hinod; ++v)
      for (int x = 0; x < 4; ++x) {
        int32_t** p = &cost_ptrs[(static_cast<size_t>(v) * 4 + x) * (ncsan32 + 1)];
        costs_v[v].vec[x] = p;
        // Each vector has room for 32 states whatever the character uses. With two Sankoff
        // characters, node 1, vector 2, character 1 starts at ((1 * 4 + 2) * 2 + 1) * 32 = 416.
        for (int k = 0; k < ncsan32; ++k) p[k] = &cost_rows[((static_cast<size_t>(v) * 4 + x) * ncsan32 + k) * 32];
      }
    wkcostmat = costs_v.data();
    sets_v.assign(2, WeightingSet{});
    xdopiwe_setlist = sets_v.data();
    xdopiwe_numpacksets = weighting == Weighting::extended ? 2 : 0;
    for (HandChar& c : chars) {
      if (c.group == 6) {
        ContinuousRecord& r = cont_records[c.record];
        r.weight = c.weight;
        // Continuous steps are kept in thousandths, so a base of 2 becomes 2000.
        r.min_steps = c.base * 1000;
        r.internal_steps = c.internal * 1000;
        // Continuous records mark the constant weighting with 1, where the discrete ones use
        // 0x10000001.
        r.set_code = c.code == 0x10000001 ? 1 : c.code;
        for (int t = 0; t < taxa; ++t) contmat[t].row[0][c.record] = c.cells[t];
        continue;
      }
      PackedCharRecord& r = records[record_index(c)];
      r.weight = c.weight;
      r.base_steps = c.base;
      r.internal_steps = c.internal;
      r.set_code = c.code;
      r.states = static_cast<uint8_t>(c.states);
      if (c.group == 5) {
        r.costs = &sankoff_row_ptrs[at_row];
        at_row += static_cast<size_t>(c.states);
        r.ancestral = c.ancestral;
        for (int t = 0; t < taxa; ++t) {
          int32_t* v = wkcostmat[t].vec[COST_DOWN][c.record];
          // A terminal may take any state of its set for free and no other state.
          for (int s = 0; s < c.states; ++s) v[s] = (c.cells[t] >> s & 1) ? 0 : IMPOSSIBLE_COST;
        }
      }
      // Characters sharing a word write the same value here, because make gave them one weight.
      if (c.group < 3 && weighting == Weighting::classes) globwts_v[word_of(c)] = c.weight;
      for (int t = 0; t < taxa; ++t) set_cell(pem[t].row[ROW_DOWN], c, c.cells[t]);
    }
    for (int s = 0; s < 2; ++s) {
      sets_v[s].total_weight = 0;
      // The full base, 0 or 1, is also the starting value of set_steps in score; the two must
      // agree.
      sets_v[s].full_base = s;
    }
    // The low 28 bits of the code are the set's index. A set without members gets weight 1 below,
    // which keeps the division in score defined.
    for (const HandChar& c : chars)
      if (c.code >= 0x30000000) sets_v[c.code & 0xFFFFFFF].total_weight += static_cast<uint32_t>(c.weight);
    for (auto& s : sets_v)
      if (!s.total_weight) s.total_weight = 1;
    tnodsize_v.assign(static_cast<size_t>(hinod) + 1, 1);
    tnodsize = tnodsize_v.data();
    // The constant 3 is written out again in concave and score, so a change here must be made
    // there too.
    weighting_settings.konk = 3;
    multik_is_on = 0;
    weighting_settings.userdef_weighting_func = 0;
    xdopiwe_eqsteps = 0;
    xdopiwe_user_factor = 1;
    // The engine's own set-up runs last, once the records, rows and weights are in place.
    init_bassteps();
    if (dopiwe) init_weighting_stuff();
    set_score_checkers();
  }

  // Follows the padded field counts of lay_out: with two words of 2-bit fields, 4-bit character 3
  // has record 32 + 3 = 35. Continuous characters have records of their own and must not be passed
  // here.
  int record_index(const HandChar& c) const {
    switch (c.group) {
      case 0:
        return c.record;
      case 1:
        return 16 * nc2 + c.record;
      case 2:
        return 16 * nc2 + 8 * (nc4 - nc2) + c.record;
      case 3:
        return num_packed_chars + c.record;
      case 4:
        return num_packed_chars + ((nc16 + 1) & ~1) + c.record;
      default:
        return belowsan + c.record;
    }
  }
  // With nc2 = 2, 4-bit character 9 lies in word 2 + 9 / 8 = 3, and shift_of puts it at bit 4 * (9
  // % 8) = 4.
  int word_of(const HandChar& c) const {
    switch (c.group) {
      case 0:
        return c.record / 16;
      case 1:
        return nc2 + c.record / 8;
      case 2:
        return nc4 + c.record / 4;
      case 3:
        return nc8 + c.record / 2;
      case 4:
        return type32shift + c.record;
      default:
        return san32shift + c.record;
    }
  }
  int shift_of(const HandChar& c) const {
    switch (c.group) {
      case 0:
        return 2 * (c.record % 16);
      case 1:
        return 4 * (c.record % 8);
      case 2:
        return 8 * (c.record % 4);
      case 3:
        return 16 * (c.record % 2);
      default:
        return 0;
    }
  }
  // Defined for groups 0 to 5 only; the table has no entry for continuous characters.
  uint32_t field_mask(const HandChar& c) const {
    const int bits[6] = {2, 4, 8, 16, 32, 32};
    return bits[c.group] == 32 ? 0xFFFFFFFFu : (1u << bits[c.group]) - 1;
  }
  void set_cell(uint32_t* row, const HandChar& c, uint32_t set) const {
    uint32_t& w = row[word_of(c)];
    const uint32_t m = field_mask(c) << shift_of(c);
    // A missing entry has every bit of its field set.
    const uint32_t all = c.states >= 32 ? 0xFFFFFFFFu : (1u << c.states) - 1;
    // A 3-state character with set 7 is stored as 15 in its 4-bit field, and get_cell returns that
    // 15, not the 7 in cells.
    const uint32_t v = set == all ? field_mask(c) : set;
    // Only the character's own bits change, so neighbours in the word survive. The shift binds
    // tighter than the mask.
    w = (w & ~m) | (v << shift_of(c) & m);
  }
  uint32_t get_cell(const uint32_t* row, const HandChar& c) const {
    return row[word_of(c)] >> shift_of(c) & field_mask(c);
  }

  // ---- the score of a tree counted character by character ----

  // Steps of a discrete character (cheapest assignment), or thousandths of
  // a continuous one, on the tree (parent array, packed numbering), or on
  // the subtree of node top.
  long long char_steps(const HandChar& c, const std::vector<int>& tree, int top = -1) const {
    // Without a top the count starts at the root; a terminal as top has no branches below it and
    // costs nothing.
    if (top < 0) top = ntax;
    if (top < ntax) return 0;
    std::vector<std::vector<int>> kids(static_cast<size_t>(hinod));
    for (int v = 0; v < hinod; ++v) {
      // A parent of 0 marks a node outside the tree, since terminal 0 cannot be a parent. The
      // root's own entry is read as the end of the internal nodes in use.
      if (v == ntax || !tree[v] || (v > ntax && v >= tree[ntax])) continue;
      // The recursions below take exactly two children, so every internal node under top must be
      // binary.
      kids[tree[v]].push_back(v);
    }
    if (c.group == 6) {
      // Intervals of additive optimisation, counted bottom-up.
      long long gaps = 0;
      std::function<std::pair<long long, long long>(int)> down = [&](int v) -> std::pair<long long, long long> {
        if (v < ntax) {
          const uint32_t x = c.cells[v];
          return {x & 0xFFFF, x >> 16};
        }
        auto a = down(kids[v][0]), b = down(kids[v][1]);
        // Disjoint ranges cost the distance between them, and the gap itself becomes the node's
        // range: 5-8 and 1-2 add 3 and leave 2-5. Overlapping ranges cost nothing and leave their
        // intersection.
        if (a.first > b.second) {
          gaps += a.first - b.second;
          return {b.second, a.first};
        }
        if (b.first > a.second) {
          gaps += b.first - a.second;
          return {a.second, b.first};
        }
        return {std::max(a.first, b.first), std::min(a.second, b.second)};
      };
      down(top);
      return gaps;
    }
    const int n = c.states;
    // Unit costs let unordered characters go through the same recursion as the Sankoff ones.
    Costs cost = [&](int s, int t) { return c.group == 5 ? c.costs[s][t] : (s == t ? 0 : 1); };
    std::function<StateCosts(int)> sub = [&](int v) -> StateCosts {
      if (v < ntax) return leaf(c.cells[v], n);
      return join({sub(kids[v][0]), sub(kids[v][1])}, cost);
    };
    const StateCosts at_top = sub(top);
    int best = INF;
    // The ancestral restriction holds only at the root of the whole tree; the top of a clipped
    // subtree may take any state.
    for (int s = 0; s < n; ++s)
      if (top != ntax || !c.ancestral || (c.cells[0] >> s & 1)) best = std::min(best, at_top[s]);
    return best;
  }

  // Extra steps of zero or less give 0; 3 extra steps give 3 / 6 = 0.5.
  static double concave(double e) { return e > 0 ? e / (3.0 + e) : 0; }

  // The score of a tree under the weighting of the packing; with a second
  // tree and a node of it, of the two together (a clipped tree and the
  // subtree clipped from it).
  double score(const std::vector<int>& tree, const std::vector<int>* other = nullptr, int top = -1) const {
    double total = 0;
    double set_steps[2] = {0, 1};
    const double factor = 1 / (1 + 3.0);
    for (const HandChar& c : chars) {
      // The steps of both parts are added before weighting because the curve is not additive: 1 +
      // 1 extra steps score 0.4 together but 0.25 each apart.
      const long long s = char_steps(c, tree) + (other ? char_steps(c, *other, top) : 0);
      if (!dopiwe) {
        total += c.group == 6 ? s * static_cast<double>(c.weight) / 1000 : static_cast<double>(s) * c.weight;
        continue;
      }
      // Steps beyond the base, in whole steps: a continuous count of 2500 with internal 1 and base
      // 2 gives 1.5. A discrete character with base 0 adds nothing.
      double e;
      if (c.group == 6)
        e = (s + c.internal * 1000.0 - c.base * 1000.0) / 1000;
      else if (!c.base)
        continue;
      else if (c.group == 5)
        e = (s + c.internal - c.base) / static_cast<double>(c.code > 0 && c.code <= 0x10000000 ? c.code : 1);
      else
        e = static_cast<double>(s + c.internal - c.base);
      // Members of a set are not scored alone: their weighted extra steps are pooled and go
      // through the curve once, after the loop.
      if (c.code >= 0x30000000)
        set_steps[c.code & 0xFFFFFFF] += c.group == 5 ? (s + c.internal - c.base) * c.weight : e * c.weight;
      else if (c.code == 0x10000001)
        total += e > 0 ? e * factor * c.weight : 0;
      else
        total += concave(e) * c.weight;
    }
    if (xdopiwe_stat)
      for (int j = 0; j < 2; ++j) {
        // The curve takes the mean extra steps per unit of weight: 9 pooled steps over weight 3
        // give x = 3 and a score of 0.5 * 3 = 1.5. An empty set 1 still adds 0.25 from its
        // starting step.
        const double n = sets_v[j].total_weight, x = set_steps[j] / n;
        total += x / (3.0 + x) * n;
      }
    return total;
  }

  // These vectors are the storage behind the engine's global pointers; only lay_out may resize
  // them, as it sets the pointers anew.
  std::vector<PackedCharRecord> records;
  std::vector<int> globwts_v, tnodsize_v;
  std::vector<uint32_t> rows, cont_rows;
  std::vector<PackedNodeSets> nodes;
  std::vector<ContinuousRecord> cont_records;
  std::vector<ContinuousNodeRows> cont_nodes;
  std::vector<int32_t> cost_rows;
  std::vector<int32_t*> cost_ptrs;
  std::vector<SankoffNodeCosts> costs_v;
  std::vector<std::vector<int32_t>> sankoff_rows;
  std::vector<int32_t*> sankoff_row_ptrs;
  std::vector<WeightingSet> sets_v;
};
