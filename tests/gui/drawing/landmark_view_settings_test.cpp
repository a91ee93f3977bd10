// The settings of the landmark viewer: the values its reset gives, what each
// key and each tools control changes, what the tools' controls show, how the
// tools dialog answers its keys, and the maps that the landmark mappings
// hand the viewer.
#include "gui/drawing/landmark_view_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "gui/drawing/landmark_diagrams.h"
#include "gui/drawing/tree_layout.h"
#include "landmarks/landmarks.h"
#include "output/output.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

using namespace landkeys;

// The root 3 has terminal 0 and node 4, whose children are terminals 1 and 2.
struct LandViewSmallTree {
  std::vector<int> anc{3, 4, 4, 5, 3};
  std::vector<int> xpos{100, 250, 400, 550, 700};
  std::vector<unsigned char> show{1, 1, 1, 0, 1};
  int redone = 0;
  LandViewTree view() {
    LandViewTree v;
    v.tree = anc.data();
    v.nt = 3;
    v.show_the_landmarks = show.data();
    v.xpos = xpos.data();
    v.redo = [this] { ++redone; };
    return v;
  }
};

// Every display switch on its start-up value, a fresh drawing state.
class LandViewSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    landdraw = LandDrawing{};
    landview = LandViewSettings{};
    reset_drawing_variables();
    draw_frontal_landmarks_last = 0, show_connectors = 1, show_descendant_states = 0, display_the_frame = 1;
    display_the_grid = 0, showlines = 1, show_numbers = 0, show_ances_config = 0, show_apolines = 1;
    show_user_connectors = 0;
    set_tiltrot(60, 30);
    change_tilt_rot();
  }
  LandViewSmallTree tree;
};

// The reset gives the display its defaults, whatever they were; it leaves
// the boxes' "all" switches and the tree's other drawing variables alone, and
// makes room for the boxes (more in 3-D).
TEST_F(LandViewSettingsTest, ResetValues) {
  for (int three_d : {0, 1}) {
    int* flags[] = {&draw_frontal_landmarks_last,
                    &show_connectors,
                    &show_descendant_states,
                    &display_the_frame,
                    &display_the_grid,
                    &showlines,
                    &show_numbers,
                    &show_ances_config,
                    &show_apolines,
                    &show_user_connectors};
    for (int* f : flags) *f = *f ? 0 : 1;
    set_tiltrot(7, 80);
    landdraw.lboxwid = 13, landdraw.lboxhei = 17;
    landdraw.hpointpensz = landdraw.hmisspensz = landdraw.hconnectpensz = 9;
    landdraw.landtree3d = three_d;
    landview.showallterms = 0, landview.showallhtus = 0;
    drawing_variables.bspan = 14, drawing_variables.bleng = 200, drawing_variables.bthick = 5;
    reset_landmark_options();
    const struct {
      const char* name;
      double value, expected;
    } table[] = {
        {"draw_frontal_landmarks_last", 1.0 * draw_frontal_landmarks_last, 0},
        {"display_the_frame", 1.0 * display_the_frame, 1},
        {"display_the_grid", 1.0 * display_the_grid, 0},
        {"show_connectors", 1.0 * show_connectors, 1},
        {"show_numbers", 1.0 * show_numbers, 0},
        {"show_apolines", 1.0 * show_apolines, 1},
        {"show_descendant_states", 1.0 * show_descendant_states, 0},
        {"show_ances_config", 1.0 * show_ances_config, 0},
        {"showlines", 1.0 * showlines, 1},
        {"show_user_connectors", 1.0 * show_user_connectors, 0},
        {"tilt", 1.0 * tilt, 50},
        {"rot", 1.0 * rot, 30},
        {"lboxwid", 1.0 * landdraw.lboxwid, 40},
        {"lboxhei", 1.0 * landdraw.lboxhei, 40},
        {"hpointpensz", 1.0 * landdraw.hpointpensz, 3},
        {"hmisspensz", 1.0 * landdraw.hmisspensz, 2},
        {"hconnectpensz", 1.0 * landdraw.hconnectpensz, 1},
        {"pointpen width", landdraw.pointpen.width, 3},
        {"silpointpen width", landdraw.silpointpen.width, 3},
        {"misspen width", landdraw.misspen.width, 2},
        {"linepen width", landdraw.linepen.width, 1},
        {"sillinepen width", landdraw.sillinepen.width, 1},
        {"whitepen width", landdraw.whitepen.width, 5},
        {"numberpen width", landdraw.numberpen.width, 2},
        {"showallterms", 1.0 * landview.showallterms, 0},
        {"showallhtus", 1.0 * landview.showallhtus, 0},
        {"bspan", 1.0 * drawing_variables.bspan, three_d ? 80.0 : 50.0},
        {"bleng", 1.0 * drawing_variables.bleng, 200},
        {"bthick", drawing_variables.bthick, 5},
        {"landtree3d", 1.0 * landdraw.landtree3d, 1.0 * three_d},
    };
    for (const auto& row : table) EXPECT_EQ(row.value, row.expected) << row.name << (three_d ? " (3-D)" : " (2-D)");
    // The projection follows the new angles.
    EXPECT_NEAR(yrotmat[4], std::cos(50 * M_PI / 180), 1e-9);
    EXPECT_NEAR(xrotmat[0], std::cos(30 * M_PI / 180), 1e-9);
  }
}

