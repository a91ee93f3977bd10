/*
 * Turns the values of three dialogs into interpreter command text and keeps no state of its own. A
 * time-out goes from plain seconds to hours, minutes and seconds and back to a total, and the
 * carry functions bring typed values into range in between. The memory values are loaded from a
 * settings snapshot, edited elsewhere, then compared with a snapshot so that differences become
 * commands.
 */
#include "gui/dialogs/report_timeout_memory_text.h"

#include <cmath>

#include "core/core.h"

// With the report on, time on at 30, replicates off and trees on at 5, the text is
// "repo=;repo+30/0/5;".
std::string report_options_text(const ReportChoice& c) {
  std::string text = c.report ? "repo=;repo+" : "repo-;repo+";
  text += c.time_on ? fmt("%i", c.time) : "0";
  text += c.reps_on ? fmt("/%i", c.reps) : "/0";
  text += c.trees_on ? fmt("/%i;", c.trees) : "/0;";
  return text;
}

// Zero or negative seconds give the default choice, off with its fields at zero; 3725 gives 1
// hour, 2 minutes and 5 seconds.
TimeoutChoice timeout_from_seconds(int seconds) {
  TimeoutChoice c;
  if (seconds <= 0) return c;
  c.on = 1;
  c.hours = seconds / 3600;
  c.minutes = (seconds % 3600) / 60;
  c.seconds = seconds % 60;
  return c;
}

int timeout_seconds(const TimeoutChoice& c) {
  if (!c.on) return 0;
  // Summed in 64 bits and then capped, so 600000 hours gives 2147483647 rather than overflowing an
  // int.
  const long long t = 3600LL * c.hours + 60LL * c.minutes + c.seconds;
  return t > 2147483647LL ? 2147483647 : static_cast<int>(t);
}

std::string timeout_text(const TimeoutChoice& c) { return fmt("timeout %i;", timeout_seconds(c)); }

void carry_minutes(TimeoutChoice& c) {
  if (c.minutes < 60) return;
  c.hours += c.minutes / 60;
  c.minutes %= 60;
}

void carry_seconds(TimeoutChoice& c) {
  if (c.seconds < 60) return;
  c.minutes += c.seconds / 60;
  c.seconds %= 60;
  // The minutes just added may complete an hour: 0:59:75 becomes 0:60:15 and then 1:00:15.
  carry_minutes(c);
}

MemoryChoice memory_choice(const MemorySettings& s) {
  MemoryChoice c;
  c.mbytes = static_cast<double>(s.Minram) / 1000000.0;
  c.percent = s.ram_x_proportion == 0 ? 100 : static_cast<int>(100 * s.ram_x_proportion);
  c.step_allowed = s.allow_sankoff != 0;
  c.no_shrink = s.allow_shrinkings == 0;
  c.xlinks = s.xlinks_allowed;
  c.treegroups = s.num_treegroups;
  c.namesize = s.Namesize;
  c.maxtrees = s.maxtrees;
  c.vault = s.have_vault ? s.max_vault_trees : 0;
  return c;
}

std::vector<std::string> memory_commands(const MemoryChoice& c, const MemorySettings& s) {
  std::vector<std::string> out;
  if (s.data_loaded) {
    const int t = c.maxtrees, v = c.vault;
    // An unchanged vault size still counts as a change when no vault exists yet.
    const bool change = t != s.maxtrees || v != s.max_vault_trees || (v == s.max_vault_trees && v && !s.have_vault) ||
                        (v == 0 && s.have_vault);
    if (change) out.push_back(v ? fmt("hold %i/%i;", t, v) : fmt("hold %i;", t));
    return out;
  }
  if (c.namesize != s.Namesize) out.push_back(fmt("taxnam+%i;", c.namesize));
  // The arena size is shown in hundredths of MBytes: an arena whose size
  // the spin cannot show exactly changes only when the user changes it.
  if (std::llround(c.mbytes * 100) != std::llround(static_cast<double>(s.Minram) / 10000.0))
    out.push_back(fmt("mxram %.2f;", c.mbytes));
  const double p = c.percent / 100.0;
  if (p != s.ram_x_proportion) out.push_back(fmt("mxram *%.2f;", p));
  if (c.treegroups != s.num_treegroups) out.push_back(fmt("tgr+%i;", c.treegroups));
  if (c.xlinks != s.xlinks_allowed) out.push_back(fmt("xlink=%i;", c.xlinks));
  if (c.step_allowed != (s.allow_sankoff != 0)) out.push_back(c.step_allowed ? "cost >;" : "cost <;");
  if (c.no_shrink != (s.allow_shrinkings == 0)) out.push_back(c.no_shrink ? "tshr!;" : "tshr+;");
  return out;
}
