// The headless program: runs the files and the command string named on its
// command line through the interpreter, as the window would, and prints
// every line that reaches the display buffer on standard output as UTF-8.
// Message boxes print on standard error; questions get the answer no.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/core.h"
#include "program/program.h"

namespace {

class HeadlessWindow : public XolAppWindowClass {
 public:
  int getKeyPressed() override { return 0; }
  void refresh() override { std::fflush(stdout); }
  void dialog(const char* title, const char* text, int, int) override { box(title, text); }
  void updateBufferSearches() override {}
  void updateBuffer(const char* text) override {
    if (text && *text) return;  // progress displays have no place on standard output
    const std::string line = display_utf8(last_display_text());
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  void clearBuffer() override {}
  int isEmptyBuffer() override { return give_total_lines() == 0; }
  int countBufferLines() override { return give_total_lines(); }
  void msgBoxOK(const char* title, const char* text) override { box(title, text); }
  int messageBox(const char* title, const char* text, int flags) override {
    box(title, text);
    return (flags & 0x12) ? 0 : 1;  // questions are answered no
  }
  void loopPending() override {}
  void grayMenus() override {}
  void enableTools(int) override {}
  void allowWindowInTheBack() override {}
  void resetAutorunTypedMenu() override {}
  void destroy() override {
    process_exit_status = errors_caught ? 1 : 0;
    std::fflush(stdout);
  }
  void bigIcon(int) override {}
  void backFromTreeViewing() override {}

 private:
  static void box(const char* title, const char* text) {
    std::fflush(stdout);  // keep the box after the output that led to it
    std::fprintf(stderr, "[%s] %s\n", title ? title : "", display_utf8(text ? text : "").c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  static HeadlessWindow window;
  gtkAppWindowGlobal = &window;
  dabinname = argv[0];
  initialize_winbufsiz(250);
  clear_text_buffer();
  start_program();
  gtkXol(";");
  for (int i = 1; i < argc; ++i) {
    const char* comma = std::strchr(argv[i], ',');
    if (comma) {
      std::string text = comma + 1;
      for (int j = i + 1; j < argc; ++j) {
        text += ' ';
        text += argv[j];
      }
      gtkXol(text.c_str());
      break;
    }
    // A file named on the command line is read as "procedure FILE";
    // blanks in its name are written as "^".
    std::string name = argv[i];
    for (char& c : name)
      if (c == ' ') c = '^';
    gtkXol(("p " + name).c_str());
  }
  finish_kept_files();
  window.destroy();
  return process_exit_status;
}
