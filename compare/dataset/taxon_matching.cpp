// Taxon matching: every taxon of the first dataset is paired with at most one
// taxon of the second, first by equal names, then by similar names, each
// similar pair put as a question; then the taxa left unpaired are listed with
// the best remaining name matches, and the macro lists of ":X" filled.
#include <cctype>
#include <string>
#include <vector>

#include "compare/dataset/dataset.h"
#include "core/core.h"

namespace {

constexpr double BEST_MATCH_LIMIT = 0.3333;  // least similarity of a proposed best match

// Both datasets share one index space: entries 0 to firstax - 1 are the first's taxa, firstax to
// tottax - 1 the second's. A negative taxcorresp entry means no partner yet.
bool unpaired(int entry) { return taxcorresp[entry] < 0; }

// Case is ignored. The size test comes first so that b[i] stays in range, and the casts are needed
// because std::tolower is undefined for a negative char.
bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The link is written in both directions, and combtax drops by one because two entries now stand
// for one taxon. Both must be unpaired on entry: pairing one twice would leave a stale back link
// and lower combtax again.
void pair_taxa(int i, int entry_of_second) {
  taxcorresp[i] = entry_of_second;
  taxcorresp[entry_of_second] = i;
  --combtax;
}

// A name cut to the width of the report's columns.
std::string column_name(const char* name) { return std::string(name ? name : "").substr(0, 45); }

void print(const std::string& text) { joinem(text); }

// The similarity threshold of name matching, another one for the guard's life.
class MatchLimit {
 public:
  explicit MatchLimit(double limit) { set_name_match_limit(limit); }
  ~MatchLimit() { set_name_match_limit(saved_); }
  MatchLimit(const MatchLimit&) = delete;
  MatchLimit& operator=(const MatchLimit&) = delete;

 private:
  // The initializer runs before the constructor's body, so the old limit is read before
  // set_name_match_limit is called.
  const double saved_ = name_match_limit;
};

// The best remaining name matches of the unpaired taxa: mutual best pairs,
// compared on the scale of the longer name.
void report_best_matches() {
  MatchLimit limit(BEST_MATCH_LIMIT);
  std::vector<double> best(static_cast<size_t>(tottax), -1);
  std::vector<int> partner(static_cast<size_t>(tottax), -1);
  auto candidate = [](int entry) { return unpaired(entry) && !totnames[entry].empty(); };
  for (int k = 0; k < firstax; ++k) {
    if (!candidate(k)) continue;
    for (int l = firstax; l < tottax; ++l) {
      if (!candidate(l)) continue;
      const double s = needwunsch_cmp(totnames[k].c_str(), totnames[l].c_str(), nullptr, nullptr, -1);
      // The strict comparison keeps the first partner on a tie: if k scores 0.6 with entries 10
      // and 11, partner[k] stays 10, and 11 is not reported with k even when k is its own best.
      if (s > best[k]) best[k] = s, partner[k] = l;
      if (s > best[l]) best[l] = s, partner[l] = k;
    }
  }
  bool headed = false;
  for (int k = 0; k < firstax; ++k) {
    const int l = partner[k];
    // If A's best is X at 0.8 but X's best is B at 0.9, A is left out; its second choice is not
    // tried.
    if (!candidate(k) || best[k] < BEST_MATCH_LIMIT || l < 0 || partner[l] != k || best[l] < BEST_MATCH_LIMIT) continue;
    if (!headed) print("\nBest matches for unmatched taxa:\n");
    headed = true;
    print(fmt("\n   %s (%i of %s, similarity=%.3f): \n", totnames[k], k, nam1pt(), best[k]));
    print(fmt("        %s (%i of %s)\n", totnames[l], l - firstax, nam2pt()));
    if (dcomp_run.savtmatch >= 0) dcomp_needs.setvar_for_dcomp(dcomp_run.shiftmatch, k, l - firstax);
  }
  print("\n");
}

}  // namespace

