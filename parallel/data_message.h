// The data message that a job's tasks receive from their master: the whole
// data set with every setting (multicast on TAG_DATA), then each task's own
// part, its seeds, numbers and trees (TAG_TREES). The master packs them from
// the state in force; a task reads them whole and checks them before it
// changes anything, then lays out the data set they describe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "landmarks/landmarks.h"
#include "links/links.h"
#include "parallel/messages.h"
#include "search/search.h"

// Bounds of what a data message may announce.
constexpr int MAX_MESSAGE_TAXA = 1 << 20;
constexpr int MAX_MESSAGE_CHARS = 1 << 24;
constexpr int MAX_MESSAGE_NAMESIZE = 4096;
constexpr int MAX_MESSAGE_TREEGROUPS = 1 << 16;
constexpr int MAX_DIRNAME = 249;  // characters of the disk-data directory
constexpr int MIN_TASK_ARENA = 750000;

// Packs the matrix rows of taxa from .. to - 1 in the cell width in force.
void pack_rows(OutMessage& out, int from, int to);

// The error margins of landmark searches, which travel in the landmark block.
struct LandmarkMargins {
  double plandsch_errmarg = 0;
  int sample_configs = 0;
  int late[ERRMARG_STAGES] = {};
  double stage[ERRMARG_STAGES] = {};
  int numstages = 0;
};
// The landmark block: written from the landmark data of a data set of chars
// characters; read for taxa and chars, every count checked against them and
// against the block's own sums (throws BadMessage).
void send_landata(OutMessage& out, const LandmarkTransfer& t, const LandmarkMargins& m, int chars);
void receive_landata(InMessage& in, int taxa, int chars, LandmarkTransfer& t, LandmarkMargins& m);

// A name of fixed width: Namesize bytes, cut and zero-filled.
void add_fixed_name(OutMessage& out, const char* name);
// The host groups: their word, names, membership words and the host names.
void add_host_groups(OutMessage& out);

// The character-dependence block: written from the dependences of a data
// set of chars characters; read for chars, every character, state, count
// and condition checked (throws BadMessage).
void send_links(OutMessage& out, const LinkTransfer& t, int chars);
void receive_links(InMessage& in, int chars, LinkTransfer& t);

// One character's settings as they travel.
struct SentCharacter {
  int weight = 1, usermin = 0, setcode = 0;
  uint8_t datatype = 0, continuous = 0, active = 1, additive = 0, sankoff = 0, cstree = 0, ancestral = 0, autosank = 0;
  int internal = 0, block = 0;
  uint8_t fixwt = 0;                // constant weight under extended implied weighting
  int isinset = -1;                 // weighting set (-1: none)
  double userk = -1;                // the character's own k
  std::vector<int> costs;           // maxstate x maxstate, row by row (empty: not sent)
  bool named = false;               // a name or state names travel
  std::string name;                 // empty: unnamed
  std::vector<std::string> states;  // state names (empty string: unnamed)
};

