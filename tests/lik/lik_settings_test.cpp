// The command lset: a table of options with their reports and the settings
// they leave, a table of refusals (options before the refused one keep
// their effect, a refused value is never stored), the per-character tables
// of covariation and dependence with and without the table of links, and
// the user state priors with their normalisation, listing and reset.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/lik.h"
#include "optim/optim.h"
#include "tests/lik/lik_session.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"

namespace {

const LikSettings& ls = lik_settings;

// Six characters of two states (character 5 has three).
const char* const DATA =
    "xread\n6 4\n"
    "Alpha 000000\n"
    "Beta  011012\n"
    "Gamma 110111\n"
    "Delta 111102\n"
    ";\n";

class Lset : public LikTest {
 protected:
  // Cost matrices turned off by a case are turned on again after it.
  Keep<int> sankoff_kept{allow_sankoff};
  ScratchDir scratch;

  // Runs the text as a command file, where commas stay commas.
  std::vector<std::string> run_file(const std::string& text) {
    static int n = 0;
    return run("procedure " + scratch.write("cmd" + std::to_string(++n) + ".run", text + "\nproc/;\n") + ";");
  }
  static std::vector<int> stored_priors(int c, int states) {
    std::vector<int> row;
    for (int s = 0; s < states; ++s) row.push_back(oldccodes[c].costs[0][s]);
    return row;
  }
  // A table row as the printer draws it: "|" the box character of its bars.
  static std::string bars(const std::string& row) {
    std::string out;
    for (char c : row) out += c == '|' ? std::string("\u2502") : std::string(1, c);
    return out;
  }
  // Lines that mention text.
  static int count_mentions(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const std::string& l : lines) n += l.find(text) != std::string::npos;
    return n;
  }
};

struct OptionCase {
  const char* name;
  std::string commands;            // run in order; the lines of the last one are checked
  std::vector<std::string> lines;  // what the last command prints
  std::function<bool()> holds;     // the settings it leaves
};

