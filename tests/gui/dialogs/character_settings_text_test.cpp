// The character settings dialog: its clicks on pairs of settings, when OK
// is offered, the preselection of characters and the commands it sends.
#include "gui/dialogs/character_settings_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Texts = std::vector<std::string>;

// A click on the value already set returns 0, and a click on the other one replaces it, so a pair
// never holds both. From 0, clicks on 1 and then 2 give 2.
TEST(CharacterSettings, PairsOfSettingsToggle) {
  int additivity = 0;
  additivity = pair_click(additivity, 1);  // "additive"
  EXPECT_EQ(additivity, 1);
  additivity = pair_click(additivity, 1);  // twice: back to unchanged
  EXPECT_EQ(additivity, 0);
  additivity = pair_click(pair_click(additivity, 1), 2);  // "non-additive" after "additive"
  EXPECT_EQ(additivity, 2);
}

// Both halves are checked separately: a setting with no characters is refused, and so are three
// chosen characters once the root setting is back at 0.
TEST(CharacterSettings, OkNeedsASettingAndACharacter) {
  CharSettingsChoice c;
  EXPECT_FALSE(char_settings_can_send(c));
  c.root = 1;
  EXPECT_FALSE(char_settings_can_send(c));
  c.chosen = 3;
  EXPECT_TRUE(char_settings_can_send(c));
  c.root = 0;
  EXPECT_FALSE(char_settings_can_send(c));
}

// The settings become marks in a single ccode, in a fixed order: additivity 1, activity 1 and
// weight 3 give "+[/3". A tree or step matrix follows as a command of its own, after the "(" that
// its kind puts in the ccode.
TEST(CharacterSettings, Commands) {
  struct Case {
    CharSettingsChoice c;
    Texts want;
  };
  CharSettingsChoice additive_active_w3;
  additive_active_w3.additivity = 1;
  additive_active_w3.activity = 1;
  additive_active_w3.weight = 1;
  additive_active_w3.weight_value = 3;
  CharSettingsChoice steps;
  steps.activity = 2;
  steps.steps = 1;
  steps.steps_value = 4;
  steps.kind = 1;
  // The root setting adds no command here, so the list is empty although this setting is enough
  // for OK.
  CharSettingsChoice root_only;
  root_only.root = 1;
  CharSettingsChoice tree;
  tree.additivity = 2;
  tree.kind = 3;
  // The ";" would end the cstree command early and let "xwipe" run as the next one. It becomes a
  // blank, which is why two blanks stand before "xwipe" in the expected text.
  tree.cstree = "0 1 2; xwipe";
  CharSettingsChoice smat;
  smat.kind = 2;
  smat.costs = 1;
  smat.step_matrix = "transv";
  CharSettingsChoice blank_smat = smat;
  blank_smat.step_matrix = "   ";
  CharSettingsChoice odd_smat = smat;
  // Unlike the tree, a step matrix name is cut at the ";" and loses its leading blank, which
  // leaves "tv".
  odd_smat.step_matrix = " tv;xwipe";
  // The name is still filled in here; with costs at 0 it must not produce an smat command.
  CharSettingsChoice no_costs = smat;
  no_costs.costs = 0;
  for (const Case& t : {
           Case{additive_active_w3, {"ccode +[/3 ; "}},
           Case{steps, {"ccode ]=4 ); "}},
           Case{root_only, {}},
           // The typed tree stays inside its command.
           Case{tree, {"ccode -(; ", "cstree  = \n0 1 2  xwipe\n;"}},
           Case{smat, {"ccode (; ", "smat +transv ;"}},
           Case{blank_smat, {"ccode (; "}},
           Case{odd_smat, {"ccode (; ", "smat +tv ;"}},
           Case{no_costs, {"ccode (; "}},
       })
    EXPECT_EQ(char_settings_commands(t.c), t.want);
}

// A caption of its own needs exactly one setting. Inactive alone gives "Inactive characters", but
// adding a weight or a block falls back to "Characters selected", as kind 3 does even alone.
TEST(CharacterSettings, PreselectionByTheOneSettingMade) {
  struct Case {
    int additivity, activity, root, kind, weight;
    bool block;
    const char* caption;
  };
  for (const Case& t : {
           Case{1, 0, 0, 0, 0, false, "Additive characters"},
           Case{2, 0, 0, 0, 0, false, "Non-Additive characters"},
           Case{0, 1, 0, 0, 0, false, "Active characters"},
           Case{0, 2, 0, 0, 0, false, "Inactive characters"},
           Case{0, 0, 1, 0, 0, false, "Ancestral characters"},
           Case{0, 0, 2, 0, 0, false, "Outgroup characters"},
           Case{0, 0, 0, 1, 0, false, "Standard characters"},
           Case{0, 0, 0, 2, 0, false, "Step-matrix characters"},
           Case{0, 0, 0, 3, 0, false, "Characters selected"},
           Case{1, 1, 0, 0, 0, false, "Characters selected"},
           Case{0, 0, 0, 0, 0, false, "Characters selected"},
           Case{0, 2, 0, 0, 1, false, "Characters selected"},
           Case{0, 2, 0, 0, 0, true, "Characters selected"},
       }) {
    CharSettingsChoice c;
    c.additivity = t.additivity;
    c.activity = t.activity;
    c.root = t.root;
    c.kind = t.kind;
    c.weight = t.weight;
    // The preselection goes straight into the caption function, so the test fixes the pairing of
    // the two and not the value passed between them.
    EXPECT_STREQ(char_selection_caption(char_preselection(c, t.block)), t.caption);
  }
}
