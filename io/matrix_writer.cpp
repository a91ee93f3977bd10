// The native matrix writer: prints the loaded dataset as xread command text,
// so that reading the text back restores the matrix and, on request, the
// character settings, costs and names. Everything goes through the output
// layer (display buffer and open log file).
#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "io/io_private.h"
#include "optim/optim.h"  // the node sets of a tree (":", "!") and the cost tables after the data
#include "trees/trees.h"  // the tree whose internal nodes are written, and the mangling order

int save_column_width = 0;
signed char* save_a_taxon_list = nullptr;
signed char* save_a_char_list = nullptr;
int referencetreeis = -1;
const char* outblocknam = nullptr;
int save_xtra_nc = 0;
int save_xtra_nt = 0;
int outing_data = 0;
char antidnamask[16] = {};

namespace {

// The names of the empty taxa of the matrix being written (none: null).
const std::vector<std::string>* empty_taxa_now = nullptr;

// The empty taxa of the matrix being written.
const std::vector<std::string>& empty_taxa() {
  static const std::vector<std::string> none;
  return empty_taxa_now ? *empty_taxa_now : none;
}

// Pieces handed to the output layer stay well below the length of its line.
constexpr size_t CHUNK = 1000;

void emit(std::string_view text) {
  while (!text.empty()) {
    const size_t n = std::min(text.size(), CHUNK);
    joinem(text.substr(0, n));
    text.remove_prefix(n);
  }
}

void emit_line(std::string_view text) {
  emit(text);
  newln();
}

bool is_landmark(int c) { return charcodes[c].datatype == 16; }

int land_dims(int c) { return data_kind(CharKind::landmarks).dims(c); }

// Continuous characters are always written as continuous.
int run_type(int c) { return charcodes[c].continuous ? 8 : charcodes[c].datatype; }

// One past the last character of the run that starts at first: same block,
// same type, and for landmark characters the same dimensions.
int run_end(int first) {
  int end = first + 1;
  while (end < nc && charcodes[end].block == charcodes[first].block && run_type(end) == run_type(first) &&
         (!is_landmark(first) || land_dims(end) == land_dims(first)))
    ++end;
  return end;
}

// Characters written under "-": the active ones, less the landmark
// characters with no point of positive user weight.
bool countable(int c) {
  if (!charcodes[c].active) return false;
  if (!is_landmark(c)) return true;
  return data_kind(CharKind::landmarks).weighted_points(c);
}

bool any_selected(const signed char* list, int n) {
  for (int i = 0; i < n; ++i)
    if (list[i] > 0) return true;
  return false;
}

// The nstates line: room for the largest state count. Continuous and
// protein characters are read only into 4-byte cells.
int states_needed() {
  int most = 0;
  bool wide = false;
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    if (cc.continuous || cc.datatype == 4) wide = true;
    int n = std::max(cc.numstates, cc.allstates);
    if (const int points = is_landmark(c) ? data_kind(CharKind::landmarks).points(c) : -1; points >= 0) n = points;
    most = std::max(most, n);
  }
  if (wide || most >= 16) return 32;
  return most >= 8 ? 16 : 8;
}

// Every character becomes numeric and is written with numeric symbols
// (continuous and landmark characters keep their own form).
void make_all_numeric() {
  for (int c = 0; c < nc; ++c)
    if (!charcodes[c].continuous && !is_landmark(c)) charcodes[c].datatype = 1;
  set_data_type(1);
  initialize_mask();
  set_types_read(types_read | 1);
  set_state_mask();
}

// The written order under mangling: a random permutation of all characters,
// kept within each run so that every run holds characters of its own type.
std::vector<int> mangled_order() {
  for (int c = 1; c < nc; ++c)
    if (charcodes[c].block != charcodes[0].block) errmsg("Cannot mangle characters in different blocks");
  int* perm = static_cast<int*>(loram(sizeof(int) * (nc > 0 ? nc : 1)));
  randomlist(nc, perm, -1, nullptr);
  std::vector<int> position(nc);
  for (int k = 0; k < nc; ++k) position[perm[k]] = k;
  std::vector<int> order(nc);
  for (int first = 0, end; first < nc; first = end) {
    end = run_end(first);
    for (int c = first; c < end; ++c) order[c] = c;
    std::sort(order.begin() + first, order.begin() + end, [&](int a, int b) { return position[a] < position[b]; });
  }
  return order;
}