// Letters (either case) turn their display flag over and ask for a redraw;
// the keys that only the window carries out are passed back to it.
TEST_F(LandViewSettingsTest, KeysTurnTheDisplayFlagsOver) {
  const struct {
    unsigned key;
    int* flag;
  } toggles[] = {{'u', &show_numbers},    {'O', &show_ances_config},      {'g', &display_the_grid},
                 {'C', &show_connectors}, {'f', &display_the_frame},      {'L', &showlines},
                 {'p', &show_apolines},   {'D', &show_descendant_states}, {'s', &show_user_connectors}};
  for (const auto& t : toggles) {
    LandViewTree view = tree.view();
    const int before = *t.flag;
    EXPECT_EQ(landtree_key_effect(t.key, false, view), LandKeyAction::redraw) << char(t.key);
    EXPECT_EQ(*t.flag, !before) << char(t.key);
    EXPECT_EQ(landtree_key_effect(t.key ^ 0x20, false, view), LandKeyAction::redraw) << char(t.key ^ 0x20);
    EXPECT_EQ(*t.flag, before) << char(t.key);
  }
  const struct {
    unsigned key;
    bool ctrl;
    LandKeyAction action;
  } passed[] = {{'h', false, LandKeyAction::help},          {'H', true, LandKeyAction::help},
                {'t', true, LandKeyAction::tools},          {Return, false, LandKeyAction::next_map},
                {KP_Enter, false, LandKeyAction::next_map}, {Escape, false, LandKeyAction::escape},
                {'s', true, LandKeyAction::save_svg},       {Home, false, LandKeyAction::scroll},
                {End, false, LandKeyAction::scroll},        {Page_Up, false, LandKeyAction::scroll},
                {Page_Down, false, LandKeyAction::scroll},  {Left, false, LandKeyAction::scroll},
                {Down, false, LandKeyAction::scroll},       {'x', false, LandKeyAction::none},
                {'7', false, LandKeyAction::none}};
  for (const auto& p : passed) {
    LandViewTree view = tree.view();
    const int user_lines = show_user_connectors;
    EXPECT_EQ(landtree_key_effect(p.key, p.ctrl, view), p.action) << p.key << (p.ctrl ? " with Ctrl" : "");
    EXPECT_EQ(show_user_connectors, user_lines) << p.key;
  }
  // 9 and 0: every pen one larger, then one smaller.
  LandViewTree view = tree.view();
  EXPECT_EQ(landtree_key_effect('9', false, view), LandKeyAction::redraw);
  EXPECT_EQ(landdraw.hpointpensz, 3);
  EXPECT_EQ(landdraw.pointpen.width, 3);
  EXPECT_EQ(landtree_key_effect('0', false, view), LandKeyAction::redraw);
  EXPECT_EQ(landdraw.hpointpensz, 2);
}

