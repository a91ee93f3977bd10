// A window for unit tests: records every piece of text that reaches the
// display and every message box, and answers questions as the test says.
// With it, helpers for the text that the tests compare.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"

class RecordingWindow : public XolAppWindowClass {
 public:
  std::vector<std::string> shown;  // each emission of the output layer
  std::vector<std::string> drawn;  // each text handed straight to the view (the progress display)
  std::vector<std::string> boxes;  // title and text of each message box and dialog
  // Each status line of a search handed to the window, "final: " before a final one.
  std::vector<std::string> status;
  int answer = 0;     // the answer to questions (non-zero = yes)
  int questions = 0;  // how many questions were asked
  int key = 0;        // the key reported as the last one pressed (0: none)

  ~RecordingWindow() override {
    if (installed_) gtkAppWindowGlobal = saved_;
  }
  // Makes this the program's window; the one before comes back when this dies.
  void install() {
    if (!installed_) saved_ = gtkAppWindowGlobal;
    installed_ = true;
    gtkAppWindowGlobal = this;
  }

  std::string all() const {
    std::string text;
    for (const std::string& s : shown) text += s;
    return text;
  }
  // What was shown, line by line, trailing blanks cut.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::string line;
    for (char c : all()) {
      if (c != '\n') {
        line += c;
        continue;
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out.push_back(line);
      line.clear();
    }
    if (!line.empty()) out.push_back(line);
    return out;
  }

  int getKeyPressed() override { return key; }
  void refresh() override {}
  void dialog(const char* title, const char* text, int, int) override {
    boxes.push_back(std::string(title) + ": " + text);
  }
  void updateBufferSearches(int final, const char* text) override {
    status.push_back(std::string(final ? "final: " : "") + text);
  }
  void updateBuffer(const char* text) override {
    if (text && *text)
      drawn.push_back(text);
    else
      shown.push_back(last_display_text());
  }
  void clearBuffer() override {}
  int isEmptyBuffer() override { return 1; }
  int countBufferLines() override { return 0; }
  void msgBoxOK(const char* title, const char* text) override { boxes.push_back(std::string(title) + ": " + text); }
  int messageBox(const char* title, const char* text, int flags) override {
    boxes.push_back(std::string(title) + ": " + text);
    if (!(flags & 0x52)) return 1;  // a plain box
    ++questions;
    return answer;
  }
  void loopPending() override {}
  void grayMenus() override {}
  void enableTools(int) override {}
  void allowWindowInTheBack() override {}
  void resetAutorunTypedMenu() override {}
  void destroy() override {}
  void bigIcon(int) override {}
  void backFromTreeViewing() override {}

 private:
  bool installed_ = false;
  XolAppWindowClass* saved_ = nullptr;
};

// The lines, each ended by a line end.
inline std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Text written with Unicode box characters, as the output carries it: the
// output layer writes drawings in UTF-8.
inline std::string as_output(std::string text) { return text; }
inline std::vector<std::string> as_output(const std::vector<std::string>& lines) { return lines; }
