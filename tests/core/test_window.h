// A window for unit tests: records every piece of text that reaches the
// display and every message box, and answers questions as the test says.
#pragma once

#include <string>
#include <vector>

#include "core/core.h"

class RecordingWindow : public XolAppWindowClass {
 public:
  std::vector<std::string> shown;  // each emission handed to the display
  std::vector<std::string> boxes;  // title and text of each message box
  int answer = 0;                  // the answer to questions (non-zero = yes)

  std::string all() const {
    std::string text;
    for (const std::string& s : shown) text += s;
    return text;
  }

  int getKeyPressed() override { return 0; }
  void refresh() override {}
  void dialog(const char* title, const char* text, int, int) override { boxes.push_back(std::string(title) + ": " + text); }
  void updateBufferSearches() override {}
  void updateBuffer(const char* text) override {
    if (!text || !*text) shown.push_back(last_display_text());
  }
  void clearBuffer() override {}
  int isEmptyBuffer() override { return 1; }
  int countBufferLines() override { return 0; }
  void msgBoxOK(const char* title, const char* text) override { boxes.push_back(std::string(title) + ": " + text); }
  int messageBox(const char* title, const char* text, int flags) override {
    boxes.push_back(std::string(title) + ": " + text);
    return (flags & 0x12) ? answer : 1;
  }
  void loopPending() override {}
  void grayMenus() override {}
  void enableTools(int) override {}
  void allowWindowInTheBack() override {}
  void resetAutorunTypedMenu() override {}
  void destroy() override {}
  void bigIcon(int) override {}
  void backFromTreeViewing() override {}
};
