#include "gui/dialogs/text_entry_text.h"

#include <cctype>

#include "core/core.h"

namespace {
bool is_white(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
}  // namespace

bool has_visible_text(const std::string& text) {
  for (char c : text)
    if (!is_white(c)) return true;
  return false;
}

std::string typed_taxon_name(const std::string& text) {
  size_t end = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (!is_white(text[i])) end = i + 1;
  std::string name = text.substr(0, end);
  // A line end left inside the name would end the name in the command and
  // make the rest of it a taxon to rename: it becomes "_" like a blank.
  for (char& c : name)
    if (is_white(c) || c == ';') c = '_';
  return name;
}

std::string taxname_text(const std::string& typed, int taxon) {
  return fmt("taxname / %s %i;", typed_taxon_name(typed), taxon);
}
