// The tree-format file. Both sections are described once, as the list of
// their fields in file order (tree_fields, land_fields), which the writer
// and the reader walk alike. The reader takes the whole file into memory and
// checks it before anything changes: a file shorter than the tree section or
// longer than the whole format is refused, and each value is brought into
// the range the drawings can use (a flag to 0 or 1, a number limited, a
// floating-point value that is not finite replaced by its default).
#include "gui/drawing/tree_format.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/core.h"
#include "gui/drawing/landmark_diagrams.h"
#include "gui/drawing/tree_layout.h"
#include "landmarks/landmarks.h"
#include "output/output.h"

int show_boxtree_tools = 1;

namespace {

// How a stored integer is taken on reading.
struct Rule {
  int low, high;  // limits; a flag is 1 above 0, else 0
  bool flag = false;
};
constexpr Rule flag{0, 1, true};
constexpr Rule shift{-1000, 1000};       // label and name offsets
constexpr Rule origin{-100000, 100000};  // origins of the drawing
constexpr Rule length{1, 1000};          // branch length and terminal distance
constexpr Rule font{1, 100};             // font sizes (the tools' sliders stop at 100)
constexpr Rule line{1, 200};             // text line height
constexpr Rule whole{INT32_MIN, INT32_MAX};

int taken(int v, Rule r) { return r.flag ? (v > 0 ? 1 : 0) : std::clamp(v, r.low, r.high); }

// The tree section's variables, gathered from their owners and given back.
struct TreeSection {
  int show_boxtree_tools, taxname_shift, taxname_shifty, node_label_shift, now_zooming_in, fit_tree_to_screen,
      branch_slant, text_height, tree_orgx, tree_orgy, bleng, bspan;
  double bthick;
  TreeFormatOutput out;
  double treelabelfact;
  int font_size, tfont_size;
  float fontWidth;
  int tree_tags_at_nodes, addtoybeg, max_namesize_on_output, skip_taxon_names, align_taxa, show_color_codes;
};

// The tree section's values paired with the variables they are kept in (all
// but the output settings and the name width, which have setters): gathering
// copies each variable into the section, applying copies it back.
template <class Copy>
void paired_tree_variables(TreeSection& s, Copy&& copy) {
  DrawingVariables& d = drawing_variables;
  copy(s.show_boxtree_tools, show_boxtree_tools);
  copy(s.taxname_shift, d.taxname_shift);
  copy(s.taxname_shifty, d.taxname_shifty);
  copy(s.node_label_shift, d.node_label_shift);
  copy(s.now_zooming_in, d.now_zooming_in);
  copy(s.fit_tree_to_screen, d.fit_tree_to_screen);
  copy(s.branch_slant, d.branch_slant);
  copy(s.text_height, d.text_height);
  copy(s.tree_orgx, d.tree_orgx);
  copy(s.tree_orgy, d.tree_orgy);
  copy(s.bleng, d.bleng);
  copy(s.bspan, d.bspan);
  copy(s.bthick, d.bthick);
  copy(s.treelabelfact, d.treelabelfact);
  copy(s.font_size, d.font_size);
  copy(s.tfont_size, d.tfont_size);
  copy(s.fontWidth, d.fontWidth);
  copy(s.tree_tags_at_nodes, d.tree_tags_at_nodes);
  copy(s.addtoybeg, d.addtoybeg);
  copy(s.skip_taxon_names, d.skip_taxon_names);
  copy(s.align_taxa, d.align_taxa);
  copy(s.show_color_codes, d.show_color_codes);
}

TreeSection current_tree_section() {
  TreeSection s{};
  paired_tree_variables(s, [](auto& value, const auto& variable) { value = variable; });
  s.out = tree_format_output();
  s.max_namesize_on_output = max_namesize_on_output;
  return s;
}

void apply(TreeSection s) {
  paired_tree_variables(s, [](const auto& value, auto& variable) { variable = value; });
  set_tree_format_output(s.out);
  set_output_name_width(s.max_namesize_on_output);
}

// The fields of the tree section in file order (116 bytes). `text_height`
// is kept twice; reading takes the second. A stored zoom is not taken: it
// names a node of the viewer's tree of that time, and the viewer starts
// without a zoom.
template <class Walk>
void tree_fields(TreeSection& s, Walk&& f) {
  f(s.show_boxtree_tools, flag);
  f(s.taxname_shift, shift);
  f(s.taxname_shifty, shift);
  f(s.node_label_shift, shift);
  f(s.now_zooming_in, Rule{0, 0});
  f(s.fit_tree_to_screen, flag);
  f(s.branch_slant, Rule{0, 1000});
  f(s.text_height, line);
  f(s.tree_orgx, origin);
  f(s.tree_orgy, origin);
  f(s.bleng, length);
  f(s.bspan, length);
  f(s.bthick, 1.0, 20.0, 2.0);
  f(s.out.multitag_position, Rule{0, 3});
  f(s.out.heavy_first, flag);
  f(s.out.win_display_state_names, Rule{-1, INT32_MAX});
  f(s.treelabelfact, 0.0, 10.0, 1.1);
  f(s.font_size, font);
  f(s.tfont_size, font);
  f(s.fontWidth, 0.5f, 100.0f, 9.23f);
  f(s.text_height, line);
  f(s.tree_tags_at_nodes, flag);
  f(s.addtoybeg, shift);
  f(s.max_namesize_on_output, whole);
  f(s.skip_taxon_names, flag);
  f(s.align_taxa, flag);
  f(s.show_color_codes, flag);
}

// The landmark section's settings.
struct LandSection {
  LandmarkDisplayFlags flags;
  int tilt, rot, lboxhei, lboxwid, hmisspensz, hpointpensz, hconnectpensz;
};

LandSection current_land_section() {
  const LandDrawing& d = landdraw;
  return {landmark_display_flags(), tilt, rot, d.lboxhei, d.lboxwid, d.hmisspensz, d.hpointpensz, d.hconnectpensz};
}

// The fields of the landmark section in file order (68 bytes).
template <class Walk>
void land_fields(LandSection& s, Walk&& f) {
  LandmarkDisplayFlags& g = s.flags;
  f(g.draw_frontal_landmarks_last, flag);
  f(g.display_the_frame, flag);
  f(g.display_the_grid, flag);
  f(g.show_connectors, flag);
  f(g.show_numbers, flag);
  f(g.show_apolines, flag);
  f(g.show_descendant_states, flag);
  f(g.show_ances_config, flag);
  f(g.showlines, flag);
  f(s.tilt, Rule{0, 90});
  f(s.rot, Rule{0, 90});
  f(g.show_user_connectors, flag);
  f(s.lboxhei, Rule{5, 2000});
  f(s.lboxwid, Rule{5, 2000});
  f(s.hmisspensz, Rule{2, 50});
  f(s.hpointpensz, Rule{1, 50});
  f(s.hconnectpensz, Rule{1, 50});
}
constexpr int land_field_count = 17;
constexpr int rot_field = 10, last_pen_field = 16;

// Little-endian bytes of the fields.
template <class U>
void put(std::string& bytes, U u) {
  for (size_t k = 0; k < sizeof(U); ++k) bytes += static_cast<char>((u >> (8 * k)) & 0xff);
}
template <class U>
U get(const unsigned char* p) {
  U u = 0;
  for (size_t k = 0; k < sizeof(U); ++k) u |= static_cast<U>(p[k]) << (8 * k);
  return u;
}

// Appends each field in turn.
struct Writer {
  std::string& bytes;
  void operator()(int& v, Rule) const { put(bytes, static_cast<uint32_t>(v)); }
  void operator()(double& v, double, double, double) const { put(bytes, std::bit_cast<uint64_t>(v)); }
  void operator()(float& v, float, float, float) const { put(bytes, std::bit_cast<uint32_t>(v)); }
};

// Takes each field in turn while the bytes hold it whole; counts the fields
// taken.
struct Reader {
  const unsigned char* bytes;
  size_t size;
  size_t at = 0;
  int fields = 0;
  bool fits(size_t width) const { return at + width <= size; }
  void operator()(int& v, Rule r) {
    if (!fits(4)) return;
    v = taken(static_cast<int32_t>(get<uint32_t>(bytes + at)), r);
    at += 4, ++fields;
  }
  template <class F>
  void real(F& v, F low, F high, F otherwise) {
    if (!fits(sizeof(F))) return;
    using U = std::conditional_t<sizeof(F) == 8, uint64_t, uint32_t>;
    const F stored = std::bit_cast<F>(get<U>(bytes + at));
    v = std::isfinite(stored) ? std::clamp(stored, low, high) : otherwise;
    at += sizeof(F), ++fields;
  }
  void operator()(double& v, double low, double high, double otherwise) { real(v, low, high, otherwise); }
  void operator()(float& v, float low, float high, float otherwise) { real(v, low, high, otherwise); }
};

}  // namespace