TEST_F(Lset, OptionsReportAndSet) {
  const std::vector<OptionCase> cases = {
      {"nothing", "lset;", {}, [] { return ls.inpasses == 10 && ls.global_morphospace == 0 && ls.use_empifreq == 0; }},
      {"global_2",
       "lset gstatespace 2;",
       {"Setting state space to global (=2 states)"},
       [] { return ls.global_morphospace == 2; }},
      {"global_64",
       "lset gst 64;",
       {"Setting state space to global (=64 states)"},
       [] { return ls.global_morphospace == 64; }},
      {"global_max",
       "lset gstatespace;",
       {"Setting state space to global (maximum in matrix)"},
       [] { return ls.global_morphospace == 1; }},
      {"own_spaces",
       "lset gst 5; lset no;",
       {"Using state space for each character"},
       [] { return ls.global_morphospace == 0; }},
      {"passes_out_only",
       "lset passes 0 4;",
       {"In-Out passes =  10 / 4"},
       [] { return ls.inpasses == 10 && ls.outpasses == 4; }},
      {"passes_pa", "lset pa 3;", {"In-Out passes =  3 / 10"}, [] { return ls.inpasses == 3 && ls.outpasses == 10; }},
      {"mkv",
       "lset m;",
       {"If dataset has no invariants, calculating ascertainment bias (=Mkv model)"},
       [] { return ls.use_mkv == 1; }},
      {"nomkv",
       "lset mkv nomkv;",
       {"If dataset has no invariants, calculating ascertainment bias (=Mkv model)",
        "Never calculating ascertainment bias (i.e. Mk model)"},
       [] { return ls.use_mkv == 0; }},
      {"perturb_single",
       "lset perturb 5 0;",
       {"Perturbating initial branch lengths in 5 percent with 0 rounds"},
       [] { return ls.likperturb == 5 && ls.nperturb_blen_opts == 0; }},
      {"perturb_zero_keeps",
       "lset perturb 5 3; lset perturb 0;",
       {"Perturbating initial branch lengths in 5 percent with 3 rounds"},
       [] { return ls.likperturb == 5 && ls.nperturb_blen_opts == 3; }},
      {"xprecision", "lset x;", {}, [] { return ls.xprecision == 1; }},
      {"buffer",
       "lset xbuffer 10 2.5;",
       {"Using extra buffers for matrices of transition probability", "(buffering 10 branch lengths, 0-2.500)"},
       [] { return ls.buffer_probmat == 10 && ls.buffer_probmat_max == 2.5; }},
      {"buffer_report",
       "lset xbuffer;",
       {"Using extra buffers for matrices of transition probability", "(buffering 30 branch lengths, 0-1.500)"},
       [] { return ls.buffer_probmat == 30; }},
      {"buffer_none",
       "lset xbuffer 0;",
       {"Not using extra buffers for matrices of transition probability"},
       [] { return ls.buffer_probmat == 0; }},
      {"nobuffer",
       "lset noxbuffer;",
       {"Not using extra buffers for matrices of transition probability"},
       [] { return ls.buffer_probmat == 0; }},
      {"poorman",
       "lset nopoorman poorman;",
       {"Drawing tables for rate calculation more nicely", "Drawing tables for rate calculation as poor-man"},
       [] { return ls.better_rate_tables == 0; }},
      {"pade", "lset pade;", {}, [] { return ls.always_use_Pade == 1; }},
      {"eigen", "lset pade e;", {}, [] { return ls.always_use_Pade == 0; }},
      {"xlimits",
       "lset xlimits;",
       {"In dependent characters, under covariation, not restricting",
        "changes within rules to those allowable states (this amounts",
        "to ignoring state changes that could drag parents/sons)"},
       [] { return ls.xlimits == 1; }},
      {"noxlimits",
       "lset noxlimits;",
       {"In dependent characters, under covariation, restricting",
        "changes within rules to those allowable states (this amounts",
        "to ignoring state changes that could drag parents/sons)"},
       [] { return ls.xlimits == 0; }},
      {"xcovary",
       "lset noxcovary;",
       {"Using approximate probabilities of conditions becoming true/false"},
       [] { return ls.exact_cond_probs == 0; }},
      {"covary_report",
       "lset c;",
       {"In Mk-type models, characters with dependences", "can covary (for all characters)"},
       [] { return ls.max_covariation == 31 && ls.allow_covariation == 1; }},
      {"covary_0_keeps_allowance",
       "lset nocovary; lset covary 0;",
       {"In Mk-type models, characters with dependences", "cannot covary (for all characters)"},
       [] { return ls.max_covariation == 0 && ls.allow_covariation == 0; }},
      {"covary_1",
       "lset nocovary; lset covary 1;",
       {"In Mk-type models, characters with dependences", "can covary (for all characters)"},
       [] { return ls.max_covariation == 0 && ls.allow_covariation == 1; }},
      {"covary_5",
       "lset covary 5;",
       {"In Mk-type models, characters with dependences", "can covary (for all characters)"},
       [] { return ls.max_covariation == 4 && ls.allow_covariation == 1; }},
      {"covary_no",
       "lset covary n;",
       {"In Mk-type models, characters with dependences", "cannot covary (for all characters)"},
       [] { return ls.max_covariation == 0 && ls.allow_covariation == 0; }},
      {"covary_yes",
       "lset nocovary covary y;",
       {"In Mk-type models, characters with dependences", "cannot covary (for all characters)",
        "In Mk-type models, characters with dependences", "can covary (for all characters)"},
       [] { return ls.max_covariation == 1 && ls.allow_covariation == 1; }},
      {"covary_word_and_count",
       "lset covary max 3;",
       {"In Mk-type models, characters with dependences", "can covary (for all characters)"},
       [] { return ls.max_covariation == 2 && ls.allow_covariation == 1; }},
      {"dependence_report",
       "lset d;",
       {"In Mk-type models, dependences treated as mutual (for all chars.)"},
       [] { return ls.dependence_model == 1; }},
      {"dependence_directional",
       "lset dependence dir;",
       {"In Mk-type models, dependences treated as directional (for all chars.)"},
       [] { return ls.dependence_model == 0; }},
      {"sprior_report",
       "lset s;",
       {"In Mk-type models, using equal prior state prob."},
       [] { return ls.use_empifreq == 0; }},
      {"sprior_empirical",
       "lset sprior em;",
       {"In Mk-type models, using empirical prior state prob. (same for all chars.!)"},
       [] { return ls.use_empifreq == 1; }},
      {"sprior_individual",
       "lset sprior i;",
       {"In Mk-type models, using empirical prior state prob. (individual for each char.)"},
       [] { return ls.use_empifreq == 2; }},
      {"sprior_equal",
       "lset sprior i; lset sprior e;",
       {"In Mk-type models, using equal prior state prob."},
       [] { return ls.use_empifreq == 0; }},
      {"display_brlen", "lset display brlen;", {}, [] { return ls.L_display_brlen == 1; }},
      {"display_liks", "lset display brlen; lset di liks;", {}, [] { return ls.L_display_brlen == 0; }},
      {"display_alone", "lset display brlen; lset display;", {}, [] { return ls.L_display_brlen == 0; }},
      {"speed", "lset speed 0.25;", {}, [] { return ls.lik_chg_stren == 0.25; }},
      {"ldelta", "lset ldelta 0.01;", {}, [] { return ls.ldelta == 0.01; }},
      {"bdelta", "lset b .001;", {}, [] { return ls.delta == 0.001; }},
      {"bshift",
       "lset bshift;",
       {"Not randomly shifting MP branch lengths for initial estimation"},
       [] { return ls.keep_MP_lens == 0; }},
      {"nobshift",
       "lset nobshift;",
       {"Randomly shifting MP branch lengths for initial estimation"},
       [] { return ls.keep_MP_lens == 1; }},
  };
  for (const OptionCase& c : cases) {
    lik_settings = LikSettings();
    std::vector<std::string> lines;
    for (size_t from = 0, end; from < c.commands.size(); from = end + 1) {
      end = c.commands.find(';', from);
      lines = run(c.commands.substr(from, end - from + 1));
    }
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_TRUE(c.holds()) << c.name;
  }
}

