// State text of cells and state sets: the text of a cell of the data matrix
// (observed data in the taxa's rows, reconstructed sets in the internal
// nodes' rows) written to the output line, into a buffer, or as the node
// labels of a tree drawing; and the random single-state reconstruction.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "optim/optim.h"
#include "output/diagnostics.h"
#include "trees/trees.h"

void** grebs_sets = nullptr;

namespace {

constexpr int LANDMARK_TYPE = 16;

uint32_t top_bit() { return 1u << (8 * celldim - 1); }

uint32_t row_cell(void* row, int c) {
  switch (celldim) {
    case 1:
      return static_cast<uint8_t*>(row)[c];
    case 4:
      return static_cast<uint32_t*>(row)[c];
    default:
      return static_cast<uint16_t*>(row)[c];
  }
}

// A member of a complex of linked characters: its top bit is its inapplicable state.
bool is_member(int c) {
  return output_kind(CharKind::links).units() > 0 && output_kind(CharKind::links).unit_of(c) >= 0;
}

bool is_landmark(int c) {
  return charcodes[c].datatype == LANDMARK_TYPE || output_kind(CharKind::landmarks).unit_of(c) >= 0;
}

bool is_full(uint32_t v) { return (v & INAPPSET) == INAPPSET; }

char** names_of_states(int c) { return statenames ? statenames[c] : nullptr; }

// The symbol of state s from the table of the character's data type; states
// that the type's table does not cover take the numeric symbol.
char state_symbol(int c, int s) {
  switch (charcodes[c].datatype) {
    case 2:
      return s < 5 ? dna_mask[s] : state_mask[s];
    case 4:
      return s < 22 ? prot_mask[s] : state_mask[s];
    default:
      return state_mask[s];
  }
}

int lowest_state(uint32_t v) {
  for (int s = 0; s < 32; ++s)
    if (v & (1u << s)) return s;
  return 0;
}

// A continuous cell (minimum and maximum in thousandths). lead is put before
// the text; dash_only writes only "-max" after the minimum (as writestates).
std::string continuous_text(int c, uint32_t v, const char* lead) {
  const uint32_t low = v & 0xffff, high = v >> 16;
  if (display_in_original_scale && cont_scale_back) {
    std::string out = lead;
    out += floatvert(1, table_precision, give_cont_scale_back(c, low));
    if (high != low) out += fmt("-%s", floatvert(1, table_precision, give_cont_scale_back(c, high)));
    return out;
  }
  if (high == low) return fmt("%s%.3f", lead, low / 1000.0);
  return fmt("%s%.3f-%.3f", lead, low / 1000.0, high / 1000.0);
}

// The symbols of the states present, "[-]" first for the inapplicable state of a member.
std::string symbols_text(int c, uint32_t v) {
  std::string out;
  if (is_member(c) && (v & top_bit())) {
    out = "[-]";
    v &= ~top_bit();
  }
  for (int s = 0; s < 32; ++s)
    if (v & (1u << s)) out += state_symbol(c, s);
  return out;
}

// The states present by name (", or " between them), for writestates.
std::string named_states_text(int c, uint32_t v) {
  char** names = names_of_states(c);
  const bool member = is_member(c);
  const int count = member ? 8 * celldim : charcodes[c].numstates;
  std::string out;
  bool first = true;
  for (int s = 0; s < count && s < 32 && (uint64_t{1} << s) <= v; ++s) {
    if (!(v & (1u << s))) continue;
    if (!first) out += ", or ";
    first = false;
    if (member && static_cast<uint32_t>(1u << s) == top_bit())
      out += "inapplic.";
    else if (s < maxstate && names[s])
      out += names[s];
    else
      out += state_mask[s];
  }
  return out;
}

// The label of a node becomes a copy of text in the command's scratch memory.
void set_label(int node, const std::string& text) {
  char* label = static_cast<char*>(loram(text.size() + 1));
  std::memcpy(label, text.c_str(), text.size() + 1);
  nodmsg[node] = label;
}

// The name of state s, or its symbol when it has none.
std::string state_name(int c, int s) {
  char** names = names_of_states(c);
  if (s < maxstate && names[s]) return names[s];
  return std::string(1, state_mask[s]);
}

// The cost from state a to state b of a character: its step matrix, or the
// additive or non-additive rule for characters without one.
long long cost_between(int c, int a, int b) {
  const CharCode& cc = charcodes[c];
  if (cc.sankoff && cc.costs) return cc.costs[a][b];
  if (cc.additive) return std::abs(a - b);
  return a == b ? 0 : 1;
}

}  // namespace

void writechar(int character) {
  if (use_charnames && charnames && charnames[character] && *charnames[character])
    joinem(charnames[character], " (", character, ")");
  else
    joinem("Char. ", character);
}

void writestates(int character, int node) {
  if (is_landmark(character)) errmsg("OOps, internal error... called \"writestates\" for a landmark!");
  const uint32_t v = node_row_cell(node, character);
  if (v == MISSING) {
    joinem(" ? ");
    return;
  }
  if (is_full(v)) {
    joinem(" - ");
    return;
  }
  if (charcodes[character].continuous) {
    joinem((v >> 16) == 0xffff ? std::string("?") : continuous_text(character, v, ""));
    return;
  }
  if (use_charnames && names_of_states(character)) {
    joinem(named_states_text(character, v));
    return;
  }
  joinem(symbols_text(character, v));
}

