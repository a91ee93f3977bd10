// The tree files that the program writes, and the commands that write them:
// tsave opens and closes the one tree file that can be open at a time, save
// appends trees or the tree tags to it. A parenthetical tree file is itself a
// command script: a tread command whose trees are separated by "*", closed by
// ";" and a procedure command that returns to the input that ran the file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "trees/tree_store.h"

FILE* treefile = nullptr;
std::string treefilename;
int tsavemode = 0;
int saved_trees = 0;
signed char* savit = nullptr;

namespace {

// Taxon-name characters of a taxon reference (the characters the tree
// reader takes into a name).
bool name_char(unsigned char c) {
  return std::isalpha(c) || std::isdigit(c) || c == '.' || c == ':' || c == '?' || c == '@' || c == '_';
}

// A taxon name as printed in lists: cut to the output name width.
std::string shown_name(int t) {
  const char* name = taxname[t] ? taxname[t] : "";
  std::string shown = name;
  const int m = max_namesize_on_output;
  if (m < 0) {
    const size_t cut = std::min(shown.find('@'), shown.find("____"));
    if (cut != std::string::npos) shown.resize(cut);
  } else if (m > 0 && m < Namesize && shown.size() > static_cast<size_t>(m)) {
    shown.resize(static_cast<size_t>(m));
  }
  return shown;
}

// Whether text has the form of a plain taxon name for the tree reader: not a
// number, a substring search, a node reference or a name prefix ending in
// "...", and only characters that the reader takes into a name.
bool plain_name(const std::string& text) {
  if (text.empty() || text.size() > static_cast<size_t>(Namesize - 1)) return false;
  const unsigned char first = static_cast<unsigned char>(text[0]);
  if (std::isdigit(first) || first == ':' || first == '@') return false;
  for (char c : text)
    if (!name_char(static_cast<unsigned char>(c))) return false;
  return !(text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0);
}

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The text of every taxon in a tree file. A name is read back as the first
// taxon whose name begins with it (case aside), so a name is written only
// when that taxon is itself; the names are sorted once, so that each check
// looks only at the names that begin alike.
std::vector<std::string> taxon_texts() {
  std::vector<std::string> texts(static_cast<size_t>(nt));
  for (int t = 0; t < nt; ++t) texts[static_cast<size_t>(t)] = std::to_string(t);
  if (!usetaxnames || !taxname) return texts;
  std::vector<std::pair<std::string, int>> sorted;
  for (int i = 0; i < nt; ++i) sorted.emplace_back(lowered(taxname[i] ? taxname[i] : ""), i);
  std::sort(sorted.begin(), sorted.end());
  for (int t = 0; t < nt; ++t) {
    const std::string name = shown_name(t);
    if (!plain_name(name)) continue;
    const std::string key = lowered(name);
    int first = nt;
    for (auto it = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(key, -1));
         it != sorted.end() && it->first.compare(0, key.size(), key) == 0; ++it)
      first = std::min(first, it->second);
    if (first == t) texts[static_cast<size_t>(t)] = name;
  }
  return texts;
}

// While save writes many trees, the taxon texts are worked out once.
const std::vector<std::string>* texts_in_use = nullptr;

// How the terminals of a tree are written.
enum class Terminals { Names, ActiveNumbers };

// The tree being written by savetree / red_savetree and its destination.
const int* writing_tree = nullptr;
FILE* writing_file = nullptr;
std::vector<int> active_number;  // per taxon: its number among the active taxa, -1 when inactive

// Children of every node in increasing node number: head[v] the first child,
// next[c] the following sibling (-1 ends). Entries whose parent is not an
// internal node in use are skipped, so a damaged tree cannot lead astray.
struct ChildLists {
  std::vector<int> head, next;
  explicit ChildLists(const int* tree) {
    const int count = tree[nt] < nodz ? tree[nt] : nodz;
    const size_t n = count > nt ? static_cast<size_t>(count) : static_cast<size_t>(nt) + 1;
    head.assign(n, -1);
    next.assign(n, -1);
    for (int i = static_cast<int>(n) - 1; i >= 0; --i) {
      if (i == nt) continue;
      const int p = tree[i];
      if (p < nt || p >= count) continue;  // absent terminal (0) or a stray entry
      next[static_cast<size_t>(i)] = head[static_cast<size_t>(p)];
      head[static_cast<size_t>(p)] = i;
    }
  }
};