struct Refusal {
  const char* command;
  const char* message;
  std::function<bool()> holds;  // what the refused command leaves
};

TEST_F(Lset, RefusalsKeepWhatCameBefore) {
  const std::vector<Refusal> cases = {
      {"lset gstatespace 1;", "Global morphospace must be 2 or more", [] { return ls.global_morphospace == 0; }},
      {"lset gstatespace 65;", "Global morphospace must be 64 or less", [] { return ls.global_morphospace == 0; }},
      {"lset xbuffer 5;", "Expected maximum branch length to buffer matrices of transition probability",
       [] { return ls.buffer_probmat == 5 && ls.buffer_probmat_max == 1.5; }},
      {"lset xbuffer 5 0;", "Expected maximum branch length to buffer matrices of transition probability",
       [] { return ls.buffer_probmat_max == 1.5; }},
      {"lset covary 33;", "Cannot have more than 32 co-varying characters", [] { return ls.max_covariation == 31; }},
      {"lset covary maybe;", "Options for \"covary\" are \"yes\" or \"no\" --maybe?", [] { return true; }},
      {"lset dependence sideways;", "Dependence models are \"directional\" or \"mutual\" --sideways?",
       [] { return ls.dependence_model == 1; }},
      {"lset sprior odd;", "Wrong option for \"sprior\": odd", [] { return ls.use_empifreq == 0; }},
      {"lset display trees;", "Valid options are \"liks\" or \"brlen\"", [] { return ls.L_display_brlen == 0; }},
      {"lset speed;", "Speed for changing branch lengths must be > 0", [] { return ls.lik_chg_stren == -1.0; }},
      {"lset speed 0;", "Speed for changing branch lengths must be > 0", [] { return ls.lik_chg_stren == -1.0; }},
      {"lset ldelta 0;", "Lik Delta must be > 0", [] { return ls.ldelta == 0.0001; }},
      {"lset bdelta;", "Branch Delta must be > 0", [] { return ls.delta == 0.0001; }},
      // A value is read whole where an option's number stands: one the
      // option cannot take is refused with what the option takes, and
      // nothing of it is set or taken for another option.
      {"lset speed 1e3;",
       "\"lset speed\" takes a number above 0, in digits with at most one point: cannot read \"1e3\"",
       [] { return ls.lik_chg_stren == LikSettings().lik_chg_stren && ls.always_use_Pade == 0; }},
      {"lset pade speed 1e3;", "cannot read \"1e3\"", [] { return ls.always_use_Pade == 1; }},
      {"lset gstatespace -3;", "\"lset gstatespace\" takes a whole number of states (2 to 64): cannot read \"-3\"",
       [] { return ls.global_morphospace == 0; }},
      {"lset gstatespace 3.5;", "cannot read \"3.5\"", [] { return ls.global_morphospace == 0; }},
      {"lset passes -1 -1;", "\"lset passes\" takes whole numbers of passes (0 keeps the setting): cannot read \"-1\"",
       [] { return ls.inpasses == 10 && ls.outpasses == 10; }},
      {"lset passes 4 2x;", "cannot read \"2x\"", [] { return ls.inpasses == 4 && ls.outpasses == 10; }},
      {"lset perturb -2;", "\"lset perturb\" takes a whole percentage", [] { return ls.likperturb == 0; }},
      {"lset xbuffer 5 1e2;", "\"lset xbuffer\" takes a number above 0", [] { return ls.buffer_probmat_max == 1.5; }},
      {"lset covary +2;", "\"lset covary\" takes a number of co-varying characters (0 to 32): cannot read \"+2\"",
       [] { return ls.max_covariation == 31; }},
      {"lset bdelta -0.5;", "Branch Delta must be > 0", [] { return ls.delta == 0.0001; }},
      // A non-letter where an option word is expected ends the command:
      // what follows is no command.
      {"lset mkv 5 passes 2;", "No command!", [] { return ls.use_mkv == 1 && ls.inpasses == 10; }},
      {"lset mkv frobnicate nomkv;", "Unrecognized option for \"lset\": frobnicate", [] { return ls.use_mkv == 1; }},
  };
  for (const Refusal& c : cases) {
    lik_settings = LikSettings();
    const std::vector<std::string> lines = run(c.command);
    EXPECT_TRUE(mentions(lines, c.message)) << c.command << "\n" << window.all();
    EXPECT_TRUE(c.holds()) << c.command;
  }
}

