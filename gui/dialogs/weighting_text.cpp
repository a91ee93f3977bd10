/*
 * Turns what the two weighting dialogs hold into command strings and keeps the per-block kind
 * bytes consistent. For the extended dialog a selection goes through apply_block_selection, which
 * rewrites blocks; recompute_kinds has to follow, because xweights_commands emits a block's
 * command only when both the block's bit and the matching kind_on entry are set. No command is run
 * here: the functions work on the values handed in and the caller sends the text on.
 */
#include "gui/dialogs/weighting_text.h"

#include <algorithm>

#include "core/core.h"

std::string implied_weighting_command(const ImpliedWeightingChoice& c) {
  if (c.user_function) {
    // A function already in force when the dialog opened has no file to
    // read again: only the scheme is set.
    std::string name = c.file_name;
    // Blanks in the name go out as '^': "my weights" with plain implied weighting gives "p
    // my^weights; piwe=;".
    std::replace(name.begin(), name.end(), ' ', '^');
    const std::string read = name.empty() ? "" : fmt("p %s; ", name);
    return read + "piwe" + (!c.weighting ? "-;" : c.autoweighted ? "+;" : "=;");
  }
  if (c.k_from_ratio) {
    const char* on = !c.weighting ? "piwe-; " : c.autoweighted ? "piwe+; " : "piwe=; ";
    return on + fmt("piwe <%f;", c.ratio);
  }
  // With weighting on, "piwe];" goes ahead of the scheme; K 3 without auto-weighting gives "piwe];
  // piwe=; piwe: " followed by K.
  const char* on = !c.weighting ? "piwe-; piwe: " : c.autoweighted ? "piwe]; piwe+; piwe: " : "piwe]; piwe=; piwe: ";
  return on + fmt("%.6f;", c.k);
}

const char* xweight_chosen_caption(int control) {
  static const char* const captions[XW_KINDS] = {"Constant weight blocks", "Average weights", "Weight as 1:2:3",
                                                 "Weight as 12:3", "Weight Individually"};
  return captions[control - XW_FIRST_CONTROL];
}

const char* xweight_other_caption(int control) {
  static const char* const captions[XW_KINDS] = {"Variable weights", "Individual weights", "Individual weights",
                                                 "Individual weights", "Other kinds..."};
  return captions[control - XW_FIRST_CONTROL];
}

int XWeightsChoice::kinds_in_use() const {
  int n = 0;
  for (int k : kind_on) n += k != 0;
  return n;
}

void apply_block_selection(std::vector<uint8_t>& blocks, int control, const std::vector<uint8_t>& chosen) {
  const uint8_t bit = xweight_kind_bit(control);
  for (size_t b = 1; b < blocks.size(); ++b) {
    // A chosen list shorter than blocks counts its absent entries as not chosen. The assignment
    // replaces the whole byte, so a chosen block keeps one kind: control 118 writes 4 over a
    // former 1.
    if (b < chosen.size() && chosen[b] == 1)
      blocks[b] = bit;
    else if (blocks[b] & bit)
      blocks[b] = 0;
  }
  if (!blocks.empty()) blocks[0] = 0;
}

void recompute_kinds(XWeightsChoice& c) {
  for (int k = 0; k < XW_KINDS; ++k)
    c.kind_on[k] = std::any_of(c.blocks.begin(), c.blocks.end(), [k](uint8_t b) { return (b >> k) & 1; }) ? 1 : 0;
}

XWeightsCommands xweights_commands(const XWeightsChoice& c) {
  XWeightsCommands out;
  const bool kinds = c.kinds_in_use() > 0;
  if (!c.missing && !kinds) {
    out.start = "xpiwe-; ";
    return out;
  }
  out.start = "xpiwe=; ";
  if (kinds)
    for (size_t i = 1; i < c.blocks.size(); ++i) {
      const int b = static_cast<int>(i);
      const auto has = [&](int kind) { return c.kind_on[kind] && ((c.blocks[i] >> kind) & 1); };
      if (has(XW_CONSTANT)) out.per_block += fmt("xpiwe /%ix1 @%i . ; ", c.constant_steps, b);
      if (has(XW_AVERAGE)) out.per_block += fmt("xpiwe [ @%i . ; ", b);
      if (has(XW_123)) out.per_block += fmt("xpiwe [ @%i . /1:2:3 ; ", b);
      if (has(XW_12_3)) out.per_block += fmt("xpiwe [ @%i . /12:3 ; ", b);
      if (has(XW_INDIVIDUAL)) out.per_block += fmt("xpiwe ! @%i . ; ", b);
    }
  out.end = c.missing ? fmt("xpiwe(=%f <%f;", c.percent / 100.0, c.strength) : std::string("xpiwe ); ");
  return out;
}
