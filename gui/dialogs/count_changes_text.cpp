/*
 * Tests the two state texts, joins them into one change command, and holds the settings the dialog
 * shares.
 */
#include "gui/dialogs/count_changes_text.h"

#include <algorithm>
#include <cctype>

CountChangesSettings count_changes;

namespace {
bool has_visible(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return !std::isspace(c); });
}
}  // namespace

bool count_changes_ready(const std::string& from, const std::string& to) {
  return has_visible(from) && has_visible(to);
}

std::optional<std::string> count_changes_text(int display, const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return std::nullopt;
  // Display 1 with from "0" and to "1" gives "change ] // [ 0 ][ 1 ] ; ".
  const char kind = display == 1 ? ']' : display == 2 ? '[' : ' ';
  std::string text = "change ";
  text += kind;
  text += " // [ ";
  text += from;
  text += " ][ ";
  text += to;
  text += " ] ; ";
  return text;
}
