// The expressions of trees and nodes.
#include <span>

#include "macro/expression_families.h"

std::span<const ExprEntry> tree_expressions() { return {}; }
