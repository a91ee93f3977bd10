// The expressions of scores, steps and likelihood.
#include <span>

#include "macro/expression_families.h"

std::span<const ExprEntry> score_expressions() { return {}; }
