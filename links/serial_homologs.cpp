// Serial homologs: characters of repeated structures whose joint changes in
// one direction, beyond a number of weighted steps, count as one change.
// The definition ("xlinks *") is a record of the first character listed;
// the cost matrix of its complex takes the discount of every transformation
// from here, with a limit chosen automatically when the user gave none.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"

// Turns a definition of serial homologs into a link record, locates its members inside a complex
// and prices their joint changes. link_serial_homologs stores the limit given, or -1;
// fill_serial_trackers then sets the member positions and works out a negative limit;
// is_serial_decrease reads both, so it has to run last. A negative penalty marks an automatic
// limit whose absolute value is the number of weighted steps. The variable below is shared state
// that is_serial_decrease raises and nothing here lowers.
int xserial_multiplier = 0;

namespace {

size_t z(int i) { return static_cast<size_t>(i); }

// The lowest and highest observed state of character c (0 and 0 when none).
int lowest_state(int c) {
  // States are bits, so a set holding states 1 and 3 (binary 1010) gives 1 here and 3 in
  // highest_state. An empty set needs its own case, as countr_zero would return 32.
  const uint32_t s = static_cast<uint32_t>(charcodes[c].states);
  return s ? std::countr_zero(s) : 0;
}
int highest_state(int c) {
  const uint32_t s = static_cast<uint32_t>(charcodes[c].states);
  return s ? 31 - std::countl_zero(s) : 0;
}

// Additive discount of a change from x to y in every member, each member
// weighing w, beyond t weighted steps.
long long additive_discount(const std::vector<int>& x, const std::vector<int>& y, const std::vector<long long>& w,
                            long long t) {
  // Rises and falls are summed apart, so members moving in opposite directions do not add up to a
  // joint change.
  long long up = 0, up_max = 0, down = 0, down_max = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    // A negative state means that the member has none in this combination; it takes no part in the
    // sum.
    if (x[i] < 0 || y[i] < 0 || x[i] == y[i]) continue;
    if (x[i] < y[i]) {
      const long long u = (y[i] - x[i]) * w[i];
      up += u;
      up_max = std::max(up_max, u);
    } else {
      const long long d = (x[i] - y[i]) * w[i];
      down += d;
      down_max = std::max(down_max, d);
    }
  }
  long long discount = 0;
  // The largest single change stays at full cost even when t is lower, so one member changing
  // alone earns nothing. Two members going 0 to 1 at weight 10 give up = 20: the discount is 10
  // with t = 3, but 9 with t = 11.
  if (up > t) discount = up - std::max(up_max, t);
  if (down > t) discount += down - std::max(down_max, t);
  return discount;
}

// Costs are integers, so at weight 1 a discount smaller than a full step could only be 0, which
// leaves no room for an automatic limit.
[[noreturn]] void needs_weights_error() {
  errmsg(
      "Down-weighting joint changes of serial homologs when letting\nXOL set the step limit to begin penalizing "
      "requires\nthat the character weights be set to 2 or more...\nN.B. this is so because preventing illogical "
      "state assignments\nunder MP requires that the step discount is less than a full\nweighted step. E.g. giving "
      "all characters a weight=10, you\ncan set the down-weighting up to 9 (i.e. 0.90 of a weighted\nstep).");
}

// The three combinations of member states and their costs that the
// automatic limit compares.
struct Triangle {
  // Row 0 is the starting combination; rows 1 and 2 are two ends that differ in one member. The
  // end nearer to row 0 is row 1 for additive characters and row 2 for nonadditive ones, hence the
  // mirrored comparisons in the two searches.
  std::vector<int> rows[3];
  long long cost[3][3] = {};
};

// Tries limits upward from 3 and returns, negated, the first at which passing through the nearer
// end is strictly cheaper than overshooting to the farther end and coming back. With two members
// of states 0-1 and weight 10, t = 10 ties at 20 against 20, while t = 11 gives 20 against 21, so
// the result is -11.
int find_additive_penalty(const LinkRecord& r, long long w, const Triangle& tri) {
  // Past this limit no discount is left, and the comparison can no longer change.
  const long long last = tri.cost[0][1] + tri.cost[0][2] + tri.cost[1][2] + 3;
  const std::vector<long long> weights(tri.rows[0].size(), w);
  for (long long t = 3; t <= last; ++t) {
    long long d[3] = {};
    for (int k = 1; k <= 2; ++k) {
      // With a row equal to the start there is no change to compare, so the weight of the first
      // character serves as the limit, negated to stay automatic.
      if (tri.rows[k] == tri.rows[0]) return -charcodes[r.term_chars[0]].weight;
      d[k] = additive_discount(tri.rows[0], tri.rows[k], weights, t);
    }
    if (tri.cost[0][1] + tri.cost[1][2] - d[1] < tri.cost[0][2] + tri.cost[2][1] - d[2]) return static_cast<int>(-t);
  }
  return r.penalty;
}