// The text of node and its subtree: "(" children ")" for an internal node, the
// terminal's text and a blank for a terminal, and after any item whose tag
// (tags may be null) is not empty, "=" tag and a blank. Written without
// recursion, so that very deep trees need no deep stack.
std::string subtree_text(const int* tree, int node, Terminals how, char** tags) {
  const ChildLists lists(tree);
  std::vector<std::string> own_texts;
  const std::vector<std::string>* texts = texts_in_use;
  if (how == Terminals::Names && !texts) {
    own_texts = taxon_texts();
    texts = &own_texts;
  }
  std::string text;
  auto tag_of = [&](int v) {
    if (tags && tags[v] && tags[v][0]) {
      text += '=';
      text += tags[v];
      text += ' ';
    }
  };
  auto terminal = [&](int t) {
    if (how == Terminals::ActiveNumbers)
      text += std::to_string(active_number[static_cast<size_t>(t)]);
    else
      text += (*texts)[static_cast<size_t>(t)];
    text += ' ';
    tag_of(t);
  };
  if (node < nt) {
    terminal(node);
    return text;
  }
  // Each stack entry is an internal node and the child to visit next.
  std::vector<std::pair<int, int>> stack;
  text += '(';
  stack.emplace_back(node, lists.head[static_cast<size_t>(node)]);
  while (!stack.empty()) {
    auto& [v, child] = stack.back();
    if (child < 0) {
      text += ')';
      const int done = v;
      stack.pop_back();
      tag_of(done);
      continue;
    }
    const int c = child;
    child = lists.next[static_cast<size_t>(c)];
    if (c < nt) {
      terminal(c);
    } else {
      text += '(';
      stack.emplace_back(c, lists.head[static_cast<size_t>(c)]);
    }
  }
  return text;
}

// The tree file opened by tsave, whose stream treefile is while it is open.
CheckedFile tree_writer;
// The line that closes a parenthetical tree file: it returns to the input
// that ran the file, so that nothing after it is read.
constexpr std::string_view FILE_CLOSING = "proc-;\n";

bool is_the_writers(FILE* f) { return f && tree_writer.is_open() && f == tree_writer.stream(); }

// A write to the open tree file failed: the file is given up (a file
// written in place keeps the trees written before, one written beside its
// target leaves the target as it was), and the error says so.
[[noreturn]] void give_up_tree_file() {
  tree_writer.failed();
  const std::string message = tree_writer.failure();
  tree_writer.give_up();
  treefile = nullptr;
  saved_trees = 0;
  errmsg(message);
}

// Writes text to f; every write is checked, so that no tree file is left
// with trees missing while the program reports them saved.
void write_text(FILE* f, const std::string& text) {
  if (!f) return;
  if (is_the_writers(f)) {
    if (!tree_writer.write(text) || !tree_writer.flush()) give_up_tree_file();
    return;
  }
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fflush(f) != 0)
    myerr("Cannot write tree file (%s)", std::strerror(errno ? errno : EIO));
}

// Checks what was written to the tree file by other writers (the coded trees
// of a compact file), once it is handed to the system.
void check_tree_file() {
  if (!treefile) return;
  if (is_the_writers(treefile)) {
    if (!tree_writer.flush()) give_up_tree_file();
    return;
  }
  errno = 0;
  if (std::fflush(treefile) != 0 || std::ferror(treefile))
    myerr("Cannot write tree file (%s)", std::strerror(errno ? errno : EIO));
}

// The separator between two trees of one block.
void write_separator() {
  if (saved_trees > 0) write_text(treefile, "*\n");
}

// Numbers the active taxa 0, 1, ... in taxon order; inactive ones get -1.
void number_active_taxa() {
  active_number.assign(static_cast<size_t>(nt), -1);
  int k = 0;
  for (int t = 0; t < nt; ++t)
    if (taxact[t]) active_number[static_cast<size_t>(t)] = k++;
}

bool has_inactive_terminal(const int* tree) {
  for (int t = 0; t < nt; ++t)
    if (tree[t] && !taxact[t]) return true;
  return false;
}

