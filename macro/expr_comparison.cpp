// The expressions of tree comparison, supports and reconstructions.
#include <span>

#include "macro/expression_families.h"

std::span<const ExprEntry> comparison_expressions() { return {}; }
