// The command resample: group supports from searches repeated on perturbed
// copies of the data. Each replicate changes the character weights with one
// of four resamplers (symmetric resampling, jackknifing, standard and
// Poisson bootstrap), runs the stored search command through a nested
// command loop and keeps the strict consensus of the trees found; the
// replicate trees are then summarised as group frequencies, GC values or
// frequency slopes. Also the pieces that resample sibyl and qnelsen share
// with it: the stored search command, the left-out taxa, the replicate seeds
// and the guards of a run.
#include "search/commands/resampling.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/commands/commands.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "trees/trees.h"

int resample_kind = 0;
int resample_replications = 100;
int resample_delprob = 36;
int resample_symprob = 33;
int resample_freqcut = 50;
int resample_gccut = 0;
int resample_summaries = 2;
int resample_savetrees = 0;
int resample_nozerowt = 0;
int boot_softening = 0;
int sample_configs = 0;
void set_sample_configs(int on) { sample_configs = on; }
int allow_all_commands = 0;
std::string resample_command;
int resample_default_pending = 1;
int resampled_kept = 0, resampled_changed = 0;
int** autosave_jak_trees = nullptr;
int autosave_num_jak_trees = 0;
ResamplingHooks resampling_hooks;

const int poisson_thresholds[6][5] = {
    {368, 736, 920, 982, 997}, {136, 407, 677, 858, 948}, {50, 200, 424, 648, 816},
    {19, 92, 239, 434, 629},   {7, 41, 125, 266, 441},    {3, 18, 62, 152, 286},
};

namespace {

constexpr int LANDMARK_TYPE = 16;
constexpr size_t COMMAND_TEXT_MAX = 600;

// The weights saved at the start of a run (empty when no run holds them):
// the characters' and the landmark points'.
std::vector<int32_t> saved_charwts;
std::vector<double> saved_pointwts;
bool weights_saved = false;
int replicate_runs = 0;  // runs of replicates under way (their scopes alive)

bool is_landmark(int c) { return charcodes[c].datatype == LANDMARK_TYPE; }

// The user weights of the landmark points, which single-point sampling
// perturbs instead of the landmark characters' weights.
struct PointWeights {
  double* weights = nullptr;
  int count = 0;
};
PointWeights point_weights() {
  PointWeights p;
  p.weights = engine_kind(CharKind::landmarks).point_weights(&p.count);
  if (!p.weights) p.count = 0;
  return p;
}
// A point without a weight of its own weighs 1.
double weight_of_point(double w) { return w < 0 ? 1 : w; }

// Landmark points are resampled one by one: landmark characters are active
// and whole configurations are not asked for.
bool sampling_points() {
  if (sample_configs || !point_weights().count) return false;
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].active && is_landmark(c)) return true;
  return false;
}

// The characters a resampler of characters visits: the active ones, but
// for the landmark characters while their points are resampled instead.
bool resampled(int c, bool points) { return charcodes[c].active != 0 && !(points && is_landmark(c)); }

int active_characters() {
  const bool points = sampling_points();
  int n = 0;
  for (int c = 0; c < nc; ++c) n += resampled(c, points);
  return n;
}

using Resampler = void (*)(int);
Resampler resampler_of(int kind) {
  switch (kind) {
    case 1:
      return jak_resampler;
    case 2:
      return poisson_resampler;
    case 3:
      return boot_resampler;
    default:
      return sym_resampler;
  }
}

bool bootstrapping(int kind) { return kind == 2 || kind == 3; }

const char* progress_text(int kind) {
  if (bootstrapping(kind)) return "Bootstrapping (rep. %i of %i)";
  if (kind == 1) return "Jacknifing (rep. %i of %i)";
  return "Resampling (rep. %i of %i)";
}

// What the options of one resample command leave to the run.
struct ResampleOptions {
  std::vector<signed char> left_out;
  int reference = -1;    // "fromtree"
  int cut = -1;          // "cut"
  int probability = -1;  // "probability"
};

