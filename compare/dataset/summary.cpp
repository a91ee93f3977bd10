// The summary that ends a dataset comparison: the size of the final merged
// dataset, the two similarity indices, the count of each kind of difference,
// the critical cells, the landmark findings and the SVG files written. It
// reads the counters and settings of the run and changes nothing.
#include <string>

#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"

namespace {

void print(const std::string& text) { joinem(text); }

// Stops at the first column whose datatype has this bit set, and gives false when there are no
// characters. It keeps the realignment note out of runs without such columns.
bool has_landmark_characters() {
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].datatype & 16) return true;
  return false;
}

// An index: the share of what is alike, or "n/a" when there is nothing to
// compare (no character, or no shared cell).
std::string similarity_index(double alike, double total) {
  // The test comes before the division, so an empty comparison yields text instead of a division
  // by zero.
  if (total <= 0) return "n/a";
  return fmt("%.3f", static_cast<float>(alike) / static_cast<float>(total));
}

// The count of combinations tried, bignumcombs x 100000000 + numcombs,
// written as one decimal number.
std::string combinations_tried(const DatasetComparison& r) {
  // Below the first 100000000 combinations there is no upper part, so the plain number needs no
  // padding.
  if (!r.bignumcombs) return fmt("%i", r.numcombs);
  std::string text = fmt("%i", r.bignumcombs);
  // Pads the lower part to eight digits. With bignumcombs 2 and numcombs 5, v runs from 50 to
  // 50000000 and adds seven zeros, giving 200000005. A zero lower part starts at 10, because
  // multiplying 0 would never end the loop; it also gets seven zeros before its own 0. The padding
  // is right only while numcombs stays below 100000000.
  for (long long v = r.numcombs ? 10LL * r.numcombs : 10; v <= 99999999; v *= 10) text += '0';
  return text + fmt("%i", r.numcombs);
}

}  // namespace

