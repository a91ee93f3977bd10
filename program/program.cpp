// The program above all folders: the command table, the one place that
// names every handler, and the start that installs it and lets each folder
// fill in its hooks. The order of the table is part of the command language:
// a command word is matched against the entries in this order and the first
// entry that it abbreviates wins ("p" is procedure, "q" is qcollapse, "qu" is
// quote). Entries after the separator are the commands of the macro language.
#include "program/program.h"

#include <iterator>

#include "compare/compare.h"
#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"
#include "help/help.h"
#include "io/io.h"
#include "landmarks/landmarks.h"
#include "lik/lik.h"
#include "links/links.h"
#include "macro/macro.h"
#include "optim/optim.h"
#include "output/output.h"
#include "parallel/parallel.h"
#include "pico/pico.h"
#include "search/newtech/fuse.h"
#include "search/newtech/newtech.h"
#include "search/newtech/xmult.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {
// The separator before the macro commands does nothing; no word can reach it.
void separatorcom() {}

// A word that begins another word must stand above it: run comes before runc, end before
// endbranch, and set before setarray and setloop, since otherwise typing the short word in full
// would pick the longer one. For the same reason a macro command answers only to a prefix that no
// row above it shares: "con" gives condense and "cont" gives continue, "lo" gives log and "loo"
// gives loop. Before inserting or moving a row, check which abbreviations change hands, because
// existing scripts may rely on them. The rows are only roughly alphabetical, so sorting them would
// change the language.
CommandEntry command_table[] = {
    {"absincl", absinclcom, 0, 0x201},
    {"agroup", agroupcom, 0, 0x201},
    {"alltrees", alltreescom, 0, 0x4400},
    {"ancstates", ancstatescom, 0, 0x8200},
    {"apo", apocom, 1, 0x8028},
    {"bbreak", bbreakcom, 1, 0x10},
    {"beep", beepcom, 0, 0x200},
    {"best", bestcom, 1, 0x4420},
    {"bground", bgroundcom, 0, 0x400},
    {"blength", blengthcom, 1, 0x4060},
    {"blocks", blockscom, 0, 0x201},
    {"break", breakcom, 0, 0x200},
    {"bsupport", bsupportcom, 1, 0x2030},
    {"ccode", ccodecom, 0, 0x18200},
    {"cdir", cdircom, 0, 0x400},
    {"change", changecom, 1, 0x8028},
    {"chkmoves", chkmovescom, 1, 0x40e0},
    {"chomo", chomocom, 1, 0x8020},
    {"ckeep", ckeepcom, 0, 0x8200},
    {"cls", clscom, 0, 0x402},
    {"clbuffer", clscom, 0, 0x402},
    {"cnames", cnamescom, 0, 0x8201},
    {"collapse", collapsecom, 0, 0x250},
    {"comcomp", comcompcom, 1, 0x4080},
    {"condense", condensecom, 1, 0x4460},
    {"constrain", constraincom, 0, 0x410},
    {"costs", costcom, 1, 0x19211},
    {"cscores", cscorescom, 1, 0x8060},
    {"cstree", cstreecom, 0, 0x8201},
    {"dcomp", dcompcom, 1, 0x401},
    {"dmerge", xmergecom, 1, 0x401},
    {"drift", driftcom, 1, 0x10},
    {"edit", editcom, 1, 0x4400},
    {"echo", echocom, 0, 0x402},
    {"export", exportcom, 0, 0x406},
    {"exit", haltcom, 0, 0x400},
    {"fit", fitcom, 1, 0x8020},
    {"fillsank", fillsankcom, 0, 0x201},
    {"force", forcecom, 0, 0x211},
    {"freqdifs", freqdifscom, 1, 0xc0},
    {"hambaln", hambalncom, 1, 0x200},
    {"help", helpcom, 0, 0x0},
    {"hold", holdcom, 0, 0x210},
    {"hybrid", hybridcom, 1, 0x410},
    {"ienum", ienumcom, 1, 0x10},
    {"incltax", incltaxcom, 0, 0x400},
    {"info", infocom, 0, 0x420},
    {"log", logcom, 0, 0x6},
    {"lintrees", lintreescom, 0, 0x206},
    {"keep", keepcom, 0, 0x4400},
    {"kleex", kleexcom, 1, 0x410},
    {"length", lengthcom, 1, 0x60},
    {"lik", likcom, 1, 0x400},
    {"lmark", lmarkcom, 1, 0x220},
    {"lmbox", lmboxcom, 0, 0x22},
    {"lmrealign", lmrealigncom, 1, 0x201},
    {"lquote", lquotecom, 0, 0x402},
    {"lset", lsetcom, 0, 0x600},
    {"menu", menucom, 0, 0x0},
    {"majority", majoritycom, 1, 0x2080},
    {"matchtax", matchtaxcom, 1, 0x420},
    {"map", mapcom, 1, 0x8028},
    {"minmax", minmaxcom, 0, 0x8420},
    {"mixtrees", mixtreescom, 1, 0x4080},
    {"mkmap", mkmapcom, 1, 0x20},
    {"mono", monocom, 1, 0x4060},
    {"mrp", mrpcom, 1, 0x400},
    {"mult", multcom, 1, 0x10},
    {"mxram", ramreset, 0, 0x1600},
    {"mxproc", mxproccom, 0, 0x1601},
    {"naked", nakedcom, 0, 0x4202},
    {"nelsen", strictcom, 1, 0x4080},
    {"nstates", nstatescom, 0, 0x201},
    {"outgroup", outgroupcom, 0, 0x201},
    {"procedure", procedurecom, 0, 0x1},
    {"pause", pausecom, 0, 0x400},
    {"pcrprune", pcrprunecom, 1, 0x40c0},
    {"pfijo", pinon_fijocom, 1, 0x10},
    {"piwe", piwecom, 0, 0x10200},
    {"pruncom", pruncomcom, 1, 0x40c0},
    {"prunmajor", prunmajorcom, 1, 0x60c0},
    {"prunnelsen", pruntreecom, 1, 0x60c0},
    {"pruntax", pruntaxcom, 1, 0x4400},
    {"prupdn", prupdncom, 1, 0x60c0},
    {"pxol", parallelcom, 1, 0xc00},
    {"qcollapse", qcollapsecom, 0, 0x210},
    {"qnelsen", qnelsencom, 1, 0x90},
    {"quote", quotecom, 0, 0x402},
    {"quit", haltcom, 0, 0x400},
    {"randtrees", randtreescom, 1, 0x4400},
    {"ratchet", ratchetcom, 1, 0x10},
    {"rcompl", rcomplcom, 1, 0x20},
    {"rdir", rdircom, 0, 0x200},
    {"rebuild", rebuildcom, 1, 0x10},
    {"recons", reconscom, 1, 0x8028},
    {"report", reportcom, 0, 0x200},
    {"reroot", rerootcom, 1, 0x4400},
    {"resample", resamplecom, 0, 0x2030},
    {"resols", resolscom, 1, 0x40e0},
    {"rfreqs", rfreqscom, 1, 0x60e0},
    {"riddup", riddupcom, 1, 0x400},
    {"rseed", rseedcom, 0, 0x600},
    {"run", runcom, 0, 0x801},
    {"runc", runccom, 0, 0xc00},
    {"save", savecom, 1, 0x4004},
    {"screen", screencom, 0, 0x2},
    {"scores", scorescom, 1, 0x4020},
    {"sectsch", sectschcom, 1, 0x10},
    {"shortread", shortreadcom, 1, 0x4001},
    {"shpcomp", shpcompcom, 1, 0x420},
    {"silent", silentcom, 0, 0x202},
    {"slfwt", slfwtoptions, 0, 0x10610},
    {"slaveproc", slaveproccom, 0, 0x800},
    {"smatrix", smatrixcom, 0, 0x18201},
    {"sort", sortcom, 1, 0x4060},
    {"sprdiff", sprdiffcom, 1, 0x4060},
    {"subopt", suboptcom, 0, 0x210},
    {"svtxt", svtxtcom, 1, 0x6},
    {"system", systemcom, 1, 0x400},
    {"tables", tablescom, 0, 0x202},
    {"tagset", set_tagnum, 0, 0x800},
    {"taxcode", taxcodecom, 0, 0x200},
    {"taxlabels", taxnamescom, 0, 0x400},
    {"taxonomy", taxonomycom, 1, 0x4060},
    {"taxname", taxnamecom, 0, 0x200},
    {"tchoose", tchoosecom, 0, 0x4400},
    {"tcomp", tcompcom, 1, 0x40c0},
    {"tequal", tequalcom, 1, 0x4060},
    {"tfuse", tfusecom, 1, 0x10},
    {"tgroup", tgroupcom, 0, 0x4600},
    {"thanks", thankscom, 0, 0x400},
    {"timeout", timeoutcom, 0, 0x600},
    {"tnodes", tnodescom, 1, 0x4020},
    {"tplot", tplotcom, 1, 0x4006},
    {"tread", treadcom, 1, 0x4001},
    {"tsave", tsavecom, 1, 0x4006},
    {"tshrink", tshrinkcom, 0, 0x1202},
    {"tsize", tsizecom, 1, 0x4020},
    {"ttags", showmultvaltree, 0, 0x2402},
    {"tvault", tvaultcom, 0, 0x1},
    {"txtsize", txtsizecom, 0, 0x1006},
    {"tzert", tzertcom, 0, 0x4410},
    {"vlinks", vlinkscom, 1, 0x8200},
    {"vversion", vversioncom, 0, 0x400},
    {"warn", warncom, 0, 0x200},
    {"watch", watchcom, 0, 0x200},
    {"xcomp", xcompcom, 1, 0x8460},
    {"xgroup", xgroupcom, 0, 0x8600},
    {"xinact", xinactcom, 1, 0x8200},
    {"xlinks", xlinkscom, 0, 0x8200},
    {"xmult", xmultcom, 1, 0x10},
    {"xperm", xpermcom, 1, 0x8400},
    {"xpiwe", xpiwecom, 0, 0x10200},
    {"xread", xreadcom, 1, 0x5},
    {"xwipe", xwipecom, 0, 0x400},
    {"unique", uniquecom, 1, 0x60},
    {"unshared", unsharedcom, 0, 0x280},
    {"usminmax", usermincom, 0, 0x200},
    {"window", windowcom, 0, 0x402},
    {"zzz", haltcom, 0, 0x400},
    {"\nMACROS:", separatorcom, 0, 0x0},
    {"bandb", bandbcom, 0, 0x800},
    {"barplot", barplotcom, 0, 0x800},
    {"combine", combinecom, 0, 0x800},
    {"continue", continuecom, 0, 0x800},
    {"copytree", copytreecom, 0, 0x800},
    {"chkbreak", chkbreakcom, 0, 0x800},
    {"cutbranch", cutbranchcom, 0, 0x800},
    {"else", elsecom, 0, 0x800},
    {"end", endcom, 0, 0x800},
    {"endbranch", endbranchcom, 0, 0x800},
    {"endloop", endloopcom, 0, 0x800},
    {"endswap", endswapcom, 0, 0x800},
    {"errmsg", errmsgcom, 0, 0x800},
    {"forfiles", forfilescom, 0, 0x800},
    {"getfname", getfilenamecom, 0, 0x800},
    {"goto", gotocom, 0, 0x800},
    {"hifile", hifilecom, 0, 0x800},
    {"if", ifcom, 0, 0x800},
    {"iternucrecs", iternucrecscom, 1, 0x800},
    {"iterrecs", iterrecscom, 1, 0x800},
    {"killfiles", killfilescom, 0, 0x800},
    {"label", labelcom, 0, 0x800},
    {"loop", loopcom, 0, 0x800},
    {"macfloat", macfloatcom, 0, 0x800},
    {"macro", macrocom, 0, 0x800},
    {"macreport", macreportcom, 0, 0x800},
    {"macseed", macseedcom, 0, 0x800},
    {"maketable", maketablecom, 0, 0x800},
    {"opendlg", opendlgcom, 0, 0x800},
    {"private", privatecom, 0, 0x800},
    {"progress", progresscom, 0, 0x800},
    {"recurse", recursecom, 0, 0x800},
    {"resetswap", resetswapcom, 0, 0x800},
    {"resettime", resettimecom, 0, 0x800},
    {"return", returncom, 0, 0x800},
    {"safe", safecom, 0, 0x800},
    {"set", setcom, 0, 0x800},
    {"setarray", setarraycom, 0, 0x800},
    {"setloop", setloopcom, 0, 0x800},
    {"slaveget", slavegetcom, 0, 0x800},
    {"slaveset", slavesetcom, 0, 0x800},
    {"sprit", macroswapcom, 0, 0x800},
    {"tbrit", macroswapcom, 0, 0x800},
    {"travtree", travtreecom, 1, 0x800},
    {"var", varcom, 0, 0x800},
    {"xend", xendcom, 0, 0x800},
    {nullptr, nullptr, 0, 0},
};

}  // namespace

