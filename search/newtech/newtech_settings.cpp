// The settings of new-technology searches as one record, for the window's
// dialog that shows them and writes them back when it is accepted.
#include "core/core.h"
#include "search/newtech/fuse.h"
#include "search/newtech/newtech.h"
#include "search/newtech/sectsch.h"
#include "search/newtech/xmult.h"
#include "search/search.h"

// Copies the global parameters of the searches into a NewTechSettings and back again.
// new_tech_settings takes a snapshot and set_new_tech_settings assigns the same fields in the
// other direction, so a field added to the record needs a line in both, or an edit to it is lost
// on the way. Neither checks ranges. apply_search_level bypasses the record and hands its two
// numbers to calculate_search_parms.
NewTechSettings new_tech_settings() {
  NewTechSettings s;
  s.hits = xmult_hits;
  s.replications = xmult_replications;
  s.update = xmult_update;
  s.autoconst = xmult_autoconst;
  s.chklevel = xmult_chklevel;
  s.targetscore = xmult_targetscore;
  s.giveupscore = xmult_giveupscore;
  s.rss = xmult_rss;
  s.css = xmult_css;
  s.xss = xmult_xss;
  s.ratchet = xmult_ratchet;
  s.drift = xmult_drift;
  // Not the same setting as s.fuserounds below: this field carries xmult_fuse_rounds, the other
  // the global fuserounds.
  s.fuse = xmult_fuse_rounds;
  s.consense = xmult_consense;
  s.confactor = xmult_confactor;
  s.conbase = xmult_conbase;
  s.multiply = xmult_multiply;
  s.dumpfuse = xmult_dumpfuse;
  s.gfuse = xmult_gfuse;
  s.ratiters = ratiters;
  s.ratshift = ratshift;
  s.ratequals = ratequals;
  s.ratupfact = ratupfact;
  s.ratdnfact = ratdnfact;
  s.rathard = rathard;
  s.ratgiveupperc = ratgiveupperc;
  s.dft = drift_settings;
  s.sec = sector_settings;
  s.fusetakequals = fusetakequals;
  s.fuserounds = fuserounds;
  s.fusebeststart = fusebeststart;
  s.fusekeepall = fusekeepall;
  s.fuseminfork = fuseminfork;
  s.choose_bestonly = choose_bestonly;
  s.fuseswapit = fuseswapit;
  return s;
}

// Overwrites every one of these globals, whatever the caller meant to change. Start from the
// record new_tech_settings returns and edit that; a record filled only in part would replace the
// remaining settings too.
void set_new_tech_settings(const NewTechSettings& s) {
  xmult_hits = s.hits;
  xmult_replications = s.replications;
  xmult_update = s.update;
  xmult_autoconst = s.autoconst;
  xmult_chklevel = s.chklevel;
  xmult_targetscore = s.targetscore;
  xmult_giveupscore = s.giveupscore;
  xmult_rss = s.rss;
  xmult_css = s.css;
  xmult_xss = s.xss;
  xmult_ratchet = s.ratchet;
  xmult_drift = s.drift;
  xmult_fuse_rounds = s.fuse;
  xmult_consense = s.consense;
  xmult_confactor = s.confactor;
  xmult_conbase = s.conbase;
  xmult_multiply = s.multiply;
  xmult_dumpfuse = s.dumpfuse;
  xmult_gfuse = s.gfuse;
  ratiters = s.ratiters;
  ratshift = s.ratshift;
  ratequals = s.ratequals;
  ratupfact = s.ratupfact;
  ratdnfact = s.ratdnfact;
  rathard = s.rathard;
  ratgiveupperc = s.ratgiveupperc;
  drift_settings = s.dft;
  sector_settings = s.sec;
  fusetakequals = s.fusetakequals;
  fuserounds = s.fuserounds;
  fusebeststart = s.fusebeststart;
  fusekeepall = s.fusekeepall;
  fuseminfork = s.fuseminfork;
  choose_bestonly = s.choose_bestonly;
  fuseswapit = s.fuseswapit;
}

void apply_search_level(double level, double taxa) { calculate_search_parms(level, taxa); }
