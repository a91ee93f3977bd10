// Edits of the taxonomy through the taxon names that carry it: moving taxa
// into another taxonomic group (taxname :), and making the tagged tree the
// taxonomy, its tags the category names (copytree [).
#include <cstring>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/taxonomy.h"
#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

namespace {

// The taxon's own name: its name up to the first "@".
std::string own_name(int t) {
  const char* at = std::strchr(taxname[t], '@');
  return at ? std::string(taxname[t], static_cast<size_t>(at - taxname[t])) : std::string(taxname[t]);
}

// The taxon's present classification: what follows the first "@" ("" when none).
std::string classification(int t) {
  const char* at = std::strchr(taxname[t], '@');
  return at ? std::string(at + 1) : std::string();
}

// The position in a classification of the first word that begins with word
// (case ignored), or npos.
size_t find_word(const std::string& text, const std::string& word) {
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == '_') ++pos;
    if (pos >= text.size()) break;
    size_t stop = text.find('_', pos);
    if (stop == std::string::npos) stop = text.size();
    if (stop - pos >= word.size() && !word.empty() && !namediff(word.c_str(), text.substr(pos, stop - pos).c_str()))
      return pos;
    pos = stop;
  }
  return std::string::npos;
}

// The word read up to a blank or ";".
std::string read_word() {
  rdfilename();
  return cmdname;
}

}  // namespace

void reset_taxon_taxonomy() {
  if (!allow_taxonomy) errmsg("Taxonomy is not allowed");
  std::vector<signed char> taxa(static_cast<size_t>(std::max(nt, 1)), 0);
  if (!datatag || !taxonomy_tree || !read_scope(taxa.data(), 0, nt, "taxon", taxname))
    errmsg("Must specify name of taxon to relocate in taxonomy");
  if (!gotc('=')) errmsg("Usage: \"taxname TermTaxName = Category + Subcategories");
  std::string entry = read_word();
  if (entry.size() > static_cast<size_t>(Namesize)) entry.resize(static_cast<size_t>(Namesize));
  if (entry.empty()) errmsg("Specify entry point");
  // The entry point: the first node whose name text begins with it.
  const int count = taxonomy_nodes_in_use();
  int point = -1;
  for (int v = 0; v < count && point < 0; ++v)
    if (!namediff(entry.c_str(), taxo_name(v))) point = v;
  std::string text;
  if (point < 0) {
    text = entry;
  } else {
    std::vector<int> path;
    for (int v = point;; v = taxonomy_tree[v]) {
      path.push_back(v);
      if (v == nt || !taxonomy_tree[v]) break;
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      if (it != path.rbegin()) text += "_";
      text += taxo_name(*it);
    }
  }
  for (char& ch : text)
    if (ch == ',') ch = '_';
  int kind = 0;
  std::string word;
  const int c = peep();
  if (c == '+' || c == '>' || c == '=') {
    gtch();
    kind = c;
    word = read_word();
  }
  // Every new name is composed and checked before any is changed, so that a
  // name that does not fit leaves the names and the taxonomy as they were.
  std::vector<std::pair<int, std::string>> renamed;
  bool noted = false;
  for (int t = 0; t < nt; ++t) {
    if (taxa[static_cast<size_t>(t)] <= 0) continue;
    std::string name = own_name(t) + "@" + text;
    if (kind == '+') {
      if (!(!name.empty() && name.back() == '_') && !(!word.empty() && word[0] == '_')) name += "_";
      name += word;
    } else if (kind) {
      const std::string present = classification(t);
      size_t pos = find_word(present, word);
      if (pos != std::string::npos && kind == '=') {
        pos = present.find('_', pos);
        while (pos != std::string::npos && pos < present.size() && present[pos] == '_') ++pos;
        if (pos != std::string::npos && pos >= present.size()) pos = std::string::npos;
        if (pos != std::string::npos) name += "_" + present.substr(pos);
      } else if (pos != std::string::npos) {
        name += "_" + present.substr(pos);
      } else if (!noted) {
        noted = true;
        newln();
        joinem(fmt("NOTE: some taxa do not belong to %s --they'll be at the base of %s", word,
                   point >= 0 ? taxo_name(point) : entry.c_str()));
        newln();
      }
    }
    if (name.size() >= static_cast<size_t>(Namesize) - 1)
      myerr("Taxon %i (%s): resulting taxon name is too long (max. %i)", t, taxname_out(t), Namesize);
    renamed.emplace_back(t, name);
  }
  for (const auto& [t, name] : renamed) copy_cut(taxname[t], Namesize, name);
  set_taxonomy(1);
  joinem(fmt("Re-set taxonomy (changed location of %i taxa)", static_cast<int>(renamed.size())));
  newln();
}

void copy_tree_tags_to_taxonomy() {
  if (!allow_taxonomy || !datatag || !taxonomy_tree)
    errmsg("You can copy tags to taxonomy only when taxonomy is enabled");
  if (!txtdatin || !txtr) errmsg("No tree-tag defined!");
  std::vector<unsigned char> untagged(static_cast<size_t>(nodz) + 1, 0);
  bool some = false;
  for (int v = nt + 1; v < txtr[nt]; ++v)
    if (!txtrmsg[v] || !*txtrmsg[v]) {
      untagged[static_cast<size_t>(v)] = 1;
      some = true;
    }
  if (some) {
    warnem("To store tree-tags as taxonomy, untagged nodes will be collapsed");
    delnodz_from_tag(untagged.data());
  }
  const int count = txtr[nt];
  for (int v = 0; v < nodz; ++v) {
    taxonomy_tree[v] = v < count ? txtr[v] : 0;
    copy_cut(taxonomy_names[v], Namesize, v < count && txtrmsg[v] ? txtrmsg[v] : "");
  }
  taxonomy_tree[nt] = count;
  {
    const Keep<int> own_names = keep_output_name_width(-1);
    // The categories of each taxon below the root, from the top down.
    auto ancestors = [](int t) {
      std::vector<std::string> texts;
      if (!taxonomy_tree[t]) return texts;
      for (int v = taxonomy_tree[t]; v != nt && v; v = taxonomy_tree[v]) texts.insert(texts.begin(), taxo_name(v));
      return texts;
    };
    bool fits = true;
    for (int t = 0; t < nt && fits; ++t) {
      const std::string own = taxname_out(t);
      std::string name = own + "____@";
      const std::vector<std::string> texts = ancestors(t);
      for (size_t i = 0; i < texts.size(); ++i) name += (i ? "_" : "") + texts[i];
      fits = name.size() < static_cast<size_t>(Namesize) && own.size() + 5 < static_cast<size_t>(Namesize);
    }
    if (!fits) {
      warnem("Length of taxon names set too low; increase it.\nIncorporated taxonomy but changed no taxon names");
    } else {
      std::vector<std::string> names(static_cast<size_t>(nt));
      for (int t = 0; t < nt; ++t) {
        const std::string own = taxname_out(t);
        std::string name = own + "____@";
        std::vector<std::string> texts = ancestors(t);
        if (*taxo_name(t)) texts.push_back(taxo_name(t));
        for (size_t i = 0; i < texts.size(); ++i) name += (i ? "_" : "") + texts[i];
        names[static_cast<size_t>(t)] = own.size() + 5 < static_cast<size_t>(Namesize) ? name : std::string(taxname[t]);
      }
      for (int t = 0; t < nt; ++t) copy_cut(taxname[t], Namesize, names[static_cast<size_t>(t)]);
    }
  }
  joinem("Copied tree-tags onto taxonomy, and changed taxon names");
  newln();
}
