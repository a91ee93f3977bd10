// Scaling and standardisation of continuous characters.
//
// Continuous cells hold two 16-bit stored values (low and high end of the
// taxon's range). A character read with values up to 65.535 is stored in
// thousandths; larger values are rescaled into 0-65000 when read. The user
// may later shift, standardise, log-convert or fix the scale. One ContScale
// record per leading continuous character keeps the way back to the values
// as read.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"

namespace {

constexpr uint32_t FIRST_INVALID_CELL = 0xfffe0000;  // missing or inapplicable from here on
constexpr double NO_VALUE = 1e10;                    // the reader's mark of missing/inapplicable

uint32_t low_of(uint32_t cell) { return cell & 0xffff; }
uint32_t high_of(uint32_t cell) { return cell >> 16; }
bool valid_cell(uint32_t cell) { return cell < FIRST_INVALID_CELL; }
uint32_t make_cell(long long low, long long high) {
  return static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 16);
}
long long round_half_up(double v) { return static_cast<long long>(std::floor(v + 0.5)); }

// Continuous characters come first; their records exist from 0 up to here.
int leading_continuous() {
  if (!cont_scale_back || !charcodes) return 0;
  int n = 0;
  while (n < nc && charcodes[n].continuous) ++n;
  return n;
}

bool informative(int c) { return charcodes[c].contmin != charcodes[c].contmax && charcodes[c].contmin > 0; }

// The optional character list that ends each subcommand; all characters
// when none is given.
signed char* read_char_list() {
  auto* list = static_cast<signed char*>(loram(nc > 0 ? nc : 1));
  if (!read_scope(list, 0, nc, "character", charnames))
    for (int c = 0; c < nc; ++c) list[c] = 1;
  return list;
}

// The factor of "stand" and "lstand": 1 when none is given.
double read_minimum_steps() {
  double m = gtdouble();
  if (m < 0) m = 1;
  if (m == 0) errmsg("Factor to standardize must be > 0");
  if (m > 65) myerr("Cannot standardize characters so that minimum is %.3f\nStates would become too large!", m);
  return m;
}

// Marks the continuous characters for recomputation and brings the derived
// values up to date, dropping the buffers built from the old values.
void recompute_continuous() {
  data_set.ccodetag = 0;
  on_characters_changed.run();
  for (int c = 0; c < nc && charcodes[c].continuous; ++c) charcodes[c].changed = 1;
  set_charcodes();
}

void report_done(const std::string& text, int ignored) {
  std::string line = text;
  if (ignored) line += fmt("\n   N.B.: ignored %i non-informative continuous characters", ignored);
  line += " \n";
  joinem(line);
}

// The cells and records of the leading continuous characters, kept so that a
// transformation that fails partway can be undone as a whole.
struct Snapshot {
  std::vector<uint32_t> cells;
  std::vector<ContScale> records;
  int ncont = 0;
  explicit Snapshot(int n) : ncont(n) {
    records.assign(cont_scale_back, cont_scale_back + n);
    cells.reserve(static_cast<size_t>(n) * nt);
    for (int c = 0; c < n; ++c)
      for (int t = 0; t < nt; ++t) cells.push_back(matrix4[t][c]);
  }
  void restore() const {
    std::copy(records.begin(), records.end(), cont_scale_back);
    size_t k = 0;
    for (int c = 0; c < ncont; ++c)
      for (int t = 0; t < nt; ++t) matrix4[t][c] = cells[k++];
  }
};

// Converts one character into log form (both ends of every valid cell).
// A character whose valid values are all equal keeps every cell at 0.
void make_log_form(int c) {
  ContScale& rec = cont_scale_back[c];
  std::vector<double> lo(nt), hi(nt);
  double L = HUGE_VAL, M = -HUGE_VAL;
  for (int t = 0; t < nt; ++t) {
    const uint32_t cell = matrix4[t][c];
    if (!valid_cell(cell)) continue;
    lo[t] = std::log(give_cont_scale_back(c, low_of(cell)));
    hi[t] = std::log(give_cont_scale_back(c, high_of(cell)));
    L = std::min(L, lo[t]);
    M = std::max(M, hi[t]);
  }
  if (L > M) return;  // no valid cell
  const double range = M - L;
  for (int t = 0; t < nt; ++t) {
    if (!valid_cell(matrix4[t][c])) continue;
    if (range > 0)
      matrix4[t][c] = make_cell(round_half_up((lo[t] - L) / range * 65000), round_half_up((hi[t] - L) / range * 65000));
    else
      matrix4[t][c] = 0;
  }
  rec.logshift = L;
  rec.logscale = range > 0 ? range / 65000 : 1.0 / 65000;
}

// Whether listed character c takes part in a change; a listed one without
// informative values is counted in ignored and left as it is.
bool takes_part(const signed char* list, int c, int& ignored) {
  if (list[c] <= 0) return false;
  if (informative(c)) return true;
  ++ignored;
  return false;
}

}  // namespace