// Reads the items of the command up to ";". Returns false when "sibyl"
// took the command over.
bool read_resample_options(ResampleOptions& o) {
  // ":" frequencies only, "=" GC values only, "*" slopes only.
  const auto symbol = [](int c) {
    const int summary = c == ':' ? 1 : c == '=' ? 2 : c == '*' ? 4 : 0;
    if (summary) resample_summaries = summary;
    return summary != 0;
  };
  const auto word = [&o](int item) {
    const auto is = [](const char* name) { return brevcomp(cmdname, name) == 0; };
    if (is("sibyl")) {
      if (item) errmsg("\"Sibyl\" option must be the first option to \"resample\"");
      if (!trees_in_mem) errmsg("\"Sibyl\" option requires pre-existing trees");
      sibylcom(0);
      return false;
    } else if (is("sym")) {
      resample_kind = 0;
    } else if (is("allow")) {
      allow_all_commands = 1;
    } else if (is("jak")) {
      resample_kind = 1;
    } else if (is("boot")) {
      resample_kind = 3;
    } else if (is("poisson")) {
      resample_kind = 2;
    } else if (is("replications")) {
      resample_replications = replications_option();
    } else if (is("savetrees")) {
      resample_savetrees = 1;
    } else if (is("nosavetrees")) {
      resample_savetrees = 0;
    } else if (is("nozerowt")) {
      resample_nozerowt = 1;
    } else if (is("zerowt")) {
      resample_nozerowt = 0;
    } else if (is("slope")) {
      resample_summaries |= 4;
    } else if (is("gc")) {
      resample_summaries |= 2;
    } else if (is("nosoftboot")) {
      boot_softening = 0;
    } else if (is("softboot")) {
      const int n = gtnu();
      if (n < 0 || n > 100) errmsg("Bootstrap softening must be 0-100");
      boot_softening = n;
    } else if (is("frequency")) {
      resample_summaries |= 1;
    } else if (is("fromtree")) {
      const int n = gtnu();
      isatree(n);
      o.reference = n;
    } else if (is("noslope")) {
      resample_summaries &= ~4;
    } else if (is("nogc")) {
      resample_summaries &= ~2;
    } else if (is("nofrequency")) {
      resample_summaries &= ~1;
    } else if (is("cut")) {
      const int n = gtnu();
      if (n < 0 || n > 100) errmsg("Must specify a cutoff, 0 <= cut <= 100");
      o.cut = n;
    } else if (is("probability")) {
      const int n = gtnu();
      if (n < 0) errmsg("Must specify probability");
      o.probability = n;
    } else {
      errmsg("Unidentified string in resampling options:", cmdname);
    }
    return true;
  };
  return read_run_items(o.left_out, resample_default_pending, word, symbol);
}

// Landmark data: whole configurations are sampled when traditional
// characters are active too; a warning when only one configuration would be.
void check_landmark_sampling() {
  int landmarks = 0, traditional = 0;
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].active) (is_landmark(c) ? landmarks : traditional) += 1;
  if (!landmarks) return;
  if (traditional && !sample_configs) {
    warnem(
        "Sampling will be changed to entire configurations\n(with landmark and traditional characters,\ncan't "
        "sample individual landmarks)");
    sample_configs = 1;
  } else if (!traditional && landmarks <= 1 && sample_configs) {
    warnem("You will be resampling whole configurations --but you have just one");
  }
}

bool have_landmark_characters() {
  for (int c = 0; c < nc; ++c)
    if (is_landmark(c)) return true;
  return false;
}

