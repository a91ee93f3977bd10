/*
 * Holds the settings the three consensus dialogs keep for the whole run, and turns them into
 * command texts and rules for enabling controls. The functions change nothing: the dialogs edit
 * the settings, ask the ready rules whether OK may be pressed, and compose the text after it is.
 * Texts are built by appending one piece per chosen kind, so the order of the tests is the order
 * in which the commands run.
 */
#include "gui/dialogs/consensus_dialogs_text.h"

#include "core/core.h"

ConsensusSettings consensus_kinds;
GroupFreqsSettings group_freqs;
EstimateConsensusSettings estimate_consensus;

bool consensus_ready(const ConsensusSettings& s) { return s.strict || s.combinable || s.majority || s.freqdif; }

// The rule matters only while temporary collapsing is on: rule 5 forbids the location then, but
// not with collapsing off.
bool pruned_location_allowed(int collapse_consensuses, int rule) { return !(collapse_consensuses && rule > 3); }

bool show_pruned_offered(const ConsensusSettings& s, bool allowed) { return s.strict && allowed && !s.save_to_ram; }

std::string collapsing_note(int rule) {
  const char* line = nullptr;
  switch (rule) {
    case 1:
      line = "    when max. branch length is zero";
      break;
    case 2:
      line = "    when all anc/des state sets equal";
      break;
    case 3:
      line = "    when min. branch length is zero";
      break;
    case 5:
      line = "    with SPR swapping";
      break;
    case 6:
      line = "    with TBR swapping";
      break;
    // The caller hides the note's label when the text is empty, so rules without a note must
    // return "".
    default:
      return "";
  }
  return std::string("Note: trees will be temporarily collapsed,") + std::string(20, ' ') + "\n" + line;
}

// With strict on, some taxa left out and show_pruned set, the text is " nel / / ;"; the second
// slash is dropped when all taxa are used.
std::string consensus_text(const ConsensusSettings& s, int major_cut, int freqdif_cut, bool all_taxa,
                           bool show_pruned) {
  const char* ending = s.save_to_ram ? " * / ; " : " / ;";
  std::string text = " ";
  if (s.strict) {
    if (s.save_to_ram)
      text += "nel * / ; ;";
    else
      text += std::string("nel / ") + (!all_taxa && show_pruned ? "/ " : "") + ";";
  }
  if (s.combinable) text += std::string("comcom") + ending;
  if (s.majority) text += fmt("major=%i", major_cut) + ending;
  if (s.freqdif) text += fmt("freqd=%i", freqdif_cut) + ending;
  return text;
}

bool group_freqs_ready(const GroupFreqsSettings& s) { return s.raw || s.freqdif; }

std::string group_freqs_text(const GroupFreqsSettings& s, int reference_tree) {
  // The bracket alone selects the output: reference tree 3 is written "(3);" for a table and
  // "[3];" for the drawing.
  const std::string tree = s.table ? fmt("(%i);", reference_tree) : fmt("[%i];", reference_tree);
  std::string text;
  if (s.raw) text += "major " + tree;
  if (s.freqdif) text += "freqd " + tree;
  return text;
}

std::string estimate_consensus_text(const EstimateConsensusSettings& s, bool exclude_taxa) {
  static const char* const by_accuracy[] = {"coll notemp ; coll 0 ; ", "coll temp ; coll 3 ; ",
                                            "coll temp ; coll spr ; ", "coll temp ; coll tbr ; "};
  static const char* const by_precision[] = {"mult1=wag;] ", "mult1=hold1spr;] ", "mult1=hold1tbr;]",
                                             "mult3=hold1tbr nokeep;]", "rat:iter15up10do10;mult1=rat hol5nok;]"};
  // Both values are held to their ranges before they index the tables, so an accuracy of 0 counts
  // as 1 and one of 9 as 4.
  const int a = s.accuracy < 1 ? 1 : s.accuracy > 4 ? 4 : s.accuracy;
  const int p = s.precision < 1 ? 1 : s.precision > 5 ? 5 : s.precision;
  std::string text = by_accuracy[a - 1];
  text += s.enforce ? "const=;" : "const-;";
  // The "[" opened here is closed by the "]" that ends each entry of by_precision; a new entry
  // must carry it too.
  text += "qnel [ ";
  text += by_precision[p - 1];
  text += " maj 85 ";
  if (exclude_taxa) text += "/ ";
  return text + "; ";
}
