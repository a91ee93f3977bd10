// The expressions of variables, the macro state, settings and the search state.
#include <span>

#include "macro/expression_families.h"

std::span<const ExprEntry> setting_expressions() { return {}; }
