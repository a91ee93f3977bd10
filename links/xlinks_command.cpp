// The xlinks command: enables links before the data are read, takes link
// definitions, removes or switches off links, and sets how complexes are
// recoded and how unobserved applicables and penalties are treated.
#include <cstring>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"
#include "output/output.h"

namespace {

// A setting change that invalidates what was built from the links: the
// optimisation and search memory and the reference of tree comparisons.
void links_changed() {
  release_link_buffers();
  forget_reference_tree();
}

void show_penalty_handling() {
  joinem("Penalized state-combinations will ");
  if (penalty_handling == 0)
    joinem("be skipped");
  else if (penalty_handling == 1)
    joinem("be summed for all characters");
  else
    joinem("use the largest penalty in the set");
  joinem("\n");
}

void show_status() {
  joinem("Links ");
  if (!xlinks_allowed) {
    joinem("disabled\n");
    return;
  }
  joinem(fmt("enabled (up to %i superordinate character", xlinks_allowed));
  if (xlinks_allowed > 1) joinem("s");
  joinem(" per dependent character)\n");
  show_penalty_handling();
}

void show_invariant_and_unique_settings() {
  joinem(ignore_invariant_chars ? "I" : "Not i", "gnoring cost of invariant dependent characters\n");
  joinem(keep_uninfos_up ? "Not u" : "U", "sing unique nonadditive states at HTUs");
  if (keep_uninfos_up == 2) joinem(", and combining with\nstates in taxa with other uninformative states (if any)");
  joinem("\n");
  if (keep_uninfos_up == 1)
    joinem(
        "   N.B. with 3 or fewer characters depending on the same primary,\n   this does not affect tree scores, "
        "but may prevent XOL from\n   finding some MP reconstructions. With 4 or more dependent\n   applicable "
        "characters, it may also overestimate scores.\n");
  if (keep_uninfos_up == 2)
    joinem(
        "   N.B. this should not affect tree scores, but may prevent\n   XOL from finding some MP reconstructions.\n");
}

// Option "@": invariant dependent characters ("+" counted, "-" ignored) or
// the unique states of non-additive members (0 to 2).
void invariant_and_unique_option() {
  const int p = peep();
  if (p == '+' || p == '-') {
    gtnb();
    link_settings.ignore_invariant_chars = p == '-';
  } else if (const int n = gtnu(); n >= 0) {
    if (n > 2) myerr("Unique states can be treated in 3 ways (0-2), not %i", n);
    if (n != keep_uninfos_up && xlinks_allowed) links_changed();
    link_settings.keep_uninfos_up = n;
  }
  show_invariant_and_unique_settings();
}

void recoding_option() {
  if (const int n = gtnu(); n >= 0) {
    if (n != compact_recoding && xlinks_allowed) links_changed();
    link_settings.compact_recoding = n;
  }
  joinem(compact_recoding ? "When recoding, trying to compact number of states\n"
                          : "When recoding, enumerating all state combinations\n");
}

// The data set with its link slots, for the options that read or show
// per-character settings.
void need_link_slots(const char* what) {
  nodaterror(what);
  if (!xlinks_allowed || !add_state_to_unobsapp) errmsg("To read links, you must enable links before reading data");
}

void show_new_state_characters() {
  need_link_slots("listing characters");
  std::vector<int> values(static_cast<size_t>(nc), -4);
  for (int c = 0; c < linked_characters(); ++c)
    values[static_cast<size_t>(c)] = (add_state_to_unobsapp[c] & 1) ? -5 : -4;
  std::strcpy(tabletitle, "Character(s) with unobserved applicables interpretable as new state");
  label_tables_by_characters(true);
  printable(0, nc, values.data());
}

// Reads the characters whose unobserved applicables may take a new state
// (listed) or may not (listed after a minus sign).
void read_new_state_characters() {
  need_link_slots("listing characters");
  links_changed();
  std::vector<signed char> mask(static_cast<size_t>(nc));
  read_scope(mask.data(), 0, nc, "character", charnames);
  for (int c = 0; c < linked_characters(); ++c) {
    if (mask[static_cast<size_t>(c)] > 0) link_data.add_state_to_unobsapp[c] |= 1;
    if (mask[static_cast<size_t>(c)] < 0) link_data.add_state_to_unobsapp[c] &= static_cast<unsigned char>(~1u);
  }
}

// Option "|": unobserved applicables as an observed state (0), as a new
// state (1; with "=" the characters that may take one), or replaced in the
// data (2).
void unobserved_applicables_option() {
  int n = gtnu();
  if (n < 0) n = auto_correct_unobs_applics;
  const bool changed = n != auto_correct_unobs_applics;
  if (n == 0) {
    if (changed && xlinks_allowed) links_changed();
    link_settings.auto_correct_unobs_applics = 0;
    joinem("Assuming unobserved applicables have an existing state (=homoplasy)\n");
    return;
  }
  if (n == 2) {
    joinem("Changing unobserved applicable entries to new states\n");
    link_settings.auto_correct_unobs_applics = 0;
    replace_unobserved_applics();
    return;
  }
  if (changed && xlinks_allowed) links_changed();
  link_settings.auto_correct_unobs_applics = n;
  joinem("Assuming unobserved applicables have a new state (=no homoplasy)\n");
  if (gotc('=')) {
    if (peep() == ';')
      show_new_state_characters();
    else
      read_new_state_characters();
    return;
  }
  if (changed && xlinks_allowed && add_state_to_unobsapp && datatag)
    for (int c = 0; c < linked_characters(); ++c) link_data.add_state_to_unobsapp[c] |= 1;
}

// Options "[" (links active again) and "]" (links kept but ignored).
void switch_links(bool off) {
  if (off != (disable_existing_links != 0)) {
    links_changed();
    if (off) inappnucs = 0;
  }
  link_settings.disable_existing_links = off;
  joinem(off ? "Any existing links are inactive" : "Activating existing links");
  set_have_links();
  if (!have_xlinks && !off) joinem(" (=none)");
  joinem("\n");
  link_data.warnd_trianineq = 0;
}

void clear_once_only_warnings() {
  rearm_piwe_error_warning();
  link_data.warnd_trianineq = 0;
}

void mark_characters_changed() {
  for (int c = 0; c < nc; ++c) charcodes[c].changed = 1;
  derived_values_out_of_date();
}

// A definition: nested syntax, single-level syntax ("="), or a set of
// ambiguous homology ("==").
void define_links(bool single, bool ambaln) {
  links_changed();
  follow_user_maximum_states();
  if (datatag) mark_characters_changed();
  if (ambaln)
    read_ambaln();
  else
    read_xlinks(single);
  clear_once_only_warnings();
  link_data.warnd_hard_rules = 0;
  set_have_links();
  link_data.lik_approx_needs_check = 1;
}

// Option "=": the link capacity before the data are read; with data, its
// status, the list of all-inapplicable sets, a set of ambiguous homology or
// a definition in the single-level syntax.
void capacity_option() {
  if (!datatag) {
    const int n = gtnu();
    if (n > 32) errmsg("No character can depend on more than 32 superordinate characters");
    if (n >= 0) link_settings.xlinks_allowed = n;
    joinem(fmt("A character can have dependencies from up to %i superordinate characters", xlinks_allowed));
    const int p = peep();
    if (xlinks_allowed && (p == '+' || p == '-')) {
      gtnb();
      link_settings.allow_ambaln = p == '+';
      joinem(p == '+' ? "\nAlso" : "\nNot", " allowing ambiguous (=dynamic) homologies in groups of characters", "\n");
    }
    joinem("\n");
    return;
  }
  const int p = peep();
  if (p == ';') {
    joinem(fmt("A character can have dependencies from up to %i superordinate characters", xlinks_allowed));
    if (allow_ambaln) joinem(";\nalso allowing definition of ambiguous (=dynamic) homologies between characters");
    joinem("\n");
    return;
  }
  if (p == '*') {
    gtnb();
    links_changed();
    read_list_of_all_inapplicable_sets();
    return;
  }
  if (p == '=') {
    gtnb();
    if (!allow_ambaln)
      errmsg(
          "To define ambiguous homologies between characters,\nyou need to enable this prior to reading the "
          "dataset\n(using \"xlinks=N+\", where N=maximum links per character)");
    define_links(false, true);
    return;
  }
  define_links(true, false);
}

}  // namespace

