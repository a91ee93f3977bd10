// The tree-format file: every field written at its offset (read back here
// byte by byte), every field read from its offset (a file made here by
// hand), flags reduced to 0 or 1, the second text height taking over, files
// that end inside the landmark section, files too short or too long, values
// out of range, and files that cannot be opened.
#include "gui/drawing/tree_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "gui/drawing/landmark_diagrams.h"
#include "gui/drawing/tree_layout.h"
#include "landmarks/landmarks.h"
#include "output/output.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"

namespace {

// An alias for the global drawing state, not a copy: a value set here is what save_treestory
// writes, and a value read here is what read_treestory stored.
DrawingVariables& format_dv = drawing_variables;

// A file image built by offsets, as the format lays it out.
struct FormatImage {
  // Starts as a full-length file of zeros, so an offset that no setter touches reads back as 0.
  // The setters do not check bounds: offset plus width must stay within this vector.
  std::vector<unsigned char> bytes = std::vector<unsigned char>(treestory_bytes, 0);
  // Lowest byte first, whatever the byte order of the machine: 11 at offset 4 becomes 0b 00 00 00,
  // and -12 at offset 8 becomes f4 ff ff ff.
  void put(size_t at, uint64_t u, size_t width) {
    for (size_t k = 0; k < width; ++k) bytes[at + k] = static_cast<unsigned char>(u >> (8 * k));
  }
  // The setters return the image itself so that calls can be chained; a later call at the same
  // offset replaces the earlier value, which is how tests alter single fields of full_image().
  FormatImage& i32(size_t at, int v) {
    put(at, static_cast<uint32_t>(v), 4);
    return *this;
  }
  FormatImage& f64(size_t at, double v) {
    put(at, std::bit_cast<uint64_t>(v), 8);
    return *this;
  }
  FormatImage& f32(size_t at, float v) {
    put(at, std::bit_cast<uint32_t>(v), 4);
    return *this;
  }
  // Writes only the first size bytes, which is how the truncated files are made. The size must not
  // exceed bytes.size(), since the data is streamed straight from the vector.
  void write(const std::string& path, size_t size) const {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
  }
};

std::vector<unsigned char> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
int32_t i32_at(const std::vector<unsigned char>& b, size_t at) {
  uint32_t u = 0;
  for (size_t k = 0; k < 4; ++k) u |= static_cast<uint32_t>(b[at + k]) << (8 * k);
  return static_cast<int32_t>(u);
}
// Each byte is widened to 64 bits before the shift, because shifts here go up to 56 and a promoted
// byte is only an int. Building the value from bytes also makes alignment irrelevant: the double
// at offset 68 is not on a multiple of 8.
double f64_at(const std::vector<unsigned char>& b, size_t at) {
  uint64_t u = 0;
  for (size_t k = 0; k < 8; ++k) u |= static_cast<uint64_t>(b[at + k]) << (8 * k);
  return std::bit_cast<double>(u);
}
float f32_at(const std::vector<unsigned char>& b, size_t at) { return std::bit_cast<float>(i32_at(b, at)); }

// A complete image with a distinct value in every field (flags stored as 7
// or -3, to be reduced).
FormatImage full_image() {
  FormatImage m;
  m.i32(0, 7).i32(4, 11).i32(8, -12).i32(12, 13).i32(16, 0).i32(20, 7).i32(24, 5).i32(28, 20);
  m.i32(32, 33).i32(36, 44).i32(40, 55).i32(44, 21).f64(48, 4.5).i32(56, 2).i32(60, 7).i32(64, 3);
  m.f64(68, 1.5).i32(76, 17).i32(80, 19).f32(84, 8.5f).i32(88, 24).i32(92, 7).i32(96, -6).i32(100, -9);
  // The two stored flag values separate a sign test from a plain nonzero test: 7 must come back as
  // 1, but -3 as 0.
  m.i32(104, 7).i32(108, -3).i32(112, 7);
  // Landmark flags alternate 7 / -3 from offset 116; then the numbers.
  for (size_t at = 116; at <= 148; at += 4) m.i32(at, (at / 4) % 2 ? 7 : -3);
  // Tilt and rotation (152, 156) come before the tenth landmark flag (160), so that flag stands
  // apart from the nine in the loop. The box and pen sizes follow, up to the last four bytes at
  // 180.
  m.i32(152, 40).i32(156, 70).i32(160, 7).i32(164, 55).i32(168, 66).i32(172, 4).i32(176, 5).i32(180, 6);
  return m;
}

class TreeFormat : public InterpreterTest {
 protected:
  ScratchDir scratch;
  std::string path(const char* name) const { return scratch.dir() + "/" + name; }
  // Sets known values that differ from those in full_image() wherever a test must see a change:
  // the frame flag starts at 1 and the image gives 0, tilt and rotation start at 60 and 30 against
  // 40 and 70. It may be called again within a test to start afresh.
  void SetUp() override {
    InterpreterTest::SetUp();
    reset_drawing_variables();
    show_boxtree_tools = 1;
    set_tree_format_output({1, 0, -1});
    set_output_name_width(0);
    set_landmark_display_flags({0, 1, 0, 1, 0, 1, 0, 0, 1, 0});
    set_tiltrot(60, 30);
    change_tilt_rot(0);
    landdraw = LandDrawing{};
  }
  // The name width is global and outlives the fixture, so it is put back before the base class
  // takes the session down.
  void TearDown() override {
    set_output_name_width(0);
    InterpreterTest::TearDown();
  }
  std::string shown() const { return window.all(); }
};

TEST_F(TreeFormat, WritesEveryFieldAtItsOffset) {
  format_dv.taxname_shift = 11, format_dv.taxname_shifty = -12, format_dv.node_label_shift = 13,
  format_dv.fit_tree_to_screen = 1;
  format_dv.branch_slant = 5, format_dv.text_height = 24, format_dv.tree_orgx = 33, format_dv.tree_orgy = 44,
  format_dv.bleng = 55, format_dv.bspan = 21;
  format_dv.bthick = 4.5, format_dv.treelabelfact = 1.5, format_dv.font_size = 17, format_dv.tfont_size = 19,
  format_dv.fontWidth = 8.5f;
  format_dv.tree_tags_at_nodes = 1, format_dv.addtoybeg = -6, format_dv.skip_taxon_names = 1, format_dv.align_taxa = 0,
  format_dv.show_color_codes = 1;
  set_tree_format_output({2, 1, 3});
  set_output_name_width(-9);
  // The first nine flags land at 116 to 148 and the tenth at 160, behind tilt and rotation.
  set_landmark_display_flags({1, 0, 1, 0, 1, 0, 1, 0, 1, 1});
  set_tiltrot(40, 70);
  landdraw.lboxhei = 55, landdraw.lboxwid = 66, landdraw.hmisspensz = 4, landdraw.hpointpensz = 5;
  landdraw.hconnectpensz = 6;
  ASSERT_EQ(save_treestory(path("all.tfm").c_str()), 1);
  const std::vector<unsigned char> b = read_bytes(path("all.tfm"));
  ASSERT_EQ(b.size(), 184u);
  // These 41 integers take 164 bytes; the doubles at 48 and 68 and the float at 84 take the other
  // 20. Together they cover all 184 bytes, so no field goes unchecked. The text height of 24
  // appears twice, at 28 and at 88.
  const int ints[][2] = {{0, 1},    {4, 11},   {8, -12},  {12, 13}, {16, 0},  {20, 1},  {24, 5},   {28, 24},  {32, 33},
                         {36, 44},  {40, 55},  {44, 21},  {56, 2},  {60, 1},  {64, 3},  {76, 17},  {80, 19},  {88, 24},
                         {92, 1},   {96, -6},  {100, -9}, {104, 1}, {108, 0}, {112, 1}, {116, 1},  {120, 0},  {124, 1},
                         {128, 0},  {132, 1},  {136, 0},  {140, 1}, {144, 0}, {148, 1}, {152, 40}, {156, 70}, {160, 1},
                         {164, 55}, {168, 66}, {172, 4},  {176, 5}, {180, 6}};
  for (const auto& [at, want] : ints) EXPECT_EQ(i32_at(b, static_cast<size_t>(at)), want) << "offset " << at;
  EXPECT_EQ(f64_at(b, 48), 4.5);
  EXPECT_EQ(f64_at(b, 68), 1.5);
  EXPECT_EQ(f32_at(b, 84), 8.5f);
}

TEST_F(TreeFormat, ReadsEveryFieldFromItsOffsetAndWritesItBack) {
  const FormatImage m = full_image();
  m.write(path("hand.tfm"), treestory_bytes);
  ASSERT_EQ(read_treestory(path("hand.tfm").c_str()), 1);
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(show_boxtree_tools, 1);
  EXPECT_EQ(format_dv.taxname_shift, 11);
  EXPECT_EQ(format_dv.taxname_shifty, -12);
  EXPECT_EQ(format_dv.node_label_shift, 13);
  EXPECT_EQ(format_dv.fit_tree_to_screen, 1);
  EXPECT_EQ(format_dv.branch_slant, 5);
  EXPECT_EQ(format_dv.text_height, 24);  // offset 88 overrides offset 28
  EXPECT_EQ(format_dv.tree_orgx, 33);
  EXPECT_EQ(format_dv.tree_orgy, 44);
  EXPECT_EQ(format_dv.bleng, 55);
  EXPECT_EQ(format_dv.bspan, 21);
  // Exact comparison is sound here: 4.5, like 1.5 and 8.5 below, has an exact binary form and
  // passes through the file bit for bit.
  EXPECT_EQ(format_dv.bthick, 4.5);
  const TreeFormatOutput out = tree_format_output();
  EXPECT_EQ(out.multitag_position, 2);
  EXPECT_EQ(out.heavy_first, 1);
  EXPECT_EQ(out.win_display_state_names, 3);  // the character number itself, not reduced
  EXPECT_EQ(format_dv.treelabelfact, 1.5);
  EXPECT_EQ(format_dv.font_size, 17);
  EXPECT_EQ(format_dv.tfont_size, 19);
  EXPECT_EQ(format_dv.fontWidth, 8.5f);
  EXPECT_EQ(format_dv.tree_tags_at_nodes, 1);
  EXPECT_EQ(format_dv.addtoybeg, -6);
  EXPECT_EQ(max_namesize_on_output, -9);
  EXPECT_EQ(format_dv.skip_taxon_names, 1);
  EXPECT_EQ(format_dv.align_taxa, 0);
  EXPECT_EQ(format_dv.show_color_codes, 1);
  const LandmarkDisplayFlags f = landmark_display_flags();
  // Listed in file order, so that index k belongs to offset 116 + 4k.
  const int flags[] = {f.draw_frontal_landmarks_last,
                       f.display_the_frame,
                       f.display_the_grid,
                       f.show_connectors,
                       f.show_numbers,
                       f.show_apolines,
                       f.show_descendant_states,
                       f.show_ances_config,
                       f.showlines};
  // Repeats the alternation of full_image(): k = 0 is offset 116, 116 / 4 = 29 is odd, 7 was
  // stored and 1 is expected; k = 1 is offset 120, 30 is even, -3 was stored and 0 is expected.
  for (size_t k = 0; k < std::size(flags); ++k) EXPECT_EQ(flags[k], ((116 + 4 * k) / 4) % 2 ? 1 : 0) << k;
  EXPECT_EQ(f.show_user_connectors, 1);
  EXPECT_EQ(tilt, 40);
  EXPECT_EQ(rot, 70);
  EXPECT_EQ(landdraw.lboxhei, 55);
  EXPECT_EQ(landdraw.lboxwid, 66);
  EXPECT_EQ(landdraw.hmisspensz, 4);
  EXPECT_EQ(landdraw.hpointpensz, 5);
  EXPECT_EQ(landdraw.hconnectpensz, 6);
  EXPECT_EQ(landdraw.pointpen.width, 5);  // the pens were rebuilt
  EXPECT_EQ(landdraw.linepen.width, 6);
  // Written again, the file is the hand-made one with the flags reduced, the
  // first text height following the second and the zoom not kept.
  ASSERT_EQ(save_treestory(path("again.tfm").c_str()), 1);
  FormatImage want = full_image();
  // Looking at the low byte is enough to tell the two apart: it is 7 for a stored 7 and fd for -3.
  // Offset 16 is not in the list because the image already holds 0 there.
  for (size_t at : {0, 20, 60, 92, 104, 108, 112, 160}) want.i32(at, want.bytes[at] == 7 ? 1 : 0);
  for (size_t at = 116; at <= 148; at += 4) want.i32(at, (at / 4) % 2 ? 1 : 0);
  want.i32(28, 24);
  EXPECT_EQ(read_bytes(path("again.tfm")), want.bytes);
}

TEST_F(TreeFormat, StartUpValuesGiveA184ByteFileStartingWithTheToolsFlag) {
  ASSERT_EQ(save_treestory(path("default.tfm").c_str()), 1);
  const std::vector<unsigned char> b = read_bytes(path("default.tfm"));
  ASSERT_EQ(b.size(), 184u);
  EXPECT_EQ(std::vector<unsigned char>(b.begin(), b.begin() + 4), (std::vector<unsigned char>{1, 0, 0, 0}));
}

// Files that end inside the landmark section: the fields present whole are
// taken, the others keep their values; the view follows once the rotation is
// read, the pens once the last pen size is.
TEST_F(TreeFormat, FilesEndingInsideTheLandmarkSection) {
  // 116 bytes end just before the first landmark flag, and 118 cut that flag in half. 160 end
  // right after the rotation (156 to 159). 182 hold the point pen size (176 to 179) but only half
  // of the last pen size, and 184 are complete.
  struct Case {
    size_t size;
    bool flags_read, view_read, pens_rebuilt;
  } cases[] = {{116, false, false, false},
               {118, false, false, false},
               {160, true, true, false},
               {182, true, true, false},
               {184, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The cases share one test body, so the state is reset by hand; otherwise flags and view read
    // from the 160-byte file would still be there for the next case.
    SetUp();
    landdraw.hpointpensz = 9;  // a size whose pens were not made: a rebuild shows
    // Taken after the reset, so it belongs to the starting view and any difference later comes
    // from the read.
    const double rotmat = xrotmat[0];
    full_image().write(path("short.tfm"), c.size);
    ASSERT_EQ(read_treestory(path("short.tfm").c_str()), 1);
    EXPECT_EQ(format_dv.bspan, 21);  // the tree section is read whole
    EXPECT_EQ(landmark_display_flags().display_the_frame, c.flags_read ? 0 : 1);
    EXPECT_EQ(rot, c.view_read ? 70 : 30);
    EXPECT_EQ(xrotmat[0] != rotmat, c.view_read);
    EXPECT_EQ(landdraw.pointpen.width, c.pens_rebuilt ? 5 : LandDrawing{}.pointpen.width);
    EXPECT_EQ(landdraw.hpointpensz, c.size >= 180 ? 5 : 9);  // read, whether or not the pens follow
  }
}

TEST_F(TreeFormat, RefusedFilesChangeNothing) {
  full_image().write(path("short.tfm"), 115);
  FormatImage longer = full_image();
  // The extra byte must really exist, because write() copies straight from the vector.
  longer.bytes.push_back(0);
  longer.write(path("long.tfm"), treestory_bytes + 1);
  struct Case {
    std::string file, message;
  } cases[] = {
      {path("short.tfm"), "Can't read tree-format from file \"" + path("short.tfm") +
                              "\": it holds 115 bytes, a tree-format file 116 to 184\n"},
      {path("long.tfm"), "Can't read tree-format from file \"" + path("long.tfm") +
                             "\": it holds more than 184 bytes, a tree-format file 116 to 184\n"},
      {path("absent.tfm"), "Can't read tree-format from file \"" + path("absent.tfm") + "\"\n"},
      {scratch.dir(), "Can't read tree-format from file \"" + scratch.dir() + "\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Emptied for each case, since the message is compared with the whole window text.
    window.shown.clear();
    EXPECT_EQ(read_treestory(c.file.c_str()), 0);
    EXPECT_EQ(shown(), c.message);
    // The refused short and long files both hold 21 here, so 14 shows that nothing was applied
    // before the size was rejected. The cases run without a reset between them, so a change made
    // by one would also show in the next.
    EXPECT_EQ(format_dv.bspan, 14);
    EXPECT_EQ(format_dv.text_height, DrawingVariables{}.text_height);
    EXPECT_EQ(landmark_display_flags().display_the_frame, 1);
    EXPECT_EQ(tilt, 60);
  }
  window.shown.clear();
  const std::string bad = path("no/such/folder.tfm");
  EXPECT_EQ(save_treestory(bad.c_str()), 0);
  EXPECT_EQ(shown(), "Can't save tree-format to file \"" + bad + "\"\n");
}

// Values that no drawing can use are brought into range on reading.
TEST_F(TreeFormat, OutOfRangeValuesAreLimited) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  FormatImage m = full_image();
  // Each value lies outside what its field accepts, on either side. NaN at 48 and infinity at 84
  // are the special ones: NaN compares false with every bound, so a plain comparison against
  // limits would let it through.
  m.i32(16, 1234).i32(40, 0).i32(44, -5).f64(48, nan).i32(56, 9).i32(64, -7).f64(68, 1e300).i32(76, 5000);
  m.i32(80, -2).f32(84, std::numeric_limits<float>::infinity()).i32(88, 0).i32(8, 1 << 30);
  m.i32(152, -20).i32(156, 400).i32(164, 0).i32(168, 1 << 30).i32(172, 0).i32(176, -1).i32(180, 999);
  m.write(path("wild.tfm"), treestory_bytes);
  ASSERT_EQ(read_treestory(path("wild.tfm").c_str()), 1);
  // The stored 1234 comes back as 0, not as 1 like a positive flag: the zoom state is not taken
  // from the file.
  EXPECT_EQ(format_dv.now_zooming_in, 0);
  EXPECT_EQ(format_dv.bleng, 1);
  EXPECT_EQ(format_dv.bspan, 1);
  // The values that are not finite get a usable number, 2.0 here and 9.23 for the font width,
  // while the finite 1e300 is cut to the upper limit of 10.
  EXPECT_EQ(format_dv.bthick, 2.0);
  EXPECT_EQ(tree_format_output().multitag_position, 3);
  EXPECT_EQ(tree_format_output().win_display_state_names, -1);
  EXPECT_EQ(format_dv.treelabelfact, 10.0);
  EXPECT_EQ(format_dv.font_size, 100);
  EXPECT_EQ(format_dv.tfont_size, 1);
  EXPECT_EQ(format_dv.fontWidth, 9.23f);
  // Comes from the 0 at offset 88; the valid 20 at offset 28 is not used in its place.
  EXPECT_EQ(format_dv.text_height, 1);
  EXPECT_EQ(format_dv.taxname_shifty, 1000);
  EXPECT_EQ(tilt, 0);
  EXPECT_EQ(rot, 90);
  // The lower results differ by field: 0 becomes 5 for the box height and 2 for the first pen
  // size, and -1 becomes 1 for the point pen.
  EXPECT_EQ(landdraw.lboxhei, 5);
  EXPECT_EQ(landdraw.lboxwid, 2000);
  EXPECT_EQ(landdraw.hmisspensz, 2);
  EXPECT_EQ(landdraw.hpointpensz, 1);
  EXPECT_EQ(landdraw.hconnectpensz, 50);
}

}  // namespace