void savelandtreestory(std::string& bytes) {
  LandSection s = current_land_section();
  land_fields(s, Writer{bytes});
}

void readlandtreestory(const unsigned char* bytes, std::size_t size) {
  LandSection s = current_land_section();
  Reader r{bytes, size};
  land_fields(s, r);
  set_landmark_display_flags(s.flags);
  // Angles and sizes not in the file keep their values.
  if (r.fields > rot_field - 1) set_tiltrot(s.tilt, r.fields > rot_field ? s.rot : -1);
  if (r.fields > rot_field) change_tilt_rot(0);
  landdraw.lboxhei = s.lboxhei;
  landdraw.lboxwid = s.lboxwid;
  landdraw.hmisspensz = s.hmisspensz;
  landdraw.hpointpensz = s.hpointpensz;
  landdraw.hconnectpensz = s.hconnectpensz;
  if (r.fields > last_pen_field) change_brush_size(0);
}

int save_treestory(const char* file) {
  std::string bytes;
  TreeSection s = current_tree_section();
  tree_fields(s, Writer{bytes});
  savelandtreestory(bytes);
  CheckedFile out;
  if (!out.open(file, "tree-format file")) {
    joinem(fmt("Can't save tree-format to file \"%s\"\n", file));
    return 0;
  }
  out.write(bytes);
  if (!out.finish()) {
    joinem(fmt("Can't save tree-format to file \"%s\"\n", file));
    joinem(out.failure() + "\n");
    return 0;
  }
  return 1;
}