struct SectorExtras;
// Everything the data message holds, as the task reads it.
struct ReceivedData {
  int sector = 0, communication_interval = 0, encoding = 0, namesize = 0, allow_taxonomy = 0;
  int dopiwe = 0, doautowt = 0, allow_sankoff = 0, ss_maxrecurse = 0, userdef_weighting_func = 0;
  int userdef_fit_size = 0, table_precision = 0;
  double konk = 0;
  std::string mastername, instructions;
  uint64_t ramneeded = 0;
  std::vector<double> sl_values;  // 13 when doautowt
  int nt = 0, nc = 0, celldim = 1, use_disk_data = 0;
  std::string dirfilename;
  // The cells, nt x nc taxon by taxon, at the width they travel in (celldim
  // bytes): only the vector of that width holds them (none with disk data).
  std::vector<uint8_t> cells1;
  std::vector<uint16_t> cells2;
  std::vector<uint32_t> cells4;
  std::vector<uint32_t> row(int t) const;  // the cells of taxon t, whatever their width
  std::vector<std::string> taxnames;
  std::vector<uint8_t> taxact;
  int mem_slack_for_sectors = 0, xdopiwe_stat = 0, xdopiwe_numsets = 0;
  double xdopiwe_factor = 0, xdopiwe_eqsteps = 0, xdopiwe_user_factor = 0, multik_missfactor = 0, multik_maxprop = 0;
  int multik_is_on = 0;
  std::vector<int> sisters;
  int do_pswap = 0, clustersize = 0, num_treegroups = 0;
  LandmarkTransfer land;  // landnc 0: no landmark characters
  LandmarkMargins land_margins;
  LinkTransfer links;  // xlinks_allowed 0: links disabled
  int maxtrees = 0;
  std::vector<uint32_t> taxgroup, chargroup, treegroupdef;
  std::vector<std::string> treegroupnames, taxgroupnames, chargroupnames;  // in group order
  uint32_t taxgroupdef = 0, chargroupdef = 0, hostgroupdef = 0;
  std::vector<std::string> hostgroupnames;  // 32, by group
  std::vector<uint32_t> hostgroup;          // HOSTGROUP_HOSTS words when hostgroupdef
  std::vector<std::string> cluhosnams;
  std::vector<double> userdef_fitf;
  int tags = 0;                      // tree tags travel
  std::vector<int> txtr;             // the tag tree (nodz entries)
  std::vector<std::string> txtrmsg;  // one tag text per node slot
  int maxstate = 0, cnames = 0, types_read = 0, nblocks = 0;
  std::vector<SentCharacter> characters;
  int consttag = 0, do_constraints = 0, constnum = 0, anticonstnum = 0;
  std::vector<uint32_t> constrows, anticonstrows;  // nt rows of (groups + 15) / 16 words
  std::vector<int> constree;                       // nodz entries (empty: none)
  std::shared_ptr<SectorExtras> sector_items;      // the sector form's own items (sector non-zero)
};

// A task's own part: its seeds, numbers and trees.
struct TaskPart {
  int ranseed = 0, seed = 0, plevel = 1, myslavenum = 0;
  std::vector<int> chain;  // the sender's chain of task numbers (levels 2 to 9)
  int with_groups = 0;
  std::vector<std::vector<int>> trees;
  std::vector<std::vector<uint32_t>> groups;
};

// The master's side: the data message for the tasks sisters, packed from the
// state in force (errs when the data set holds what cannot travel yet).
void pack_full_data(OutMessage& out, const std::vector<int>& sisters);
// The part of task i of the job, with the trees listed.
void pack_task_part(OutMessage& out, int task, const std::vector<int>& trees);

// The task's side: reads the whole message, checking every count and range
// (throws BadMessage); nothing is changed.
ReceivedData read_data_message(InMessage& in);
// The head both forms share, from the communication interval to the taxon
// names (d.sector tells the form: a sector has no disk data or taxonomy).
void read_message_head(InMessage& in, ReceivedData& d);
TaskPart read_task_part(InMessage& in, int nodz_of_data, int groupcells);
// The items a sent character starts with in either form: under extended
// implied weighting its constant-weight flag, weighting set (-1 to most_set)
// and own k; then its weight, minimum and set code.
void read_character_weights(InMessage& in, const ReceivedData& d, SentCharacter& c, int most_set);
// A character's cost table into costs (ms x ms, row by row): a byte 0 for the
// plain table, which the sender leaves out (diagonal on the diagonal, 1
// elsewhere), or a byte 1 and the rows from the last row down.
void read_cost_table(InMessage& in, std::vector<int>& costs, int ms, int diagonal);
// The constraints block of either form, for a task of d.nt terminals.
void get_constraints_from_master(InMessage& in, ReceivedData& d);
// Lays out the data set and settings received, then the task's trees.
void apply_received_data(const ReceivedData& d);
void apply_task_part(const TaskPart& part);

// Why disk data could not be read: the reason and the name or path concerned
// (no reason: read).
struct DiskDataFailure {
  const char* reason = nullptr;
  std::string what;
};
// Disk data: reads the matrix of the received data set from ".xol_tmpfile"
// in directory dir (empty: the working directory, which stays the task's
// working directory) into cells.
DiskDataFailure read_disk_matrix(const std::string& dir, int characters, int taxa, int cell_bytes,
                                 std::vector<uint32_t>& cells);