// A character list with optional groups of landmark points: "<" points ">"
// after each list of characters whose points are chosen. Returns the list
// (null when it selects nothing); points receives the points chosen.
signed char* read_char_list(unsigned char** points) {
  auto* list = static_cast<signed char*>(zloram(nc));
  read_scope(list, 0, nc, "character", charnames);
  list = data_kind(CharKind::landmarks).point_groups(list, points);
  return any_selected(list, nc) ? list : nullptr;
}

// Optimises the reference tree with every character active and implied
// weighting off: only the down-pass for ":", the full optimisation for "!".
void optimise_reference_tree(int tree, bool downpass_only) {
  if (downpass_only) data_kind(CharKind::links).refuse("mapping/saving downpass states is");
  std::deque<Keep<uint8_t>> active;
  for (int c = 0; c < nc; ++c) active.emplace_back(charcodes[c].active, 1);
  const Keep<int> keep_piwe = keep_dopiwe(0);
  if (downpass_only)
    downpass(gettre(tree));
  else
    io_needs.optimise(gettre(tree));
}

// A DNA or protein block is read back with gaps as a state when they are read
// so now, or when one of its cells holds the gap state. The cells written as
// "?" and "*" read back alike under either setting, although their sets hold
// the gap.
bool block_needs_gaps(int type, int first, int end) {
  if (!read_gaps_as_missing) return true;
  const uint32_t gap = type == 2 ? 1u << 4 : 1u << 21;
  auto read_alike = [type](uint32_t cell) {
    return cell == MISSING || cell == static_cast<uint32_t>(INAPPSET) || (type == 2 && cell == 0x7f);
  };
  for (int t = 0; t < nt; ++t)
    for (int c = first; c < end; ++c) {
      const uint32_t cell = matrix_cell(t, c);
      if ((cell & gap) && !read_alike(cell)) return true;
    }
  return false;
}

// The names of the taxa, one per line, for data without characters; with
// empty characters added, each name is followed by their missing entries,
// and the empty taxa follow the taxa written.
void write_names_only(const signed char* list, bool active_only, int empty_chars) {
  const std::string cells = empty_chars > 0 ? " " + std::string(static_cast<size_t>(empty_chars), '?') : "";
  for (int t = 0; t < nt; ++t) {
    if (list ? list[t] <= 0 : active_only && !taxact[t]) continue;
    emit(fmt("%s%s\n", taxname_out(t), cells));
  }
  for (const std::string& name : empty_taxa()) emit(fmt("%s%s\n", name, cells));
}

// Names for the empty taxa added to a saved matrix: "Taxon" and a number,
// counting on from the taxa there are, passing over the names in use.
std::vector<std::string> empty_taxon_names(int count) {
  std::vector<std::string> names;
  for (int number = nt; static_cast<int>(names.size()) < count; ++number) {
    const std::string name = fmt("Taxon%i", number);
    bool used = false;
    for (int t = 0; t < nt && !used; ++t) used = name == taxname[t];
    if (!used) names.push_back(name);
  }
  return names;
}

// The block of the empty characters added to a saved matrix, all missing,
// for the taxa written and the empty taxa.
void write_empty_characters(int mode, int chars) {
  emit_line("&[num]");
  const std::string cells(static_cast<size_t>(chars), '?');
  for (int t = 0; t < nt; ++t)
    if (mode != '-' || taxact[t]) emit_line(pad_text(taxname_out(t), 16) + " " + cells);
  for (const std::string& name : empty_taxa()) emit_line(pad_text(name, 16) + " " + cells);
}

