#include "gui/dialogs/supertrees_text.h"

#include "core/core.h"

SupertreeSettings supertree_settings;

std::string supertree_command(const SupertreeSettings& s) {
  std::string text;
  if (s.randomizations)
    text = fmt("mixtr  =%i ; ", s.randomizations);
  else if (s.stabilizations)
    text = fmt("mixtr  =[%i %i] ; ", s.stabilizations, s.every);
  else
    text = "mixtr  ;";
  // Saving the tree to RAM: the first blank after the command word is "*".
  if (!s.output) text[5] = '*';
  return text;
}

void invert_taxon_scope(int* taxon_scope, int taxa) {
  if (!taxon_scope) return;
  for (int i = 0; i < taxa; ++i) taxon_scope[i] = taxon_scope[i] == 1 ? 0 : 1;
}
