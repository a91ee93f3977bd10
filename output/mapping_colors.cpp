// The user colour table: the colours of states 0 to 9 in character
// mappings, of ambiguous nodes, and of a colour written in a node label.
// The tree drawings and the colours-for-mapping dialog of the window read
// and change it; the window's settings file keeps entries 0 to 10.
//
// Also the mapping table, the working copy in which the dialog and the
// mapping-colours files hold entries 0 to 10 as colour plus lightness, and
// those files: 11 records of four little-endian doubles (red, green, blue
// 0 to 255, lightness 0 to 100), 352 bytes with no header.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "output/output.h"

namespace {
constexpr int default_colors[12][3] = {{255, 0, 0},     {0, 0, 255},    {0, 255, 0},     {140, 0, 20},
                                       {0, 180, 255},   {255, 130, 60}, {0, 20, 140},    {0, 110, 0},
                                       {255, 120, 170}, {160, 0, 170},  {160, 160, 160}, {0, 0, 0}};

constexpr int record_bytes = 32;  // red, green, blue, lightness
constexpr const char* file_kind = "file of Character Mapping Colors";

int limit_component(int value) { return std::clamp(value, 0, 255); }

// The lightness shift of a table entry, added to each of its components.
double shift_of(int entry) { return (mapping_colors.mapping_lightness[entry] - 50.0) / 50.0 * 255.0; }

// The components the user colours take from the table entry: table
// component plus the shift, limited to 0..255 and truncated. From a file the
// table component is truncated before the shift is added.
void user_color_from_table(int entry, bool truncate_table_first) {
  const double s = shift_of(entry);
  int rgb[3];
  for (int k = 0; k < 3; ++k) {
    double c = mapping_colors.mapping_rgb[entry][k];
    if (truncate_table_first) c = std::trunc(c);
    rgb[k] = static_cast<int>(std::clamp(c + s, 0.0, 255.0));
  }
  mkcol(entry, rgb[0], rgb[1], rgb[2]);
}

void put_double(std::string& out, double value) {
  const auto bits = std::bit_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

double get_double(const unsigned char* at) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(at[i]) << (8 * i);
  return std::bit_cast<double>(bits);
}

bool in_range(double value, double top) { return std::isfinite(value) && value >= 0 && value <= top; }

// The name of a table entry in messages: its radio button's label.
std::string entry_name(int entry) { return entry == 10 ? std::string("Ambig") : fmt("State %i", entry); }

// The decimal number at text (an optional sign, then digits), leaving text
// after it; blanks before it are skipped. Large values stop growing, so that
// no label overflows the reader.
int read_decimal(const char*& text) {
  while (*text == ' ' || *text == '\t') ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    if (value < 100000000) value = value * 10 + (*text - '0');
  // A fraction is read and dropped: the colour and width are whole numbers.
  if (*text == '.')
    for (++text; *text >= '0' && *text <= '9';) ++text;
  return static_cast<int>(negative ? -value : value);
}

// Moves text past the next comma; false when a parenthesis or the end of
// the text comes first.
bool past_comma(const char*& text) {
  for (; *text && *text != ',' && *text != '(' && *text != ')'; ++text) {
  }
  if (*text != ',') return false;
  ++text;
  return true;
}

}  // namespace

int UserColor[13][3] = {{255, 0, 0},     {0, 0, 255},  {0, 255, 0}, {140, 0, 20},    {0, 180, 255},
                        {255, 130, 60},  {0, 20, 140}, {0, 110, 0}, {255, 120, 170}, {160, 0, 170},
                        {160, 160, 160}, {0, 0, 0},    {0, 0, 0}};
double user_bthick = 2.0;
MappingColors mapping_colors;

void initialize_user_colors() {
  for (int e = 0; e < 12; ++e) mkcol(e, default_colors[e][0], default_colors[e][1], default_colors[e][2]);
}

void mkcol(int entry, int red, int green, int blue) {
  if (entry < 0 || entry > 12) return;
  UserColor[entry][0] = limit_component(red);
  UserColor[entry][1] = limit_component(green);
  UserColor[entry][2] = limit_component(blue);
}