double give_cont_scale_back(int character, double stored) {
  // Continuous characters come first, so each has its record.
  if (!cont_scale_back || !charcodes || character < 0 || character >= nc || !charcodes[character].continuous)
    return stored / 1000;
  const ContScale& rec = cont_scale_back[character];
  if (rec.logscale > 0) return std::exp(stored * rec.logscale + rec.logshift);
  return stored / (1000 * rec.scale) + rec.shift;
}

void rescale_large_continuous(int count, double** minima, double** maxima) {
  // Records of an earlier call are carried over into the new ones.
  std::vector<ContScale> records(cont_scale_back, cont_scale_back + leading_continuous());
  records.resize(nc);
  for (int c = 0; c < count && c < nc && charcodes[c].continuous; ++c) {
    if (!minima[c] || !maxima[c]) continue;
    const double* mins = minima[c];
    const double* maxs = maxima[c];
    double e = HUGE_VAL, C = -HUGE_VAL;
    for (int t = 0; t < nt; ++t) {
      if (maxs[t] == NO_VALUE) continue;
      e = std::min(e, mins[t]);
      C = std::max(C, maxs[t]);
    }
    ContScale rec;
    if (e <= C) {
      rec.shift = e / 1000;
      // A constant character keeps every stored value 0; the shift alone
      // gives its value back.
      rec.scale = C > e ? 65000 / (C - e) : 1;
    }
    for (int t = 0; t < nt; ++t) {
      if (maxs[t] != NO_VALUE) {
        const long long lo = C > e ? round_half_up((mins[t] - e) * rec.scale) : 0;
        const long long hi = C > e ? round_half_up((maxs[t] - e) * rec.scale) : 0;
        matrix4[t][c] = make_cell(lo, hi);
      } else {
        matrix4[t][c] = make_cell(0, mins[t] == -NO_VALUE ? 65535 : 65534);
      }
    }
    records[c] = rec;
  }
  // The arrays go back to the arena; the records live on with the data set.
  loset(minima);
  data_set.cont_scale_back = static_cast<ContScale*>(loram(sizeof(ContScale) * (nc > 0 ? nc : 1)));
  std::copy(records.begin(), records.end(), cont_scale_back);
}

void fix_continuous_scale() {
  const signed char* list = read_char_list();
  const int ncont = leading_continuous();
  int fixed = 0;
  for (int c = 0; c < ncont; ++c) {
    if (list[c] <= 0) continue;
    cont_scale_back[c] = ContScale{};
    ++fixed;
  }
  joinem(fmt("Fixed scale to current value for %i continuous characters", fixed), " \n");
}

void shift_scale_continuous_characters() {
  if (!cont_scale_back) errmsg("Shifting values only possible when having continuous characters");
  const int sign = peep();
  double a;
  if (sign == '-' || sign == '+') gtch();
  a = gtdouble();
  if (a < 0) a = 0;
  if (sign == '-') a = -a;
  const signed char* list = read_char_list();
  set_charcodes();
  const int ncont = leading_continuous();
  // Every character is checked before any is shifted.
  int shifted = 0, ignored = 0;
  for (int c = 0; c < ncont; ++c) {
    if (!takes_part(list, c, ignored)) continue;
    if (cont_scale_back[c].logscale > 0)
      errmsg("Cannot shift characters in log form;\nDe-log characters with \"nstates lstand -\" and then shift");
    for (int t = 0; t < nt; ++t) {
      const uint32_t cell = matrix4[t][c];
      if (!valid_cell(cell)) continue;
      if (give_cont_scale_back(c, low_of(cell)) + a < 0 || give_cont_scale_back(c, high_of(cell)) + a < 0)
        myerr("Cannot shift character %i by %.5f --some taxa (e.g. %i) turn negative!", c, a, t);
    }
    ++shifted;
  }
  for (int c = 0; c < ncont; ++c)
    if (list[c] > 0 && informative(c)) cont_scale_back[c].shift += a;
  report_done(fmt("Shifted original scale of %i characters ", shifted), ignored);
}

