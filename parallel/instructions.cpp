// The instruction text of a job: read from the master's command input up to
// the return that closes it (nested begin ... return blocks counted), with
// blanks collapsed, quoted expressions replaced by their values, C-script
// blocks copied as typed, and the memory a task needs worked out.
#include "parallel/instructions.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "core/core.h"
#include "optim/optim.h"
#include "parallel/parallel.h"

std::string parallel_insts;
uint64_t ramneeded = 0;

namespace {

bool ends_with(const std::string& text, const char* word) {
  const std::string w = word;
  return text.size() >= w.size() && text.compare(text.size() - w.size(), w.size(), w) == 0;
}

bool is_blank(int c) { return c >= 0 && c <= 32; }

// The input with characters given back in the order they are to be read again.
class Characters {
 public:
  explicit Characters(InstructionInput& in) : in_(in) {}
  int get() {
    if (!back_.empty()) {
      const int c = back_.back();
      back_.pop_back();
      return c;
    }
    return in_.get();
  }
  void give_back(int c) { back_.push_back(c); }

 private:
  InstructionInput& in_;
  std::vector<int> back_;
};

// Copies a C block after "runc !" up to a "!" that starts its line.
void copy_c_block(Characters& chars, std::string& text) {
  std::string line_blanks;
  bool line_start = false;
  for (;;) {
    const int c = chars.get();
    if (c == EOF) errmsg("a \"runc !\" block must end with \"!\"");
    if (line_start && (c == ' ' || c == '\t')) {
      line_blanks += static_cast<char>(c);
      continue;
    }
    if (line_start && c == '!') {
      text += "\n!";
      return;
    }
    text += line_blanks;
    line_blanks.clear();
    text += static_cast<char>(c);
    line_start = c == '\n';
  }
}

}  // namespace

InstructionText read_instructions(InstructionInput& in) {
  Characters chars(in);
  std::string text;
  int depth = 1;
  bool after_blank = true;  // leading blanks are dropped
  size_t last_return = std::string::npos;
  for (;;) {
    int c = chars.get();
    if (c == EOF) errmsg("P-XOL: instructions end without the \"return\" that closes them");
    if (text == "..." && (is_blank(c) || c == ';')) {
      if (in.again) return {"", c};
      if (!in.in_task) errmsg("P-XOL: cannot repeat instructions for master!");
      return {in.own_instructions, c};
    }
    std::string value;
    if (c == '\'' && in.quoted(value)) {
      text += value;
      after_blank = !value.empty() ? false : after_blank;
      continue;
    }
    // A word just ended: its end is looked at while the depth is above 0.
    if (depth > 0 && !(c >= 'a' && c <= 'z') && !text.empty() && text.back() >= 'a' && text.back() <= 'z') {
      if (ends_with(text, "runc")) {
        std::string blanks;
        int next = c;
        while (is_blank(next)) {
          blanks += static_cast<char>(next);
          next = chars.get();
        }
        if (next == '!') {
          text += '!';
          copy_c_block(chars, text);
          after_blank = false;
          continue;
        }
        // Not a block: what was looked ahead at is read again as typed.
        if (!blanks.empty()) {
          chars.give_back(next);
          for (size_t i = blanks.size(); i-- > 1;) chars.give_back(static_cast<unsigned char>(blanks[i]));
        }
      } else if (ends_with(text, "return")) {
        last_return = text.size() - 6;
        --depth;
      } else if (ends_with(text, "begin") || ends_with(text, "again")) {
        ++depth;
      }
    }
    if (c == ';' && depth == 0) {
      text += ";;;";
      break;
    }
    if (is_blank(c)) {
      if (after_blank) {
        if (c == '\n' && !text.empty() && is_blank(static_cast<unsigned char>(text.back()))) text.back() = '\n';
        continue;
      }
      after_blank = true;
    } else {
      after_blank = false;
    }
    text += static_cast<char>(c);
  }
  if (in.parallel_swap && last_return != std::string::npos)
    for (size_t i = 0; i < last_return; ++i) text[i] = ' ';
  return {text, -1};
}

std::string get_parallel_insts(bool again, bool parallel_swap) {
  const Keep<int> quotes_as_typed = keep_ignore_quotes(1);
  InstructionInput in;
  in.get = [] { return gtch(); };
  in.quoted = [](std::string& value) {
    // The quote is read again through the expanding reader: the digits of
    // the value (with at most one point) are its text.
    ungtch();
    const Keep<int> expanding = keep_ignore_quotes(0);
    bool point = false;
    int c = gtch();
    if (c == '\'') return false;  // nothing expands quotes
    for (; std::isdigit(c) || (c == '.' && !point); c = gtch()) {
      point = point || c == '.';
      value += static_cast<char>(c);
    }
    ungtch();
    return true;
  };
  in.again = again;
  in.in_task = iamslave;
  in.own_instructions = input_from_master ? input_from_master : "";
  in.parallel_swap = parallel_swap;
  const InstructionText read = read_instructions(in);
  if (read.give_back >= 0) ungtch();
  parallel_insts = read.text;
  return parallel_insts;
}

void chk_ramneeded() {
  if (user_ramis) {
    ramneeded = static_cast<uint64_t>(user_ramis) * 1048576u;
    return;
  }
  // The arena in use, and in use with the memory for scoring trees laid out.
  uint64_t measured = used_ram();
  optmem();
  measured = std::max(measured, used_ram());
  ramneeded = measured / 100 * 150;
}
