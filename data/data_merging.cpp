// Merging data files (`dmerge`): the matrices of several data files become
// one data file in the native format, their characters following each other
// in blocks and their taxa matched by name, with the files' character
// settings, names, costs and ancestral-state settings after the matrix; the
// merged file is then read in. The "*" form fuses characters of the loaded
// data that carry the same name; the "|" form converts TPS files (tps.cpp).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"

namespace {

// What the first scan of the input files found.
struct MergeScan {
  bool blocks = false;            // some file defines blocks
  bool names = false;             // some file has character names
  bool ccode = false;             // some file has a ccode command
  bool costs = false;             // some file has a costs command
  bool ancstates = false;         // some file has an ancstates command
  int nstates = 8;                // the state count the merged data need (8, 16 or 32)
  int chars = 0;                  // characters over all files
  std::vector<int> first;         // per file, the number of its first character over all files
  std::vector<std::string> taxa;  // the distinct taxon names, in the order met
};

// The command a word stands for: the first entry of the command table that
// it begins (null for none).
const char* command_named(const std::string& word) {
  for (const CommandEntry* e = comtable; e->name; ++e)
    if (!std::strncmp(e->name, word.c_str(), word.size())) return e->name;
  return nullptr;
}

// The input level of the file being scanned still has text to give.
bool file_goes_on(int level) { return curlevel() == level && !(curproc->ended && !*getnext); }

// Opens the file as the next input level and hands each command word found
// in it (as the command table names it) to act, which reads the command's
// arguments when it wants them. After each word the input is skipped to the
// next letter. A tread command is skipped to its ";"; "procedure /" ends the
// file. Every line the file's commands print is dropped.
void scan_file(const std::string& path, const std::function<void(const char*)>& act) {
  const Keep<unsigned char> quiet = keep_tmpsilent(1);
  std::memcpy(cmdname, path.c_str(), path.size() + 1);
  newproc();
  const int level = curlevel();
  while (file_goes_on(level)) {
    int c = gtch();
    if (!std::isalpha(c)) continue;
    std::string word;
    while (std::isalpha(c)) {
      word += static_cast<char>(std::tolower(c));
      if (!file_goes_on(level)) break;
      c = gtch();
    }
    if (!std::isalpha(c)) ungtch();
    const char* command = command_named(word);
    if (!command) continue;
    if (!std::strcmp(command, "tread")) {
      gott(';');
    } else if (!std::strcmp(command, "procedure")) {
      if (peep() == '/') break;
    } else {
      act(command);
    }
  }
  if (curlevel() == level) closeproc();
}

// Reads the data of a file again with the commands named executed; the
// others are ignored.
void reread(const std::string& path, std::initializer_list<const char*> commands) {
  erase_data();
  scan_file(path, [&](const char* command) {
    for (const char* wanted : commands)
      if (!std::strcmp(command, wanted)) {
        run_scanned_command(command);
        return;
      }
  });
}

// Text that goes to the merged file only.
void put(const std::string& text) {
  const Keep<unsigned char> to_file = keep_tmpsilent(2);
  joinem(text);
}

// The first scan: the data of every file, their taxa, and which sections
// the merged file needs.
MergeScan check_files(const std::vector<std::string>& files) {
  MergeScan scan;
  // Taxa are matched by their stored names: per stored name, the name as
  // written and its file, so that names cut alike in two files are not taken
  // for one taxon.
  std::map<std::string, std::pair<std::string, std::string>> written;
  std::vector<std::string> empty;
  for (size_t f = 0; f < files.size(); ++f) {
    dildit(static_cast<long long>(f), static_cast<long long>(files.size()), "Checking data...");
    erase_data();
    bool has_data = false;
    scan.first.push_back(scan.chars);
    scan_file(files[f], [&](const char* command) {
      if (!std::strcmp(command, "xread")) {
        if (has_data) errmsg("Only one data set per file allowed");
        run_scanned_command(command);
        has_data = true;
        scan.chars += nc;
        for (int c = 0; c < nc; ++c) {
          const CharCode& cc = charcodes[c];
          // Continuous and protein data are read only into cells of 32 states.
          if (cc.allstates >= 16 || cc.continuous || cc.datatype == 4 || cc.datatype == 8)
            scan.nstates = 32;
          else if (cc.allstates > 7 && scan.nstates < 16)
            scan.nstates = 16;
        }
        for (int t = 0; t < nt; ++t) {
          const std::string as_written =
              t < static_cast<int>(xread_names_as_written.size()) ? xread_names_as_written[t] : taxname[t];
          const auto [at, fresh] = written.try_emplace(taxname[t], as_written, files[f]);
          if (fresh)
            scan.taxa.emplace_back(taxname[t]);
          else if (at->second.first != as_written)
            taxon_names_clash(at->second.first, "in " + at->second.second, as_written, "in " + files[f], taxname[t]);
        }
      } else if (!std::strcmp(command, "blocks") || !std::strcmp(command, "cnames")) {
        run_scanned_command(command);
        if (command[1] == 'n') scan.names = true;
      } else if (!std::strcmp(command, "ccode")) {
        scan.ccode = true;
      } else if (!std::strcmp(command, "costs")) {
        scan.costs = true;
      } else if (!std::strcmp(command, "ancstates")) {
        scan.ancstates = true;
      }
    });
    if (!has_data) empty.push_back(files[f]);
    if (has_data && nblocks > 0) scan.blocks = true;
  }
  if (empty.size() == files.size()) errmsg("No file contains any data");
  if (!empty.empty()) errmsg(empty.front(), "contains no data!");
  return scan;
}

// The matrix: each file's blocks under the file's path (no block name when
// the characters are named).
void write_matrix(const std::vector<std::string>& files, const MergeScan& scan) {
  std::string title = fmt("nstates %i;\nxread\n'Data from ", scan.nstates);
  for (size_t f = 0; f < files.size(); ++f) {
    if (f) title += ", ";
    if (f % 10 == 0) title += "\n   ";
    title += files[f];
  }
  put(title + fmt("\nmerged together'\n%i %i\n", scan.chars, static_cast<int>(scan.taxa.size())));
  for (size_t f = 0; f < files.size(); ++f) {
    dildit(static_cast<long long>(f), static_cast<long long>(files.size()), "Saving data...");
    reread(files[f], {"xread"});
    // The writer takes no options here: it reads them from a text of its own.
    {
      const Keep<unsigned char> quiet = keep_tmpsilent(1);
      auto_local_parser(";");
    }
    {
      const Keep<unsigned char> to_file = keep_tmpsilent(2);
      data_needs.write_matrix('$', scan.names ? nullptr : files[f].c_str());
    }
    closetmpproc();
  }
  put(";\n");
}

// A section of one entry per character of every file, each under its
// number over all files, with a line end after every per_line entries; the
// files are read again with the commands given.
void write_entries(const std::vector<std::string>& files, const MergeScan& scan, const char* progress,
                   std::initializer_list<const char*> commands, int per_line,
                   const std::function<std::string(const CharCode&, int)>& entry) {
  int entries = 0;
  for (size_t f = 0; f < files.size(); ++f) {
    dildit(static_cast<long long>(f), static_cast<long long>(files.size()), progress);
    reread(files[f], commands);
    std::string text;
    for (int c = 0; c < nc; ++c) {
      text += entry(charcodes[c], scan.first[f] + c);
      if (++entries % per_line == 0) text += '\n';
    }
    put(text);
  }
  put(";\n");
}

void write_ccodes(const std::vector<std::string>& files, const MergeScan& scan) {
  put("ccode\n");
  write_entries(files, scan, "Saving ccodes...", {"xread", "ccode"}, 5, [](const CharCode& cc, int number) {
    std::string text(1, cc.sankoff ? '(' : cc.additive ? '+' : '-');
    text += cc.active ? '[' : ']';
    return text + fmt("/%-2i %-4i ", cc.weight, number);
  });
}

// The character names of every file under their numbers over all files.
void write_charnames(const std::vector<std::string>& files, const MergeScan& scan) {
  for (size_t f = 0; f < files.size(); ++f) {
    dildit(static_cast<long long>(f), static_cast<long long>(files.size()), "Saving char. names...");
    reread(files[f], {"xread", "cnames"});
    const Keep<unsigned char> to_file = keep_tmpsilent(2);
    for (int c = 0; c < nc; ++c) savecharnames(c, scan.first[f] + c);
  }
  put(";\n");
}

// The blocks of every file over all files, then the names of those blocks.
void write_blocks_and_names(const std::vector<std::string>& files, const MergeScan& scan) {
  put("blocks \n");
  std::string names;
  int number = 1;
  for (size_t f = 0; f < files.size(); ++f) {
    dildit(static_cast<long long>(f), static_cast<long long>(files.size()), "Saving blocks...");
    reread(files[f], {"xread", "blocks", "cnames"});
    std::string starts;
    if (nblocks > 0) {
      int running = 0;
      for (int c = 0; c < nc; ++c)
        if (charcodes[c].block != running) {
          starts += fmt("%i ", scan.first[f] + c);
          ++running;
        }
      for (int b = 1; b <= nblocks; ++b) {
        if (blockname && blockname[b])
          names += fmt("[%i %s_(%s);\n", number++, blockname[b], files[f]);
        else
          names += fmt("[%i block_%i_(%s);\n", number++, b, files[f]);
      }
    } else {
      starts += fmt("%i ", scan.first[f]);
      names += fmt("[%i %s;\n", number++, files[f]);
    }
    put(starts);
  }
  put(";\ncnames\n" + names);
}

void write_costs(const std::vector<std::string>& files, const MergeScan& scan) {
  for (size_t f = 0; f < files.size(); ++f) {
    dildit(static_cast<long long>(f), static_cast<long long>(files.size()), "Saving costs...");
    reread(files[f], {"xread", "ccode", "costs"});  // costs belong to Sankoff characters
    const Keep<unsigned char> to_file = keep_tmpsilent(2);
    for (int c = 0; c < nc; ++c) data_needs.write_costs(c, scan.first[f] + c);
  }
  put(";\n");
}

void write_ancstates(const std::vector<std::string>& files, const MergeScan& scan) {
  put(" ancstates\n");
  write_entries(files, scan, "Saving ancstates...", {"xread", "ancstates"}, 10, [](const CharCode& cc, int number) {
    return std::string(1, cc.ancestral ? '+' : '-') + fmt("%-4i ", number);
  });
}

// The input list up to ";": "=" and a directory sets the prefix of the names
// that follow.
std::vector<std::string> read_file_list() {
  std::vector<std::string> files;
  std::string prefix;
  while (peep() != ';') {
    const bool directory = gotc('=');
    if (!rdfilename()) break;
    if (directory) {
      prefix = std::string(cmdname) + "/";
      continue;
    }
    std::string path = prefix + cmdname;
    // A word as long as the reader takes may have been cut: its file is not known.
    if (std::strlen(cmdname) >= CMDNAME_SIZE - 1 || path.size() >= CMDNAME_SIZE) errmsg("File name too long:", path);
    files.push_back(std::move(path));
  }
  gotc(';');
  if (files.empty()) errmsg("No input files specified");
  return files;
}

bool file_exists(const std::string& name) {
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

void merge_data_files() {
  std::string output = cmdname;
  const std::vector<std::string> files = read_file_list();
  close_logfile();
  if (file_exists(output)) spewem("File", output, "will be overwritten");
  CheckedFile out;
  if (!out.open(output, "merged data file")) errmsg("Sorry, error creating file", output);
  {
    const KeepLog log = keep_log_to(out.stream(), output);
    const MergeScan scan = check_files(files);
    write_matrix(files, scan);
    if (scan.ccode) write_ccodes(files, scan);
    if (scan.blocks && scan.names) {
      write_blocks_and_names(files, scan);
      write_charnames(files, scan);
    } else if (scan.names) {
      std::string names = "cnames\n";
      for (size_t f = 0; f < files.size(); ++f) names += fmt("[%i %s ;\n", static_cast<int>(f) + 1, files[f]);
      put(names);
      write_charnames(files, scan);
    }
    if (scan.costs) write_costs(files, scan);
    if (scan.ancstates) write_ancstates(files, scan);
    put("\nproc/;\n");
    erase_data();
  }
  out.finish_or_refuse();
  // The merged data are read at once.
  std::memcpy(cmdname, output.c_str(), output.size() + 1);
  newproc();
}

}  // namespace

void run_scanned_command(const char* command) {
  if (!std::strcmp(command, "xread"))
    xreadcom();
  else if (!std::strcmp(command, "blocks"))
    blockscom();
  else if (!std::strcmp(command, "cnames"))
    cnamescom();
  else if (!std::strcmp(command, "ccode"))
    ccodecom();
  else if (!std::strcmp(command, "costs"))
    data_needs.run_costs();
  else if (!std::strcmp(command, "ancstates"))
    data_needs.run_ancstates();
}

void xmergecom() {
  const int c = peep();
  if (c == ';') return;
  if (c == '*') {
    gtch();
    merge_chars();
    return;
  }
  const bool tps = c == '|';
  if (tps) gtch();
  if (silent & 4) errmsg("Must turn silent off before merging data files");
  if (datonlytag) {
    warnem("Data from", dataname, "will be replaced");
    erase_data();
  }
  parallel_hooks.refuse_in_task();
  parallel_hooks.leave_parallel_mode();
  if (!rdfilename()) return;
  if (tps) {
    const std::string output = cmdname;
    convert_tps_files(output, read_file_list());
    return;
  }
  merge_data_files();
}

// ---------------------------------------------------------------------------
// Fusing characters that carry the same name (`dmerge *`)
// ---------------------------------------------------------------------------

namespace {

// The state names and the codes of the two characters of a trial fusion.
struct SavedCodes {
  int32_t states = 0;
  uint8_t active = 0;
  int32_t numstates = 0;
  uint8_t changed = 0;
  std::vector<char*> names;  // empty: the character had no state-name table
};
SavedCodes saved_codes[2];

// The state translation of the fusion being made: for each state of the
// source, the state bit it becomes in the target (0: not mapped), and the
// shift of the target's own states (additive characters).
std::vector<uint32_t> sttable;
int target_shift = 0;

char** state_names_of(int c) { return statenames ? statenames[c] : nullptr; }
char* state_name(int c, int s) {
  char** names = state_names_of(c);
  return names && s >= 0 && s < maxstate ? names[s] : nullptr;
}
bool has_state_names(int c) {
  for (int s = 0; s < maxstate; ++s)
    if (state_name(c, s)) return true;
  return false;
}

// The states found in the cells of a character over all taxa.
uint32_t states_in_cells(int c) {
  uint32_t set = 0;
  for (int t = 0; t < nt; ++t) {
    const uint32_t v = matrix_cell(t, c);
    if (v != MISSING) set |= v;
  }
  return set;
}

uint32_t state_bits(int c) { return states_in_cells(c) & (maxstate >= 32 ? ~0u : (1u << maxstate) - 1); }

uint32_t translated(uint32_t cell) {
  uint32_t out = 0;
  for (int s = 0; s < maxstate; ++s)
    if (cell & (1u << s)) out |= sttable[static_cast<size_t>(s)];
  return out;
}

bool same_costs(const CharCode& a, const CharCode& b) {
  if (!a.costs || !b.costs) return a.costs == b.costs;
  for (int x = 0; x < maxstate; ++x)
    for (int y = 0; y < maxstate; ++y)
      if (a.costs[x][y] != b.costs[x][y]) return false;
  return true;
}

// The report of a trial: what each state of the target becomes.
void report_fusion(int T, int S, bool additive) {
  joinem(fmt("   Fuse %i-%i (%s) into %i: ", S, T, charnames[T], T));
  newln();
  const int top = charcodes[T].numstates;
  for (int a = 0; a < top; ++a) {
    std::string line = fmt("       %i", a);
    line += state_name(T, a) ? fmt(" (%s)", state_name(T, a)) : std::string(" (unnamed)");
    if (!additive) {
      int from = -1;
      for (int b = 0; b < maxstate && from < 0; ++b)
        if (sttable[static_cast<size_t>(b)] == 1u << a) from = b;
      if (from < 0)
        line += " = none";
      else
        line += fmt(" = %i of %i (%s)", from, S, state_name(S, from) ? state_name(S, from) : "unnamed");
    } else {
      std::vector<std::string> parts;
      const int own = a - target_shift;
      if (own >= 0) parts.push_back(fmt("%i of %i ", own, T));
      for (int b = 0; b < maxstate; ++b)
        if (sttable[static_cast<size_t>(b)] == 1u << a) parts.push_back(fmt("%i of %i ", b, S));
      line += " = ";
      for (size_t i = 0; i < parts.size(); ++i) line += (i ? "and " : "") + parts[i];
      line += state_name(T, a) ? fmt("(%s)", state_name(T, a)) : std::string("(unnamed)");
    }
    joinem(line);
    newln();
  }
}

}  // namespace

void cantfuse(int j, int k, const char* reason) {
  joinem(fmt("   Can't fuse %i-%i %s", j, k, reason));
  newln();
  sttable.clear();
}

void bufnamscods(int j, int k) {
  const int chars[2] = {j, k};
  for (int i = 0; i < 2; ++i) {
    const CharCode& cc = charcodes[chars[i]];
    SavedCodes& s = saved_codes[i];
    s = SavedCodes{cc.states, cc.active, cc.numstates, cc.changed, {}};
    if (char** names = state_names_of(chars[i])) s.names.assign(names, names + maxstate);
  }
}

void unbufnamscods(int j, int k) {
  const int chars[2] = {j, k};
  for (int i = 0; i < 2; ++i) {
    CharCode& cc = charcodes[chars[i]];
    const SavedCodes& s = saved_codes[i];
    cc.states = s.states;
    cc.active = s.active;
    cc.numstates = s.numstates;
    cc.changed = s.changed;
    if (char** names = state_names_of(chars[i]); names && !s.names.empty())
      std::copy(s.names.begin(), s.names.end(), names);
  }
}

int merge_two_chars(int j, int k, int flag) {
  int T = j, S = k;
  if (!has_state_names(j)) std::swap(T, S);
  CharCode& ct = charcodes[T];
  const CharCode& cs = charcodes[S];
  if (ct.additive != cs.additive || ct.sankoff != cs.sankoff || ct.weight != cs.weight ||
      ct.ancestral != cs.ancestral) {
    cantfuse(T, S, "(different settings)");
    return 0;
  }
  if (ct.sankoff && (ct.allstates != cs.allstates || !same_costs(ct, cs))) {
    cantfuse(T, S, "(different step-matrices)");
    return 0;
  }
  sttable.assign(static_cast<size_t>(maxstate), 0);
  target_shift = 0;
  const uint32_t t_used = state_bits(T), s_used = state_bits(S);
  const bool named = has_state_names(T) && has_state_names(S);
  char** tnames = state_names_of(T);
  const bool additive = ct.additive && !ct.sankoff;
  if (!named || ct.sankoff) {
    for (int s = 0; s < maxstate; ++s) {
      const char *a = state_name(T, s), *b = state_name(S, s);
      if (ct.sankoff && named && a && b && ((t_used & s_used) >> s & 1) && std::strcmp(a, b)) {
        cantfuse(T, S, "sankoff characters with different state names");
        return 0;
      }
      sttable[static_cast<size_t>(s)] = 1u << s;
    }
  } else if (additive) {
    // Every pair of equally named states must lie the same number of steps apart.
    int offset = 0, first_t = -1, first_s = -1;
    for (int a = 0; a < maxstate; ++a)
      for (int b = 0; b < maxstate; ++b) {
        if (!state_name(T, a) || !state_name(S, b) || std::strcmp(state_name(T, a), state_name(S, b))) continue;
        if (first_t < 0) {
          first_t = a;
          first_s = b;
          offset = b - a;
        } else if (b - a != offset) {
          cantfuse(T, S,
                   fmt("(%s to %s is %i steps in %i, %i in %i)", state_name(T, first_t), state_name(T, a),
                       std::abs(a - first_t), T, std::abs(b - first_s), S)
                       .c_str());
          return 0;
        }
      }
    if (first_t < 0) {
      cantfuse(T, S, "(no state names match)");
      return 0;
    }
    if (std::max(fhibix(t_used | ct.states), fhibix(s_used | cs.states)) + 1 + std::abs(offset) >= maxstate) {
      cantfuse(T, S, "(fusion results in too many states)");
      return 0;
    }
    // Align by the offset: the lower-numbered side moves up.
    target_shift = offset > 0 ? offset : 0;
    for (int b = 0; b < maxstate; ++b)
      if (b - std::min(offset, 0) < maxstate) sttable[static_cast<size_t>(b)] = 1u << (b - std::min(offset, 0));
    if (target_shift && tnames) {
      for (int s = maxstate - 1; s >= 0; --s) tnames[s] = s >= target_shift ? tnames[s - target_shift] : nullptr;
    }
  } else {
    // Each state of the source becomes the target's state of the same name,
    // or the lowest state the target does not have yet.
    uint32_t present = t_used | static_cast<uint32_t>(ct.states);
    for (int s = 0; s < maxstate; ++s)
      if (state_name(T, s)) present |= 1u << s;
    for (int b = 0; b < maxstate; ++b) {
      if (!((s_used >> b) & 1) && !state_name(S, b)) continue;
      int a = -1;
      if (state_name(S, b))
        for (int x = 0; x < maxstate && a < 0; ++x)
          if (state_name(T, x) && !std::strcmp(state_name(T, x), state_name(S, b))) a = x;
      if (a < 0) {
        for (int x = 0; x < maxstate && a < 0; ++x)
          if (!((present >> x) & 1)) a = x;
        if (a < 0) {
          spewem("Cannot fuse chars.", S, "and", T, "- too many states result");
          sttable.clear();
          return 0;
        }
        if (tnames) tnames[a] = state_name(S, b);
      }
      present |= 1u << a;
      sttable[static_cast<size_t>(b)] = 1u << a;
    }
  }
  // The target's states: its own (shifted) and the source's translated.
  const uint32_t own = target_shift ? t_used << target_shift : t_used;
  const uint32_t all = own | translated(s_used);
  ct.states = static_cast<int32_t>(all);
  ct.numstates = fhibix(all) + 1;
  if (tnames)
    for (int b = 0; b < maxstate; ++b)
      if (state_name(S, b) && sttable[static_cast<size_t>(b)]) {
        const int a = flobix(sttable[static_cast<size_t>(b)]);
        if (!tnames[a]) tnames[a] = state_name(S, b);
      }
  if (!flag) {
    report_fusion(T, S, additive);
    return 1;
  }
  bool mismatch = false;
  for (int t = nt - 1; t >= 0; --t) {
    const uint32_t sv = matrix_cell(t, S);
    uint32_t tv = matrix_cell(t, T);
    if (target_shift && tv != MISSING) {
      tv <<= target_shift;
      set_matrix_cell(t, T, tv);
    }
    if (sv == MISSING) continue;
    const uint32_t from = translated(sv);
    if (tv == MISSING) {
      set_matrix_cell(t, T, from);
    } else if (tv != from) {
      if (!mismatch)
        joinem(fmt("   Can't fuse %i-%i (%s) - ", S, T, charnames[T]));
      else
        joinem("            ");
      joinem(fmt("%s (%i), state mismatch", taxname[t], t));
      newln();
      mismatch = true;
    }
  }
  charnames[S] = nullptr;
  if (statenames) statenames[S] = nullptr;
  charcodes[S].active = 0;
  charcodes[S].changed = 1;
  ct.changed = 1;
  sttable.clear();
  return mismatch ? 0 : 1;
}

int merge_contins(int j, int k) {
  if (charcodes[j].weight != charcodes[k].weight) {
    cantfuse(j, k, "(different settings)");
    return 0;
  }
  if (report_status) spewem(fmt("   Fuse %i-%i (%s) into %i [continuous]", k, j, charnames[j], j));
  charnames[k] = nullptr;
  if (statenames) statenames[k] = nullptr;
  charcodes[k].active = 0;
  charcodes[k].changed = 1;
  charcodes[j].changed = 1;
  return 1;
}

void merge_chars() {
  nodaterror("fusing");
  if (!charnames) errmsg("Must name characters for fusing");
  on_characters_changed.run();
  set_charcodes();
  const Keep<char> no_break = keep_breakable(0);
  spewem("Merging characters with identical names:");
  int made = 0;
  for (int j = 0; j < nc; ++j) {
    if (!charcodes[j].active || !charnames[j]) continue;
    for (int k = j + 1; k < nc && charcodes[j].active; ++k) {
      if (!charcodes[k].active || !charnames[k] || std::strcmp(charnames[j], charnames[k])) continue;
      if (charcodes[j].continuous) {
        made += merge_contins(j, k);
        continue;
      }
      bufnamscods(j, k);
      const int possible = merge_two_chars(j, k, 0);
      unbufnamscods(j, k);
      if (!possible) continue;
      merge_two_chars(j, k, 1);
      ++made;
    }
  }
  if (!made) {
    spewem("Matrix unmodified!");
    return;
  }
  data_set.ccodetag = 0;
  set_charcodes();
}