// A taxcode command that makes the inactive taxa inactive again (nothing when
// every taxon is active), in the layout of taxcode's own listing.
void write_inactive_taxa() {
  if (std::all_of(taxact, taxact + nt, [](uint8_t a) { return a != 0; })) return;
  joinem("taxcode ");
  int written = 0;
  for (int t = 0; t < nt; ++t) {
    if (taxact[t]) continue;
    joinem(fmt("-%-7i", t));
    if (++written % 8 == 0) joinem(" \n");
  }
  joinem(";");
  newln();
}

// The settings after the data: the full ccode command for "*", otherwise the
// settings of the characters written, numbered in the order written.
void write_settings(bool all, const int* order, bool mangled) {
  emit_line(";");
  if (all) {
    display_charcodes();
    save_all_costs('*', nullptr, 0);
    if (charnames) save_all_charnames('*');
    write_inactive_taxa();
    return;
  }
  emit_line("ccode");
  int number = 0;
  for (int k = 0; k < nc; ++k) {
    const int c = order ? order[k] : k;
    if (!countable(c)) continue;
    const CharCode& cc = charcodes[c];
    const char* code = cc.sankoff ? "(" : cc.additive ? "+" : "-";
    joinem(code, "[", fmt("/%-2i %-4i ", cc.weight, number));
    if (++number % 5 == 0) newln();
  }
  joinem("; ");
  newln();
  save_all_costs('-', order, 0);
  if (charnames && !mangled) save_all_charnames('!');
}

}  // namespace

Keep<int> keep_save_xtra_nc(int value) { return Keep<int>(save_xtra_nc, value); }
Keep<int> keep_save_xtra_nt(int value) { return Keep<int>(save_xtra_nt, value); }

void fill_antidnamask() {
  {
    const Keep<int> dna = keep_data_type(2);
    const Keep<int> all_types = keep_types_read(1 | 2 | 4);
    set_state_mask();
    initialize_mask();
    for (uint32_t set = 0; set < 16; ++set) {
      antidnamask[set] = '?';
      for (int letter = 'A'; letter <= 'Z'; ++letter)
        if (tmpmask[letter] == set) {
          antidnamask[set] = static_cast<char>(letter);
          break;
        }
    }
  }
  initialize_mask();
}

void mycontcopystates(int character, uint32_t cell, std::string& text) {
  const uint32_t low = cell & 0xffff, high = cell >> 16;
  if (cell == MISSING) {
    text = "   ?    ";
    return;
  }
  const bool original = display_in_original_scale && cont_scale_back;
  // An inapplicable entry is written as the symbol that reads back as one.
  if (low == 0 && high == 0xfffe) {
    text = original ? "   *  " : "   *   ";
    return;
  }
  if (original) {
    if (high == 0xffff) {
      text = "   ?  ";
      return;
    }
    text = fmt(" %6.*f", table_precision, give_cont_scale_back(character, low));
    if (high != low) text += fmt("-%-6.*f", table_precision, give_cont_scale_back(character, high));
    return;
  }
  if (high == 0xffff)
    text = "   ?   ";
  else if (high == low)
    text = fmt(" %6.3f", low / 1000.0);
  else
    text = fmt(" %6.3f-%-6.3f", low / 1000.0, high / 1000.0);
}

