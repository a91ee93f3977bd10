// The expressions of complexes of dependent characters, alignment sets and landmarks.
#include <span>

#include "macro/expression_families.h"

std::span<const ExprEntry> complex_expressions() { return {}; }
