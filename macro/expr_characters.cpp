// The expressions of characters, taxa, blocks and groups.
#include <span>

#include "macro/expression_families.h"

std::span<const ExprEntry> character_expressions() { return {}; }