void copystates(int character, uint32_t cell, std::string& text) {
  if (cell == MISSING) {
    text = "?";
    return;
  }
  if (is_full(cell)) {
    text = "-";
    return;
  }
  if (charcodes[character].continuous) {
    if ((cell >> 16) == 0xffff)
      text = outing_data ? "   ?  " : "?";
    else
      text = continuous_text(character, cell, outing_data ? " " : "");
    return;
  }
  text = symbols_text(character, cell);
}

void inttostates(uint32_t value, int character) {
  // The cell goes back even when the text cannot be written.
  struct CellBack {
    int character;
    uint32_t kept;
    ~CellBack() { set_node_row_cell(0, character, kept); }
  } back{character, node_row_cell(0, character)};
  set_node_row_cell(0, character, value);
  writestates(character, 0);
}

void grebs(int node, int ancestor, int character) {
  const uint32_t at_node = row_cell(grebs_sets[node], character);
  if (is_member(character) && at_node == top_bit()) return;
  joinem("       ");
  writechar(character);
  if (is_landmark(character)) {
    joinem(" - landmark");
    newln();
    return;
  }
  joinem(": ");
  inttostates(row_cell(grebs_sets[ancestor], character), character);
  joinem(" --> ");
  inttostates(at_node, character);
  newln();
}

void copystatenames(int node, int character) {
  const uint32_t v = node_row_cell(node, character);
  const bool full = is_full(v);
  if (!names_of_states(character)) {
    std::string text;
    if (!(full && node < nt)) copystates(character, v, text);
    set_label(node, text);
    return;
  }
  const bool tags = new_line_for_tags != 0;
  if (full) {
    set_label(node, tags ? "?" : "[?]");
    return;
  }
  const char* separator = tags ? "\\" : " or ";
  char** names = names_of_states(character);
  std::string text = tags ? "" : "[";
  uint32_t rest = v;
  if (is_member(character) && (v & top_bit())) {
    rest &= ~top_bit();
    text += tags ? "***" : "[-]";
    if (rest) text += separator;
  }
  for (int s = 0; s < 32; ++s) {
    if (!(rest & (1u << s))) continue;
    rest &= ~(1u << s);
    const bool named = s < maxstate && names[s];
    text += state_name(character, s);
    if (rest) text += named ? separator : " or ";
  }
  if (!tags) text += "]";
  set_label(node, text);
}

void copy_inapp_statenames(int node, int character, int mark) {
  if (!names_of_states(character)) {
    copystatenames(node, character);
    return;
  }
  const uint32_t v = node_row_cell(node, character);
  if (is_full(v)) {
    set_label(node, "[?]");
    return;
  }
  std::string text = mark ? "*" : "";
  std::string name = state_name(character, lowest_state(v));
  for (char& ch : name)
    if (ch == '/') ch = '\\';
  set_label(node, text + name);
}

int ran_reconst(int character, const int* tree) {
  const int count = tree[nt];
  if (!names_of_states(character)) {
    for (int v = 0; v < count; ++v) copy_inapp_statenames(v, character, 0);
    return 0;
  }
  int resolved = 0;
  auto visit = [&](int node) {
    const uint32_t v = node_row_cell(node, character);
    if (fmems(v) == 1 || (node < nt && is_full(v))) {
      copy_inapp_statenames(node, character, 0);
      return;
    }
    int candidates[32];
    int found = 0;
    if (node == nt) {
      for (int s = 0; s < 32; ++s)
        if (v & (1u << s)) candidates[found++] = s;
    } else {
      // States at the impossible cost of the step matrix are never chosen.
      const int p = lowest_state(node_row_cell(tree[node], character));
      long long best = IMPOSSIBLE_COST;
      for (int s = 0; s < 32; ++s) {
        if (!(v & (1u << s))) continue;
        const long long cost = cost_between(character, p, s);
        if (cost > best || cost >= IMPOSSIBLE_COST) continue;
        if (cost < best) found = 0;
        best = cost;
        candidates[found++] = s;
      }
    }
    if (!found) {
      set_node_row_cell(node, character, node_row_cell(tree[node], character));
    } else {
      const int pick = candidates[found > 1 ? std::rand() % found : 0];
      set_node_row_cell(node, character, 1u << pick);
    }
    copy_inapp_statenames(node, character, 1);
    resolved = 1;
  };
  for (int i = 0; i < count - nt; ++i) visit(waglist[i]);
  for (int t = 0; t < nt; ++t)
    if (tree[t]) visit(t);
  return resolved;
}

void nosofpolyland(const signed char* scope) {
  if (!actlandnc) return;
  for (int c = 0; c < nc; ++c) {
    if (output_kind(CharKind::landmarks).unit_of(c) < 0 || (scope && scope[c] <= 0)) continue;
    myerr("Polytomies for landmark characters (e.g. char. %i) cannot be optimized as \"soft\"", c);
  }
}

uint32_t states_for_ambaln_terminal(int character, int node, int ancestor) {
  return output_kind(CharKind::links).terminal_states(character, node, ancestor);
}

int do_ambalns_for_mapping(int character, int node, int ancestor, std::string& text, int* list) {
  return output_kind(CharKind::links).homologs(character, node, ancestor, text, list);
}

int aln_at_other_level(int character, int node) {
  return output_kind(CharKind::links).other_level_applicable(character, node) ? 1 : 0;
}