int find_nonadditive_penalty(long long w, const Triangle& tri) {
  const size_t n = tri.rows[0].size();
  // A group of members reaching one state costs at most n * w, so no discount remains at this
  // limit.
  const long long last = static_cast<long long>(n) * w + 3;
  for (long long t = 3; t <= last; ++t) {
    long long d[3] = {};
    for (int k = 1; k <= 2; ++k) {
      std::vector<int> met;
      for (size_t p = 0; p < n; ++p) {
        const int c = tri.rows[k][p];
        // Each target state is handled once, at the first member that changes to it; the loop
        // below then gathers the other members reaching the same state.
        if (c == tri.rows[0][p] || std::find(met.begin(), met.end(), c) != met.end()) continue;
        met.push_back(c);
        long long g = 0;
        for (size_t q = p; q < n; ++q) g += tri.rows[k][q] == c && c != tri.rows[0][q] ? w : 0;
        if (g > t) d[k] += g - t;
      }
    }
    // Row 2 is the nearer end here. Two members at weight 10 tie up to t = 10 and give 20 against
    // 21 at t = 11, so the result is -11.
    if (tri.cost[0][2] + tri.cost[2][1] - d[2] < tri.cost[0][1] + tri.cost[1][2] - d[1]) return static_cast<int>(-t);
  }
  return -static_cast<int>(last);
}

long long first_nonzero_weight(const LinkRecord& r) {
  for (int i = 0; i < r.term_count; ++i)
    if (charcodes[r.term_chars[i]].weight) return charcodes[r.term_chars[i]].weight;
  return 0;
}

}  // namespace

void link_serial_homologs() {
  uint32_t streaks = 0;
  if (peep() == '(') {
    gtnb();
    for (int c = gtnb(); c != ')'; c = gtnb()) {
      if (c == EOF || c == ';') errmsg("Closing parenthesis expected...");
      // The range test comes first because c indexes tmpmask; a character without state bits is
      // then rejected.
      const uint32_t bits = c >= 0 && c < 256 ? tmpmask[c] : 0;
      if (!bits) myerr("Unrecognized state: %c", static_cast<char>(c));
      streaks |= bits;
    }
  }
  check_proper_names(false);
  const int first = acharnum();
  if (!xlinks_allowed || !LinkList || first < 0 || first >= linked_characters() || !LinkList[first].records)
    errmsg("You cannot define links (you need to enable links before reading data)");
  LinkSlot& slot = link_data.LinkList[first];
  if (slot.count >= xlinks_allowed)
    myerr(
        "You cannot describe more than %i conditions for a superordinate\ncharacter (change with \"xlinks=N\", prior "
        "to reading data)",
        xlinks_allowed);
  LinkRecord& r = slot.records[slot.count];
  // The other functions here recognise serial homologs by testing this bit of kind.
  r.kind = 8;
  r.homolog_mode = streaks;
  r.member_count = 0;
  r.allowed = 0xffffffffu;
  // The first character is a member too, so it counts toward xlinks_allowed, and a valid
  // definition needs a count of at least 2.
  r.term_count = 1;
  r.term_chars[0] = first;
  r.change_terms = 0;
  r.no_start = 0;
  r.condition[0] = 0;
  for (int c = peep(); c != '/' && c != ';' && c != EOF; c = peep()) {
    if (r.term_count >= xlinks_allowed)
      myerr("You cannot link more than %i serial homologs\n(change with \"xlinks=N\", prior to reading data)",
            xlinks_allowed);
    const int m = acharnum();
    if (m < 0 || m >= nc) myerr("No character %i", m);
    r.term_chars[r.term_count++] = m;
  }
  if (r.term_count < 2) errmsg("No linked character(s) specified!");
  for (int i = 0; i < r.term_count; ++i)
    for (int j = 0; j < i; ++j)
      if (r.term_chars[i] == r.term_chars[j]) errmsg("Cannot repeat serial homologs");
  // Stays negative unless a number follows the slash, which leaves the limit to
  // fill_serial_trackers.
  r.penalty = -1;
  if (peep() == '/') {
    gtnb();
    const int v = gtnu();
    if (v < 0) errmsg("Give number of joint steps beyond which cost is reduced");
    r.penalty = v;
    // The warning covers limits up to one full step: at weight 10 a limit of 10 triggers it and 11
    // does not.
    if (charcodes[first].weight >= v)
      warnem(
          "For parsimony, reducing steps to joint changes in serial homologs\nstarting from low numbers of steps is "
          "allowed only to test its effect! \nThis is not advised, as it can produce implicit violations\nof the "
          "triangle inequality in the individual characters,\neven for only two serial homologs.");
  }
  // The record is counted after every check has passed, so a rejected definition is not among the
  // slot's counted records.
  ++slot.count;
  slot.saved_count = slot.count;
  link_data.have_xlinks = 1;
}