bool is_incomplete(const int* tree) {
  for (int t = 0; t < nt; ++t)
    if (!tree[t]) return true;
  return false;
}

// Joins the absent terminals of a tree to its base: the old root becomes an
// internal node hanging from the root together with every absent terminal.
void join_absent_to_base(int* tree) {
  const int count = tree[nt];
  for (int i = 0; i < count; ++i)
    if (i != nt && tree[i] == nt) tree[i] = count;
  tree[count] = nt;
  for (int t = 0; t < nt; ++t)
    if (!tree[t]) tree[t] = nt;
  tree[nt] = count + 1;
  reset_nodz(tree, nullptr);
}

void close_treefile() {
  if (treefile) {
    const int saved = saved_trees;
    const std::string failure =
        end_tree_file(tsavemode && saved_trees > 0 ? ";\n" + std::string(FILE_CLOSING) : std::string());
    if (!failure.empty()) errmsg(failure);
    joinem("Closing ", treefilename, " (with ", saved, " trees saved)\n");
  }
  saved_trees = 0;
  treefile = nullptr;
}

// tsave !: the auto-save interval and the base name of its files.
void set_autosave() {
  const int interval = get_time_string(autosave_results);
  if (!interval) {
    autosave_results = 0;
    myp("Auto-save is off");
    return;
  }
  if (!rdfilename()) errmsg("Must give filename");
  autosave_filename = cmdname;
  autosave_results = interval;
  myp("Will auto-save results to files\n%s-1 and %s-2 every %i seconds...", autosave_filename, autosave_filename,
      interval);
}

// A parenthetical tree file appended to loses its closing line first: the
// new block follows the trees before it, and running the file reads every
// block. A file written in place is cut there; one written whole starts
// with the old contents without it.
void drop_closing_line(const std::string& name, bool in_place) {
  // Only a file on disk holds what was written before (a device reads
  // back something else, or without end).
  struct stat info;
  if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  FILE* old = std::fopen(name.c_str(), "rb");
  if (!old) return;
  std::string text;
  const size_t size = static_cast<size_t>(info.st_size);
  const size_t from = in_place && size > FILE_CLOSING.size() ? size - FILE_CLOSING.size() : 0;
  if (from) std::fseek(old, static_cast<long>(from), SEEK_SET);
  char block[8192];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, old)) > 0) text.append(block, n);
  const bool read_whole = !std::ferror(old);
  std::fclose(old);
  if (!read_whole) errmsg(fmt("Cannot read file %s", name));
  const bool closed = text.size() >= FILE_CLOSING.size() &&
                      !text.compare(text.size() - FILE_CLOSING.size(), FILE_CLOSING.size(), FILE_CLOSING);
  if (closed) text.resize(text.size() - FILE_CLOSING.size());
  if (in_place) {
    if (closed && ::truncate(name.c_str(), static_cast<off_t>(from + text.size())) != 0)
      errmsg(fmt("Cannot append tree file %s (%s)", name, std::strerror(errno)));
    return;
  }
  if (!tree_writer.write(text)) errmsg(tree_writer.failure());
}

// Reads the header of a compact tree file opened for appending; returns the
// number of taxa it is for. Errors close the file first.
int compact_file_taxa(FILE* f, const std::string& name) {
  auto byte = [&]() {
    const int b = std::fgetc(f);
    if (b == EOF) {
      std::fclose(f);
      errmsg("Unexpected end of file");
    }
    return b;
  };
  int count = byte();
  count |= byte() << 8;
  if (nt > COMPACT_SMALL_MAXTAXA) {
    if (count) {
      std::fclose(f);
      errmsg("Cannot append tree file.\nTree file", name, "is not for", nt, "taxa");
    }
    count = 0;
    for (int i = 0; i < 4; ++i) count |= byte() << (8 * i);
  }
  return count;
}

}  // namespace