// N hides every box, T shows the terminals', A the internal nodes' but the
// root's; the tools' HTUs switch shows the root's too, and the Terminals
// switch turns the terminals' boxes over.
TEST_F(LandViewSettingsTest, BoxesOnAndOff) {
  using Boxes = std::vector<unsigned char>;
  LandViewTree view = tree.view();
  landtree_key_effect('n', false, view);
  EXPECT_EQ(tree.show, (Boxes{0, 0, 0, 0, 0}));
  EXPECT_EQ(landview.showallterms + landview.showallhtus, 0);
  landtree_key_effect('t', false, view);
  EXPECT_EQ(tree.show, (Boxes{1, 1, 1, 0, 0}));
  EXPECT_EQ(landview.showallterms, 1);
  landtree_key_effect('a', false, view);
  EXPECT_EQ(tree.show, (Boxes{1, 1, 1, 0, 1}));
  EXPECT_EQ(landview.showallhtus, 1);
  EXPECT_TRUE(landtree_control_effect(807, 0, view));  // off
  EXPECT_EQ(tree.show, (Boxes{1, 1, 1, 0, 0}));
  EXPECT_TRUE(landtree_control_effect(807, 0, view));  // on, the root included
  EXPECT_EQ(tree.show, (Boxes{1, 1, 1, 1, 1}));
  EXPECT_TRUE(landtree_control_effect(806, 0, view));
  EXPECT_EQ(tree.show, (Boxes{0, 0, 0, 1, 1}));
  EXPECT_EQ(landview.showallterms, 0);
}

// 1 and keypad - shrink the boxes by whole grid steps down to landcells - 1
// pixels and no further; 2 and keypad + widen them; the origin follows.
TEST_F(LandViewSettingsTest, BoxSizeKeys) {
  const int cells = land_grid_cells();
  ASSERT_GT(cells, 2);
  for (int three_d : {0, 1}) {
    landdraw.landtree3d = three_d;
    landdraw.lboxwid = landdraw.lboxhei = 30;
    LandViewTree view = tree.view();
    // A second computation of the step: the largest multiple of (cells - 1)
    // within a tenth of the side, at least one such.
    auto step_of = [cells](int side) { return std::max((cells - 1) * (side / (cells - 1) / 10), cells - 1); };
    int expected = 30;
    for (int press = 0; press < 12; ++press) {
      ASSERT_EQ(landtree_key_effect(press % 2 ? '1' : KP_Subtract, false, view), LandKeyAction::redraw);
      expected -= step_of(expected);
      if (expected < cells) expected = cells - 1;
      EXPECT_EQ(landdraw.lboxwid, expected) << "press " << press;
      EXPECT_EQ(landdraw.lboxhei, expected);
    }
    EXPECT_EQ(landdraw.lboxwid, cells - 1);
    landdraw.lboxwid = landdraw.lboxhei = 200;
    landtree_key_effect('2', false, view);
    EXPECT_EQ(landdraw.lboxwid, 200 + step_of(200));
    landtree_key_effect(KP_Add, false, view);
    const int w = landdraw.lboxwid;
    EXPECT_EQ(drawing_variables.tree_orgx, w / 2);
    EXPECT_EQ(drawing_variables.tree_orgy, 3 * w / 2 + (three_d ? w / 2 : 0));
  }
}

// The tilt and rotation keys act in 3-D only; F9 and F10 stand for F11 and F12.
TEST_F(LandViewSettingsTest, ViewAngleKeys) {
  const struct {
    unsigned key;
    int dtilt, drot;
  } keys[] = {{F1, -1, 0}, {F2, 1, 0}, {F11, 0, -1}, {F12, 0, 1}, {F9, 0, -1}, {F10, 0, 1}};
  for (int three_d : {0, 1})
    for (const auto& k : keys) {
      landdraw.landtree3d = three_d;
      set_tiltrot(40, 40);
      LandViewTree view = tree.view();
      EXPECT_EQ(landtree_key_effect(k.key, false, view), three_d ? LandKeyAction::redraw : LandKeyAction::none);
      EXPECT_EQ(tilt, 40 + (three_d ? k.dtilt : 0)) << k.key;
      EXPECT_EQ(rot, 40 + (three_d ? k.drot : 0)) << k.key;
    }
}