int read_treestory(const char* file) {
  const std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(file, "rb"), std::fclose);
  if (!in) {
    joinem(fmt("Can't read tree-format from file \"%s\"\n", file));
    return 0;
  }
  // One byte more than the format holds tells a longer file.
  unsigned char bytes[treestory_bytes + 1];
  const size_t got = std::fread(bytes, 1, sizeof bytes, in.get());
  if (std::ferror(in.get())) {
    joinem(fmt("Can't read tree-format from file \"%s\"\n", file));
    return 0;
  }
  if (got < treestory_tree_bytes || got > treestory_bytes) {
    joinem(fmt("Can't read tree-format from file \"%s\": it holds %s bytes, a tree-format file %i to %i\n", file,
               got > treestory_bytes ? fmt("more than %i", static_cast<int>(treestory_bytes))
                                     : fmt("%i", static_cast<int>(got)),
               static_cast<int>(treestory_tree_bytes), static_cast<int>(treestory_bytes)));
    return 0;
  }
  TreeSection s = current_tree_section();
  tree_fields(s, Reader{bytes, treestory_tree_bytes});
  apply(s);
  readlandtreestory(bytes + treestory_tree_bytes, got - treestory_tree_bytes);
  return 1;
}

std::string personal_treestory() {
  // The home folder in the environment first, as for the window's settings
  // file (a session or a test that points HOME elsewhere leaves the user's
  // own file alone), then the user database; else the name alone.
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* user = getpwuid(getuid());
    home = user ? user->pw_dir : nullptr;
  }
  if (!home || !*home) return ".xol_treestory";
  return std::string(home) + "/.xol_treestory";
}
