// The bodies of the iterators that run a block of commands many times
// (rearrangements, user branch-and-bound, directory entries): the text up to
// the matching "stop" is stored in macro memory, and the run state that these
// iterators share (the end mark, the current clip, the loop level at which
// the running iterator started).
#include <cctype>
#include <cstring>
#include <string_view>

#include "core/core.h"
#include "macro/macro_state.h"

IteratorRun iterator_run;
int allow_hold_for_forfiles = 0;

namespace {

bool ends_with(const char* body, const char* end, std::string_view word) {
  const auto n = static_cast<long>(word.size());
  return end - body >= n && std::string_view(end - n, static_cast<size_t>(n)) == word;
}

}  // namespace

char* store_stop_body(StopBody kind) {
  if (macvailram() < 100) errmsg("Not enough RAM allocated for macros");
  InputLevel* const input = curproc;
  const int input_index = curlevel();
  char* const body = maclomark();
  char* p = body;  // one past the last stored character
  int depth = 1;
  for (;;) {
    if (input->ended || curlevel() < input_index) errmsg("Found end-of-file:", "expecting \"stop\"");
    int c = 0;
    if (kind == StopBody::bandb) {
      // Loop values and "$" conversions are expanded once, as the body is read.
      const Keep<int> quotes = keep_ignore_quotes(1);
      c = gtch();
    } else {
      // Nothing is expanded: every run expands the text afresh.
      c = truly_clean_gtch();
    }
    if (c <= 0 || c == NESTED_TEXT_END) errmsg("Found end-of-file:", "expecting \"stop\"");
    chkram(p + 2);
    *p++ = static_cast<char>(c);
    *p = '\0';
    if (!std::isalpha(c)) continue;
    if (ends_with(body, p, "stop")) {
      if (--depth == 0) break;
    } else if (ends_with(body, p, "loop") && (p - body == 4 || !std::isalpha(static_cast<unsigned char>(p[-5])))) {
      ++depth;
    } else if (ends_with(body, p, "forfiles")) {
      ++depth;
    } else if (ends_with(body, p, "sprit") || ends_with(body, p, "tbrit") || ends_with(body, p, "bandb")) {
      if (kind != StopBody::forfiles) errmsg("Can't nest \"sprit\", \"tbrit\", or \"bandb\" commands");
      ++depth;
    }
  }
  // The closing "stop" gives way to the end character and the terminating zero.
  p[-4] = NESTED_TEXT_END;
  p[-3] = '\0';
  macloram(p - 2 - body);
  return body;
}

void start_iterator_run() {
  macro_loops.macroswaploop = macro_loops.atloop;
  iterator_run.ended = 0;
}

void finish_iterator_run() {
  set_macroswapping(0);
  macro_loops.macroswaploop = -2;
  iterator_run.current_clip = 0;
}

int ended_swap() { return iterator_run.ended; }