// F3 to F6 change the tree's shape, then make branch length and terminal
// distance equal (the larger for F4 and F6, the smaller, at least 18, for F3
// and F5) and fit the boxes to it.
TEST_F(LandViewSettingsTest, ShapeKeysFitTheBoxes) {
  const struct {
    unsigned key;
    int bleng, bspan, three_d, value;
  } table[] = {
      {F4, 30, 14, 0, 31},  // bleng 31, the larger
      {F6, 30, 14, 1, 30},  // bspan 15, bleng the larger
      {F3, 30, 14, 0, 18},  // bleng 29, bspan raised to 18
      {F5, 40, 60, 1, 40},  // bspan 59, bleng the smaller
  };
  for (const auto& t : table) {
    drawing_variables.bleng = t.bleng, drawing_variables.bspan = t.bspan;
    landdraw.landtree3d = t.three_d;
    tree.redone = 0;
    LandViewTree view = tree.view();
    EXPECT_EQ(landtree_key_effect(t.key, false, view), LandKeyAction::redraw);
    EXPECT_EQ(drawing_variables.bleng, t.value) << t.key;
    EXPECT_EQ(drawing_variables.bspan, t.value) << t.key;
    EXPECT_EQ(landdraw.lboxwid, t.three_d ? 2 * t.value / 5 : t.value - 15) << t.key;
    EXPECT_EQ(landdraw.lboxhei, landdraw.lboxwid);
    EXPECT_EQ(tree.redone, 1) << t.key;
  }
}

// Every control that only changes settings, with the value its slider gives.
TEST_F(LandViewSettingsTest, ToolsControls) {
  DrawingVariables& dv = drawing_variables;
  const struct {
    int number;
    double value;
    std::vector<double> (*read)();
    std::vector<double> expected;
  } table[] = {
      {111, 40.7, [] { return std::vector<double>{1.0 * tilt}; }, {40}},
      {112, 399.5, [] { return std::vector<double>{1.0 * drawing_variables.bspan}; }, {400}},
      {112, 20.2, [] { return std::vector<double>{1.0 * drawing_variables.bspan}; }, {21}},
      {113, 400, [] { return std::vector<double>{1.0 * drawing_variables.bleng}; }, {400}},
      {114, 12.9, [] { return std::vector<double>{1.0 * rot}; }, {12}},
      {115, 250, [] { return std::vector<double>{1.0 * drawing_variables.taxname_shift}; }, {200}},
      {116,
       55.9,
       [] {
         return std::vector<double>{1.0 * landdraw.lboxwid, 1.0 * landdraw.lboxhei};
       },
       {55, 55}},
      {117, 0.4, [] { return std::vector<double>{drawing_variables.bthick}; }, {1}},
      {117, 7.9, [] { return std::vector<double>{drawing_variables.bthick}; }, {7}},
      {118, 10, [] { return std::vector<double>{1.0 * drawing_variables.taxname_shifty}; }, {-40}},
      {119,
       4,
       [] {
         return std::vector<double>{1.0 * landdraw.hpointpensz, 1.0 * landdraw.hmisspensz, 1.0 * landdraw.hconnectpensz,
                                    landdraw.pointpen.width, landdraw.linepen.width};
       },
       {6, 5, 4, 6, 4}},
      {119,
       12,
       [] {
         return std::vector<double>{1.0 * landdraw.hpointpensz, 1.0 * landdraw.hmisspensz,
                                    1.0 * landdraw.hconnectpensz};
       },
       {14, 13, 8}},
      {119,
       0,
       [] {
         return std::vector<double>{1.0 * landdraw.hpointpensz, 1.0 * landdraw.hmisspensz,
                                    1.0 * landdraw.hconnectpensz};
       },
       {2, 1, 1}},
      {120,
       10,
       [] {
         return std::vector<double>{1.0 * drawing_variables.tfont_size, 1.0 * drawing_variables.ttext_height,
                                    std::round(100 * drawing_variables.tfontWidth)};
       },
       {12, 15, 852}},
      {120,
       99.5,
       [] {
         return std::vector<double>{1.0 * drawing_variables.tfont_size, 1.0 * drawing_variables.ttext_height};
       },
       {100, 125}},
  };
  for (const auto& row : table) {
    LandViewTree view = tree.view();
    EXPECT_TRUE(landtree_control_effect(row.number, row.value, view)) << row.number;
    EXPECT_EQ(row.read(), row.expected) << row.number << " at " << row.value;
  }
  // The check boxes turn their setting over, twice back.
  const struct {
    int number;
    int* flag;
  } checks[] = {{801, &draw_frontal_landmarks_last},
                {802, &display_the_frame},
                {803, &display_the_grid},
                {804, &show_connectors},
                {805, &show_numbers},
                {808, &show_apolines},
                {809, &show_descendant_states},
                {810, &show_ances_config},
                {811, &showlines},
                {812, &show_user_connectors},
                {990, &dv.align_taxa},
                {995, &dv.skip_taxon_names},
                {1001, &dv.display_treetitle},
                {994, &max_namesize_on_output}};
  for (const auto& c : checks) {
    LandViewTree view = tree.view();
    const int before = *c.flag;
    EXPECT_TRUE(landtree_control_effect(c.number, 0, view));
    EXPECT_NE(*c.flag, before) << c.number;
    EXPECT_TRUE(landtree_control_effect(c.number, 0, view));
    EXPECT_EQ(*c.flag, before) << c.number;
  }
  LandViewTree view = tree.view();
  EXPECT_FALSE(landtree_control_effect(983, 0, view));  // a button of the window
}

