// The combined matrix drawn as an SVG picture, cell by cell: where the two
// datasets agree and where they differ, which taxa and characters belong to
// one dataset only, which settings differ, and, when the datasets' trees were
// compared, the cells critical for the difference between the trees and the
// characters that favour one dataset's trees.
//
// Red stands for the first dataset, blue for the second, black for what both
// share; purple marks different values and grey missing entries.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"
#include "output/output.h"

// Sizes and composes one SVG text for the combined matrix and writes it to a file in a single
// step. draw_difmat collects the drawn columns and measures their cells and names to fill the
// shared layout. It then lets the per-column and per-cell routines append elements to one picture
// through a file-wide pointer. Those routines read positions from the layout, so the sizes must be
// set before anything is drawn. The ellipses and boxes come last, and they need length ranges that
// cover the whole matrix.
DifmatLayout difmat_layout;

namespace {

struct Rgb {
  int r, g, b;
};
constexpr Rgb RED{255, 0, 0}, BLUE{0, 0, 255}, BLACK{0, 0, 0}, PURPLE{180, 0, 180}, UNALIGNED{80, 80, 80},
    GREY{160, 160, 160};

// Short name for the shared layout, not a copy: draw_difmat writes through it and the drawing
// helpers read the same object.
DifmatLayout& L = difmat_layout;

// Gives -1 for an unmatched column, and also for a column beyond the end of chartochar, so callers
// need only test the sign.
int partner_of(int c) { return c < static_cast<int>(chartochar.size()) ? chartochar[c] : -1; }

// A word beyond the end of the vector counts as unmarked, so an empty or short bit set is valid
// input. Taxon 37, for instance, is looked up as bit 5 of word 1.
bool marked_in(const std::vector<uint32_t>& bits, size_t word, int bit) {
  return word < bits.size() && (bits[word] >> bit) & 1u;
}
bool only_in_first(int taxon) { return marked_in(taxuniquetoa, static_cast<size_t>(taxon) / 32, taxon % 32); }
bool only_in_second(int taxon) { return marked_in(taxuniquetob, static_cast<size_t>(taxon) / 32, taxon % 32); }

bool is_landmark(int c) { return charcodes[c].datatype == 16; }
bool is_continuous(int c) { return charcodes[c].continuous != 0; }

// A matched pair is drawn once, in its first-dataset column.
bool drawn(int c) { return charcodes[c].active && (isfromfirst(c) || partner_of(c) < 0); }

// A column's position k in this list sets its place in the picture, while the value c indexes the
// matrix. The drawing routines take both, and the two differ as soon as one column is skipped.
std::vector<int> drawn_columns() {
  std::vector<int> cols;
  for (int c = 0; c < nc; ++c)
    if (drawn(c)) cols.push_back(c);
  return cols;
}

// The horizontal middle of a cell, since cell text is anchored there. With taxwid 169 and CELLWID
// 2, column 3 lies at 169 + 12 * 2 * 3 = 241.
int column_x(int k) { return L.taxwid + 12 * L.CELLWID * k; }
// The text baseline of a row, not its top; boxes and ellipses subtract from it to line up with the
// text.
int row_y(int r) { return L.UPSPACE + 16 * r; }

const char* char_name(int c) { return charnames && charnames[c] ? charnames[c] : ""; }
// Null means that the state has no name, which label_states uses as the end of an untranslated
// list.
const char* state_name(int c, int s) {
  if (!statenames || !statenames[c] || s < 0 || s >= 32) return nullptr;
  return statenames[c][s];
}

std::string rgb(Rgb c) { return fmt("rgb(%i,%i,%i)", c.r, c.g, c.b); }

// A continuous cell with minimum 0 and maximum 65535 is missing.
bool missing_range(uint32_t cell) { return cell == 0xFFFF0000u; }

// The states of a cell, one character each: digits for 0 to 9, then the
// letters A to V for 10 to 31 (so that no state is written as a markup
// character).
std::string state_list(uint32_t cell) {
  std::string s;
  // Bits are read from the lowest up, so the list is in ascending order: 0x405 has bits 0, 2 and
  // 10 and gives "02A".
  for (int k = 0; k < 32; ++k)
    if ((cell >> k) & 1u) s += static_cast<char>(k < 10 ? '0' + k : 'A' + (k - 10));
  return s;
}

// The entries of the bottom label's state list: number and name.
struct LabelState {
  int number;
  std::string name;
};
// A matched column with a state translation lists the states of both datasets under the translated
// numbering; other columns list their own named states.
std::vector<LabelState> label_states(int c) {
  std::vector<LabelState> out;
  const int p = partner_of(c);
  const std::optional<StateTranslation>* list =
      p >= 0 && c < static_cast<int>(gmatchst.size()) && gmatchst[c] ? &gmatchst[c] : nullptr;
  if (!list) {
    for (int s = 0; s < 32; ++s) {
      const char* name = state_name(c, s);
      // The first unnamed state ends the list, so names after a gap are not shown.
      if (!name) break;
      out.push_back({s, name});
    }
    return out;
  }
  for (int j = 0; j < 32; ++j) {
    const StatePair pair = (**list)[j];
    // 255 marks a side without a state, and 255 on both sides ends the list. If only the first
    // side is absent, the name comes from the partner's state pair.b. An entry without a name is
    // kept with empty text so that its number still appears.
    if (pair.a == 255 && pair.b == 255) break;
    const char* name = pair.a != 255 ? state_name(c, j) : state_name(p, pair.b);
    out.push_back({j, name ? name : ""});
  }
  return out;
}

// The markup characters of a bottom label written as words, quotes dropped.
std::string label_words(const std::string& text) {
  std::string out;
  for (char ch : text) {
    // Where char is signed, bytes above 127 are negative and would never equal 145 or 146; the
    // unsigned copy makes that test work.
    const unsigned char u = static_cast<unsigned char>(ch);
    if (ch == '&')
      out += "_n_";
    else if (ch == '>')
      out += "_greater_than_";
    else if (ch == '<')
      out += "_smaller_than_";
    else if (ch != '"' && ch != '\'' && u != 145 && u != 146)
      out += ch;
  }
  return out;
}

size_t longest_taxon_name() {
  size_t n = 0;
  for (int t = 0; t < nt; ++t) n = std::max(n, std::strlen(taxname[t] ? taxname[t] : ""));
  return n;
}

// Looks at all columns of the matrix, not just the drawn ones, so an inactive column of the given
// kind is enough to reserve its legend row.
bool any_column(bool (*kind)(int)) {
  for (int c = 0; c < nc; ++c)
    if (kind(c)) return true;
  return false;
}

// Only active characters of nonzero weight can favour a tree set.
bool favours(int c, int side) {
  // The test for a negative column lets callers pass the -1 of partner_of directly, and it must
  // come before the indexing.
  if (c < 0 || !charcodes[c].active || charcodes[c].weight == 0) return false;
  const CharFitRange& r = complens[c];
  // The ranges must not even touch. If the first dataset's trees need at most 3 steps and the
  // second's at least 4, side 0 is favoured; with 4 and 4 neither side is.
  return side == 0 ? r.min_second > r.max_first : r.min_first > r.max_second;
}

// The picture, composed front to back.
class Picture {
 public:
  // Elements are appended in drawing order, and SVG paints later ones over earlier ones, so the
  // order of calls decides what lies on top.
  std::string svg;