// The checks of the options once read (in this order), and the cut and
// probability put where they belong.
void settle_options(const ResampleOptions& o) {
  int& summaries = resample_summaries;
  if ((summaries & 4) && have_landmark_characters()) errmsg("Cannot do frequency slopes for landmark data");
  if (bootstrapping(resample_kind)) summaries &= ~4;
  if (resample_nozerowt && resample_kind != 0) errmsg("\"Nozerowt\" option can be used with \"sym\" only");
  if (!summaries && !resample_savetrees)
    errmsg("Must specify either a summary type (freq, slope, gc) or \"savetrees\"");
  check_left_out(o.left_out);
  const int N = resample_replications;
  const int with_reference = o.reference >= 0;
  if ((summaries & 4) && !with_reference) errmsg("To calculate frequency slopes, must define a reference tree");
  if (resample_savetrees) {
    const int need = N + !!(summaries & 1) + !!(summaries & 2) + !!(summaries & 4) + with_reference;
    if (maxtrees < need) myerr("To save %i trees (and summaries), set maxtrees to %i or more", N, need);
  } else if (summaries & 4) {
    const int need = N + 1 + !!(summaries & 1) + !!(summaries & 2) + with_reference;
    if (maxtrees < need) myerr("To do slopes for %i trees (and summaries), set maxtrees to %i or more", N, need);
  }
  if (o.cut >= 0) {
    if (summaries & 2) resample_gccut = o.cut;
    if (summaries & 1) resample_freqcut = o.cut;
  }
  if (resample_freqcut < 50) {
    resample_freqcut = 50;
    newln();
    joinem("Note: cutoff for frequency calculations will be re-set to 50");
    newln();
  }
  if (o.probability >= 0) {
    if (bootstrapping(resample_kind)) {
      newln();
      joinem("Note: probability specified for \"boot\" or \"poisson\" options will be ignored");
      newln();
    }
    if (resample_kind == 0) {
      if (o.probability > 50) errmsg("Probability of change for symmetric resampling can't be more than 50");
      resample_symprob = o.probability;
    } else {
      if (o.probability > 99) errmsg("Deletion probability must be 0-99");
      resample_delprob = o.probability;
    }
  }
}

// The replicate trees of a run: entry 0 the reference tree (when given),
// the replicates from entry 1 on.
struct ReplicateList {
  std::vector<std::vector<int>> rows;
  std::vector<int*> trees;
  explicit ReplicateList(int replicates)
      : rows(static_cast<size_t>(replicates) + 1, std::vector<int>(static_cast<size_t>(nodz), 0)) {
    for (std::vector<int>& row : rows) trees.push_back(row.data());
  }
};

// A copy of list entry k into the next slot of the tree buffer.
void store_in_buffer(const int* tree) {
  if (trees_in_mem >= maxtrees && !reset_maxtrees((maxtrees + 10) / 10 * 10, 0)) errmsg("No space to store new trees");
  std::copy(tree, tree + nodz, mem_tree[trees_in_mem]);
  trinc(nullptr, 0);
}

// A summary (frequencies or GC values) into the next slot of the buffer.
double summarise(double (*summary)(int, int, int**, int, int*, int, int, int, signed char*), int cut, bool reference,
                 ReplicateList& list, int done, int probability, std::vector<signed char>& left_out) {
  if (trees_in_mem >= maxtrees && !reset_maxtrees((maxtrees + 10) / 10 * 10, 0)) errmsg("No space to store new trees");
  const int slot = trees_in_mem;
  int** trees = reference ? list.trees.data() : list.trees.data() + 1;
  const int number = reference ? done + 1 : done;
  std::vector<signed char> excluded(left_out);
  const double sum = summary(resample_kind, reference ? 0 : -1, trees, number, mem_tree[slot], cut, slot, probability,
                             excluded.data());
  trinc(nullptr, 0);
  jaksumtotfreq = show_avg_sup(reference ? 0 : -1, excluded.data(), sum);
  return sum;
}

}  // namespace

// --- the resamplers ---

void sym_resampler(int probability) {
  const int unchanged = 100 - 2 * probability;
  const bool points = sampling_points();
  resampled_kept = resampled_changed = 0;
  for (int c = 0; c < nc; ++c) {
    if (!resampled(c, points)) continue;
    int32_t& w = charcodes[c].weight;
    if (resample_nozerowt) w *= 2;
    if (std::rand() % 100 <= unchanged) {
      ++resampled_kept;
      continue;
    }
    ++resampled_changed;
    if (std::rand() % 100 < 50)
      w *= 2;
    else if (resample_nozerowt)
      w /= 2;
    else
      w = 0;
  }
  if (points) {
    const PointWeights p = point_weights();
    for (int i = 0; i < p.count; ++i) {
      double& w = p.weights[i];
      if (resample_nozerowt) w = 2 * weight_of_point(w);
      if (std::rand() % 100 <= unchanged) continue;
      const bool doubled = std::rand() % 100 < 50;
      w = doubled ? 2 * weight_of_point(w) : resample_nozerowt ? 0.5 * w : 0;
    }
  }
  optim_kind(CharKind::links).even_serial_weights();
}

