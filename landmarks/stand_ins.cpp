// Stand-ins for landmark characters, at rest until they are built.
#include <ctime>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"

// The configuration of a TPS export: with none read, the first.
int dalandis = 0;
// The rotation matrices of configuration alignment: the alignment is not built yet, nothing to allocate.
void initialize_ma_rota() {}
// The working table of configuration alignment: no alignment runs yet.
LandCell* tot_land_matrix = nullptr;