  // The text goes in as it stands, so the caller must already have escaped any markup characters.
  void text(int x, int y, Rgb colour, const std::string& escaped) {
    svg += fmt("<text x=\"%i\" y=\"%i\" style=\"stroke:%s\">%s</text>\n", x, y, rgb(colour), escaped);
  }
  // The point is the top left corner. Cells pass x - 4 and y - 8 to set the 10 by 8 box on the
  // text baseline.
  void open_box(int x, int y, Rgb c) {
    svg += fmt(
        "<rect x=\"%i\" y=\"%i\" width=\"10\" height=\"8\" stroke=\"%s\" style=\"fill:none\" stroke-width=\"2.5\" />\n",
        x, y, rgb(c));
  }
  void filled_box(int x, int y, Rgb c) {
    svg += fmt(
        "<rect x=\"%i\" y=\"%i\" width=\"10\" height=\"8\" stroke=\"%s\" style=\"fill:%s\" stroke-width=\"2.5\" />\n",
        x, y, rgb(c), rgb(c));
  }
  void legend(int x, int y, Rgb c, bool filled, const std::string& escaped) {
    if (filled)
      filled_box(x, y - 7, c);
    else
      open_box(x, y - 7, c);
    text(x + 14, y, BLACK, escaped);
  }
  void question_mark(int x, int y, Rgb c) {
    svg += fmt("<text x=\"%i\" y=\"%i\" text-anchor=\"middle\" style=\"stroke:%s\">?</text>\n", x, y, rgb(c));
  }
  void states(int x, int y, Rgb c, uint32_t cell) {
    svg += fmt("<text x=\"%i\" y=\"%i\" text-anchor=\"middle\" style=\"stroke:%s\">%s</text>\n", x, y, rgb(c),
               svg_escape(state_list(cell)));
  }
  // Both lists share one text element, so they are centred together as one string: cells 0x1 and
  // 0x6 give a red "0" followed by a blue "12".
  void state_pair(int x, int y, uint32_t a, uint32_t b) {
    svg +=
        fmt("<text x=\"%i\" y=\"%i\" text-anchor=\"middle\" style=\"stroke:rgb(255,0,0)\">%s<tspan "
            "style=\"stroke:rgb(0,0,255)\">%s</tspan></text>\n",
            x, y, svg_escape(state_list(a)), svg_escape(state_list(b)));
  }
  void rect(int x, int y, int w, int h, Rgb c, bool dashed) {
    svg += fmt(dashed ? "<rect x=\"%i\" y=\"%i\" width=\"%i\" height=\"%i\" stroke=\"%s\" stroke-dasharray=\"5,1\" "
                        "style=\"fill:none\" stroke-width=\"1.5\" />\n"
                      : "<rect x=\"%i\" y=\"%i\" width=\"%i\" height=\"%i\" stroke=\"%s\" style=\"fill:none\" "
                        "stroke-width=\"1.5\" />\n",
               x, y, w, h, rgb(c));
  }
};

// The picture being composed, for the routines that draw one piece each.
Picture* pic = nullptr;
// Keeps pic set for exactly its own lifetime. The drawing routines use pic without a null check,
// so they may run only while one of these exists. Copying is barred because the copy's destructor
// would clear the pointer while the original was still in use.
struct Composing {
  explicit Composing(Picture& p) { pic = &p; }
  ~Composing() { pic = nullptr; }
  Composing(const Composing&) = delete;
  Composing& operator=(const Composing&) = delete;
};

// The header marks, the number label and the bottom label of one column.
void donumheadtail(int c, int k) {
  const int x = column_x(k);
  const unsigned char d = c < static_cast<int>(typeofdiff.size()) ? typeofdiff[c] : 0;
  // Each flag is paired with its height above the matrix. The heights 64, 48 and 32 are the ones
  // draw_difmat uses for the row headings, so both places must change together.
  const int rows[3][2] = {{DIFF_ADDITIVITY, 64}, {DIFF_STATE_ORDER, 48}, {DIFF_WEIGHT, 32}};
  for (const auto& row : rows)
    pic->svg += fmt("<text x=\"%i\" y=\"%i\">%s</text>\n", x - 4, L.UPSPACE - row[1], d & row[0] ? "X" : "-");
  const int p = partner_of(c);
  const int nx = x + 3, ny = L.UPSPACE - 96;
  // Opens the text element and leaves it open; each branch below supplies the closing tag. The
  // number k is the position in the picture, so a matched column reads like 4=7=12 and an
  // unmatched one like 4=7.
  const char* head = "<text x=\"%i\" y=\"%i\" style=\"stroke:rgb(100,50,110)\" transform=\"rotate(-60,%i,%i)\">%i=";
  if (isfromfirst(c) && p >= 0)
    pic->svg +=
        fmt(head, nx, ny, nx, ny, k) +
        fmt("<tspan style=\"stroke:rgb(255,0,0)\">%i=</tspan><tspan style=\"stroke:rgb(0,0,255)\">%i</tspan></text>\n",
            curtoora(c), curtoorb(p));
  else if (isfromfirst(c))
    pic->svg +=
        fmt(head, nx, ny, nx, ny, k) + fmt("<tspan style=\"stroke:rgb(255,0,0)\">%i</tspan></text>\n", curtoora(c));
  else
    pic->svg +=
        fmt(head, nx, ny, nx, ny, k) + fmt("<tspan style=\"stroke:rgb(0,0,255)\">%i</tspan></text>\n", curtoorb(c));

  const Rgb colour = !isfromfirst(c) ? BLUE : p < 0 ? RED : BLACK;
  std::string label = std::string(char_name(c)) + " ";
  if (is_continuous(c)) {
    label += " (continuous)";
  } else if (is_landmark(c)) {
    label += " (landmark)";
  } else {
    bool first = true;
    for (const LabelState& s : label_states(c)) {
      if (!first) label += ", ";
      label += fmt("%i %s", s.number, s.name);
      first = false;
    }
  }
  const int by = L.UPSPACE + 16 * nt;
  // label_words has to see the raw text: after escaping, it would turn the ampersand of an entity
  // into a word.
  pic->svg += fmt("<text x=\"%i\" y=\"%i\" style=\"stroke:%s\" transform=\"rotate(60,%i,%i)\">%s</text>\n", x, by,
                  rgb(colour), x, by, svg_escape(label_words(label)));
}

// One cell of the picture.
void celdifs(int c, int k, int r) {
  const int x = column_x(k), y = row_y(r);
  const int p = partner_of(c);
  const bool first = isfromfirst(c);
  // Grey is tinted towards the dataset that alone has this taxon or column. A shared taxon in a
  // matched column gives plain 160,160,160; a taxon found only in the second dataset, in an
  // unmatched first-dataset column, gives 255,160,255.
  const Rgb qmark{only_in_first(r) || (first && p < 0) ? 255 : 160, 160, only_in_second(r) || !first ? 255 : 160};
  if (is_landmark(c)) {
    const DataKind& land = data_kind(CharKind::landmarks);
    // The -1 never reaches landisdiff, because without a partner has_b is false and an earlier
    // branch is taken.
    const int ca = land.unit_number(c), cb = p >= 0 ? land.unit_number(p) : -1;
    const bool has_a = land.taxon_has_points(c, r), has_b = p >= 0 && land.taxon_has_points(p, r);
    if (!has_a && !has_b) {
      pic->question_mark(x, y, GREY);
    } else if (has_a && !has_b) {
      pic->filled_box(x - 4, y - 8, first ? RED : BLUE);
    } else if (!has_a) {
      pic->filled_box(x - 4, y - 8, BLUE);
    } else {
      const int d = dcomp_needs.landisdiff(r, ca, cb);
      pic->filled_box(x - 4, y - 8, d == 0 ? BLACK : d == 2 ? UNALIGNED : PURPLE);
    }
    return;
  }
  const uint32_t a = matrix_cell(r, c);
  // An absent partner is treated as a missing entry, so unmatched columns pass through the same
  // branches as matched ones. Cell a belongs to the second dataset when the column does, hence the
  // choice between red and blue below.
  const uint32_t b = p >= 0 ? matrix_cell(r, p) : MISSING;
  if (is_continuous(c)) {
    // The missing partner is tested by p, since the MISSING put into b above is the mark for
    // discrete cells and not the range that missing_range looks for.
    const bool ma = missing_range(a), mb = p < 0 || missing_range(b);
    if (ma && mb)
      pic->question_mark(x, y, qmark);
    else if (!ma && !mb)
      pic->open_box(x - 4, y - 8, a == b ? BLACK : PURPLE);
    else if (!ma)
      pic->open_box(x - 4, y - 8, first ? RED : BLUE);
    else
      pic->open_box(x - 4, y - 8, BLUE);
    return;
  }
  const bool ma = a == MISSING, mb = b == MISSING;
  if (ma && mb)
    pic->question_mark(x, y, qmark);
  else if (!ma && a == b)
    pic->states(x, y, BLACK, a);
  else if (!ma && mb)
    pic->states(x, y, first ? RED : BLUE, a);
  else if (ma)
    pic->states(x, y, BLUE, b);
  else
    pic->state_pair(x, y, a, b);
}

// The critical-cell ellipses of one cell.
void critical_celdifs(int c, int k, int r) {
  if (partner_of(c) < 0) return;
  const int x = column_x(k), y = row_y(r) - 4;
  // critical_cells is the number of words per taxon. With 3 words, taxon 2 and column 70 give word
  // 2 * 3 + 2 = 8, bit 6.
  const size_t word = static_cast<size_t>(r) * critical_cells + static_cast<size_t>(c) / 32;
  if (marked_in(acellstat, word, c % 32))
    pic->svg +=
        fmt("<ellipse cx=\"%i\" cy=\"%i\" rx=\"%i\" ry=\"%i\" fill=\"none\" style=\"stroke:rgb(255,0,0)\" "
            "stroke-width=\"1.5\" />\n",
            x, y, 6 * L.CELLWID, 8);
  // This ellipse is dashed and 2 units smaller in both radii, so both outlines stay visible on a
  // cell marked for both datasets.
  if (marked_in(bcellstat, word, c % 32))
    pic->svg +=
        fmt("<ellipse cx=\"%i\" cy=\"%i\" rx=\"%i\" ry=\"%i\" fill=\"none\" style=\"stroke:rgb(0,0,255)\" "
            "stroke-dasharray=\"2,1\" stroke-width=\"1.5\" />\n",
            x, y, 6 * L.CELLWID - 2, 6);
}

// The boxes of the characters that favour one dataset's trees: solid for
// the first dataset's trees, dashed for the second's.
void do_fav_con_chars(const std::vector<int>& cols) {
  for (size_t k = 0; k < cols.size(); ++k) {
    const int c = cols[k];
    const int p = partner_of(c);
    // Starts half a column left of the middle, plus 2. With CELLWID 2 and taxwid 169, the first
    // box runs from 159 to 180 and the next starts at 183, so neighbours do not touch.
    const int x0 = L.taxwid + 12 * L.CELLWID * static_cast<int>(k) - 6 * L.CELLWID + 2, y0 = L.UPSPACE - 16;
    auto outer = [&](Rgb colour, bool dashed) { pic->rect(x0, y0, 12 * L.CELLWID - 3, 16 * nt + 8, colour, dashed); };
    auto inner = [&](Rgb colour, bool dashed) {
      pic->rect(x0 + 2, y0 + 2, 12 * L.CELLWID - 7, 16 * nt + 4, colour, dashed);
    };
    for (int side : {0, 1}) {
      if (!favours(c, side)) continue;
      const bool dashed = side == 1;
      if (!isfromfirst(c)) {
        inner(BLUE, dashed);
      } else if (p < 0 || (!favours(p, 0) && !favours(p, 1))) {
        outer(RED, dashed);
      } else if (favours(p, side)) {
        outer(BLACK, dashed);
      } else {
        // Here the partner favours the opposite side, so its blue box takes the opposite line
        // style and is inset by 2 units within the red one.
        inner(BLUE, !dashed);
        outer(RED, dashed);
      }
    }
  }
}

}  // namespace