// Per-character covariation and dependence: the table of links is the
// data's when links are on; without it only the global settings change.
TEST_F(Lset, PerCharacterModelsWithTheTableOfLinks) {
  run(DATA);
  unsigned char deps[6];
  for (unsigned char& d : deps) d = 31 << 2;  // mutual, 32 co-varying
  deps[4] |= 2;                               // directional
  lik_settings.char_dep_model = deps;

  EXPECT_EQ(run("lset covary 3 = 1 4;"), std::vector<std::string>{});
  EXPECT_EQ(deps[1], 2 << 2);
  EXPECT_EQ(deps[4], (2 << 2) | 2);  // the model bit stays
  EXPECT_EQ(deps[0], 31 << 2);
  EXPECT_EQ(ls.allow_covariation, 2);

  std::vector<std::string> lines = run("lset covary =; lset mkv;");
  EXPECT_TRUE(has(lines, "Number of covarying characters")) << window.all();
  EXPECT_TRUE(has(lines, bars("|     0|    32|     3|    32|    32|     3|    32|"))) << window.all();
  EXPECT_EQ(ls.use_mkv, 1);  // the table ended that command only

  lines = run("lset dependence dir =;");
  EXPECT_TRUE(has(lines, "Characters with Directional Dependences")) << window.all();
  EXPECT_TRUE(has(lines, bars("|     0|      |      |      |      |    X |      |"))) << window.all();
  EXPECT_EQ(ls.dependence_model, 0);

  EXPECT_EQ(run("lset dependence mutual = 3 4; lset dependence;"),
            (std::vector<std::string>{"In Mk-type models, dependences treated as",
                                      "directional or mutual (depending on the complex)"}));
  EXPECT_EQ(deps[4] & 2, 0);
  EXPECT_EQ(deps[3] & 2, 0);
  EXPECT_EQ(ls.dependence_model, 2);
  run("lset dependence directional;");
  for (unsigned char d : deps) EXPECT_EQ(d & 2, 2);

  run("lset covary 0;");  // every character: no co-varying characters
  for (unsigned char d : deps) EXPECT_EQ(d >> 2, 0);

  // The table goes with the data set it was made for.
  run(DATA);
  EXPECT_EQ(ls.char_dep_model, nullptr);
}

TEST_F(Lset, PerCharacterFormsWithoutLinksChangeOnlyTheGlobalSettings) {
  run(DATA);
  ASSERT_EQ(ls.char_dep_model, nullptr);
  EXPECT_EQ(run("lset covary 3 = 1 4;"), std::vector<std::string>{});
  EXPECT_EQ(ls.allow_covariation, 2);
  EXPECT_EQ(run("lset dependence directional = 2;"), std::vector<std::string>{});
  EXPECT_EQ(ls.dependence_model, 2);
  run("lset covary 2; lset dependence mutual; lset nocovary;");
  EXPECT_EQ(ls.dependence_model, 1);
  EXPECT_EQ(ls.allow_covariation, 0);
  const std::vector<std::string> lines = run("lset covary =;");
  EXPECT_TRUE(has(lines, "Number of covarying characters")) << window.all();
  EXPECT_FALSE(mentions(lines, "32"));
  // Without data the table has no entries.
  run("xwipe; lset covary =; lset dependence mutual =; lset covary 3; lset dependence directional;");
  EXPECT_EQ(ls.max_covariation, 2);
  EXPECT_EQ(ls.dependence_model, 0);
}