void standardize_continuous() {
  gotc('*');
  const double m = read_minimum_steps();
  const signed char* list = read_char_list();
  const int ncont = leading_continuous();
  // Minimum steps over the active taxa decide the factors.
  for (int c = 0; c < ncont; ++c) charcodes[c].changed = 1;
  if (ncont) {
    data_set.ccodetag = 0;
    Keep<int> only_active(check_only_active_taxa, 1);
    set_charcodes();
  }
  struct Plan {
    int c;
    double factor;
    uint32_t lowest;
  };
  std::vector<Plan> plans;
  int ignored = 0;
  // Every character is checked before any changes; a refusal is raised once
  // the derived values, computed over the active taxa only, are computed
  // again over all taxa.
  std::string refusal;
  for (int c = 0; c < ncont && refusal.empty(); ++c) {
    if (!takes_part(list, c, ignored)) continue;
    if (cont_scale_back[c].logscale > 0) {
      refusal = fmt("Cannot standardize log-converted characters (e.g. %i; deconvert first)", c);
      break;
    }
    const double b = m / charcodes[c].contmin;
    uint32_t f = 0xffff;
    for (int t = 0; t < nt; ++t)
      if (valid_cell(matrix4[t][c])) f = std::min(f, low_of(matrix4[t][c]));
    for (int t = 0; t < nt && refusal.empty(); ++t)
      if (valid_cell(matrix4[t][c]) && (static_cast<double>(high_of(matrix4[t][c])) - f) * b > 65000)
        refusal = fmt("Cannot standardize character %i so that minimum is %.3f\nStates would become too large!", c, m);
    plans.push_back({c, b, f});
  }
  if (!refusal.empty()) {
    if (ncont) recompute_continuous();
    errmsg(refusal);
  }
  for (const Plan& p : plans) {
    ContScale& rec = cont_scale_back[p.c];
    if (p.lowest != 0) rec.shift = give_cont_scale_back(p.c, p.lowest);
    rec.scale *= p.factor;
    for (int t = 0; t < nt; ++t) {
      const uint32_t cell = matrix4[t][p.c];
      if (!valid_cell(cell)) continue;
      matrix4[t][p.c] = make_cell(round_half_up((static_cast<double>(low_of(cell)) - p.lowest) * p.factor),
                                  round_half_up((static_cast<double>(high_of(cell)) - p.lowest) * p.factor));
    }
  }
  if (ncont) recompute_continuous();
  report_done(
      fmt("Standardized %i continuous characters so that minimum steps is %.3f", static_cast<int>(plans.size()), m),
      ignored);
}

void log_standardize_continuous() {
  const bool undo = gotc('-');
  const double m = undo ? 1 : read_minimum_steps();
  const signed char* list = read_char_list();
  set_charcodes();
  const int ncont = leading_continuous();
  int done = 0, ignored = 0;
  if (undo) {
    for (int c = 0; c < ncont; ++c) {
      if (!takes_part(list, c, ignored)) continue;
      ContScale& rec = cont_scale_back[c];
      if (rec.logscale <= 0) continue;
      auto back = [&](uint32_t stored) {
        const double v = (std::exp(stored * rec.logscale + rec.logshift) - rec.shift) * 1000 * rec.scale;
        return std::clamp<long long>(round_half_up(v), 0, 65533);
      };
      for (int t = 0; t < nt; ++t) {
        const uint32_t cell = matrix4[t][c];
        if (valid_cell(cell)) matrix4[t][c] = make_cell(back(low_of(cell)), back(high_of(cell)));
      }
      rec.logscale = 0;
      ++done;
    }
    if (ncont) recompute_continuous();
    report_done(fmt("Changed %i characters in log form into original", done), ignored);
    return;
  }
  // Values of 0 cannot be logged: checked for every character first.
  for (int c = 0; c < ncont; ++c) {
    if (list[c] <= 0 || !informative(c)) continue;
    for (int t = 0; t < nt; ++t) {
      const uint32_t cell = matrix4[t][c];
      if (valid_cell(cell) && give_cont_scale_back(c, low_of(cell)) <= 0)
        myerr(
            "Cannot convert 0 values into logarithms (char. %i, taxon %i)\nN.B. you can \"shift\" all values, see "
            "\"help nstates\"",
            c, t);
    }
  }
  // A character whose log form cannot be standardised undoes the whole
  // change: the cells and records go back, and the refusal is raised once
  // their derived values are computed again.
  const Snapshot before(ncont);
  for (int c = 0; c < ncont; ++c) {
    if (!takes_part(list, c, ignored)) continue;
    make_log_form(c);
    set_one_charcode(c);
    const double s = charcodes[c].contmin;
    const double b = s > 0 ? m / s : 1;
    for (int t = 0; t < nt; ++t)
      if (valid_cell(matrix4[t][c]) && high_of(matrix4[t][c]) * b > 65000) {
        before.restore();
        recompute_continuous();
        myerr("Cannot standardize character %i so that minimum is %.3f\nStates would become too large!", c, m);
      }
    cont_scale_back[c].logscale /= b;
    for (int t = 0; t < nt; ++t) {
      const uint32_t cell = matrix4[t][c];
      if (valid_cell(cell))
        matrix4[t][c] = make_cell(round_half_up(low_of(cell) * b), round_half_up(high_of(cell) * b));
    }
    ++done;
  }
  if (ncont) recompute_continuous();
  report_done(fmt("Made into log %i continuous characters and standardized (minimum = %.3f)", done, m), ignored);
}