void save_block_of_data(int type, int first, int end, int mode, const int* order, char* namebuf, std::string& cellbuf) {
  if (mode == '!' && save_a_char_list) {
    bool listed = false;
    for (int c = first; c < end && !listed; ++c) listed = save_a_char_list[c] > 0;
    if (!listed) return;
  }
  if (mode != '!') {
    std::string head = "&[";
    switch (type) {
      case 8:
        head += "cont";
        break;
      case 1:
        head += "num";
        break;
      case 2:
        head += "dna";
        break;
      case 4:
        head += "prot";
        break;
      default:
        break;
    }
    if ((type == 2 || type == 4) && block_needs_gaps(type, first, end)) head += " gaps";
    if (outblocknam && *outblocknam) head += fmt(" /%s ", outblocknam);
    head += "]";
    emit_line(head);
    // Every block draws the same invented names.
    if (order) randinit();
  }
  // The cells of row i (or of an empty taxon, i < 0) appended to row.
  auto append_cells = [&](int i, std::string& row) {
    for (int k = first; k < end; ++k) {
      const int c = order ? order[k] : k;
      if (mode == '-' && !charcodes[c].active) continue;
      if (mode == '!' && save_a_char_list && save_a_char_list[c] <= 0) continue;
      const uint32_t value = i >= 0 ? node_row_cell(i, c) : MISSING;
      const bool dna = charcodes[c].datatype == 2;
      if (charcodes[c].continuous) {
        mycontcopystates(c, value, cellbuf);
      } else if (value == MISSING) {
        cellbuf = save_column_width ? "-" : "?";
      } else if (value == INAPPSET || (dna && value == 0x7f)) {
        // The inapplicable set (and the DNA "*") read back from "*" only.
        cellbuf = "*";
      } else if (dna && value <= 15) {
        cellbuf.assign(1, antidnamask[value]);
      } else {
        {
          Keep<int> formatting(outing_data, 1);
          io_needs.cell_text(c, value, cellbuf);
        }
        if (fmems(value) > 1) {
          std::replace(cellbuf.begin(), cellbuf.end(), ',', ' ');
          cellbuf = "[" + cellbuf + "]";
        }
      }
      if (save_column_width > 0 && cellbuf.size() < static_cast<size_t>(save_column_width))
        cellbuf.append(save_column_width - cellbuf.size(), ' ');
      row += cellbuf;
      if (row.size() > CHUNK) {
        emit(row);
        row.clear();
      }
    }
  };
  const int rows = referencetreeis >= 0 ? gettre(referencetreeis)[nt] : nt;
  std::string row;
  for (int i = 0; i < rows; ++i) {
    bool write;
    if (save_a_taxon_list)
      write = save_a_taxon_list[i] > 0;
    else
      write = i >= nt || mode != '-' || taxact[i];
    if (!write) continue;
    if (order) {
      for (int k = 0; k < 10; ++k) namebuf[k] = static_cast<char>((k ? 'a' : 'A') + std::rand() % 26);
      namebuf[10] = '\0';
      row = fmt("%-15s ", namebuf);
    } else if (i < nt) {
      row = pad_text(taxname_out(i), 16) + " ";
    } else {
      row = fmt("HTU_%-12i ", i);
    }
    append_cells(i, row);
    emit_line(row);
  }
  // The empty taxa added to a matrix written whole.
  if (mode == '*' || mode == '-')
    for (const std::string& name : empty_taxa()) {
      row = pad_text(name, 16) + " ";
      append_cells(-1, row);
      emit_line(row);
    }
}