void jak_resampler(int probability) {
  const bool points = sampling_points();
  resampled_kept = resampled_changed = 0;
  for (int c = 0; c < nc; ++c) {
    if (!resampled(c, points)) continue;
    if (std::rand() % 100 < probability) {
      charcodes[c].weight = 0;
      ++resampled_changed;
    } else {
      ++resampled_kept;
    }
  }
  if (points) {
    const PointWeights p = point_weights();
    for (int i = 0; i < p.count; ++i)
      if (std::rand() % 100 < probability) p.weights[i] = 0;
  }
}

void boot_resampler(int) {
  const double extra = boot_softening * 10 / 100.0;
  // Draws with replacement among n items; how often each was drawn.
  auto draw = [extra](int n) {
    std::vector<int> times(static_cast<size_t>(n), 0);
    const int draws = n + static_cast<int>(std::floor(extra * n));
    for (int d = 0; d < draws; ++d) ++times[static_cast<size_t>(std::rand() % n)];
    return times;
  };
  const bool points = sampling_points();
  if (points) {
    const PointWeights p = point_weights();
    std::vector<int> eligible;
    for (int i = 0; i < p.count; ++i)
      if (weight_of_point(p.weights[i]) > 0) eligible.push_back(i);
    const int n = static_cast<int>(eligible.size());
    if (n) {
      const std::vector<int> times = draw(n);
      for (int k = 0; k < n; ++k) {
        double& w = p.weights[eligible[static_cast<size_t>(k)]];
        w = weight_of_point(w) * times[static_cast<size_t>(k)];
      }
    }
  }
  std::vector<int> eligible;
  for (int c = 0; c < nc; ++c)
    if (resampled(c, points)) eligible.push_back(c);
  const int n = static_cast<int>(eligible.size());
  if (!n) return;
  const std::vector<int> times = draw(n);
  for (int k = 0; k < n; ++k) charcodes[eligible[static_cast<size_t>(k)]].weight *= times[static_cast<size_t>(k)];
  optim_kind(CharKind::links).even_serial_weights();
}

void poisson_resampler(int) {
  const int row = boot_softening ? std::min((boot_softening + 10) / 20, 5) : 0;
  const int* e = poisson_thresholds[row];
  // The factor of one draw: 0 (deleted), 1 (left), 2 to 5.
  auto factor = [e] {
    const int d = std::rand() % 1000;
    if (d < e[0]) return 0;
    if (d < e[1]) return 1;
    if (d < e[2]) return 2;
    if (d < e[3]) return 3;
    if (d < e[4]) return 4;
    return 5;
  };
  const bool points = sampling_points();
  for (int c = 0; c < nc; ++c) {
    if (points && is_landmark(c)) continue;
    const int f = factor();
    if (f != 1) charcodes[c].weight *= f;
  }
  if (points) {
    const PointWeights p = point_weights();
    for (int i = 0; i < p.count; ++i) {
      const int f = factor();
      if (f != 1) p.weights[i] = weight_of_point(p.weights[i]) * f;
    }
  }
  optim_kind(CharKind::links).even_serial_weights();
}

// --- what the three commands share ---

void read_search_command(int& default_pending) {
  const Keep<int> literal = keep_ignore_quotes(1);
  int c = gtch();
  while (c >= 0 && c != ']' && std::isspace(c)) c = gtch();
  std::string text;
  bool blank = false;
  for (; c >= 0 && c != ']'; c = gtch()) {
    if (std::isspace(c)) {
      if (blank) continue;
      blank = true;
    } else {
      blank = false;
    }
    if (text.size() == COMMAND_TEXT_MAX) errmsg("Search commands in brackets are too long (max. 600 characters)");
    text += static_cast<char>(c);
  }
  if (c != ']') errmsg("Unexpected end of input in search commands (expected \"]\")");
  resample_command = text + ";" + NESTED_TEXT_END;
  default_pending = 0;
}