void set_user_rgb_color(int node) {
  user_bthick = output_hooks.branch_width();
  const char* text = nodmsg && node >= 0 && node < nodz ? nodmsg[node] : nullptr;
  // Anything short of three numbers before the closing parenthesis gives black.
  if (!text || !*text) {
    mkcol(12, 0, 0, 0);
    return;
  }
  ++text;  // the opening parenthesis
  const int red = read_decimal(text);
  int green = 0, blue = 0, width = -1;
  bool whole = past_comma(text);
  if (whole) {
    green = read_decimal(text);
    whole = past_comma(text);
  }
  if (whole) {
    blue = read_decimal(text);
    for (; *text && *text != ')' && *text != ','; ++text) {
    }
    if (*text == ',') {
      ++text;
      width = read_decimal(text);
      for (; *text && *text != ')'; ++text) {
      }
    }
    whole = *text == ')';
  }
  if (!whole) {
    mkcol(12, 0, 0, 0);
    return;
  }
  if (width >= 0) user_bthick = width;
  mkcol(12, red, green, blue);
}

void mapping_from_user_colors() {
  for (int e = 0; e < saved_user_colors; ++e) {
    for (int k = 0; k < 3; ++k) mapping_colors.mapping_rgb[e][k] = UserColor[e][k];
    mapping_colors.mapping_lightness[e] = 50.0;
  }
}

void set_mapping_rgb(int entry, double red, double green, double blue) {
  if (entry < 0 || entry >= saved_user_colors) return;
  const double rgb[3] = {red, green, blue};
  for (int k = 0; k < 3; ++k) mapping_colors.mapping_rgb[entry][k] = std::clamp(rgb[k], 0.0, 255.0);
}

void set_mapping_lightness(int entry, double lightness) {
  if (entry < 0 || entry >= saved_user_colors) return;
  mapping_colors.mapping_lightness[entry] = std::clamp(lightness, 0.0, 100.0);
}

double mapping_shade(int entry, int component) {
  if (entry < 0 || entry >= saved_user_colors || component < 0 || component > 2) return 0;
  return std::clamp(mapping_colors.mapping_rgb[entry][component] + shift_of(entry), 0.0, 255.0);
}

void user_colors_from_mapping() {
  for (int e = 0; e < saved_user_colors; ++e) user_color_from_table(e, false);
}

std::string save_mapping_colors_to_file(const std::string& path, int from_user_colors) {
  std::string bytes;
  for (int e = 0; e < saved_user_colors; ++e) {
    for (int k = 0; k < 3; ++k)
      put_double(bytes, from_user_colors ? UserColor[e][k] : mapping_colors.mapping_rgb[e][k]);
    put_double(bytes, from_user_colors ? 50.0 : mapping_colors.mapping_lightness[e]);
  }
  CheckedFile file;
  if (!file.open(path, file_kind)) return fmt("Sorry, can't open file %s", path);
  file.write(bytes);
  if (!file.finish()) return file.failure();
  return {};
}

std::string read_mapping_colors_from_file(const std::string& path, int to_user_colors) {
  const std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!in) return fmt("Sorry, can't open file %s", path);
  // One byte more than a file holds tells a longer file from a whole one.
  unsigned char bytes[mapping_colors_file_size + 1];
  const size_t got = std::fread(bytes, 1, sizeof bytes, in.get());
  if (std::ferror(in.get())) return fmt("Sorry, can't read file %s", path);
  if (got > mapping_colors_file_size)
    return fmt("%s is not a %s: it holds more than %i bytes", path, file_kind, mapping_colors_file_size);
  if (got < mapping_colors_file_size)
    return fmt("%s is not a %s: it holds %i bytes instead of %i", path, file_kind, static_cast<int>(got),
               mapping_colors_file_size);
  // Every value is checked before the table changes, so that a damaged file
  // changes nothing.
  MappingColors read;
  for (int e = 0; e < saved_user_colors; ++e) {
    const unsigned char* record = bytes + record_bytes * e;
    for (int k = 0; k < 3; ++k) read.mapping_rgb[e][k] = get_double(record + 8 * k);
    read.mapping_lightness[e] = get_double(record + 24);
    const bool good = in_range(read.mapping_rgb[e][0], 255) && in_range(read.mapping_rgb[e][1], 255) &&
                      in_range(read.mapping_rgb[e][2], 255) && in_range(read.mapping_lightness[e], 100);
    if (!good)
      return fmt("%s is not a %s: the values of %s are out of range (colours 0 to 255, lightness 0 to 100)", path,
                 file_kind, entry_name(e));
  }
  mapping_colors = read;
  if (to_user_colors)
    for (int e = 0; e < saved_user_colors; ++e) user_color_from_table(e, true);
  return {};
}
