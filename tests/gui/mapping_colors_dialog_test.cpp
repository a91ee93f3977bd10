// The colours-for-mapping dialog in the real main window: opened from
// Format > Graphic trees options, its sliders edit the entry chosen with the
// radio buttons, the bar shows the colours OK would give, OK sets the user
// colours and Cancel leaves them; its file buttons write and read the
// mapping table only, and a damaged file is refused in a message box.
#include <cairo.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gui/viewers/mapping_colors.h"
#include "output/output.h"
#include "tests/gui/main_window_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* DIALOG = "dialog_Colors_for_Mapping";

using Rgb = std::array<int, 3>;

Rgb user_color(int e) { return {UserColor[e][0], UserColor[e][1], UserColor[e][2]}; }

// The four sliders of the shown dialog: red, green, blue, lightness.
std::array<double, 4> sliders() {
  std::array<double, 4> v{-1, -1, -1, -1};
  for (int k = 0; k < 4; ++k)
    if (GtkWidget* w = find_by_id(shown_window(DIALOG), std::to_string(100 + k).c_str()))
      v[k] = gtk_range_get_value(GTK_RANGE(w));
  return v;
}

UiScript& slide(UiScript& s, const char* id, double value) {
  s.wait(DIALOG);
  return s.then([id, value] {
    GtkWidget* w = find_by_id(shown_window(DIALOG), id);
    EXPECT_NE(w, nullptr) << id;
    if (w) gtk_range_set_value(GTK_RANGE(w), value);
    return true;
  });
}

// The colour the bar of the shown dialog draws for an entry, read from the
// bar drawn into an image.
Rgb bar_color(int e) {
  GtkWidget* area = find_by_id(shown_window(DIALOG), "line_drawing_area");
  EXPECT_NE(area, nullptr);
  if (!area) return {-1, -1, -1};
  const int width = gtk_widget_get_allocated_width(area), height = gtk_widget_get_allocated_height(area);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(image);
  gtk_widget_draw(area, cr);
  cairo_destroy(cr);
  cairo_surface_flush(image);
  const auto* row = cairo_image_surface_get_data(image) + cairo_image_surface_get_stride(image) * (28 + 25 * e);
  const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[45];
  cairo_surface_destroy(image);
  return {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
          static_cast<int>(pixel & 0xff)};
}

// Answers the file chooser that comes next with the path: its folder shown,
// the name typed (saving) or picked (opening), then accepted.
UiScript& choose_file(UiScript& s, const fs::path& path, bool save) {
  auto tries = std::make_shared<int>(0);
  return s.then([path, save, tries] {
    GtkFileChooser* c = dialog_test::shown_chooser();
    if (!c) return false;
    const int n = ++*tries;
    if (n == 1) {
      gtk_file_chooser_set_current_folder(c, path.parent_path().c_str());
      if (save) gtk_file_chooser_set_current_name(c, path.filename().c_str());
    }
    char* folder = gtk_file_chooser_get_current_folder(c);
    const bool there = folder && path.parent_path() == folder;
    g_free(folder);
    if (!there) return false;
    if (!save) {
      char* file = gtk_file_chooser_get_filename(c);
      const bool picked = file && path == file;
      g_free(file);
      if (!picked) {
        if (n % 10 == 2) gtk_file_chooser_select_filename(c, path.c_str());
        return false;
      }
    }
    gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_ACCEPT);
    return true;
  });
}

class MappingColors : public MainWindowTest {
 protected:
  fs::path dir;
  void SetUp() override {
    MainWindowTest::SetUp();
    initialize_user_colors();
    char tmpl[] = "/tmp/xol-cmc-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    fs::remove_all(dir);
    MainWindowTest::TearDown();
  }
};