void install_default_command(int& default_pending, const char* text) {
  if (!default_pending) return;
  resample_command = std::string(text) + NESTED_TEXT_END;
  default_pending = 0;
}

void refuse_while_replicating() {
  if (jaking == 1 && !allow_all_commands)
    myerr("Cannot run command \"%s\" when resampling or estimating consensus", current_command);
}

bool read_run_items(std::vector<signed char>& left_out, int& default_pending, const std::function<bool(int)>& word,
                    const std::function<bool(int)>& symbol) {
  for (int item = 0;; ++item) {
    const int c = gtnb();
    if (c == ';' || c < 0) return true;
    if (c == '/') {
      read_scope(left_out.data(), 0, nt, "taxon", taxname);
    } else if (c == '[') {
      read_search_command(default_pending);
    } else if (std::isalpha(c)) {
      ungtch();
      rdcmd();
      if (!word(item)) return false;
    } else if (!symbol || !symbol(c)) {
      myerr("Unexpected symbol found on resampling options: %c", c);
    }
  }
}

void closing_notes(const char* constraints_note, const char* timing, time_t started) {
  if (use_constraints) {
    joinem(constraints_note);
    newln();
  }
  if (timeit) {
    joinem(fmt(timing, static_cast<double>(lapsed(started))));
    newln();
  }
}

int replications_option() {
  const int n = gtnu();
  if (n < 1) errmsg("Must specify a number of repls. greater than zero");
  // Each replicate has its seed and tree in lists made before the first
  // one runs: the number is bounded as that of mult's addition sequences.
  if (n > 100000) myerr("Can't do %i replications (max=100000)", n);
  return n;
}

int taxa_not_left_out(const std::vector<signed char>& left_out) {
  int n = nt;
  for (int t = 0; t < nt && t < static_cast<int>(left_out.size()); ++t) n -= left_out[static_cast<size_t>(t)] > 0;
  return n;
}

void check_left_out(const std::vector<signed char>& left_out) {
  const int remain = taxa_not_left_out(left_out);
  if (remain < 4) myerr("Cannot exclude so many taxa from consensus calculation (only %i remain)", remain);
}

std::vector<signed char> left_out_for_consensus(const std::vector<signed char>& left_out) {
  const bool packed = schtag && ntax != nt && current_collapsing_rule() > 4 && gotopack;
  if (!packed) return left_out;
  std::vector<signed char> list(left_out.size(), 0);
  for (int t = 0; t < nt; ++t) {
    const int p = gotopack[t];
    if (p >= 0 && static_cast<size_t>(p) < list.size()) list[static_cast<size_t>(p)] = left_out[static_cast<size_t>(t)];
  }
  return list;
}

ReplicateSeeds::ReplicateSeeds(int replicates) : seeds_(static_cast<size_t>(replicates) + 1, 0) {
  randinit();
  seeds_[0] = static_cast<uint32_t>(std::rand());
}

uint32_t ReplicateSeeds::start(int r) {
  const uint32_t seed = seeds_[static_cast<size_t>(r) - 1];
  set_random_seed(static_cast<int>(seed));
  randinit();
  uint32_t next = static_cast<uint32_t>(std::rand());
  chkseed(seeds_.data(), r, &next);
  return seed;
}

SavedWeights::SavedWeights() {
  saved_charwts.resize(static_cast<size_t>(nc));
  for (int c = 0; c < nc; ++c) saved_charwts[static_cast<size_t>(c)] = charcodes[c].weight;
  const PointWeights p = point_weights();
  saved_pointwts.assign(p.weights, p.weights + p.count);
  weights_saved = true;
}

SavedWeights::~SavedWeights() {
  out_of_bufcharwts();
  weights_saved = false;
}

ReplicateRunScope::ReplicateRunScope()
    : user_suboptimal_(suboptimal),
      user_relative_(relative_suboptimal),
      suboptimal_(suboptimal, 0.0),
      relative_(relative_suboptimal, 0.0),
      warning_(warning, 0),
      silent_(silent),
      seed_(ranseed),
      jaking_(jaking),
      autosave_trees_(autosave_jak_trees),
      autosave_count_(autosave_num_jak_trees) {
  if (macro_hooks.on()) macro_position_ = macro_hooks.getnext();
  ++replicate_runs;
}

