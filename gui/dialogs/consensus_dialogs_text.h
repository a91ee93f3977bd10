// The settings and command texts of the consensus, group-frequency and
// consensus-estimation dialogs. No GTK here: the texts are tested without a
// display. The trees and taxa go to the commands through the window's scope
// lists, so the texts name none.
#pragma once

#include <string>

// The consensus dialog's kinds and output, kept between openings.
struct ConsensusSettings {
  int strict = 1;       // the strict consensus
  int combinable = 0;   // the combinable-component consensus
  int majority = 0;     // the majority-rule consensus
  int freqdif = 0;      // the frequency-difference consensus
  int save_to_ram = 0;  // the consensus trees go to memory instead of being drawn
};
extern ConsensusSettings consensus_kinds;

// Some consensus kind is chosen ("Ok" may be pressed).
bool consensus_ready(const ConsensusSettings& s);
// "show location of pruned taxa" may be offered: not while consensuses are
// collapsed temporarily with SPR or TBR (rules above 3).
bool pruned_location_allowed(int collapse_consensuses, int rule);
// The box is offered: strict on, the location allowed, the diagram chosen.
bool show_pruned_offered(const ConsensusSettings& s, bool allowed);
// The note on temporary collapsing for rule 1 to 3, 5 or 6 ("" for 0 and 4).
std::string collapsing_note(int rule);
// The consensus commands, one per kind chosen, in the order strict,
// combinable, majority, frequency differences; the pruned taxa are shown by
// the strict consensus only when some taxa are left out.
std::string consensus_text(const ConsensusSettings& s, int major_cut, int freqdif_cut, bool all_taxa, bool show_pruned);

// The group-frequency dialog's choices, kept between openings.
struct GroupFreqsSettings {
  int raw = 1;      // raw frequencies
  int freqdif = 0;  // frequency differences
  int table = 0;    // listed as a table instead of drawn on the tree
};
extern GroupFreqsSettings group_freqs;

bool group_freqs_ready(const GroupFreqsSettings& s);
// "major" and/or "freqd" for the groups of the reference tree.
std::string group_freqs_text(const GroupFreqsSettings& s, int reference_tree);

// The consensus estimation's choices, kept between openings.
struct EstimateConsensusSettings {
  int precision = 3;  // 1 to 5: recovering more true nodes
  int accuracy = 4;   // 1 to 4: recovering fewer false nodes
  int enforce = 0;    // constraints enforced (as remembered)
};
extern EstimateConsensusSettings estimate_consensus;

// The collapsing of the accuracy, the constraints, the quick consensus
// search of the precision, its majority cut and, when taxa are left out,
// the scope list of taxa ("/").
std::string estimate_consensus_text(const EstimateConsensusSettings& s, bool exclude_taxa);