// Counts the characters celdifs will print for the cell and must follow its branches: equal sets
// are printed once, differing ones side by side. States 0 and 1 against state 2 need 3 characters;
// a box or question mark counts as 1.
int thiscelwid(int c, int r) {
  if (is_continuous(c) || is_landmark(c)) return 1;
  const int p = partner_of(c);
  const uint32_t a = matrix_cell(r, c);
  const uint32_t b = p >= 0 ? matrix_cell(r, p) : MISSING;
  auto n = [](uint32_t s) { return std::popcount(s); };
  if (a == MISSING && b == MISSING) return 1;
  if (a == b || b == MISSING) return n(a);
  if (a == MISSING) return n(b);
  return n(a) + n(b);
}

// A length in characters, from which draw_difmat takes the room below and to the right of the
// matrix for the slanted labels.
int totcnamlen(int c) {
  int len = static_cast<int>(std::strlen(char_name(c)));
  if (is_landmark(c)) return len + 10;
  if (is_continuous(c)) return len + 12;
  for (const LabelState& s : label_states(c)) len += static_cast<int>(s.name.size());
  return len;
}

void draw_difmat() {
  const std::string target = dcomp_run.outdir + "matrix_differences.svg";
  CheckedFile file;
  if (!file.open(target, "SVG file")) {
    warnem("Can't open file \"matrix_differences.svg\" for writing");
    return;
  }
  const std::vector<int> cols = drawn_columns();
  // Sizes.
  L.CELLWID = 2;
  // The layout outlives a call, so the width is reset to 2 first and then only grows. A widest
  // cell of 5 characters gives 4, which makes columns 48 units apart.
  for (int r = 0; r < nt; ++r)
    for (int c : cols) L.CELLWID = std::max(L.CELLWID, thiscelwid(c, r) - 1);
  const int longest = static_cast<int>(longest_taxon_name());
  L.taxwid = 12 * std::max(12, longest) + 25;
  const int n = static_cast<int>(cols.size());
  int m = 0;
  for (int c : cols) m = std::max(m, totcnamlen(c));
  int u = 0;
  const int fewer = std::min(firstnc, secnc);
  if (firstnc > 10 && secnc > 10) {
    u = 1;
    // Adds a step for each further power of ten below the smaller character count: 250 gives u = 2
    // and a label height of 60. The long long keeps p from overflowing an int as it passes a large
    // count.
    for (long long p = 100; p < fewer; p *= 10) ++u;
  }
  L.charlabs_height = 36 + 12 * u;
  const bool continuous = any_column(is_continuous), landmarks = any_column(is_landmark);
  L.UPSPACE = L.charlabs_height + (continuous ? 232 : 200) + (landmarks ? 16 : 0);
  // favours indexes complens without a bounds check, so the overlays are allowed only when there
  // is a range for every column.
  const bool fits = !complens.empty() && complens.size() >= static_cast<size_t>(nc);
  // Lengths are taken from the raw names, because an escaped entity is longer in the file than the
  // single character it shows.
  const int l1 = static_cast<int>(dcomp_run.name1.size()), l2 = static_cast<int>(dcomp_run.name2.size());
  // The last term is for the bottom labels, which at 60 degrees reach right by half their length.
  L.width = 12 * std::max(12, longest) + 12 * L.CELLWID * n + 25 + 16 * (m / 2);
  if (fits) L.width = std::max(L.width, 24 * std::max(l1, l2) + 266);
  if (continuous) L.width = std::max(L.width, 12 * (l1 + l2) + 468);
  if (landmarks) L.width = std::max(L.width, 12 * (l1 + l2) + 1068);
  L.height = L.UPSPACE + 16 * nt + 12 * m;

  Picture picture;
  // Must precede the first drawing routine, and is declared after the picture so that pic is
  // cleared before the picture is destroyed.
  const Composing composing(picture);
  std::string& s = picture.svg;
  const std::string name1 = svg_escape(dcomp_run.name1), name2 = svg_escape(dcomp_run.name2);
  s += "<?xml version=\"1.0\"?>\n";
  s += fmt("<svg width=\"%i\" height=\"%i\" xmlns=\"http://www.w3.org/2000/svg\">\n", L.width, L.height);
  s += "<g stroke-width=\"1\" stroke=\"black\" font-family=\"Verdana\" font-size=\"12\">\n";
  picture.text(10, 26, RED, name1);
  picture.text(10, 42, BLUE, name2);
  picture.text(10, 58, BLACK, "BOTH");
  // The codes of continuous cells (open boxes) and of landmark cells (filled
  // boxes): equal, different, and from one dataset only.
  const auto codes = [&](int y, bool filled, const char* title) {
    picture.text(10, y, BLACK, title);
    picture.legend(214, y, BLACK, filled, "Equal");
    picture.legend(310, y, PURPLE, filled, "Different");
    picture.legend(430, y, RED, filled, name1);
    picture.legend(12 * l1 + 454, y, BLUE, filled, name2);
  };
  if (continuous) codes(80, false, "Continuous Codes:");
  if (landmarks) {
    codes(96, true, "Landmark Codes:");
    picture.legend(12 * (l1 + l2) + 478, 96, UNALIGNED, true, "Unaligned");
  }
  if (fits) {
    const int o = 12 * std::max(l1, l2) + 50;
    s += fmt("<line x1=\"%i\" y1=\"%i\" x2=\"%i\" y2=\"%i\" stroke=\"rgb(0,0,0)\" stroke-width=\"2.5\" />\n", o, 26,
             o + 60, 26);
    picture.text(o + 70, 26, BLACK, "favoring trees in " + name1);
    s +=
        fmt("<line x1=\"%i\" y1=\"%i\" x2=\"%i\" y2=\"%i\" stroke-dasharray=\"5,1\" stroke=\"rgb(0,0,0)\" "
            "stroke-width=\"2.5\" />\n",
            o, 42, o + 60, 42);
    picture.text(o + 70, 42, BLACK, "favoring trees in " + name2);
  }
  s += fmt("<text x=\"%i\" y=\"%i\">Similarities (-) and Differences (X):</text>\n", 10, L.UPSPACE - 80);
  s += fmt("<text x=\"%i\" y=\"%i\">Settings</text>\n", 10, L.UPSPACE - 64);
  s += fmt("<text x=\"%i\" y=\"%i\">State Order</text>\n", 10, L.UPSPACE - 48);
  s += fmt("<text x=\"%i\" y=\"%i\">Weights</text>\n", 10, L.UPSPACE - 32);
  for (int k = 0; k < n; ++k) donumheadtail(cols[k], k);
  for (int r = 0; r < nt; ++r) {
    // Taxa from firstax on occur only in the second dataset; earlier ones are shared unless marked
    // as unique to the first.
    const Rgb colour = r >= firstax ? BLUE : only_in_first(r) ? RED : BLACK;
    s += fmt("<text x=\"10\" y=\"%i\" style=\"stroke:%s\">%s</text>\n", row_y(r), rgb(colour),
             svg_escape(taxname[r] ? taxname[r] : ""));
    for (int k = 0; k < n; ++k) celdifs(cols[k], k, r);
  }
  if (fits) {
    // Either of the two low bits turns on the ellipses of both datasets, and the bit of value 4
    // turns on the boxes. Both are unfilled, so the cells beneath remain readable.
    if (show_critical & 3)
      for (int r = 0; r < nt; ++r)
        for (int k = 0; k < n; ++k)
          if (!is_landmark(cols[k])) critical_celdifs(cols[k], k, r);
    if (show_critical & 4) do_fav_con_chars(cols);
  }
  s += "</g>\n</svg>\n";
  // finish runs only if the write succeeded, and a failure of either one is reported.
  if (!file.write(s) || !file.finish()) warnem(file.failure());
}
