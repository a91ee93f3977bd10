// Landmark configurations of two compared datasets: each taxon's copy of a
// configuration in the first dataset is compared with its copy in the
// second. A copy present in one dataset only fills the gap in the other;
// copies that differ are superimposed (the second's aligned onto the first's,
// with changes of size allowed) in a two-taxon scratch data set, and only a
// difference that the alignment cannot remove is asked about. The
// difference-matrix diagram uses the same superimposition to tell copies
// that are equal once aligned from copies that differ.
#include <algorithm>
#include <string>
#include <vector>

#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"
#include "landmarks/alignment.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"

namespace {

constexpr const char* NO_MEMORY = "Sorry, not enough memory to compare landmarks";

bool some_present(const LandCoord* p, int n) {
  if (!p) return false;
  for (int i = 0; i < n; ++i)
    if (!land_missing(p[i])) return true;
  return false;
}

// The scratch of one comparison: two taxa of one configuration, in a landmark
// matrix of their own and in the alignment's working table, each row with
// room for the larger of the two configurations.
struct LandScratch {
  LandCell cells[2];         // the scratch matrix's cells (configuration 0 of taxa 0 and 1)
  LandCell* rows[2];         // the scratch matrix (tmp_land)
  LandCell tmp_tot_land[2];  // the working table
  int points = 0;            // points compared: those of the first dataset's configuration
  int points_b = 0;          // points of the second dataset's configuration
  int room = 0;              // points each row holds
};

// Bytes the comparison of configurations a and b needs (with the alignment's own scratch).
uint64_t bytes_needed(int a, int b) {
  const auto d = static_cast<uint64_t>(landims[a]);
  const auto p = static_cast<uint64_t>(gnumrecs[a]);
  const auto room = static_cast<uint64_t>(std::max(gnumrecs[a], gnumrecs[b]));
  return d * 48 + (p + 4) * 24 + 32 + 4 * room * sizeof(LandCoord) + 4 * sizeof(LandCell);
}

void take_scratch(ArenaMark& memory, LandScratch& s, int a, int b) {
  if (!ram_room(bytes_needed(a, b))) errmsg(NO_MEMORY);
  s.points = gnumrecs[a];
  s.points_b = gnumrecs[b];
  s.room = std::max(gnumrecs[a], gnumrecs[b]);
  for (int r = 0; r < 2; ++r) {
    s.cells[r] = LandCell{memory.take<LandCoord>(s.room), s.points};
    s.rows[r] = &s.cells[r];
    s.tmp_tot_land[r] = LandCell{memory.take<LandCoord>(s.room), s.points};
  }
}

// Copies n points of a configuration into a row, the rest of the row missing.
void copy_row(LandCoord* row, int room, const LandCoord* from, int n) {
  for (int i = 0; i < room; ++i) row[i] = i < n && from ? from[i] : LandCoord{LAND_MISSING, LAND_MISSING, LAND_MISSING};
}

// The two-taxon scratch data set for one taxon's copies of configurations a
// and b: while it lives, the data set has two taxa (row 0 the copy of a, row
// 1 that of b), configuration 0 takes a's dimensions, point count and point
// weights, and the landmark matrix and the alignment's working table are the
// scratch ones. Everything goes back when it ends, also when an error unwinds.
class FakeLandata {
 public:
  FakeLandata(LandScratch& s, int a, int b, int taxon)
      : s_(s),
        real_(landdata.land_matrix),
        taxa_(keep_taxa_in_force(2)),
        matrix_(landdata.land_matrix, s.rows),
        table_(tot_land_matrix, s.tmp_tot_land),
        points_(gnumrecs[0], gnumrecs[a]),
        dims_(landims[0], landims[a]),
        start_(landstartpoint[0], landstartpoint[a]),
        conf_(global_conf, 0) {
    copy_row(s.cells[0].points, s.room, real_[taxon][a].points, s.points);
    copy_row(s.cells[1].points, s.room, real_[taxon][b].points, s.points_b);
    backtototland();
  }
  // The aligned points of row 1, to be written into the first dataset's copy.
  std::vector<LandCoord> aligned() const { return {s_.cells[1].points, s_.cells[1].points + s_.points}; }
  // Copies the two scratch rows into the working table.
  void backtototland() {
    for (int r = 0; r < 2; ++r) std::copy_n(s_.cells[r].points, s_.room, s_.tmp_tot_land[r].points);
  }
  // Superimposes row 1 onto row 0; their distance afterwards.
  double superimposed_distance() {
    heuristic_alignment(0, 0);
    backtototland();
    return distance();
  }
  double distance() const { return confdist_all(s_.tmp_tot_land[0].points, s_.tmp_tot_land[1].points, s_.points, 0); }

 private:
  LandScratch& s_;
  LandCell** real_;  // the data set's landmark matrix
  TaxaInForce taxa_;
  Keep<LandCell**> matrix_;
  Keep<LandCell*> table_;
  Keep<int> points_;
  Keep<unsigned char> dims_;
  Keep<int> start_;
  Keep<int> conf_;
  Keep<int> angling_{skip_angling, 0};
};

}  // namespace

