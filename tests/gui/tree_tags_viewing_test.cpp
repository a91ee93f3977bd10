// Tree tags in the window: a tree's node labels written as SVG through the
// tree-tag command leave the tag store as it was (its tree, its texts and
// whether tags exist), also when the command fails; the colour display of
// tags needs tags.
#include "gui/viewers/tree_tags_viewing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "output/output.h"
#include "tests/gui/main_window_fixture.h"

namespace {

class TreeTagsViewing : public MainWindowTest {
 protected:
  // The tag store as the tag commands see it.
  struct Store {
    int exists;
    int* tree;
    std::vector<int> nodes;
    std::vector<char*> texts;
    std::vector<std::string> words;
    bool operator==(const Store&) const = default;
  };
  static Store store() {
    Store s{txtdatin, txtr, {}, {}, {}};
    if (txtr) s.nodes.assign(txtr, txtr + nodz);
    for (int v = 0; txtrmsg && v < nodz; ++v) {
      s.texts.push_back(txtrmsg[v]);
      s.words.emplace_back(txtrmsg[v]);
    }
    return s;
  }
  // Every node of tree 1 labelled "node N".
  static void label_tree_1() {
    for (int v = 0; v < mem_tree[1][nt]; ++v) std::snprintf(nodmsg[v], 2 * static_cast<size_t>(Namesize), "node %i", v);
  }
  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
};

TEST_F(TreeTagsViewing, LabelsWrittenThroughTheTagCommandLeaveTheTagsAsTheyWere) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "xol_tree_tags_viewing";
  std::filesystem::create_directories(dir);
  struct Case {
    const char* name;
    const char* before;  // commands that set the tags up
    bool writable;       // the file can be written
    int color;
  };
  const Case cases[] = {
      {"tags of tree 0 kept", "ttags -; ttags *0; ttags );", true, 0},
      {"no tags before, none after", "ttags -;", true, 1},
      {"a failing command gives the store back too", "ttags -; ttags *2; ttags );", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gtkXol(c.before);
    const Store before = store();
    label_tree_1();
    const std::filesystem::path file = c.writable ? dir / "labels.svg" : dir / "missing" / "labels.svg";
    std::filesystem::remove(file);
    sent.clear();
    save_these_labels_to_file(file.c_str(), mem_tree[1], 3, c.color);
    const std::string command =
        std::string("ttag & ") + file.string() + (c.color ? " color thick 3;" : " thick 3;") + ";";
    EXPECT_EQ(sent, Sent{command});
    EXPECT_EQ(store(), before);
    if (c.writable) {
      // The file holds the labels of tree 1, not the tags: as texts, or with
      // "color" as the colours of the branches (these labels name none, so
      // no label is written as text).
      const std::string svg = read(file);
      if (c.color)
        EXPECT_EQ(svg.find("node 7"), std::string::npos) << svg;
      else
        EXPECT_NE(svg.find("node 7"), std::string::npos) << svg;
      EXPECT_NE(svg.find("Alpha"), std::string::npos) << svg;
    } else {
      EXPECT_FALSE(std::filesystem::exists(file));
    }
  }
  std::filesystem::remove_all(dir);
}

TEST_F(TreeTagsViewing, ColoursNeedTags) {
  gtkXol("ttags -;");
  output();
  gtkXol("ttags :;");
  EXPECT_NE(output().find("No tags to show"), std::string::npos);
}

}  // namespace