// Returns the discount, as zero or a negative number, for going from recoded state a to b of
// complex n. The positions in member_chars must already have been set for this same complex.
int is_serial_decrease(int a, int b, int n, const LinkRecord& r) {
  if (!(r.kind & 8)) return 0;
  const NucleusRecord& x = xnuc[n];
  const int count = r.term_count;
  // Members outside the complex keep -1 in both vectors and are skipped below.
  std::vector<int> from(z(count), -1), to(z(count), -1);
  long long w = 0;
  int last = -1;
  for (int i = 0; i < count; ++i) {
    const int c = r.term_chars[i];
    const int pos = r.member_chars[i];
    if (pos >= 0 && pos < x.members) {
      from[z(i)] = x.combs[a][pos];
      to[z(i)] = x.combs[b][pos];
    }
    if (charcodes[c].weight) {
      // The highest weight stands for all members, and the last weighted member decides between
      // additive and nonadditive treatment.
      w = std::max<long long>(w, charcodes[c].weight);
      last = i;
    }
  }
  if (w < 2 && r.penalty < 0) needs_weights_error();
  if (last < 0) return 0;
  const long long t = std::abs(r.penalty);
  long long discount = 0;
  if (!charcodes[r.term_chars[last]].additive) {
    std::vector<int> seen;
    for (int i = 0; i < count; ++i) {
      const int xi = from[z(i)], yi = to[z(i)];
      if (xi < 0 || yi < 0 || xi == yi || std::find(seen.begin(), seen.end(), yi) != seen.end()) continue;
      // Members may start from different states; what makes the change joint is the shared target
      // yi. With three members reaching it at weight 10 and t = 11, k is 30 and the discount 19.
      seen.push_back(yi);
      long long k = w;
      if (charcodes[r.term_chars[i]].minsteps)
        for (int j = i + 1; j < count; ++j) {
          const int xj = from[z(j)], yj = to[z(j)];
          if (xj >= 0 && yj >= 0 && xj != yj && yj == yi) k += w;
        }
      if (k <= t) continue;
      discount += k - t;
      int can_take = 0;
      for (int j = 0; j < count; ++j) {
        const int c = r.term_chars[j];
        // Tests the span from lowest to highest state, so a state inside the span counts even if
        // it was not observed.
        can_take += lowest_state(c) <= yi && yi <= highest_state(c);
      }
      xserial_multiplier = std::max(xserial_multiplier, can_take - 1);
    }
  } else {
    discount = additive_discount(from, to, std::vector<long long>(z(count), w), t);
  }
  return static_cast<int>(-discount);
}

