// The expressions of numbers, strings, statistics and the system.
#include <span>

#include "macro/expression_families.h"

std::span<const ExprEntry> numeric_expressions() { return {}; }