// Must run after the datasets are combined and the counters are final, since nc and nt are read as
// the size of the merged matrix.
void print_comparison_summary() {
  const DatasetComparison& r = dcomp_run;
  print(fmt("\nFinal combined matrix contains %i characters, %i taxa\n", nc, nt));
  // A counter missing from this test cannot open the statistics by itself: a run with only that
  // difference would report none. The critical counts are not part of it.
  const bool differ = r.comp_taxa || r.comp_chars || r.comp_states || r.comp_weights || r.comp_add || r.comp_sank ||
                      r.comp_stateseq || r.comp_ancstate || r.comp_missing || r.comp_cells || r.comp_scales ||
                      r.comp_landmark || r.comp_landmiss;
  if (!differ) {
    print("No differences between the two matrices!\n");
  } else {
    // The cast comes before the product, so a large matrix cannot overflow an int.
    const double shared_cells = static_cast<double>(r.sharedc) * r.sharedt;
    print("Stats. (");
    // Unmatched characters of either dataset lower the index: 100 combined characters with 5
    // deleted and 3 added give 0.920.
    print("CSI=" + similarity_index(nc - r.comp_chars_del - r.comp_chars_add, static_cast<double>(nc)) + ", ");
    // A missing/observed difference weighs half a differing cell, rounded down: 5 of them and 10
    // differing cells among 200 shared cells count as 12, giving 0.940.
    print("CSSI=" + similarity_index(shared_cells - (r.comp_missing / 2 + r.comp_cells), shared_cells) + ")\n");
    print(fmt("  Matrices share %i taxa and %i characters\n", r.sharedt, r.sharedc));
    if (r.comp_taxa) {
      print(fmt("  %i taxa are unique to one of the matrices\n", r.comp_taxa));
      print(fmt("    %s adds %i taxa (and deletes %i) to %s\n", nam1pt(), r.comp_taxa_add, r.comp_taxa_del, nam2pt()));
      if (r.comp_taxa_add)
        print(fmt("    added taxa scored for %i cells (of %i=%ix%i available)\n", r.comp_addtax_scored,
                  r.comp_taxa_add * nc, r.comp_taxa_add, nc));
      if (r.comp_taxa_del)
        print(fmt("    deleted taxa scored for %i cells (of %i=%ix%i available)\n", r.comp_deltax_scored,
                  r.comp_taxa_del * nc, r.comp_taxa_del, nc));
    }
    if (r.comp_chars) {
      print(fmt("  %i un-matched chars.\n", r.comp_chars));
      print(fmt("    %s adds %i chars. (and deletes %i) to %s\n", nam1pt(), r.comp_chars_add, r.comp_chars_del,
                nam2pt()));
    }
    // The array order is the print order. Each text must hold exactly one %i, because the loop
    // passes it to fmt with the count alone.
    const std::pair<int, const char*> counts[] = {
        {r.comp_states, "  %i un-matched states\n"},
        {r.comp_weights, "  %i different character weights\n"},
        {r.comp_add, "  %i chars. with different additivity\n"},
        {r.comp_sank, "  %i chars. with different Sankoff settings\n"},
        {r.comp_stateseq, "  %i different sequence of states in additive characters\n"},
        {r.comp_ancstate, "  %i Sankoff characters differ in ancestral states\n"},
        {r.comp_scales, "  %i continuous characters with scale changed\n"}};
    for (const auto& [count, line] : counts)
      if (count) print(fmt(line, count));
    // Critical settings need bit 1 of show_critical, while the critical cells further down are
    // shown with either bit 1 or bit 2.
    if (r.comp_critical_settings && (r.show_critical & 1))
      print(fmt("  %i differences in settings critical for synapomorphies of conflicting groups\n",
                r.comp_critical_settings));
    const int taxa_scored = r.comp_addtax_scored + r.comp_deltax_scored;
    if (r.comp_missing || r.comp_cells || taxa_scored) {
      print("  Matrix score differences:\n");
      std::string pieces;
      // Joins only the nonzero counts, so counts 4, 0 and 20 read "4 miss/obs, 20 added/removed
      // taxa" after a total of 24.
      auto piece = [&](int count, const char* what) {
        if (!count) return;
        if (!pieces.empty()) pieces += ", ";
        pieces += fmt(what, count);
      };
      piece(r.comp_missing, "%i miss/obs");
      piece(r.comp_cells, "%i shared cells");
      piece(taxa_scored, "%i added/removed taxa");
      print(fmt("    Total %i (", r.comp_missing + r.comp_cells + taxa_scored) + pieces + ")\n");
    }
    if (r.comp_critical_cells && (r.show_critical & 3)) {
      print(fmt("        %i differences critical for tree differences\n", r.comp_critical_cells));
      print("        (evaluated by trying ");
      print(combinations_tried(r) + fmt(" combinations of 1-%i cells)\n", r.maxnumelems));
    }
    if (r.comp_missing) {
      print(fmt("        %i matrix cells missing/observed\n", r.comp_missing));
      print(fmt("           %s resolves %i missing entries from %s\n           (and eliminates %i entries)\n", nam1pt(),
                r.comp_missing_add, nam2pt(), r.comp_missing_del));
    }
    if (r.comp_cells) print(fmt("        %i matrix cells with different states\n", r.comp_cells));
    if (r.comp_landmark)
      print(fmt("    %i different landmark configurations (%i solvable by realigning)\n", r.comp_landmark,
                r.comp_landmark - r.unsolvable_landiffs));
    if (r.comp_landmiss)
      print(fmt("    %i missing landmark configs. in %s replaced by config. in %s\n", r.comp_landmiss, nam1pt(),
                nam2pt()));
  }
  // Stands outside the branches above, so the advice is printed even when no differences were
  // counted.
  if (r.advise_realignment && has_landmark_characters())
    print("\nNOTE: some landmark configurations combine taxon sets and should be realigned\n");
  print("\n");
  if (r.skip_svgs) return;
  print("Saved image file(s) with summaries");
  if (!r.outdir.empty()) print(fmt(" (in %s)", r.outdir));
  print(":\n    matrix_differences.svg\n");
  if (r.user_wants_brems & 1) print("    bremer_differences.svg\n");
  // The file names follow the pattern built by tag_svg_command, so the two must change together.
  // The second line swaps the datasets.
  if (!r.complens.empty()) {
    const char* line = "    %s-not-%s.svg (synapomorphies for groups exclusive of trees in %s)\n";
    print(fmt(line, nam1pt(), nam2pt(), nam1pt()));
    print(fmt(line, nam2pt(), nam1pt(), nam2pt()));
  }
}
