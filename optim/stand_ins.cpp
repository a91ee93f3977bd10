// Stand-ins for the Parts of character optimisation not built yet.
#include "core/core.h"
#include "data/data.h"
#include "optim/char_passes.h"
#include "optim/collapsing_rules.h"
#include "optim/cost_tables.h"
#include "optim/optim.h"
#include "optim/packing.h"

// The default collapsing rule (minimum length zero): marks nothing yet.
void rule_1() {}
// Gives back the weights the search packing scaled; nothing is ever scaled yet.
void real_wt_reset() {}
// Marks the trees in memory as in packed numbering; trees are never packed yet.
void reaffirm_packed_trees() {}
// smatrix <: the user maxima of Sankoff characters are not built yet.
void ban_unobserved_states() { errmsg("Banning unobserved states is not available yet"); }
// smatrix & and |: the recoding of inapplicables as Sankoff characters is not built yet.
void auto_inappsank() { errmsg("Recoding inapplicables as sankoff characters is not available yet"); }
void undo_auto_inappsank() { errmsg("Recoding inapplicables as sankoff characters is not available yet"); }
// Self-weighted optimisation of a tree and of one character is not built yet.
double selfoptimize(int*, int) { errmsg("Self-weighted optimization is not available yet"); }
double unichar_uniselfo(const int*, int) { errmsg("Self-weighted optimization is not available yet"); }
// Self-weighting memory: laid out only while self-weighting is on, which cannot be used yet.
void set_slmem(int) {
  if (dopiwe && doautowt) errmsg("Self-weighted optimization is not available yet");
}

// The packed search data, at rest until the packer lays them out: nothing is packed.
int nc2 = 0, nc4 = 0, nc8 = 0, nc16 = 0, nc32 = 0, ncsan16 = 0, ncsan32 = 0;
int nc2cells = 0, nc4cells = 0, nc8cells = 0;
int nc2_64 = 0, nc4_64 = 0, nc8_64 = 0;
int char_cells = 0;
int type32shift = 0, san16shift = 0, san32shift = 0;
int have_unpacked = 0;
int num_packed_chars = 0;
int non_sankoff_chars = 0, belowsan = 0;
int totnc = 0;
int nform = 0;
int step_lag = 0;
double continuous_step_lag = 0;
int true_num_cont = 0, num_cont = 0;
int uniform_weights = 0;
int store_individual_weights = 0;
int num_sankoff_chars = 0, have_asymmetric = 0;
int use_alt_bit_searches = 0;
int trees_are_packed = 0;
int* gotopack = nullptr;
PackedNodeSets* pembas = nullptr;
PackedNodeSets* pem = nullptr;
PackedNodeSets *spem16 = nullptr, *xpem32 = nullptr, *spemsan16 = nullptr, *xpemsan32 = nullptr;
PackedCharRecord* indcc = nullptr;
int* globwts = nullptr;
SankoffNodeCosts *costmat = nullptr, *wkcostmat = nullptr;
ContinuousNodeRows* contmat = nullptr;
ContinuousRecord* contcodes = nullptr;
NodeCluster* clusmat = nullptr;
int maxclustnum = 0;
CandidateMove* gooddest = nullptr;
int *cladsz = nullptr, *rootlist = nullptr, *deslist = nullptr, *reoplist = nullptr, *bufnodsize = nullptr,
    *distoroot = nullptr, *tmptbuf = nullptr;
int *nodsuprt = nullptr, *tmpsuprt = nullptr;
int *sectonod = nullptr, *nodtosect = nullptr, *xrandseq = nullptr, *tbuf_ratss = nullptr, *buf_pinfij = nullptr,
    *nodzx32bits = nullptr;
uint64_t* nodzx64bits = nullptr;
int *isinclu = nullptr, *buf_isinclu = nullptr, *nodzin = nullptr, *old_isinclu = nullptr, *nuclulist = nullptr;
int *tbrbufsteps = nullptr, *conttbrbufsteps = nullptr;
// Asymmetric costs under TBR: no search memory holds them yet.
int* lookdn_cost = nullptr;
int** lookdn_indcost = nullptr;
// Intersection clusters: no search memory holds them yet.
uint32_t** onlymissmat = nullptr;
int onlymissmat_size = 0;
// Weighting sets without landmark characters: all of them, as no landmark sets are packed yet.
int xdopiwe_non_landsets = 0;
// Constraint pseudo-characters: the constraint packing is not built, so none are in force.
int use_matconstraints = 0, cncpos = 0;
PackedNodeSets* cpempos = nullptr;
int32_t* cpossteps = nullptr;
// Every packed weighting set's extra steps back to its base: the whole data's base, as no sector is packed yet.
void set_all_wtsets_to_zero() {
  for (int s = 0; s < xdopiwe_numpacksets; ++s) xdopiwe_setlist[s].current_steps = xdopiwe_setlist[s].full_base;
}