std::string end_tree_file(const std::string& closing) {
  std::string failure;
  if (is_the_writers(treefile)) {
    if (!tree_writer.write(closing) || !tree_writer.finish()) {
      failure = tree_writer.failure();
      tree_writer.give_up();
    }
  } else if (treefile) {
    errno = 0;
    const bool written = std::fwrite(closing.data(), 1, closing.size(), treefile) == closing.size();
    if ((std::fclose(treefile) != 0 || !written))
      failure = fmt("Cannot write tree file %s (%s)", treefilename, std::strerror(errno ? errno : EIO));
  }
  treefile = nullptr;
  saved_trees = 0;
  return failure;
}

std::string add_to_tree_file(const std::string& text) {
  if (!treefile) return "";
  if (!is_the_writers(treefile)) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), treefile) == text.size() && std::fflush(treefile) == 0) return "";
    return fmt("Cannot write tree file %s (%s)", treefilename, std::strerror(errno ? errno : EIO));
  }
  if (tree_writer.write(text) && tree_writer.flush()) return "";
  const std::string failure = tree_writer.failure();
  tree_writer.give_up();
  treefile = nullptr;
  saved_trees = 0;
  return failure;
}

std::string treefile_header() {
  // The data name goes between quotes: a quote inside it would end the
  // title early and let the rest of the line run as commands.
  std::string name = dataname;
  for (char& c : name)
    if (c == '\'') c = '"';
  return "tread 'tree(s) from XOL, for data in " + name + "'\n";
}

std::string tree_taxon_text(int t) {
  if (!usetaxnames || t < 0 || t >= nt || !taxname) return std::to_string(t);
  // A name that the reader would take as syntax, as a number, or as another
  // taxon is written as the taxon's number, so that the file reads back to
  // the same tree.
  return taxon_texts()[static_cast<size_t>(t)];
}

void saveanx(int node) { write_text(writing_file, subtree_text(writing_tree, node, Terminals::Names, nullptr)); }

void savetree(const int* tree, FILE* f) {
  writing_tree = tree;
  writing_file = f;
  saveanx(nt);
}

void red_saveanx(int node) {
  write_text(writing_file, subtree_text(writing_tree, node, Terminals::ActiveNumbers, nullptr));
}

void red_savetree(const int* tree, FILE* f) {
  if (has_inactive_terminal(tree)) errmsg("Cannot save tree as reduced: it contains some inactive taxa");
  number_active_taxa();
  writing_tree = tree;
  writing_file = f;
  red_saveanx(nt);
}

void partagsave(int node) { write_text(treefile, subtree_text(txtr, node, Terminals::Names, txtrmsg)); }

void save_ttag_as_parents() {
  if (!txtdatin) errmsg("No tags to save");
  write_separator();
  partagsave(nt);
  ++saved_trees;
  spewem("Saved tree-tags to file", treefilename);
}

void oppar() { joinem("("); }
void clospar() { joinem(")"); }

void tsavecom() {
  nodaterror("opening a tree file");
  int c = gtnb();
  if (c == '!') {
    set_autosave();
    return;
  }
  if (c == '/' && istrueslash(0)) {
    close_treefile();
    return;
  }
  if (c != EOF) ungtch();
  if (treefile) errmsg("Can't open new file: Tree file", treefilename, "open");
  int mode = 0;
  bool all_at_once = false;
  for (;;) {
    c = gtnb();
    if (c == '*') {
      mode = '*';
    } else if (c == '=') {
      all_at_once = true;
    } else {
      if (c != EOF) ungtch();
      break;
    }
  }
  if (!rdfilename()) errmsg("Must give filename");
  const std::string name = cmdname;
  treefilename = name;
  // A file that later saves add to is written in place, every tree flushed
  // as it is written, so that it can be read back as far as it goes while
  // the program runs or after it was killed. A file written whole by this
  // command ("=") is written beside its target and put in its place when it
  // is closed.
  bool appending = false;
  c = gtnb();
  if (c == '+') {
    if (FILE* old = std::fopen(name.c_str(), "rb")) {
      if (!mode) {
        const int count = compact_file_taxa(old, name);
        if (count != nt) {
          std::fclose(old);
          errmsg("Cannot append tree file.\n\nTrees in", name, "are for", count, "taxa; current data set has", nt,
                 "taxa");
        }
      }
      std::fclose(old);
      appending = true;
    }
  } else if (c != EOF) {
    ungtch();
  }
  using Mode = CheckedFile::Mode;
  const bool parenthetical_append = appending && mode;
  if (parenthetical_append && !all_at_once) drop_closing_line(name, true);
  const Mode open_mode = all_at_once ? (appending && !mode ? Mode::ReplaceKeepingContents : Mode::Replace)
                                     : (appending ? Mode::Append : Mode::InPlace);
  if (!tree_writer.open(name, "tree file", open_mode)) errmsg("Can't open file", name);
  if (parenthetical_append && all_at_once) drop_closing_line(name, false);
  tree_writer.keep_open();
  treefile = tree_writer.stream();
  tsavemode = mode;
  saved_trees = 0;
  if (mode) {
    write_text(treefile, treefile_header());
  } else if (!appending) {
    write_compact_header(treefile);
    check_tree_file();
  }
  spewem("Tree file:", name);
  if (all_at_once) {
    if (curlevel() >= maxnest - 1) errmsg("Too many input files open to open tree-file and save trees in one shot");
    std::string text = "save ; tsave / ;";
    text += NESTED_TEXT_END;
    fake_cmd_loop(text.c_str());
  }
}