void savedatcom(int mode, const char* block_title) {
  nodaterror("saving");
  // The writer's state and scratch last one call.
  Keep<int> column_width(save_column_width, 0);
  Keep<signed char*> taxon_list(save_a_taxon_list, nullptr);
  Keep<signed char*> char_list(save_a_char_list, nullptr);
  Keep<int> reference(referencetreeis, -1);
  Keep<const char*> title(outblocknam, block_title && *block_title ? block_title : nullptr);
  // A matrix written whole ("*", "-") gets the empty characters and taxa asked for.
  const bool whole = mode == '*' || mode == '-';
  const int empty_chars = whole ? std::max(save_xtra_nc, 0) : 0;
  const std::vector<std::string> empty_names = whole ? empty_taxon_names(save_xtra_nt) : std::vector<std::string>{};
  Keep<const std::vector<std::string>*> empty_taxa_kept(empty_taxa_now, &empty_names);
  const int extra_taxa = static_cast<int>(empty_names.size());
  ArenaMark scratch;
  set_charcodes();
  fill_antidnamask();

  // Options, in their order.
  if (gotc('+')) {
    const int width = gtnu();
    // Every cell of every row is padded to the width: a width beyond any
    // line a reader takes would only write gigabytes of blanks.
    constexpr int widest = 1000;
    if (width > widest) errmsg("Column width can be at most", widest);
    save_column_width = width > 0 ? width : 0;
  }
  int rows = nt;
  if (mode == '!' || mode == ':') {
    if (gotc('(')) {
      const int tree = gtnu();
      isatree(tree);
      optmem();
      if (!gotc(')')) errmsg("Expected closing parenthesis after tree number");
      referencetreeis = tree;
      rows = gettre(tree)[nt];
    }
    // The list covers every node slot (those past the rows stay unselected),
    // so that the writers of each kind may run over all of them.
    auto* list = static_cast<signed char*>(zloram(std::max(rows, nodz) > 0 ? std::max(rows, nodz) : 1));
    if (read_scope(list, 0, rows, "taxon", taxname) && any_selected(list, rows)) save_a_taxon_list = list;
  }
  if ((mode == '-' || mode == '[') && gotc('-')) make_all_numeric();
  unsigned char* points = nullptr;
  if ((mode == '!' || mode == ':') && nc > 0 && gotc('/')) save_a_char_list = read_char_list(&points);

  std::vector<int> order;
  const bool mangled = mode == '[';
  if (mangled) {
    order = mangled_order();
    mode = '-';
  }
  // The rows of the reference tree's internal nodes come from its optimisation;
  // without a tree, ":" writes the rows as "!" does.
  if (mode == ':' || mode == '!') {
    if (referencetreeis >= 0) optimise_reference_tree(referencetreeis, mode == ':');
    mode = '!';
  }
  const bool all_settings = mode == '*';

  if (mode == '*' || mode == '-') {
    bool continuous = false;
    for (int c = 0; c < nc && !continuous; ++c) continuous = charcodes[c].continuous;
    if (continuous) emit_line("nstates cont;");
    emit_line(fmt("nstates %i;", states_needed()));
    emit_line("xread 'Data saved from XOL'");
  }
  if (nc == 0) {
    if (mode == '*' || mode == '-') {
      int taxa = nt;
      if (mode == '-') taxa = static_cast<int>(std::count_if(taxact, taxact + nt, [](uint8_t a) { return a != 0; }));
      emit(fmt("%i %i\n", empty_chars, taxa + extra_taxa));
    }
    write_names_only(mode == '!' ? save_a_taxon_list : nullptr, mode == '-', empty_chars);
    return;
  }
  if (mode == '*') emit_line(fmt("%i %i", nc + empty_chars, nt + extra_taxa));
  if (mode == '-') {
    const int taxa = static_cast<int>(std::count_if(taxact, taxact + nt, [](uint8_t a) { return a != 0; }));
    int chars = 0;
    for (int c = 0; c < nc; ++c) chars += countable(c);
    if (chars) {
      emit_line(fmt("%i %i", chars + empty_chars, taxa + extra_taxa));
    } else {
      emit(fmt("%i %i\n", empty_chars, taxa + extra_taxa));
      write_names_only(nullptr, true, empty_chars);
    }
  }

  // The blocks: runs of characters of one block and one type.
  char namebuf[11] = {};
  std::string cellbuf;
  bool rows_written = false;  // a block of rows (not landmarks) is written
  for (int first = 0, end; first < nc; first = end) {
    end = run_end(first);
    if (mode == '-') {
      bool active = false;
      for (int k = first; k < end && !active; ++k) active = charcodes[mangled ? order[k] : k].active;
      if (!active) continue;
    }
    if (is_landmark(first)) {
      data_kind(CharKind::landmarks).write_block(first, end, mode, save_a_char_list, save_a_taxon_list, points);
      continue;
    }
    if (mangled && data_kind(CharKind::landmarks).units() > 0) errmsg("Sorry, cannot mangle landmark characters");
    save_block_of_data(run_type(first), first, end, mode, mangled ? order.data() : nullptr, namebuf, cellbuf);
    rows_written = true;
  }
  // The empty characters come as a block of their own, which also names the
  // empty taxa when no other block did.
  if (whole && (empty_chars > 0 || (extra_taxa > 0 && !rows_written))) write_empty_characters(mode, empty_chars);

  if (mode == '!') {
    newln();
  } else {
    const bool asked = gotc('*');
    if (asked || mangled) write_settings(all_settings, mangled ? order.data() : nullptr, mangled);
  }
  if (referencetreeis >= 0) wipetag(&opttag);
}
