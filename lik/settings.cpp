// The likelihood model settings, at their start-up values until lset
// changes them, and the command lset: state spaces, priors, the Mk/Mkv
// choice, the branch-length searches and the models of dependent characters.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/lik.h"
#include "optim/optim.h"

LikSettings lik_settings;

namespace {

LikSettings& ls = lik_settings;

// Warnings of the user-prior reader that are given once while the program runs.
struct PriorWarnings {
  bool costs_given = false;        // user priors replace the stored costs
  bool normalising_given = false;  // priors not summing to 1 are normalised
};
PriorWarnings prior_warnings;

// Priors are stored as whole ten-thousandths.
constexpr int PRIOR_UNITS = 10000;
// The co-varying count of a character's dependence byte: bits 2 to 6.
constexpr int COVARY_SHIFT = 2;
constexpr unsigned COVARY_MASK = 31;
// Bit value 2 of a character's dependence byte: its dependences are directional.
constexpr unsigned DIRECTIONAL_BIT = 2;
// Marks of the table printer.
constexpr int TABLE_DASH = -1, TABLE_BLANK = -4, TABLE_X = -5;

// The optimisation memory goes, so that the next likelihood calculation
// builds its state spaces and tables again under the new settings.
void discard_optimisation_memory() { wipetag(&opttag); }

// Bytes of one buffered branch length for the smallest complex (two
// combinations): its pointer, two row pointers and four doubles.
constexpr uint64_t SMALLEST_BUFFER_SLOT = 8 + 2 * 8 + 4 * 8;

bool next_is_digit() { return std::isdigit(peep()) != 0; }
// The next word starts as a number does: a digit, a sign or a point.
bool starts_a_value() {
  const int c = peep();
  return std::isdigit(c) || c == '-' || c == '+' || c == '.';
}

// The value that an option's number is written as, read whole up to the next
// blank or ";" when the next word starts as a number does (a digit, a sign
// or a point): a value the option cannot take is refused as a whole rather
// than read in part, its rest then taken for another option or command. A
// letter there starts the next option word: nothing is read.
std::optional<std::string> value_word() {
  if (!starts_a_value()) return std::nullopt;
  double ignored;
  std::string word;
  gtnumber(&ignored, &word);
  return word;
}

[[noreturn]] void refuse_value(const char* option, const char* expected, const std::string& word) {
  errmsg(fmt("\"lset %s\" takes %s: cannot read \"%s\"", option, expected, word));
}

// A count written in digits, or -1 when no number stands here.
int whole_value(const char* option, const char* expected) {
  const std::optional<std::string> word = value_word();
  if (!word) return -1;
  if (word->empty() || word->find_first_not_of("0123456789") != std::string::npos)
    refuse_value(option, expected, *word);
  const size_t digits = word->size() - std::min(word->find_first_not_of('0'), word->size());
  if (digits > 10 || std::stoll(*word) > INT_MAX) myerr("%s too large (max.: %i)\n", "Number", INT_MAX);
  return static_cast<int>(std::stoll(*word));
}

// A decimal number (digits with at most one point, a minus before it
// allowed), or -1 when no number stands here.
double decimal_value(const char* option, const char* expected) {
  const std::optional<std::string> word = value_word();
  if (!word) return -1;
  const size_t start = (*word)[0] == '-' ? 1 : 0;
  const std::string body = word->substr(start);
  const size_t point = body.find('.');
  const bool digits_only = body.find_first_not_of("0123456789.") == std::string::npos;
  const bool one_point = point == std::string::npos || body.find('.', point + 1) == std::string::npos;
  if (!digits_only || !one_point || body.find_first_of("0123456789") == std::string::npos)
    refuse_value(option, expected, *word);
  const double x = std::strtod(body.c_str(), nullptr);
  return start ? -x : x;
}

// Reads an option word into cmdname; false (nothing read) when the next
// character is not a letter.
bool read_word() {
  const int c = peep();
  return c >= 0 && std::isalpha(c) && rdcmd() > 0;
}
bool word_is(const char* name) { return brevcomp(cmdname, name) == 0; }

void set_title(const char* text) { std::snprintf(tabletitle, sizeof tabletitle, "%s", text); }

// The per-character dependence bytes, when data with links made them.
unsigned char* dependence_bytes() { return nc > 0 ? ls.char_dep_model : nullptr; }

// Gives every character, or the listed ones, the co-varying count in
// max_covariation; their model bits stay. Nothing without the table.
void give_covariation(const signed char* listed) {
  unsigned char* bytes = dependence_bytes();
  if (!bytes) return;
  const unsigned count = static_cast<unsigned>(ls.max_covariation) & COVARY_MASK;
  for (int c = 0; c < nc; ++c)
    if (!listed || listed[c] > 0)
      bytes[c] = static_cast<unsigned char>((bytes[c] & ~(COVARY_MASK << COVARY_SHIFT)) | (count << COVARY_SHIFT));
}

// Gives every character, or the listed ones, the dependence model (0
// directional, 1 mutual). Nothing without the table.
void give_model(int model, const signed char* listed) {
  unsigned char* bytes = dependence_bytes();
  if (!bytes) return;
  for (int c = 0; c < nc; ++c) {
    if (listed && listed[c] <= 0) continue;
    bytes[c] = static_cast<unsigned char>(model == 0 ? bytes[c] | DIRECTIONAL_BIT : bytes[c] & ~DIRECTIONAL_BIT);
  }
}

std::vector<signed char> read_characters() {
  std::vector<signed char> listed(static_cast<size_t>(nc > 0 ? nc : 1), 0);
  read_scope(listed.data(), 0, nc, "character", charnames);
  return listed;
}

void report_covariation() {
  joinem("In Mk-type models, characters with dependences\n");
  if (ls.allow_covariation == 2)
    joinem("can covary or not (depending on the complex)");
  else if (ls.allow_covariation == 1)
    joinem("can covary ");
  else
    joinem("cannot covary ");
  if (ls.allow_covariation != 2) joinem("(for all characters)");
  newln();
}

// covary and nocovary; returns true when the command ends here.
bool covary_option(bool no) {
  bool assign = true;  // every character (or the listed ones) gets max_covariation
  const auto read_count = [] {
    const int n = whole_value("covary", "a number of co-varying characters (0 to 32)");
    if (n > 32) errmsg("Cannot have more than 32 co-varying characters");
    ls.max_covariation = n;
    if (n > 0) {
      ls.max_covariation = n - 1;
      ls.allow_covariation = 1;
    }
  };
  if (starts_a_value()) {
    read_count();
  } else if (peep() == '=') {
  } else if (no) {
    ls.max_covariation = ls.allow_covariation = 0;
  } else if (!read_word()) {
    assign = false;  // "covary" alone reports the setting
  } else if (word_is("yes")) {
    ls.max_covariation = ls.allow_covariation = 1;
  } else if (word_is("no")) {
    ls.max_covariation = ls.allow_covariation = 0;
  } else if (starts_a_value()) {
    read_count();
  } else {
    myerr("Options for \"covary\" are \"yes\" or \"no\" --%s?\n", cmdname);
  }
  if (gotc('=')) {
    if (peep() == ';') {
      // The co-varying count of each character; a dash where it has none.
      std::vector<int> values(static_cast<size_t>(nc > 0 ? nc : 1), TABLE_DASH);
      if (const unsigned char* bytes = dependence_bytes())
        for (int c = 0; c < nc; ++c) {
          const int count = (bytes[c] >> COVARY_SHIFT) & COVARY_MASK;
          values[static_cast<size_t>(c)] = count ? count + 1 : TABLE_DASH;
        }
      set_title("Number of covarying characters");
      const Keep<int> chartable = keep_ischartable(1);
      printable(0, nc, values.data());
      return true;
    }
    discard_optimisation_memory();
    const std::vector<signed char> listed = read_characters();
    give_covariation(listed.data());
    ls.allow_covariation = 2;
    return true;
  }
  if (assign) give_covariation(nullptr);
  discard_optimisation_memory();
  report_covariation();
  return false;
}

// dependence; returns true when the command ends here.
bool dependence_option() {
  const int before = ls.dependence_model;
  if (read_word()) {
    int model;
    if (word_is("directional"))
      model = 0;
    else if (word_is("mutual"))
      model = 1;
    else
      myerr("Dependence models are \"directional\" or \"mutual\" --%s?\n", cmdname);
    ls.dependence_model = model;
    if (gotc('=')) {
      if (peep() == ';') {
        std::vector<int> values(static_cast<size_t>(nc > 0 ? nc : 1), TABLE_BLANK);
        if (const unsigned char* bytes = dependence_bytes())
          for (int c = 0; c < nc; ++c) {
            const bool directional = (bytes[c] & DIRECTIONAL_BIT) != 0;
            if (directional == (model == 0)) values[static_cast<size_t>(c)] = TABLE_X;
          }
        set_title(model == 0 ? "Characters with Directional Dependences" : "Characters with Mutual Dependences");
        const Keep<int> chartable = keep_ischartable(1);
        printable(0, nc, values.data());
        return true;
      }
      discard_optimisation_memory();
      const std::vector<signed char> listed = read_characters();
      give_model(model, listed.data());
      ls.dependence_model = 2;
      return true;
    }
    give_model(model, nullptr);
  }
  if (ls.dependence_model != before) discard_optimisation_memory();
  joinem("In Mk-type models, dependences treated as ");
  if (ls.dependence_model == 2)
    joinem("\ndirectional or mutual (depending on the complex)");
  else
    joinem(ls.dependence_model == 1 ? "mutual" : "directional");
  if (ls.dependence_model != 2) joinem(" (for all chars.)");
  newln();
  return false;
}

// Row 0 of a character's stored cost matrix, which holds its user priors
// (null when the data set keeps no cost matrices).
int32_t* stored_prior_row(int c) {
  if (!oldccodes || c < 0 || c >= nc || !oldccodes[c].costs) return nullptr;
  return oldccodes[c].costs[0];
}

// Lists the user priors as an lset command that sets them again.
void list_user_priors() {
  if (ls.use_empifreq != 3) {
    joinem("No user state priors in effect\n");
    return;
  }
  joinem("lset sprior user\n");
  if (nc > 0 && charcodes) set_charcodes();
  for (int c = 0; c < nc; ++c) {
    const int32_t* row = stored_prior_row(c);
    if (!row || !row[0]) continue;
    joinem(fmt(" %i ", c));
    for (int s = 0; s < charcodes[c].numstates; ++s) {
      if (s) joinem(" ,");
      joinem(fmt(" %.4f", row[s] / static_cast<double>(PRIOR_UNITS)));
    }
    joinem("\n");
  }
  joinem("\n;\n");
}

// Scales a character's stored priors to sum to exactly PRIOR_UNITS.
void normalise_priors(int c, int32_t* row, int states) {
  long long sum = 0;
  for (int s = 0; s < states; ++s) sum += row[s];
  if (sum == PRIOR_UNITS) return;
  if (!prior_warnings.normalising_given) {
    prior_warnings.normalising_given = true;
    mywarn("Priors for characters not summing up to 1 (e.g. char. %i)\nwill be normalized to do so...", c);
  }
  int largest = 0;
  for (int s = 1; s < states; ++s)
    if (row[s] > row[largest]) largest = s;
  long long now = 0;
  for (int s = 0; s < states; ++s) {
    row[s] = static_cast<int32_t>(static_cast<long long>(PRIOR_UNITS) * row[s] / sum);
    // A prior never becomes 0: a first entry of 0 would read as no user
    // priors at all, and a state of prior 0 could never be reached.
    if (!row[s]) row[s] = 1;
    now += row[s];
  }
  const long long shortfall = PRIOR_UNITS - now;
  if (shortfall && row[largest] + shortfall <= PRIOR_UNITS - 1)
    row[largest] = static_cast<int32_t>(row[largest] + shortfall);
}

// Reads user state priors after "sprior user": 1 when some character's
// priors were read, 0 when none followed, -1 when they were listed.
int set_user_state_priors() {
  if (peep() == ';') {
    list_user_priors();
    return -1;
  }
  if (!allow_sankoff)
    errmsg(
        "To enable user state priors, you must read the data again\nwithout disabling step-matrix characters (e.g. "
        "\"cost>;\")");
  if (!prior_warnings.costs_given) {
    prior_warnings.costs_given = true;
    warnem(
        "Enabling user state priors invalidates previously stored costs\n(e.g. with \"ckeep;\"). If you will need to "
        "retrieve step-matrix\ncosts, you may want to store them in a file (e.g. with \"log\"\nand \"cost*;\")");
  }
  int read = 0;
  while (next_is_digit()) {
    const int c = gtnu();
    isachar(c);
    if (peep() == '.') errmsg("Must specify characters for priors, one at a time...");
    set_charcodes();
    int32_t* row = stored_prior_row(c);
    if (!row) nodaterror("setting user state priors");
    const int states = charcodes[c].numstates;
    if (states < 1) errmsg("Character", c, "has no states to give priors to");
    // Every prior is read and checked before any is stored.
    std::vector<int32_t> priors(static_cast<size_t>(states), 0);
    for (int s = 0; s < states; ++s) {
      if (s && !gotc(','))
        myerr(
            "For defining user state priors, you must list the prior \nfor each of the %i states, separated by commas",
            states);
      const double p = gtdouble();
      if (!(p > 0 && p < 1)) errmsg("Priors for each state must be 0 < P < 1");
      // Whole ten-thousandths; the margin keeps a prior written with four
      // decimals (0.0003) from losing a unit to the binary fraction.
      const int32_t units = static_cast<int32_t>(std::floor(p * PRIOR_UNITS + 1e-7));
      if (units < 1) errmsg("Priors for each state must be 0.0001 or more (they are kept in ten-thousandths)");
      priors[static_cast<size_t>(s)] = units;
    }
    for (int s = 0; s < states; ++s) row[s] = priors[static_cast<size_t>(s)];
    normalise_priors(c, row, states);
    ++read;
  }
  return read ? 1 : 0;
}

// Every stored cost matrix back to unit costs: 0 on the diagonal, 1
// elsewhere, which removes the user priors kept in row 0.
void reset_stored_costs() {
  if (!oldccodes) return;
  for (int c = 0; c < nc; ++c) {
    int32_t** costs = oldccodes[c].costs;
    if (!costs) continue;
    for (int a = 0; a < maxstate; ++a)
      for (int b = 0; b < maxstate; ++b) costs[a][b] = a == b ? 0 : 1;
  }
}

// sprior; returns true when the command ends here.
bool sprior_option() {
  const int before = ls.use_empifreq;
  if (read_word()) {
    if (word_is("equal")) {
      ls.use_empifreq = 0;
    } else if (word_is("empirical")) {
      ls.use_empifreq = 1;
    } else if (word_is("individual")) {
      ls.use_empifreq = 2;
    } else if (word_is("user")) {
      const int got = set_user_state_priors();
      if (got < 0) return true;
      if (got > 0) {
        ls.use_empifreq = 3;
        // New priors under priors that were the user's already: the memory
        // built from the old ones must go too.
        if (before == 3) discard_optimisation_memory();
      }
    } else {
      myerr("Wrong option for \"sprior\": %s\n", cmdname);
    }
  }
  if (ls.use_empifreq != before) {
    discard_optimisation_memory();
    if (before == 3) reset_stored_costs();
  }
  joinem("In Mk-type models, using ", ls.use_empifreq ? "empirical " : "equal ", "prior state prob. ");
  if (ls.use_empifreq == 1)
    joinem("(same for all chars.!)");
  else if (ls.use_empifreq == 2)
    joinem("(individual for each char.)");
  else if (ls.use_empifreq == 3)
    joinem("(user-defined, individual otherwise)");
  newln();
  return false;
}

void report_buffering() {
  joinem(ls.buffer_probmat ? "U" : "Not u", "sing extra buffers for matrices of transition probability");
  if (ls.buffer_probmat)
    joinem(fmt("\n(buffering %i branch lengths, 0-%.3f)", ls.buffer_probmat, ls.buffer_probmat_max));
  newln();
}

const char* const LIMITS_TEXT =
    "In dependent characters, under covariation, %srestricting\nchanges within rules to those allowable states (this "
    "amounts\nto ignoring state changes that could drag parents/sons)\n";

void set_changing(int& setting, int value) {
  if (setting != value) discard_optimisation_memory();
  setting = value;
}

// A positive decimal number, else the error.
double positive(const char* option, const char* error) {
  const double x = decimal_value(option, "a number above 0, in digits with at most one point");
  if (!(x > 0)) errmsg(error);
  return x;
}

// The option words, in the order they are tried.
enum Option {
  GSTATESPACE,
  NOGSTATESPACE,
  PASSES,
  MKV,
  NOMKV,
  PERTURB,
  XPRECISION,
  NOXPRECISION,
  XBUFFER,
  NOXBUFFER,
  POORMAN,
  NOPOORMAN,
  PADE,
  EIGEN,
  XLIMITS,
  NOXLIMITS,
  XCOVARY,
  NOXCOVARY,
  COVARY,
  NOCOVARY,
  DEPENDENCE,
  SPRIOR,
  DISPLAY,
  SPEED,
  LDELTA,
  BDELTA,
  BSHIFT,
  NOBSHIFT,
  OPTION_COUNT
};
constexpr const char* OPTION_WORDS[OPTION_COUNT] = {
    "gstatespace",  "nogstatespace", "passes",    "mkv",       "nomkv",     "perturb",  "xprecision",
    "noxprecision", "xbuffer",       "noxbuffer", "poorman",   "nopoorman", "pade",     "eigen",
    "xlimits",      "noxlimits",     "xcovary",   "noxcovary", "covary",    "nocovary", "dependence",
    "sprior",       "display",       "speed",     "ldelta",    "bdelta",    "bshift",   "nobshift"};

// Carries out one option; returns true when the command ends with it.
bool run_option(Option option) {
  switch (option) {
    case GSTATESPACE:
      discard_optimisation_memory();
      if (const int n = whole_value("gstatespace", "a whole number of states (2 to 64)"); n >= 0) {
        if (n < 2) errmsg("Global morphospace must be 2 or more\n");
        if (n > 64) errmsg("Global morphospace must be 64 or less\n");
        ls.global_morphospace = n;
        myp("Setting state space to global (=%i states)\n", n);
      } else {
        ls.global_morphospace = 1;
        joinem("Setting state space to global (maximum in matrix)\n");
      }
      return false;
    case NOGSTATESPACE:
      discard_optimisation_memory();
      ls.global_morphospace = 0;
      joinem("Using state space for each character\n");
      return false;
    case PASSES: {
      const char* passes = "whole numbers of passes (0 keeps the setting)";
      const int in = whole_value("passes", passes);
      if (in > 0) ls.inpasses = in;
      const int out = whole_value("passes", passes);
      if (out > 0) ls.outpasses = out;
      spewem("In-Out passes = ", ls.inpasses, "/", ls.outpasses);
      return false;
    }
    case MKV:
      ls.use_mkv = 1;
      joinem("If dataset has no invariants, calculating ascertainment bias (=Mkv model)\n");
      return false;
    case NOMKV:
      ls.use_mkv = 0;
      joinem("Never calculating ascertainment bias (i.e. Mk model)\n");
      return false;
    case PERTURB: {
      const char* perturb = "a whole percentage (0 keeps it) and a whole number of rounds";
      const int percent = whole_value("perturb", perturb);
      if (percent >= 1) ls.likperturb = percent;
      if (starts_a_value()) ls.nperturb_blen_opts = whole_value("perturb", perturb);
      joinem(fmt("Perturbating initial branch lengths in %i percent", ls.likperturb),
             fmt(" with %i rounds", ls.nperturb_blen_opts));
      newln();
      return false;
    }
    case XPRECISION:
      ls.xprecision = 1;
      return false;
    case NOXPRECISION:
      ls.xprecision = 0;
      return false;
    case XBUFFER: {
      const int n = whole_value("xbuffer", "a whole number of branch lengths and the largest length");
      if (n >= 0) {
        // Each buffered length takes a matrix of every complex, of at least
        // two combinations: no more lengths than the arena holds such
        // matrices for.
        const long long most = static_cast<long long>(Minram / SMALLEST_BUFFER_SLOT);
        if (n > most)
          errmsg(
              fmt("Cannot buffer matrices of transition probability for more than %lld branch lengths\n(the "
                  "memory of the program holds no more; see \"mxram\")",
                  most));
        discard_optimisation_memory();
        ls.buffer_probmat = n;
        if (n > 0)
          ls.buffer_probmat_max =
              positive("xbuffer", "Expected maximum branch length to buffer matrices of transition probability");
      }
      report_buffering();
      return false;
    }
    case NOXBUFFER:
      if (ls.buffer_probmat) discard_optimisation_memory();
      ls.buffer_probmat = 0;
      report_buffering();
      return false;
    case POORMAN:
      ls.better_rate_tables = 0;
      joinem("Drawing tables for rate calculation ", "as poor-man");
      newln();
      return false;
    case NOPOORMAN:
      ls.better_rate_tables = 1;
      joinem("Drawing tables for rate calculation ", "more nicely");
      newln();
      return false;
    case PADE:
      ls.always_use_Pade = 1;
      discard_optimisation_memory();
      return false;
    case EIGEN:
      ls.always_use_Pade = 0;
      discard_optimisation_memory();
      return false;
    case XLIMITS:
      set_changing(ls.xlimits, 1);
      myp(LIMITS_TEXT, "not ");
      return false;
    case NOXLIMITS:
      set_changing(ls.xlimits, 0);
      myp(LIMITS_TEXT, "");
      return false;
    case XCOVARY:
      set_changing(ls.exact_cond_probs, 1);
      joinem("Using ", "exact ", "probabilities of conditions becoming true/false\n");
      return false;
    case NOXCOVARY:
      set_changing(ls.exact_cond_probs, 0);
      joinem("Using ", "approximate ", "probabilities of conditions becoming true/false\n");
      return false;
    case COVARY:
      return covary_option(false);
    case NOCOVARY:
      return covary_option(true);
    case DEPENDENCE:
      return dependence_option();
    case SPRIOR:
      return sprior_option();
    case DISPLAY:
      if (!read_word() || word_is("liks"))
        ls.L_display_brlen = 0;
      else if (word_is("brlen"))
        ls.L_display_brlen = 1;
      else
        errmsg("Valid options are \"liks\" or \"brlen\"");
      return false;
    case SPEED:
      ls.lik_chg_stren = positive("speed", "Speed for changing branch lengths must be > 0 ");
      return false;
    case LDELTA:
      ls.ldelta = positive("ldelta", "Lik Delta must be > 0 ");
      return false;
    case BDELTA:
      ls.delta = positive("bdelta", "Branch Delta must be > 0 ");
      return false;
    case BSHIFT:
      ls.keep_MP_lens = 0;
      joinem("Not r", "andomly shifting MP branch lengths for initial estimation\n");
      return false;
    case NOBSHIFT:
      ls.keep_MP_lens = 1;
      joinem("R", "andomly shifting MP branch lengths for initial estimation\n");
      return false;
    case OPTION_COUNT:
      break;
  }
  return false;
}

}  // namespace

void lsetcom() {
  while (read_word()) {
    int option = 0;
    while (option < OPTION_COUNT && !word_is(OPTION_WORDS[option])) ++option;
    if (option == OPTION_COUNT) errmsg("Unrecognized option for \"lset\":", cmdname);
    if (run_option(static_cast<Option>(option))) return;
  }
}

void reset_prior_warnings() { prior_warnings = PriorWarnings{}; }
