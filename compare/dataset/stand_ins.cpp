// Stand-ins for the steps of the dataset comparison that are not built yet.
// Each helper's branch removes the entries it builds; the file goes when it
// is empty.
#include "compare/dataset/dataset.h"
#include "core/core.h"

// Layout and shared operations.
int ortucura(int i) { return i; }

int curtoora(int w) { return w; }

int ortucurb(int k) { return k; }

int curtoorb(int w) { return w; }

int isfromfirst(int) { return 1; }

int isfromsecond(int) { return 0; }

int tax_from_one_matrix(int) { return 0; }

void set_layout_ranges() {}

void chk_if_sank_chars() {}

void skiptread() {}

void fake_a_tree(int) {}

void wipepath(std::string&) {}

void getpathin(const std::string&, std::string&) {}

void run_quietly(const std::string&, bool) {}

void report(const std::string&) {}

// The command.
void dcompcom() { notyetcom(); }

// Forced matches.
void read_forced_matches(int) {}

void readout() { errmsg("Sorry, error in list of taxa/characters"); }

void fill_correspondence_groups() {}

// Combined dataset output.
void write_combined_file(FILE*) {}

void reconvert_matrix() {}

void check_valid_taxon_names(int) {}

void check_all_chars_named(int) {}

// Character and state matching, settings, recoding.
void check_char_idents() {}

int locasediff(const char*, const char*) { return 1; }

void nitstatcorresp(int, int) {}

void report_unmatched_settings(int) {}

void charmerge() {}

void charnotmerge() {}

void chardomerge() {}

// Cells.
void do_matrix_cell_merge() {}

void process_continuous_comparisons(int) {}

// Results on the trees.
void setacts(int) {}

void processtree(int, const unsigned char*) {}

int thisisapo(int, int, int) { return 0; }

int thisisambapo(int, int, int, const uint32_t*) { return 0; }

void fill_taxuniques() {}

const char* truncnam(int) { return ""; }

const char* trutruncnam(int) { return ""; }

void fill_tree_interactions() {}

void fill_critical_length() {}

// Reports and diagrams.
void extra_report_scoring_diffs() {}

void draw_difmat() {}

void report_tree_interactions() {}

void evaluate_bremers() {}
