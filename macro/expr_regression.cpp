// Paired arrays and their linear regression.
#include <span>

#include "macro/expression_families.h"

std::span<const ExprEntry> regression_expressions() { return {}; }