void xlinkscom() {
  if (links_needs.iterating_reconstructions()) errmsg("Cannot run \"xlinks\" command when iterating reconstructions!");
  const int p = peep();
  switch (p) {
    case '@':
      gtnb();
      invariant_and_unique_option();
      return;
    case '&':
      gtnb();
      recoding_option();
      return;
    case '|':
      gtnb();
      unobserved_applicables_option();
      return;
    case '[':
    case ']':
      gtnb();
      switch_links(p == ']');
      return;
    case ';':
      show_status();
      return;
    case '*':
      gtnb();
      links_changed();
      link_serial_homologs();
      clear_once_only_warnings();
      return;
    case '-':
      gtnb();
      links_changed();
      xunlink(1);
      set_have_links();
      return;
    case ':':
      gtnb();
      if (datatag) mark_characters_changed();
      links_changed();
      define_user_nuc_costs();
      clear_once_only_warnings();
      return;
    case '<':
    case '+':
    case '>':
      gtnb();
      link_settings.penalty_handling = p == '<' ? 0 : p == '+' ? 1 : 2;
      links_changed();
      show_penalty_handling();
      link_data.warnd_trianineq = 0;
      return;
    case '=':
      gtnb();
      capacity_option();
      return;
    default:
      define_links(false, false);
  }
}
