// Stand-ins for the steps of the dataset comparison that are not built yet.
// Each helper's branch removes the entries it builds; the file goes when it
// is empty.
#include "compare/dataset/dataset.h"
#include "core/core.h"

// The summary.
void print_comparison_summary() {}

// Taxon matching.
void match_taxa_by_name() {}

int taxisident(const char*, int, const char*, int) { return 0; }

int report_unmatched_taxa() { return 0; }

// Questions and the decisions file.
bool decision_query(int preset, const char*, const std::string&) { return preset == 'y'; }

int cell_decision_query(int preset, const char*, const std::string&, int) { return preset; }

int close_autoresponse_infile() { return 0; }

void wrongfile(const char* what) { errmsg(what); }

void write_decisions_header() {}

void check_decisions_header() {}

void close_decisions_files() {}

// Reports and diagrams.
