// A task told by its master to go to a tag: the instructions are searched
// backwards from the reading position for "tagset N", and reading goes on
// after it; a search that runs is told to stop there.
#include <cstring>
#include <functional>

#include "core/core.h"
#include "parallel/parallel.h"

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

bool within(const char* p, const char* low, const char* high) {
  return std::less_equal<const char*>()(low, p) && std::less_equal<const char*>()(p, high);
}

}  // namespace

void set_buffer_in_tag() {
  if (!iamslave) return;
  const int tag = setting_pxol_tag;
  static char no_instructions[] = "";
  char* text = input_from_master ? input_from_master : no_instructions;
  char* end = text + std::strlen(text);
  char* from = end;
  if (skiptotag) {
    while (curlevel() > 0) closeproc();
    char* at = macro_hooks.getnext();
    if (at && within(at, text, end)) from = at;
  }
  // Searched backwards: the word "tagset", blanks, and the tag's number.
  char* after = nullptr;
  for (long i = static_cast<long>(from - text) - 6; i >= 0 && !after; --i) {
    char* p = text + i;
    if (std::strncmp(p, "tagset", 6)) continue;
    p += 6;
    if (!(*p > 0 && *p <= 32)) continue;
    while (*p > 0 && *p <= 32) ++p;
    long long value = 0;
    int digits = 0;
    for (; is_digit(*p) && digits < 12; ++p, ++digits) value = value * 10 + (*p - '0');
    if (digits && !is_digit(*p) && value == tag) after = p;
  }
  if (!after && skiptotag) {
    setting_pxol_tag = -1;
    return;
  }
  if (after) {
    attag = tag;
    myp(skiptotag ? "P-XOL: from parent: skipping to tag %i" : "P-XOL: from parent: going to tag %i", tag);
    setting_pxol_tag = -1;
    setgetnext(after);
    macro_hooks.set_getnext(after);
  } else {
    myp("P-XOL: Error going to tag: no tag %i in instructions", tag);
    setting_pxol_tag = -1;
  }
  if (doing_a_search) {
    stop_by_user();
    return;
  }
  rewind_instructions = 1;
  errtrap();
}
