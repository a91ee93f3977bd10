// The state of one dataset comparison and its start values.
#include "compare/dataset/dataset.h"

DatasetComparison dcomp_run;
DcompNeeds dcomp_needs;

void reset_dcomp_settings() {
  DatasetComparison& r = dcomp_run;
  const DatasetComparison fresh;
  // Kept from one run to the next: the string-matching switch (it decides
  // whether the next run prepares the name-comparison costs before its
  // options are read) and the Bremer-difference threshold.
  const int matching = r.use_string_matching;
  const double difflim = r.bremer_difflim;
  r.compare_states = fresh.compare_states;
  r.complete_the_trees = fresh.complete_the_trees;
  r.keep_added_taxa = fresh.keep_added_taxa;
  r.skip_svgs = fresh.skip_svgs;
  r.show_critical = fresh.show_critical;
  r.show_scoring_diffs = fresh.show_scoring_diffs;
  r.use_taxorder = fresh.use_taxorder;
  r.user_wants_brems = fresh.user_wants_brems;
  r.autoresponse_taxa = r.autoresponse_chars = r.autoresponse_states = r.autoresponse_data = 'y';
  r.autoresponse_settings = r.autoresponse_stateseq = r.autoresponse_contin = r.autoresponse_landmarks = 'y';
  r.autoresponse_missing = 'i';
  r.forced_matches = false;
  r.forced_matches_filename.clear();
  r.savtshared = r.savtmatch = r.savcshared = r.savcmatch = -1;
  r.shiftshared = r.shiftmatch = r.shifcshared = r.shifcmatch = 0;
  r.savetorays = 0;
  r.user_taxelim_name.clear();
  r.user_taxelim_list.clear();
  r.use_string_matching = matching;
  r.bremer_difflim = difflim;
}

void reset_dcomp_counters() {
  DatasetComparison& r = dcomp_run;
  r.comp_taxa = r.comp_taxa_add = r.comp_taxa_del = 0;
  r.comp_chars = r.comp_chars_add = r.comp_chars_del = 0;
  r.comp_states = r.comp_weights = r.comp_add = r.comp_sank = r.comp_stateseq = r.comp_ancstate = 0;
  r.comp_scales = 0;
  r.comp_missing = r.comp_missing_add = r.comp_missing_del = 0;
  r.comp_cells = 0;
  r.comp_landmark = r.comp_landmiss = r.comp_landmiss_add = r.comp_landmiss_del = 0;
  r.comp_critical_cells = r.comp_critical_settings = 0;
  r.comp_addtax_scored = r.comp_deltax_scored = 0;
  r.unsolvable_landiffs = r.advise_realignment = 0;
}
