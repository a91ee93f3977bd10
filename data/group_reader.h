// The one group reader shared by the group commands of taxa, characters,
// hosts and trees (groups.cpp), and the tree conditions it calls
// (tree_groups.cpp). Private to the data layer.
#pragma once

#include <cstdint>
#include <vector>

// One kind of group and where its memberships, definitions and names live.
// Group g of an item is bit g % 32 of word g / 32 of the item's set.
struct GroupKind {
  enum Which { Taxa, Characters, Hosts, Trees };
  Which which = Taxa;
  const char* kind = "taxa";    // kind word of messages and listings
  int ngroups = 32;             // groups of the kind
  int count = 0;                // items of the kind
  char** names = nullptr;       // ngroups names of Namesize bytes
  char** itemnames = nullptr;   // count item names (null: unnamed items)
  uint32_t* words = nullptr;    // one word per item (the 32-group kinds)
  uint32_t** sets = nullptr;    // per tree, its words (trees)
  uint32_t* defined = nullptr;  // defined-group words

  uint32_t* set_of(int item) const { return sets ? sets[item] : words + item; }
  bool in(int item, int g) const { return (set_of(item)[g / 32] >> (g % 32)) & 1; }
  void put(int item, int g, bool on) const {
    const uint32_t bit = uint32_t{1} << (g % 32);
    uint32_t& w = set_of(item)[g / 32];
    w = on ? (w | bit) : (w & ~bit);
  }
  bool is_defined(int g) const { return (defined[g / 32] >> (g % 32)) & 1; }
  void define(int g, bool on) const {
    const uint32_t bit = uint32_t{1} << (g % 32);
    defined[g / 32] = on ? (defined[g / 32] | bit) : (defined[g / 32] & ~bit);
  }
};

// Reads one or more definitions, the first operator still unread, up to ";"
// (left unread) and carries them out.
void read_group_definitions(const GroupKind& k);
// Reads group numbers, ranges and names up to ";" and undefines those groups;
// the "-" is taken already.
void undefine_group_list(const GroupKind& k);
// The listing or, after "*" or "!" (taken here), the command form.
void write_groups(const GroupKind& k);

// A condition word of a tree-group definition ("mono", "len", "fit", "siz",
// "nod") with its operator and values, read from the command input; marks the
// trees that meet it in selection. optimised tells whether the optimisation
// memory was prepared in this command.
void read_tree_condition(std::vector<unsigned char>& selection, bool& optimised);