int query_landmark_diffs(int a, int taxon) {
  (void)taxon;  // the question names the pair only
  const int b = chartochar[a];
  // The progress line goes before the report and its question.
  erdil();
  if (!inited_report) cell_report_line("\nDifferences in matrix cells:\n\n");
  inited_report |= 1;
  auto name = [](int c) { return cut_for_column(charnames ? charnames[c] : nullptr); };
  const std::string text = fmt("\n  Landmark char. %s of %s\n    (=char. %s of %s)", name(a), cut_for_column(nam1pt()),
                               name(b), cut_for_column(nam2pt()));
  cell_report_line(text + "\n");
  const std::string question =
      fmt("\nHave differences which can't be fixed realigning\nUse values of %s (y), or replace with %s (n)?", nam1pt(),
          nam2pt());
  const int preset = autoresponse_landmarks;
  const int answer = cell_decision_query(preset, "Cell differences", text + question, 2);
  if (preset) return preset == 'y' ? 1 : 2;
  switch (answer) {
    case 'y':
    case 'b':
    case 'a':
    case 'r':
      return 1;
    default:
      return 2;
  }
}

void process_landmark_comparisons(int a) {
  const int b = chartochar[a];
  const int A = goestoland[a], B = goestoland[b];
  if (A < 0 || B < 0) return;
  set_sizing_to(1);
  ArenaMark memory;
  LandScratch scratch;
  take_scratch(memory, scratch, A, B);
  const int P = gnumrecs[A];
  const int PB = gnumrecs[B];
  int answer = 0;  // the answer remembered for the rest of this character
  for (int t = 0; t < nt; ++t) {
    LandCell& CA = landdata.land_matrix[t][A];
    const LandCell& CB = landdata.land_matrix[t][B];
    if (!CA.points && !CB.points) continue;
    if (!CA.points) {
      // The taxon shares the second dataset's points (when they are enough).
      if (PB < P || !some_present(CB.points, PB)) continue;
      mark_difference(a, DIFF_MISSING);
      CA = LandCell{CB.points, CB.count};
      record_landmark_finding(LandmarkFinding::shared_whole);
      continue;
    }
    if (!CB.points) {
      mark_difference(b, DIFF_MISSING);
      continue;
    }
    const bool a_has = some_present(CA.points, P), b_has = some_present(CB.points, PB);
    if (!a_has && b_has) {
      mark_difference(a, DIFF_MISSING);
      record_landmark_finding(LandmarkFinding::copied_points);
      std::copy_n(CB.points, std::min(P, PB), CA.points);
      // The taxon now gives the configuration: the matrix writer skips a
      // configuration whose row gave no points.
      CA.count = P;
      continue;
    }
    if (a_has && !b_has) {
      mark_difference(b, DIFF_CELLS);
      continue;
    }
    if (!a_has) continue;
    std::vector<LandCoord> aligned;
    {
      FakeLandata fake(scratch, A, B, t);
      const double d0 = fake.distance();
      if (d0 < 0.001) continue;
      const double d1 = fake.superimposed_distance();
      if (d1 / d0 < 1.05) advise_realignment_bits(4);
      record_landmark_finding(LandmarkFinding::differs);
      if (d1 < 0.001) continue;
      aligned = fake.aligned();
    }
    mark_difference(a, DIFF_CELLS);
    mark_difference(b, DIFF_CELLS);
    record_landmark_finding(LandmarkFinding::unsolvable);
    if (!answer) answer = query_landmark_diffs(a, t);
    if (answer == 2) {
      std::copy(aligned.begin(), aligned.end(), CA.points);
      cell_report_line(fmt("    Left as in %s\n", nam2pt()));
      advise_realignment_bits(2);
    } else {
      cell_report_line(fmt("    Left as in %s\n", nam1pt()));
    }
  }
  settle_realignment_advice();
}

int landisdiff(int taxon, int a, int b) {
  const LandCell& ca = landdata.land_matrix[taxon][a];
  const LandCell& cb = landdata.land_matrix[taxon][b];
  if (!ca.points) return 0;
  if (!cb.points) return 1;
  const int n = gnumrecs[a];
  if (gnumrecs[b] < n) return 1;
  bool differ = false;
  for (int i = 0; i < n && !differ; ++i) {
    const LandCoord& p = ca.points[i];
    const LandCoord& q = cb.points[i];
    const double dx = p.x - q.x, dy = p.y - q.y, dz = landims[a] == 3 ? p.z - q.z : 0;
    differ = dx > 0.0001 || dx < -0.0001 || dy > 0.0001 || dy < -0.0001 || dz > 0.0001 || dz < -0.0001;
  }
  if (!differ) return 0;
  set_sizing_to(1);
  ArenaMark memory;
  LandScratch scratch;
  take_scratch(memory, scratch, a, b);
  FakeLandata fake(scratch, a, b, taxon);
  return fake.superimposed_distance() < 0.001 ? 2 : 1;
}

void shift_landmark_characters(int by) {
  if (!landnc) return;
  if (goestoland) goestoland += by;
  if (landdata.usambchoice) landdata.usambchoice += by;
}
