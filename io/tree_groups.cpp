// Tree groups: the tgroup command, the conditions on trees that its
// definitions may use, and the automatic tree groups into which commands
// file the trees they produce or read.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "io/io_private.h"
#include "optim/optim.h"  // the conditions of tree groups score the trees
#include "trees/trees.h"  // tree groups live in the tree store

namespace {

bool isblank32(int c) { return c >= 0 && c <= 32; }

// The tree groups with the trees in memory as items.
GroupKind tree_kind() {
  GroupKind k;
  k.which = GroupKind::Trees;
  k.kind = "trees";
  k.ngroups = num_treegroups;
  k.count = trees_in_mem;
  k.names = treegroupname;
  k.sets = treegroup;
  k.defined = treegroupdef;
  k.next_auto = &tree_memory.nextautotreegroup;
  k.tree_condition = read_tree_condition;
  return k;
}

// Clears the progress line of a condition that scored or checked every tree.
void clear_progress() {
  if (!iamslave && report_status && !jaking) erdil();
}

// Scores every tree in memory, with implied weighting on or off for the pass.
std::vector<double> scores(int piwe, const char* label, bool& optimised) {
  if (!optimised) {
    optmem();
    optimised = true;
  }
  const Keep<int> keep = keep_dopiwe(piwe);
  std::vector<double> v(static_cast<size_t>(trees_in_mem));
  for (int t = 0; t < trees_in_mem; ++t) {
    dildit(t, trees_in_mem, label);
    v[static_cast<size_t>(t)] = packdownpass(mem_tree[t]);
  }
  clear_progress();
  return v;
}

// "auto"/"noauto" and "/": the switch of automatic tree groups.
void auto_switch(int c) {
  if (c == '/') {
    gtch();
    const int d = gtnb();
    if (d == '=')
      set_auto_tree_groups(true);
    else if (d == '-')
      set_auto_tree_groups(false);
    else if (d == '/')
      set_auto_tree_groups(!autotreegroups);
    else if (d != EOF)
      ungtch();
    if (report_status) spewem("Trees from files assigned to groups", autotreegroups ? "is ON" : "is OFF");
    notime();
    return;
  }
  rdfilename();
  const std::string word = cmdname;
  if (!brevcomp(word.c_str(), "auto"))
    set_auto_tree_groups(true);
  else if (!brevcomp(word.c_str(), "noauto"))
    set_auto_tree_groups(false);
  else
    errmsg("Unexpected string:", word);
}

// "+N": the number of tree groups, which only changes while no data set is
// loaded.
void set_number_of_groups() {
  gtch();
  const int n = gtnu();
  if (n > 0) {
    const int wanted = std::max(n, 32);
    if (wanted != num_treegroups && datatag) errmsg("Number of tree-groups must be changed before reading data");
    set_treegroup_count(wanted);
  }
  joinem(fmt("Storing %i tree groups", num_treegroups));
  newln();
}

}  // namespace

