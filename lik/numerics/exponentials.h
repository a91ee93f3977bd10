// What the two forms of the matrix exponential share.
#pragma once

// Whether e^(tQ) has no negative entry: Q has no negative entry off its
// diagonal (a rate matrix) and t is not negative. The negatives that the
// computation of such an exponential gives are rounding, not values
// (pade_exponential.cpp).
bool has_positive_exponential(int n, const double* const* Q, double t);
