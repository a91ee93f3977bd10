/*
 * Computes, in one pass over the vector, which controls can be used given the checks and choices
 * that control them. Choices of a group are chained through next_choice, and the group's value
 * lives in the first of them. The pass writes active flags and group values into the vector
 * itself, and its result tells the caller which widgets to update.
 */
#include "gui/dialogs/user_dialogs_text.h"

namespace {

int head_of(const std::vector<DialogControl>& butt, int i) {
  return butt[i].first_choice >= 0 ? butt[i].first_choice : i;
}

}  // namespace

bool choice_selected(const std::vector<DialogControl>& butt, int i) {
  const int head = head_of(butt, i);
  return butt[i].number % 10 == static_cast<int>(butt[head].value);
}

int group_choice(const std::vector<DialogControl>& butt, int head, int n) {
  for (int c = head; c >= 0; c = butt[c].next_choice)
    if (butt[c].number % 10 == n) return c;
  return -1;
}

ControlActivity set_active_ctrls(std::vector<DialogControl>& butt, bool clades_usable) {
  ControlActivity out;
  out.sensitive.assign(butt.size(), -1);
  for (size_t k = 0; k < butt.size(); ++k) {
    DialogControl& c = butt[k];
    c.active = 1;
    if ((c.kind == UDC_CLADSEL && !clades_usable) || c.inactive) {
      c.active = 0;
      out.sensitive[k] = 0;
      continue;
    }
    if (c.controller < 0) continue;
    const DialogControl& ctl = butt[c.controller];
    bool off;
    if (ctl.kind == UDC_CHECK) {
      off = ctl.value != 0 ? (ctl.inactive || c.negated) : !c.negated;
    } else {
      const bool selected = choice_selected(butt, c.controller);
      off = c.negated ? (!ctl.inactive && ctl.active && selected) : (ctl.inactive || !ctl.active || !selected);
    }
    if (!off) {
      out.sensitive[k] = 1;
      continue;
    }
    const int i = static_cast<int>(k);
    if (c.kind == UDC_CHOICE && choice_selected(butt, i)) {
      const int head = head_of(butt, i);
      // When the other choices after the first hang on the same control as this one, the group's
      // value stays as it is.
      bool all_alike = true;
      for (int o = butt[head].next_choice; o >= 0; o = butt[o].next_choice)
        if (o != i && butt[o].controller != c.controller) all_alike = false;
      if (!all_alike) {
        int to = -1;
        // Takes the first active choice before this one, else the one after it. With 20, 21 and
        // 22, if 21 goes off while 20 is active, the group's value turns from 1 to 0.
        for (int o = head; o >= 0 && o != i; o = butt[o].next_choice)
          if (butt[o].active && !butt[o].inactive) {
            to = o;
            break;
          }
        if (to < 0) to = c.next_choice;
        if (to >= 0) {
          butt[head].value = butt[to].number % 10;
          out.sensitive[to] = 1;
          out.selected.push_back(to);
        }
      }
    }
    c.active = 0;
    out.sensitive[k] = 0;
  }
  return out;
}