ReplicateRunScope::~ReplicateRunScope() {
  --replicate_runs;
  erdil();
  // Releasing the search memory also stops the landmark workers.
  wipetag_held(&schtag);
  wipetag_held(&opttag);
}

void ReplicateRunScope::end_normally() {
  if (macro_position_ && userstop != 1) macro_hooks.set_getnext(macro_position_);
}

bool replicate_interrupted(const std::string& text, int done, int total) {
  // Between the replicate searches the run is a search too: an interruption
  // asks it to stop at this checkpoint, as inside them.
  mark_search_running(true);
  dildit(done, total, text.c_str());
  return userstop != 0;
}

void replicate_consensus(const ReplicateRunScope& run, int* result, const std::vector<signed char>& left_out) {
  Keep<double> tolerance(suboptimal, run.user_suboptimal());
  Keep<double> relative(relative_suboptimal, run.user_relative_suboptimal());
  // Collapsing by swapping reads the trees in packed numbering, and so must
  // the left-out taxa be. A search that released its memory when it ended
  // (ienum, xmult) leaves the data to be packed again before the left-out
  // list is translated; packing renumbers the trees, which are turned back.
  if (!schtag && current_collapsing_rule() > 4) {
    schpack();
    unpack_trees();
  }
  std::vector<signed char> excluded = left_out_for_consensus(left_out);
  resampling_hooks.strict_of_memory(result, excluded.data(), 1);
}

// --- the operations offered to the rest of the program ---

void notinjak() {
  if (jaking != 1 || allow_all_commands) return;
  unsilence_output();
  myerr("Cannot run command \"%s\" when resampling or estimating consensus", current_command);
}

void out_of_bufcharwts() {
  if (!weights_saved) return;
  for (int c = 0; c < nc && c < static_cast<int>(saved_charwts.size()); ++c)
    charcodes[c].weight = saved_charwts[static_cast<size_t>(c)];
  const PointWeights p = point_weights();
  if (static_cast<size_t>(p.count) == saved_pointwts.size())
    std::copy(saved_pointwts.begin(), saved_pointwts.end(), p.weights);
}

void end_of_jak() {
  // The trees of a replicate that an error stopped are no result: they go
  // before the search memory that would turn them back (the error has
  // already cleared the resampling flag).
  if (replicate_runs) set_trees_in_mem(0);
  // The weights come back whenever a run holds them, whatever the flag says:
  // an error clears the flag before the reset runs.
  if (!weights_saved && jaking != 1) return;
  out_of_bufcharwts();
  weights_saved = false;
  end_resampling_mode();
  wipetag(&schtag);
  wipetag(&opttag);
}

void chk_notgotozero() {
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].weight > 250) errmsg("Cannot resample (some characters have weight above 250)");
}

double show_avg_sup(int reference, const signed char* excluded, double sum) {
  int taxa = nt;
  if (excluded)
    for (int t = 0; t < nt; ++t) taxa -= excluded[t] > 0;
  const double average = taxa > 2 ? sum / (taxa - 2) : 0;
  if (reference < 0) {
    joinem(fmt("Average group support: %.1f", average));
    newln();
  }
  return average;
}

void resamplecom() { do_the_resample(0); }