void read_tree_condition(std::vector<unsigned char>& selection, bool& optimised) {
  // The word, in lower case, and the character that ends it: its operator.
  std::string word;
  int op = gtnb();
  while (op != EOF && !isblank32(op) && !std::strchr("(<>=;-", op) && static_cast<int>(word.size()) < Namesize - 1) {
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(op)));
    op = gtch();
  }
  if (isblank32(op)) op = gtnb();
  // The end of the command is never taken as an operator.
  if (op == ';' || op == EOF) {
    if (op == ';') ungtch();
    op = 0;
  }
  const int count = trees_in_mem;
  auto pick = [&](int t) { selection[static_cast<size_t>(t)] = 1; };
  if (word == "mono") {
    if (!consttag) errmsg("Cannot check constraints: no constraints defined!");
    for (int t = 0; t < count; ++t) {
      dildit(t, count, "Checking monophyly");
      const bool ok = mono_isok(mem_tree[t]) != 0;
      if (op == '-' ? !ok : ok) pick(t);
    }
    clear_progress();
    return;
  }
  if (word != "len" && word != "fit" && word != "siz" && word != "nod")
    errmsg("Found", word, "while defining tree group");
  std::string written = word;
  double a = 0, b = 0;
  if (op == '(') {
    written += '(';
    {
      const Keep<int> keep = keep_doing_quotes(1);  // the comma must stay a comma
      a = gtdouble();
      if (gtnb() != ',') errmsg("Ranges must be separated by comma");
    }
    b = gtdouble();
    if (gtnb() != ')') errmsg("Range must be enclosed in parentheses");
    if (a < 0 || b < 0) errmsg("Expected number after", written);
    if (b < a) std::swap(a, b);
  } else if (op == '=' || op == '<' || op == '>') {
    written += static_cast<char>(op);
    if (op != '=') {
      const int c = gtch();
      if (c == '=') {
        written += '=';
        op = op == '<' ? '[' : ']';
      } else if (c != EOF) {
        ungtch();
      }
    }
    a = gtdouble();
    if (a < 0) errmsg("Expected number after", written);
  } else {
    errmsg(word, "must be followed by either =, >, <, or (");
  }
  std::vector<double> values(static_cast<size_t>(count));
  if (word == "len") {
    values = scores(0, "Checking length", optimised);
  } else if (word == "fit") {
    values = scores(1, "Checking fit", optimised);
  } else {
    for (int t = 0; t < count; ++t) {
      const int* tree = mem_tree[t];
      int v = 0;
      if (word == "siz") {
        for (int i = 0; i < nt; ++i) v += tree[i] != 0;
      } else {
        v = tree[nt] - (nt + 1);
      }
      values[static_cast<size_t>(t)] = v;
    }
  }
  for (int t = 0; t < count; ++t)
    if (issatisf(op, a, b, values[static_cast<size_t>(t)])) pick(t);
}

void tgroupcom() {
  search_hooks.refuse_while_resampling();
  const int c = peep();
  if (c == '+') {
    set_number_of_groups();
    return;
  }
  if (c == '-') {
    undefine_groups(treegroupdef, treegroupname, trees_in_mem, treegroup);
    return;
  }
  if (c == '/' || c == 'a' || c == 'n') {
    auto_switch(c);
    return;
  }
  if (!trees_in_mem) errmsg("Tree(s) are required");
  if (c == ';' || c == '*' || c == EOF) {
    write_groups(tree_kind());
  } else if (c == '=' || c == '>' || c == '<') {
    read_group_definitions(tree_kind());
  } else {
    errmsg("Must use =, > or <");
  }
}

void undefine_groups(uint32_t* defined, char** names, int count, uint32_t** membership) {
  gtch();
  if (!datatag || !defined || !names) errmsg("Can't undefine groups --none defined");
  GroupKind k = tree_kind();
  k.defined = defined;
  k.names = names;
  k.count = std::max(count, 0);
  k.sets = membership;
  undefine_group_list(k);
}

int assigntgroups(const char* name, int start, int end) {
  if (!autotreegroups) return 0;
  search_hooks.refuse_while_resampling();
  if (!treegroup || !treegroupdef || !treegroupname || num_treegroups <= 0) return 0;
  const int g = nextautotreegroup >= 0 && nextautotreegroup < num_treegroups ? nextautotreegroup : 0;
  std::snprintf(treegroupname[g], static_cast<size_t>(Namesize), "%s", name ? name : "");
  start = std::max(start, 0);
  end = std::min(end, maxtrees);
  for (int t = start; t < end; ++t) {
    std::fill(treegroup[t], treegroup[t] + treegroupcells, 0u);
    treegroup[t][g / 32] |= uint32_t{1} << (g % 32);
  }
  treegroupdef[g / 32] |= uint32_t{1} << (g % 32);
  set_next_auto_treegroup(g + 1);
  return g + 1;
}
