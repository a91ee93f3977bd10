// Landmark configurations written out: as landmark blocks of a data matrix
// (read back by the block reader), with the positions of a tree's internal
// nodes when asked, and one configuration at a time as a TPS file.
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "trees/trees.h"

namespace {

// The tests are ordered so that a null table or a number out of range is settled before goestoland
// is indexed; callers may pass any integer.
bool is_configuration(int c) { return goestoland && c >= 0 && c < nc && goestoland[c] >= 0; }

// One position as a block writes it: signed numbers with the table's decimals.
void add_point(std::string& row, const LandCoord& q, int dims) {
  if (land_missing(q)) {
    row += "   ?   ";
    return;
  }
  // The format is itself built by a format: with table_precision 3 it becomes "%+.3f", so 1.5 is
  // written as +1.500.
  const std::string number = fmt("%%+.%if", table_precision);
  row += "  ";
  row += fmt(number.c_str(), q.x);
  row += ",";
  row += fmt(number.c_str(), q.y);
  if (dims == 3) {
    row += ",";
    row += fmt(number.c_str(), q.z);
  }
}

// The range is half open, from first to end - 1. Mode '-' selects by activity and weight, '!' by
// the lists, where a null list restricts nothing; another mode lets every configuration and point
// through.
struct BlockChoice {
  int first, end, mode;
  const signed char* characters;
  const signed char* nodes;
  const unsigned char* points;
};

// Whether character c of the range is written in the rows.
bool writes_character(const BlockChoice& b, int c) {
  if (!is_configuration(c)) return false;
  if (b.mode == '-' && !charcodes[c].active) return false;
  if (b.mode == '!' && b.characters && b.characters[c] <= 0) return false;
  return true;
}

// Whether point p of configuration conf is written.
bool writes_point(const BlockChoice& b, int conf, int p) {
  // Weights and the points list are indexed by flat number: if a configuration starts at 10, its
  // point 2 is entry 12.
  const int flat = landstartpoint[conf] + p;
  // With a points list the list alone decides, so a point of weight 0 is still written when
  // listed.
  if (b.mode == '!' && b.points) return b.points[flat] > 0;
  if (b.mode == '-') return landuserwts[flat] != 0;
  return true;
}

// The row of a node: its name, then every configuration of the range from
// where(conf, p), " | " between configurations.
template <class Where>
void write_row(const BlockChoice& b, const std::string& name, Where where) {
  std::string row = name;
  for (int c = b.first; c < b.end; ++c) {
    if (!writes_character(b, c)) continue;
    const int conf = goestoland[c];
    // The length before the points tells whether this configuration wrote anything; one whose
    // points were all left out adds no separator.
    size_t before = row.size();
    for (int p = 0; p < gnumrecs[conf]; ++p)
      if (writes_point(b, conf, p)) add_point(row, where(conf, p), landims[conf]);
    if (row.size() != before && c + 1 < b.end) row += " | ";
  }
  row += "\n";
  joinem(row);
}

}  // namespace

void display_block_of_landmarks(int first, int end, int mode, const signed char* characters, const signed char* nodes,
                                const unsigned char* points) {
  if (!landnc || first >= end) return;
  const BlockChoice b{first, end, mode, characters, nodes, points};
  // The character list is tested here in every mode: if it selects nothing in the range, not even
  // the heading is written.
  if (characters) {
    bool any = false;
    for (int c = first; c < end && !any; ++c) any = characters[c] > 0;
    if (!any) return;
  }
  if (mode == '-' || mode == '!') {
    // In the two selective modes the block also needs at least one point of positive user weight
    // among the selected characters and points; otherwise nothing is written.
    bool weighted = false;
    for (int c = first; c < end && !weighted; ++c) {
      if (!is_configuration(c) || (characters && characters[c] <= 0) || (mode == '-' && !charcodes[c].active)) continue;
      const int conf = goestoland[c];
      for (int p = 0; p < gnumrecs[conf] && !weighted; ++p) {
        const int flat = landstartpoint[conf] + p;
        weighted = landuserwts[flat] > 0 && (!points || points[flat] > 0);
      }
    }
    if (!weighted) return;
  }
  // The heading takes its dimensions from the first configuration in the range, selected or not,
  // and falls back to 2 when there is none.
  int dims = 2;
  for (int c = first; c < end; ++c)
    if (is_configuration(c)) {
      dims = landims[goestoland[c]];
      break;
    }
  joinem(fmt("&[ landmark %iD ] ", dims), "\n");
  // Slots from nt up are internal nodes, reached in mode '!' with a node list; otherwise the rows
  // stop at the taxa.
  const int slots = mode == '!' && nodes ? nodz : nt;
  for (int n = 0; n < slots; ++n) {
    if (mode == '-' && n < nt && !taxact[n]) continue;
    // The list covers taxa as well as internal nodes, so a taxon not marked in it is dropped too.
    if (mode == '!' && nodes && nodes[n] <= 0) continue;
    if (n < nt) {
      write_row(b, fmt("%-16s ", taxname[n]), [n](int conf, int p) {
        const LandCell& cell = land_matrix[n][conf];
        // A taxon without the configuration yields a missing position for each point, so its row
        // keeps one "?" per written point and stays in step with the others.
        return cell.count && cell.points ? cell.points[p] : LandCoord{LAND_MISSING, 0, 0};
      });
    } else {
      write_row(b, fmt("HTU_%-12i ", n), [n](int conf, int p) {
        const LandPoint* lp = landlist ? &landlist[landstartpoint[conf] + p] : nullptr;
        return lp && lp->positions ? lp->positions[n] : LandCoord{LAND_MISSING, 0, 0};
      });
    }
  }
}