void match_taxa_by_name() {
  // Equal names are settled for all taxa before a similar name is tried, so a near match can't
  // take a taxon whose namesake comes later. Among duplicate names in the second dataset the first
  // free one is taken.
  for (int i = 0; i < firstax; ++i) {
    if (totnames[i].empty()) continue;
    for (int j = firstax; j < tottax && unpaired(i); ++j)
      if (unpaired(j) && !totnames[j].empty() && same_name(totnames[i], totnames[j])) pair_taxa(i, j);
  }
  for (int i = 0; i < firstax; ++i) {
    if (!unpaired(i) || totnames[i].empty()) continue;
    for (int j = firstax; j < tottax; ++j) {
      if (!unpaired(j) || totnames[j].empty()) continue;
      if (taxisident(totnames[i].c_str(), i, totnames[j].c_str(), j - firstax)) {
        pair_taxa(i, j);
        break;
      }
    }
  }
}

int taxisident(const char* name1, int num1, const char* name2, int num2) {
  if (!name1 || !name2) return 0;
  if (!use_string_matching) return same_name(name1, name2);
  const double s = needwunsch_cmp(name1, name2, nullptr, nullptr, name_match_limit);
  if (s == 1) return 1;
  if (s < name_match_limit) return 0;
  erdil();
  if (!inited_report) {
    inited_report = 1;
    UserOutput shown;
    print("Equivalence between taxa ( =same !different):\n\n");
    print(fmt("     %45s     %-45s\n", column_name(nam1pt()), column_name(nam2pt())));
    print("                              --------------------     -------------------- \n");
  }
  const std::string question = fmt("\nTaxa:\n\n  %3i in %s - %s\n  %3i in %s - %s\n\nare they the same ? ", num1,
                                   nam1pt(), name1, num2, nam2pt(), name2);
  const bool same = decision_query(autoresponse_taxa, "Taxon matching", question);
  UserOutput shown;
  print(fmt("     %45s  %c  %-45s\n", column_name(name1), same ? '=' : '!', column_name(name2)));
  return same ? 1 : 0;
}

int report_unmatched_taxa() {
  inited_report = 0;
  UserOutput shown;
  int paired = 0;
  bool listed = false;
  for (int i = 0; i < firstax; ++i) {
    if (!unpaired(i)) {
      ++paired;
      continue;
    }
    ++dcomp_run.comp_taxa;
    ++dcomp_run.comp_taxa_add;
    if (!listed) {
      print("\nUnmatched taxa (numbering: original -> combined):\n\n");
      print(fmt("   %s:\n", nam1pt()));
    }
    listed = true;
    print(fmt("      %s (%i -> %i)\n", totnames[i], i, i));
  }
  // Unpaired taxa of the second dataset are numbered on from firstax in the order met: with
  // firstax 10 and its taxa 2 and 5 unpaired, they are listed as 2 -> 10 and 5 -> 11.
  int appended = 0;
  for (int j = 0; firstax + j < tottax; ++j) {
    if (!unpaired(firstax + j)) continue;
    ++dcomp_run.comp_taxa;
    ++dcomp_run.comp_taxa_del;
    if (!appended) {
      print(listed ? "\n\n" : "\nUnmatched taxa:\n\n");
      print(fmt("   %s:\n", nam2pt()));
    }
    listed = true;
    print(fmt("      %s (%i -> %i)\n", totnames[firstax + j], j, firstax + appended));
    ++appended;
  }
  if (dcomp_run.savtshared >= 0)
    for (int i = 0; i < firstax; ++i)
      dcomp_needs.setvar_for_dcomp(dcomp_run.shiftshared, i, unpaired(i) ? -1 : taxcorresp[i] - firstax);
  // Every entry gets -1 before report_best_matches runs, because that function writes only the
  // mutual pairs it finds; filling afterwards would wipe them out.
  if (dcomp_run.savtmatch >= 0)
    for (int i = 0; i < firstax; ++i) dcomp_needs.setvar_for_dcomp(dcomp_run.shiftmatch, i, -1);
  if (listed) {
    print("\n");
    if (use_string_matching) report_best_matches();
  }
  fbuf_flush();
  return paired;
}