TEST_F(Lset, UserPriorsAreNormalisedAndListedAsACommand) {
  run(DATA);
  std::vector<std::string> lines = run_file("lset sprior user 2 0.5, 0.4;");
  EXPECT_EQ(stored_priors(2, 2), (std::vector<int>{5556, 4444}));
  EXPECT_EQ(ls.use_empifreq, 3);
  EXPECT_EQ(count_mentions(lines, "invalidates previously stored costs"), 1) << window.all();
  EXPECT_EQ(count_mentions(lines, "Priors for characters not summing up to 1 (e.g. char. 2)"), 1) << window.all();
  EXPECT_TRUE(has(lines, "In Mk-type models, using empirical prior state prob. (user-defined, individual otherwise)"));

  // The warnings come once; priors written with four decimals are kept whole.
  lines = run_file("lset sprior user 0 0.7, 0.3 5 0.0003, 0.9994, 0.0003;");
  EXPECT_EQ(count_mentions(lines, "WARNING"), 0) << window.all();
  EXPECT_EQ(stored_priors(0, 2), (std::vector<int>{7000, 3000}));
  EXPECT_EQ(stored_priors(5, 3), (std::vector<int>{3, 9994, 3}));
  lines = run_file("lset sprior user 1 0.2, 0.2;");
  EXPECT_EQ(count_mentions(lines, "WARNING"), 0) << window.all();
  EXPECT_EQ(stored_priors(1, 2), (std::vector<int>{5000, 5000}));
  // A prior that normalisation would make 0 stays at one unit.
  run_file("lset sprior user 5 0.0001, 0.9, 0.9;");
  EXPECT_EQ(stored_priors(5, 3), (std::vector<int>{1, 5000, 4999}));
  run_file("lset sprior user 5 0.0003, 0.9994, 0.0003;");

  const std::vector<std::string> listing = run("lset sprior user;");
  const std::vector<std::string> want = {"lset sprior user",
                                         " 0  0.7000 , 0.3000",
                                         " 1  0.5000 , 0.5000",
                                         " 2  0.5556 , 0.4444",
                                         " 5  0.0003 , 0.9994 , 0.0003",
                                         "",
                                         ";"};
  EXPECT_EQ(listing, want) << window.all();

  // Back to equal priors: the stored matrices hold unit costs again, and
  // the listing read back as commands restores the priors.
  run("lset sprior equal;");
  EXPECT_EQ(stored_priors(2, 2), (std::vector<int>{0, 1}));
  EXPECT_EQ(oldccodes[2].costs[1][0], 1);
  EXPECT_EQ(run("lset sprior user;"), std::vector<std::string>{"No user state priors in effect"});
  std::string again;
  for (const std::string& l : listing) again += l + "\n";
  run_file(again);
  EXPECT_EQ(ls.use_empifreq, 3);
  EXPECT_EQ(stored_priors(2, 2), (std::vector<int>{5556, 4444}));
  EXPECT_EQ(stored_priors(5, 3), (std::vector<int>{3, 9994, 3}));
}

TEST_F(Lset, UserPriorRefusals) {
  run(DATA);
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"lset sprior user 2. 0.5, 0.5;", "Must specify characters for priors, one at a time..."},
      {"lset sprior user 2 0.5 0.5;", "you must list the prior \nfor each of the 2 states, separated by commas"},
      {"lset sprior user 2 0.5, 1;", "Priors for each state must be 0 < P < 1"},
      {"lset sprior user 2 0.5;", "for each of the 2 states"},
      {"lset sprior user 6 0.5, 0.5;", "Character"},
      {"lset sprior user 2 0.5, 0.00001;", "Priors for each state must be 0.0001 or more"},
  };
  for (const auto& [command, message] : cases) {
    run_file(command);
    EXPECT_NE(window.all().find(message), std::string::npos) << command << "\n" << window.all();
    EXPECT_EQ(stored_priors(2, 2), (std::vector<int>{0, 1})) << command;  // nothing stored
    EXPECT_EQ(ls.use_empifreq, 0) << command;
  }
  // No character after "user": the setting stays.
  run("lset sprior user mkv;");
  EXPECT_EQ(ls.use_empifreq, 0);
  EXPECT_EQ(ls.use_mkv, 1);
}

TEST_F(Lset, UserPriorsNeedCostMatrices) {
  run("costs <;");
  run(DATA);
  run_file("lset sprior user 2 0.5, 0.5;");
  EXPECT_NE(window.all().find("To enable user state priors, you must read the data again"), std::string::npos)
      << window.all();
  EXPECT_EQ(ls.use_empifreq, 0);
}

}  // namespace