void save_a_tps_file(CheckedFile& file) {
  const int c = gtnu();
  // Tested apart from is_configuration, which would also refuse these numbers, so that the user
  // gets a different message. On each failure the file is given up before the error is raised.
  if (c < 0 || c >= nc) {
    file.give_up();
    errmsg("Specify character to save (no valid character specified)");
  }
  if (!is_configuration(c)) {
    file.give_up();
    myerr("Character %i is not a landmark configuration", c);
  }
  int tree = -1;
  // The tree number is optional: unless a digit follows, tree stays -1 and the ancestral part
  // below is skipped.
  if (std::isdigit(peep())) {
    tree = gtnu();
    if (tree < 0 || tree >= trees_in_mem) {
      file.give_up();
      if (!trees_in_mem) errmsg("No trees in memory");
      myerr("Specify tree to save (0-%i)", trees_in_mem - 1);
    }
    // The internal nodes' positions are read from landlist further down, so the memory and the
    // pass over the chosen tree come first.
    optmem();
    packdownpass(gettre(tree));
  }
  const int conf = goestoland[c], n = gnumrecs[conf], dims = landims[conf];
  const char* header = dims == 3 ? "LM3=%i\n" : "LM=%i\n";
  auto point_line = [dims](const LandCoord& q) {
    return dims == 3 ? fmt(" %f %f ", q.x, q.y) + fmt("%f", q.z) + "\n" : fmt(" %f %f ", q.x, q.y) + "\n";
  };
  std::string text;
  for (int t = 0; t < nt; ++t) {
    const LandCell& cell = land_matrix[t][conf];
    if (!cell.count || !cell.points) continue;
    // A taxon whose points are all missing gets no record. If at least one is present, all n are
    // written to agree with the header, the missing ones as their stored numbers and not as "?".
    bool present = false;
    for (int p = 0; p < n && !present; ++p) present = !land_missing(cell.points[p]);
    if (!present) continue;
    text += fmt(header, n);
    for (int p = 0; p < n; ++p) text += point_line(cell.points[p]);
    text += fmt("ID=%s\n", taxname[t]);
  }
  if (tree >= 0) {
    const int* nodes = gettre(tree);
    // Entry nt of the tree array bounds its internal nodes: with nt 10 and nodes[10] equal to 18,
    // nodes 10 to 17 are written.
    for (int v = nt; v < nodes[nt]; ++v) {
      text += fmt(header, n);
      for (int p = 0; p < n; ++p) {
        const LandPoint& lp = landlist[landstartpoint[conf] + p];
        text += point_line(lp.positions ? lp.positions[v] : LandCoord{LAND_MISSING, 0, 0});
      }
      text += fmt("ID=HTU_%i\n", v);
    }
  }
  // The whole text is gathered first and written in one call, so the success message below follows
  // a single check.
  if (!file.write(text)) {
    file.give_up();
    errmsg("Could not write the TPS file", file.target());
  }
  joinem(fmt("Saved landmarks (config. %i) in TPS format", c));
  if (tree >= 0) joinem(fmt(",\nincluding ancestral configs. for tree %i", tree));
  joinem("\n");
}