int find_max_serial_penalty(const LinkRecord& r) {
  const int count = r.term_count;
  Triangle tri;
  if (charcodes[r.term_chars[0]].additive) {
    const long long w = first_nonzero_weight(r);
    // Weightless members: no limit can make joint changes cheaper.
    if (!w) return r.penalty;
    int shortest = -1, shortest_range = 0;
    for (int i = 0; i < count; ++i) {
      const int c = r.term_chars[i], range = highest_state(c) - lowest_state(c);
      // Constant members are passed over, since lowering one by a step would put it below its
      // lowest state; on a tie the earlier member wins.
      if (range > 0 && (shortest < 0 || range < shortest_range)) {
        shortest = i;
        shortest_range = range;
      }
    }
    for (int i = 0; i < count; ++i) {
      const int c = r.term_chars[i];
      tri.rows[0].push_back(lowest_state(c));
      tri.rows[1].push_back(highest_state(c) - (i == shortest ? 1 : 0));
      tri.rows[2].push_back(highest_state(c));
    }
    for (int i = 0; i < count; ++i) {
      tri.cost[0][1] += (tri.rows[1][z(i)] - tri.rows[0][z(i)]) * w;
      tri.cost[0][2] += (tri.rows[2][z(i)] - tri.rows[0][z(i)]) * w;
      tri.cost[1][2] += (tri.rows[2][z(i)] - tri.rows[1][z(i)]) * w;
    }
    tri.cost[2][1] = tri.cost[1][2];
    return find_additive_penalty(r, w, tri);
  }
  std::vector<int> variable;
  for (int i = 0; i < count; ++i) {
    const int c = r.term_chars[i];
    if (charcodes[c].active && charcodes[c].weight && lowest_state(c) != highest_state(c)) variable.push_back(c);
  }
  if (variable.empty()) return charcodes[r.term_chars[0]].weight;
  std::vector<int> chosen, counts;
  std::vector<char> covered(variable.size(), 0);
  const int states = 8 * celldim;
  // Greedy cover: each round takes the state lying in the span of most members still uncovered,
  // the lowest on a tie, and ends when no state covers a new one. Spans 0-1, 1-2 and 3-4 give
  // states 1 and 3 with counts 2 and 1.
  for (;;) {
    int best = -1, best_count = 0;
    for (int s = 0; s < states; ++s) {
      if (std::find(chosen.begin(), chosen.end(), s) != chosen.end()) continue;
      int n = 0;
      for (size_t i = 0; i < variable.size(); ++i)
        n += !covered[i] && lowest_state(variable[i]) <= s && s <= highest_state(variable[i]);
      if (n > best_count) {
        best = s;
        best_count = n;
      }
    }
    if (best < 0) break;
    chosen.push_back(best);
    counts.push_back(best_count);
    for (size_t i = 0; i < variable.size(); ++i)
      if (lowest_state(variable[i]) <= best && best <= highest_state(variable[i])) covered[i] = 1;
    if (chosen.size() > 16) errmsg("Too many chunks of nonadditive chars.... can't handle");
  }
  std::vector<int> fillers;
  for (size_t k = 0; k < chosen.size(); ++k) {
    // A filler must differ from every chosen state and every earlier filler, or separate groups
    // would merge into one joint change. For chosen states 1 and 3 the fillers are 0 and 2.
    int f = 0;
    while (std::find(chosen.begin(), chosen.end(), f) != chosen.end() ||
           std::find(fillers.begin(), fillers.end(), f) != fillers.end())
      ++f;
    fillers.push_back(f);
    for (int p = 0; p < counts[k]; ++p) {
      tri.rows[0].push_back(chosen[k]);
      tri.rows[1].push_back(f);
      tri.rows[2].push_back(f);
    }
  }
  // Putting one member back to its starting state makes row 2 one change nearer. In the same
  // example the rows are 1,1,3 then 0,0,2 then 1,0,2.
  tri.rows[2][0] = chosen[0];
  const long long w = first_nonzero_weight(r);
  auto differ = [&](int x, int y) {
    long long n = 0;
    for (size_t p = 0; p < tri.rows[0].size(); ++p) n += tri.rows[x][p] != tri.rows[y][p];
    return n * w;
  };
  tri.cost[0][1] = differ(0, 1);
  tri.cost[0][2] = differ(0, 2);
  tri.cost[1][2] = tri.cost[2][1] = differ(1, 2);
  return find_nonadditive_penalty(w, tri);
}

void fill_serial_trackers(int n) {
  const NucleusRecord& x = xnuc[n];
  // Declared outside the loops, so all serial definitions met in the complex must share one
  // weight, whereas additivity is compared within a single definition.
  int complex_weight = -1;
  for (int k = 0; k < x.members; ++k) {
    LinkSlot& slot = link_data.LinkList[x.chars[k]];
    for (int i = 0; i < slot.count; ++i) {
      LinkRecord& r = slot.records[i];
      if (!(r.kind & 8)) continue;
      int additive = -1;
      for (int m = 0; m < r.term_count; ++m) {
        const int c = r.term_chars[m];
        // Inactive or weightless members, and those outside this complex, keep -1, which
        // is_serial_decrease reads as absent.
        r.member_chars[m] = -1;
        if (!charcodes[c].active || !charcodes[c].weight) continue;
        if ((complex_weight >= 0 && charcodes[c].weight != complex_weight) || charcodes[c].sankoff ||
            (additive >= 0 && charcodes[c].additive != additive))
          serial_link_error(n, r.term_chars, r.term_count);
        complex_weight = charcodes[c].weight;
        additive = charcodes[c].additive;
        for (int p = 0; p < x.members; ++p)
          if (x.chars[p] == c) r.member_chars[m] = p;
      }
      // An automatic limit that comes back negative is worked out again on the next call, and so
      // follows later changes of weight.
      if (r.penalty < 0) r.penalty = find_max_serial_penalty(r);
    }
  }
}

void straighten_serial_homo_wts() {
  for (int c = 0; c < linked_characters(); ++c) {
    if (!is_discrete(c)) continue;
    const LinkSlot& slot = LinkList[c];
    for (int i = 0; i < slot.count; ++i) {
      const LinkRecord& r = slot.records[i];
      if (!(r.kind & 8) || r.term_count < 1) continue;
      // One member drawn at random lends its weight to the whole definition, because
      // fill_serial_trackers rejects unequal nonzero weights. Weights 0, 2, 1 become all 0, all 2
      // or all 1. A character in two definitions ends with the weight set by the later one.
      const int w = charcodes[r.term_chars[std::rand() % r.term_count]].weight;
      for (int m = 0; m < r.term_count; ++m) charcodes[r.term_chars[m]].weight = w;
    }
  }
}
