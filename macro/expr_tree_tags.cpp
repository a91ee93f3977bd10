// The expressions of tree tags and of trees held as arrays.
#include <span>

#include "macro/expression_families.h"

std::span<const ExprEntry> tree_tag_expressions() { return {}; }