// The controls show the settings; the point-size slider shows what its own
// control set; out-of-range settings are first brought within the sliders.
TEST_F(LandViewSettingsTest, ControlsShowTheSettings) {
  LandViewTree view = tree.view();
  for (double v : {0.0, 5.0, 16.0}) {
    landtree_control_effect(119, v, view);
    EXPECT_EQ(landtree_tool_marks().adjust[8], v);
  }
  drawing_variables.bspan = 900, drawing_variables.taxname_shifty = -70, drawing_variables.bthick = 30;
  show_numbers = 1, draw_frontal_landmarks_last = 1, landview.showallhtus = 0;
  set_output_name_width(-1);
  const LandToolMarks m = landtree_tool_marks();
  EXPECT_EQ(drawing_variables.bspan, 400);
  EXPECT_EQ(m.adjust[1], 400);
  EXPECT_EQ(drawing_variables.taxname_shifty, -50);
  EXPECT_EQ(m.adjust[7], 0);
  EXPECT_EQ(m.adjust[6], 20);
  EXPECT_EQ(m.adjust[0], tilt);
  EXPECT_TRUE(m.shownumbers && m.addvolume && m.justspecies && m.showframe && m.showlines);
  EXPECT_FALSE(m.showhtus || m.showgrid || m.hide_taxa);
  set_output_name_width(0);
}

// Keys typed in the tools dialog: left to the dialog, applied as a control,
// or sent on to the viewer (arrows only with Control, which is dropped).
TEST_F(LandViewSettingsTest, ToolsDialogKeys) {
  using K = LandToolKey;
  const struct {
    unsigned key;
    bool ctrl;
    K::Kind kind;
    int control;
    bool sent_ctrl, handled;
  } table[] = {
      {'t', true, K::apply, 1000, false, false},   {Tab, false, K::pass, 0, false, false},
      {Escape, false, K::pass, 0, false, false},   {Return, true, K::pass, 0, false, false},
      {KP_Enter, false, K::pass, 0, false, false}, {' ', false, K::pass, 0, false, false},
      {F8, false, K::apply, 983, false, true},     {'S', true, K::apply, 987, false, true},
      {Left, false, K::pass, 0, false, false},     {Down, true, K::send, 0, false, true},
      {KP_Up, true, K::send, 0, false, true},      {2300, false, K::pass, 0, false, false},
      {2549, true, K::send, 0, false, true},       {'u', false, K::send, 0, false, true},
      {'g', true, K::send, 0, true, true},         {F3, false, K::send, 0, false, true},
  };
  for (const auto& t : table) {
    const LandToolKey k = landtree_tools_key(t.key, t.ctrl);
    EXPECT_EQ(k.kind, t.kind) << t.key;
    EXPECT_EQ(k.control, t.control) << t.key;
    if (k.kind == K::send) {
      EXPECT_EQ(k.ctrl, t.sent_ctrl) << t.key;
    }
    EXPECT_EQ(k.handled, t.handled) << t.key;
  }
}