void savecom() {
  if (!treefile) errmsg("Must open treefile first!");
  bool reduced = false, last = false;
  for (;;) {
    const int c = gtnb();
    if (c == '-') {
      reduced = true;
    } else if (c == '/') {
      last = true;
    } else if (c == '*') {
      if (!tsavemode) errmsg("Tree-tags can be saved only in parenthetical notation");
      save_ttag_as_parents();
      return;
    } else {
      if (c != EOF) ungtch();
      break;
    }
  }
  if (reduced && !tsavemode) errmsg("Can't save trees for active taxa in compact mode");
  if (!trees_in_mem) errmsg("No trees to save!");
  std::vector<signed char> selection(static_cast<size_t>(trees_in_mem));
  const Keep<signed char*> selection_in_use(savit, selection.data());
  const int listed = read_scope(savit, 0, trees_in_mem, "tree", nullptr);
  // The last tree may also be asked for after the list ("save 0 3 / ;").
  if (gotc('/')) last = true;
  if (!listed)
    for (auto& s : selection) s = last ? 0 : 1;
  if (last) selection.back() = 1;
  const bool by_active_number = reduced && !usetaxnames;
  int selected = 0;
  for (auto s : selection) selected += s > 0;
  if (!tsavemode) {
    bool warned = false;
    for (int i = 0; i < trees_in_mem; ++i) {
      if (selection[static_cast<size_t>(i)] <= 0 || !is_incomplete(mem_tree[i])) continue;
      if (!warned)
        warnem(
            "Some trees are incomplete\nCan't save incomplete trees as compact\n\nAbsent taxa will be joined to base "
            "and saved");
      warned = true;
      join_absent_to_base(mem_tree[i]);
    }
  }
  const std::vector<std::string> texts = taxon_texts();
  const Keep<const std::vector<std::string>*> texts_for_writing(texts_in_use, &texts);
  int written = 0;
  for (int i = 0; i < trees_in_mem; ++i) {
    if (selection[static_cast<size_t>(i)] <= 0) continue;
    dildit(written, selected, "Saving trees");
    const int* tree = mem_tree[i];
    if (tsavemode) {
      // The tree is checked before anything of it is written, so that a
      // refused tree leaves no separator or partial text in the file.
      if (by_active_number && has_inactive_terminal(tree))
        errmsg("Cannot save tree as reduced: it contains some inactive taxa");
      write_separator();
      if (by_active_number)
        red_savetree(tree, treefile);
      else
        savetree(tree, treefile);
    } else {
      movi(nodz, tree, anx);
      if (!(nt > COMPACT_SMALL_MAXTAXA ? x_saveshort() : saveshort())) check_tree_file();
    }
    ++saved_trees;
    ++written;
  }
  // The trees are on their way to the disk before they are reported saved.
  check_tree_file();
  erdil();
  spewem(written, "trees saved to", treefilename);
}

void tmptsave(FILE* f) {
  Keep<FILE*> file(treefile, f);
  Keep<int> mode(tsavemode, 1);
  Keep<int> saved(saved_trees, 0);
  gtkXol("save ; ");
}