TEST_F(MappingColors, SlidersEditTheChosenEntryAndOkSetsTheUserColours) {
  UiScript s;
  shot(s, DIALOG);
  s.check([] {
    // Entry 0 shown at opening, its lightness in the middle.
    EXPECT_EQ(sliders(), (std::array<double, 4>{255, 0, 0, 50}));
    EXPECT_EQ(bar_color(0), (Rgb{255, 0, 0}));
    EXPECT_EQ(bar_color(10), (Rgb{160, 160, 160}));
  });
  s.click(DIALOG, "152").check([] { EXPECT_EQ(sliders(), (std::array<double, 4>{0, 255, 0, 50})); });
  slide(s, "100", 40);
  slide(s, "103", 60);
  // A lightness of 60 shifts each component by 51, limited to 255.
  s.check([] {
    EXPECT_EQ(mapping_rgb[2][0], 40);
    EXPECT_EQ(mapping_lightness[2], 60);
    EXPECT_EQ(bar_color(2), (Rgb{91, 255, 51}));
    EXPECT_EQ(user_color(2), (Rgb{0, 255, 0})) << "the user colours wait for OK";
  });
  // Back to entry 0: its sliders again, the edit of entry 2 kept.
  s.click(DIALOG, "150").check([] { EXPECT_EQ(sliders(), (std::array<double, 4>{255, 0, 0, 50})); });
  slide(s, "103", 0);
  s.check([] { EXPECT_TRUE(dialog_test::screenshot(shown_window(DIALOG), "dialog_Colors_for_Mapping_edited")); });
  s.click(DIALOG, "IDOK");
  s.start();
  EXPECT_EQ(activate("format", "format_SubGraphic_colors"), Sent{});
  EXPECT_TRUE(s.finished());
  EXPECT_EQ(exvalis, 1);
  EXPECT_EQ(user_color(0), (Rgb{0, 0, 0}));
  EXPECT_EQ(user_color(2), (Rgb{91, 255, 51}));
  EXPECT_EQ(user_color(1), (Rgb{0, 0, 255}));
  EXPECT_EQ(user_color(10), (Rgb{160, 160, 160}));

  // Cancel: the user colours stay; the table keeps the edit until the next opening.
  UiScript c;
  c.click(DIALOG, "151");
  slide(c, "102", 10);
  c.click(DIALOG, "button_cancel");
  c.start();
  activate("format", "format_SubGraphic_colors");
  EXPECT_TRUE(c.finished());
  EXPECT_EQ(exvalis, 0);
  EXPECT_EQ(user_color(1), (Rgb{0, 0, 255}));
  EXPECT_EQ(mapping_rgb[1][2], 10);
  EXPECT_EQ(user_color(0), (Rgb{0, 0, 0}));

  // Under a typed menu's automatic run: not shown, a note, and OK with the
  // colours as they are.
  UiScript none;
  none.forbid_dialogs();
  none.start();
  autorun_typed_menu = 1;
  output();
  activate("format", "format_SubGraphic_colors");
  EXPECT_EQ(exvalis, 1);
  EXPECT_EQ(autorun_typed_menu, 0);
  EXPECT_NE(output().find("Note: this option changes nothing when used with \"=r\""), std::string::npos);
  EXPECT_EQ(user_color(0), (Rgb{0, 0, 0}));
  EXPECT_EQ(user_color(1), (Rgb{0, 0, 255}));
}

TEST_F(MappingColors, FilesChangeTheTableOnlyAndDamagedOnesAreRefused) {
  // A file whose State 0 is black at full lightness: white once taken.
  const fs::path white = dir / "white.cmc", damaged = dir / "damaged.cmc", saved = dir / "saved.cmc";
  set_mapping_rgb(0, 0, 0, 0);
  set_mapping_lightness(0, 100);
  ASSERT_EQ(save_mapping_colors_to_file(white, 0), "");
  mapping_from_user_colors();
  {
    std::ifstream in(white, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 352u);
    std::ofstream(damaged, std::ios::binary) << bytes.substr(0, 300);
  }
  std::string box;
  UiScript s;
  s.click(DIALOG, "readfrom");
  choose_file(s, white, false);
  s.check([] {
    EXPECT_EQ(sliders(), (std::array<double, 4>{0, 0, 0, 100}));
    EXPECT_EQ(bar_color(0), (Rgb{255, 255, 255}));
    EXPECT_EQ(user_color(0), (Rgb{255, 0, 0})) << "the user colours wait for OK";
  });
  // A damaged file: a message, and the table as it was.
  s.click(DIALOG, "readfrom");
  choose_file(s, damaged, false);
  s.wait("dialog_Just_OK").check([&box] {
    GtkWidget* w = shown_window("dialog_Just_OK");
    box = std::string(gtk_window_get_title(GTK_WINDOW(w))) + ": " + dialog_test::label_texts(w);
  });
  s.click("dialog_Just_OK", "IDOK");
  s.check([] { EXPECT_EQ(sliders(), (std::array<double, 4>{0, 0, 0, 100})); });
  // Saving writes the table, lightness and all.
  s.click(DIALOG, "saveto");
  choose_file(s, saved, true);
  s.click(DIALOG, "IDOK");
  s.start();
  activate("format", "format_SubGraphic_colors");
  EXPECT_TRUE(s.finished());
  EXPECT_EQ(box, "Error: " + damaged.string() +
                     " is not a file of Character Mapping Colors: it holds 300 bytes instead of 352");
  EXPECT_EQ(exvalis, 1);
  EXPECT_EQ(user_color(0), (Rgb{255, 255, 255}));
  EXPECT_EQ(fs::file_size(saved), 352u);
  // The saved file reads back as the one read.
  initialize_user_colors();
  ASSERT_EQ(read_mapping_colors_from_file(saved, 1), "");
  EXPECT_EQ(user_color(0), (Rgb{255, 255, 255}));
  EXPECT_EQ(user_color(1), (Rgb{0, 0, 255}));
}

}  // namespace