// A static flag makes every call after the first return at once, so several entry points may call
// this without installing anything twice. The first call works in a fixed order: the heap setup,
// then the command table, then the hooks of each folder. The flag is a plain bool with no lock
// around it, so the first call belongs in single-threaded startup.
void start_program() {
  static bool started = false;
  if (started) return;
  // Set before the work rather than after it, so that a call made from inside one of the install
  // functions returns at once instead of starting the sequence again. It also means that a start
  // cut short by an exception is not repeated by a later call.
  started = true;
  // Runs ahead of the table and of every install call, so whatever it arranges for the heap is in
  // place before any of them executes.
  heap_in_large_pages();
  // The count leaves out the closing row of null pointers: a table of three commands and that row
  // has size 4 and passes 3. The separator row is counted like a command. As the size is taken
  // from the array itself, adding a row needs no change here, but the null row must stay the last
  // one, or a real command would be dropped from the count. Some handlers stand in several rows
  // (haltcom under exit, quit and zzz, clscom under cls and clbuffer, macroswapcom under sprit and
  // tbrit), and each such row counts separately.
  set_command_table(command_table, static_cast<int>(std::size(command_table)) - 1);
  // The layers from the bottom up: a folder's answers to an event run after
  // those of the folders below it.
  install_data();
  // For example, if data and trees both answer the same event, the answer of data runs first, and
  // that of trees can build on what it left. Swapping two of these calls therefore can change
  // results even though each folder still gets installed.
  install_trees();
  install_optim();
  install_io();
  install_output();
  // Search stands above data, trees and optim, whose headers its tree-building header includes, so
  // its hooks have to go in after those of all three.
  install_search();
  install_compare();
  install_macro();
  install_links();
  install_landmarks();
  install_lik();
  install_pico();
  install_parallel();
  // Being last, help answers a shared event after every other folder. The call for a new folder
  // goes at the place of its layer, after the folders it uses and before those that use it, and
  // not simply at the end of this list.
  install_help();
}
