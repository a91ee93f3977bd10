// The user colour table: the colours of states 0 to 9 in character
// mappings, of ambiguous nodes, and of a colour written in a node label.
// The tree drawings and the colours-for-mapping dialog of the window read
// and change it; the window's settings file keeps entries 0 to 10.
#include "output/output.h"

namespace {
constexpr int default_colors[12][3] = {{255, 0, 0},     {0, 0, 255},    {0, 255, 0},     {140, 0, 20},
                                       {0, 180, 255},   {255, 130, 60}, {0, 20, 140},    {0, 110, 0},
                                       {255, 120, 170}, {160, 0, 170},  {160, 160, 160}, {0, 0, 0}};
}  // namespace

int UserColor[13][3] = {{255, 0, 0},     {0, 0, 255},  {0, 255, 0}, {140, 0, 20},    {0, 180, 255},
                        {255, 130, 60},  {0, 20, 140}, {0, 110, 0}, {255, 120, 170}, {160, 0, 170},
                        {160, 160, 160}, {0, 0, 0},    {0, 0, 0}};

void initialize_user_colors() {
  for (int e = 0; e < 12; ++e)
    for (int k = 0; k < 3; ++k) UserColor[e][k] = default_colors[e][k];
}