// The maps the mappings hand the window's viewer: one per tree and character
// (titled with the score the report prints), the positions the drawing reads
// for those points; the multiple mapping hands its copies, with several point
// sets shown and the lines between points off during the call only.
class LandmarkMapsTest : public InterpreterTest {
 protected:
  struct Shown {
    const int* tree;
    LandmarkMapView map;
    int multi, lines;
    LandKeyAction l_key;
    LandmarkPoints read;  // the points as the drawing reads them at the call
  };
  static std::vector<Shown>& shown() {
    static std::vector<Shown> s;
    return s;
  }
  void SetUp() override {
    InterpreterTest::SetUp();
    shown().clear();
    landmark_viewer = [](const int* tree, const LandmarkMapView& map) {
      LandViewTree none;
      const int before = showlines;
      const LandKeyAction l = landtree_key_effect('l', false, none);
      if (l == LandKeyAction::redraw) landtree_key_effect('l', false, none);  // back as it was
      shown().push_back({tree, map, several_point_sets_shown(), before, l,
                         map.copies ? LandmarkPoints{} : landmark_points_shown(map.first_point, map.count)});
    };
  }
  void TearDown() override {
    landmark_viewer = nullptr;
    InterpreterTest::TearDown();
  }
};

TEST_F(LandmarkMapsTest, MapsHandedToTheViewer) {
  ScratchDir dir;
  const std::string path = dir.dir() + "/landmarks.xol";
  std::ofstream(path)
      << "xread\n'landmarks'\n3 5\n&[num]\nA 0\nB 1\nC 1\nD 0\nE 1\n"
         "&[landmark 2D]\nA 0,0 1,0 2,2\nB 0,1 1,1 2,3\nC 3,0 ? 4,2\nD 3,1 2,1 5,5\nE 1,1 1,2 0,4\n"
         "&[landmark 3D]\nA 0,0,0 1,1,1\nB 1,0,0 1,2,1\nC 0,1,0 2,2,2\nD 0,0,1 2,2,2\nE 1,1,1 0,0,3\n;\n"
         "tread ((A B) (C (D E))) * ((A C) (B (D E)));\nproc/;\n";
  const std::vector<std::string> out = run("report-;proc " + path + ";lmark showhtus map 0 1 / 1 2;");
  ASSERT_EQ(shown().size(), 4u) << ::testing::PrintToString(out);
  // The totals the report printed, in the order of the maps.
  std::vector<std::string> totals;
  for (const std::string& line : out)
    if (line.rfind("TOTAL (", 0) == 0) totals.push_back(line);
  ASSERT_EQ(totals.size(), 4u);
  int k = 0;
  for (int t : {0, 1})
    for (int c : {1, 2}) {
      const Shown& s = shown()[static_cast<size_t>(k)];
      const int g = goestoland[c], n = gnumrecs[g];
      EXPECT_EQ(s.tree, gettre(t)) << k;
      int tt = -1, cc = -1, nn = -1;
      double total = 0;
      ASSERT_EQ(std::sscanf(totals[static_cast<size_t>(k)].c_str(), "TOTAL (tree %i, char. %i, %i points): %lf", &tt,
                            &cc, &nn, &total),
                4);
      EXPECT_EQ(s.map.title, std::string(30, ' ') + fmt("Tree %i, char. %i, %i points (score: ", t, c, n) +
                                 fmt(fmt("%%.%if", table_precision).c_str(), total) + ")");
      EXPECT_EQ(s.map.count, n);
      EXPECT_FALSE(s.map.copies);
      EXPECT_EQ(s.multi, 0);
      EXPECT_EQ(s.l_key, LandKeyAction::redraw);
      EXPECT_EQ(s.lines, 1);
      // The positions are those the drawing reads of the same points.
      const LandmarkPoints& pts = s.read;
      EXPECT_EQ(s.map.first_point, landstartpoint[g]);
      EXPECT_EQ(s.map.config, pts.config);
      EXPECT_EQ(s.map.positions, pts.positions) << k;
      ++k;
    }

  shown().clear();
  run("lmark noshowhtus multimap 4 1 1 2;");
  ASSERT_EQ(shown().size(), 1u);
  const Shown& s = shown()[0];
  EXPECT_TRUE(s.map.copies);
  EXPECT_EQ(s.map.count, 4);
  EXPECT_EQ(s.map.title.substr(0, 38), std::string(30, ' ') + "Tree 1, ");
  EXPECT_EQ(s.multi, 1);
  EXPECT_EQ(s.lines, 0);
  EXPECT_EQ(s.l_key, LandKeyAction::none);
  EXPECT_EQ(several_point_sets_shown(), 0);
  EXPECT_EQ(showlines, 1);

  // Without tree previews no map is shown.
  shown().clear();
  {
    const Keep<int> off = keep_preview_trees(0);
    run("lmark map 0 / 1;");
  }
  EXPECT_TRUE(shown().empty());
}

}  // namespace