double do_the_resample(int query) {
  if (query) return jaksumtotfreq;
  check_landmark_sampling();
  refuse_while_replicating();
  allow_all_commands = 0;
  nodaterror("Resampling");
  wipetag(&schtag);
  wipetag(&opttag);

  ResampleOptions options;
  options.left_out.assign(static_cast<size_t>(nodz) + 1, 0);
  if (!read_resample_options(options)) return 0;
  settle_options(options);
  install_default_command(resample_default_pending, "mult5=ho5 tb nok norat;");

  time_t started;
  timeset(&started);
  const int N = resample_replications;
  const int kind = resample_kind;
  const bool slopes = resample_summaries & 4;
  const bool reference = options.reference >= 0;
  const int probability = kind == 0 ? resample_symprob : resample_delprob;
  std::vector<signed char>& left_out = options.left_out;
  ReplicateList list(N);
  std::vector<int> changed(static_cast<size_t>(N) + 1, 0), kept(static_cast<size_t>(N) + 1, 0);
  if (!reference) {
    for (int t = 0; t < nt; ++t)
      if (!taxact[t]) left_out[static_cast<size_t>(t)] = 1;
  } else {
    const int* tree = mem_tree[options.reference];
    for (int t = 0; t < nt; ++t)
      if (!taxact[t] && tree[t]) errmsg("Cannot use as reference a tree that includes some inactive taxa!");
    std::copy(tree, tree + nodz, list.trees[0]);
    kept[0] = active_characters();
  }
  if (kind == 1 && data_kind(CharKind::links).find_units())
    errmsg("Resampling with deletion-only not allowed for character complexes...");

  const Resampler resampler = resampler_of(kind);
  int done = 0;
  {
    ReplicateSeeds seeds(N);
    SavedWeights saved;
    set_trees_in_mem(0);
    ReplicateRunScope run;
    const int user_seed = ranseed;
    optim_kind(CharKind::landmarks).start_threads();
    autosave_jak_trees = list.trees.data() + 1;
    for (int r = 1; r <= N; ++r) {
      if (replicate_interrupted(fmt(progress_text(kind), r, N), r, N)) break;
      seeds.start(r);
      resampler(probability);
      changed[static_cast<size_t>(r)] = resampled_changed;
      kept[static_cast<size_t>(r)] = resampled_kept;
      {
        const Keep<int> replicating = keep_jaking(1);
        set_trees_in_mem(0);
        // The next search packs the data again, with the new weights.
        wipetag(&schtag);
        wipetag(&opttag);
        fake_cmd_loop(resample_command.c_str());
        if (!userstop) {
          replicate_consensus(run, list.trees[static_cast<size_t>(r)], left_out);
          autosave_num_jak_trees = ++done;
        }
      }
      out_of_bufcharwts();
      set_random_seed(user_seed);
      if (userstop) break;
    }
    set_trees_in_mem(0);
    run.end_normally();
  }

  // A run interrupted before its first replicate ended has nothing to summarise.
  if (!done) return jaksumtotfreq;
  if (resample_nozerowt && kind == 0) joinem("Note: symmetric resampling lowers weights, instead of deleting");
  if (slopes) {
    for (int k = 0; k <= done; ++k) store_in_buffer(list.trees[static_cast<size_t>(k)]);
    resampling_hooks.slopes(kind, done + 1, changed.data(), kept.data(), probability);
    set_trees_in_mem(1);
  } else if (reference) {
    store_in_buffer(list.trees[0]);
  }
  if (resample_summaries & 1)
    summarise(resampling_hooks.frequencies, resample_freqcut, reference, list, done, probability, left_out);
  if (resample_summaries & 2)
    summarise(resampling_hooks.gc_values, resample_gccut, reference, list, done, probability, left_out);
  if (boot_softening && kind == 3) {
    joinem(fmt("Note: bootstrapping samples an extra %.1f characters per active character", boot_softening / 10.0));
    newln();
  }
  if (boot_softening && kind == 2) {
    joinem(fmt("Note: Poisson bootstrapping uses a mean = %i", std::min((boot_softening + 10) / 20, 5) + 1));
    newln();
  }
  if (resample_savetrees && done) {
    if (reference) set_trees_in_mem(1);
    const int first = trees_in_mem;
    for (int k = 1; k <= done; ++k) store_in_buffer(list.trees[static_cast<size_t>(k)]);
    put_in_autotreegroups(first, trees_in_mem, "resampled_trees");
    std::string text = fmt("Note: saved resampled trees as trees %i-%i", first, trees_in_mem - 1);
    if (reference) text += " (tree 0 is reference tree)";
    joinem(text);
    newln();
  }
  newln();
  closing_notes("Note: resampling was done under currently defined constraints.", "%.2f secs. to complete resampling",
                started);
  return jaksumtotfreq;
}
