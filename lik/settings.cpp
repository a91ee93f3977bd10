// The likelihood model settings, at their start-up values until lset
// changes them.
#include "lik/lik.h"

LikSettings lik_settings;
