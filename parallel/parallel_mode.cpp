// Parallel mode: the program joins the PVM virtual machine that the user
// started, keeps its host table with the master's host first, names sets of
// hosts (host groups, host lists) and leaves the machine again.
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "parallel/jobs.h"
#include "parallel/messages.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"

// Entering reads the host table from PVM, puts it in a fixed order and then carries the group
// words over, since everything here refers to a host by its position in hostsinfo. numhosts
// doubles as the mode's switch: it is positive while the mode is on and -1 once the mode is left
// or entering fails. Group membership is one 32-bit word per host, bit g standing for group g. The
// commands that list, group or pause hosts work on this shared table, so they need an entry first.
int numhosts = -1, narchs = -1;
std::vector<PvmHost> hostsinfo;
int myhostnum = -1, masterhostnum = -1, parenthostnum = -1;
std::string mastername;
int hosts_at_last_entry = -1;
std::vector<std::string> cluhosnams;
std::vector<int> userload;
int use_userload = 0;

namespace {

// The host groups' own storage: their words, and 32 names of Namesize bytes
// (laid out again when Namesize has changed).
std::vector<uint32_t> hostgroup_words(HOSTGROUP_HOSTS, 0);
std::vector<std::vector<char>> hostgroup_name_store;
std::vector<char*> hostgroup_name_table;

// The buffers change only when Namesize does. The strings are then copied, cut to the new size,
// and the zero fill leaves a terminator in the last byte. The pointer table has to be rebuilt
// afterwards because the old buffers are gone. hostgroupname is null until the first call, so
// whatever uses group names calls this first.
void lay_out_group_names() {
  const size_t size = static_cast<size_t>(Namesize > 0 ? Namesize : 1) + 1;
  if (hostgroup_name_store.size() == 32 && hostgroup_name_store[0].size() == size) return;
  std::vector<std::vector<char>> names(32, std::vector<char>(size, '\0'));
  for (size_t g = 0; g < hostgroup_name_store.size() && g < 32; ++g)
    std::strncpy(names[g].data(), hostgroup_name_store[g].data(), size - 1);
  hostgroup_name_store = std::move(names);
  hostgroup_name_table.assign(32, nullptr);
  for (int g = 0; g < 32; ++g) hostgroup_name_table[g] = hostgroup_name_store[g].data();
  hostgroupname = hostgroup_name_table.data();
}

std::string saved_name(const std::string& name) {
  const size_t most = Namesize > 1 ? static_cast<size_t>(Namesize - 1) : 0;
  return name.substr(0, std::min(most, name.size()));
}

void save_host_names() {
  cluhosnams.clear();
  for (int i = 0; i < numhosts && i < HOSTGROUP_HOSTS; ++i) cluhosnams.push_back(saved_name(hostsinfo[i].name));
}

// The host groups follow the hosts by name from the last entering to this one.
void chk_hostgroups() {
  // Names are saved even when no group is defined: groups may be made before the next entering,
  // which then needs these names to compare with.
  if (!hostgroupdef || hosts_at_last_entry < 0) {
    save_host_names();
    return;
  }
  // The new words are gathered apart from the old ones, because writing in place could overwrite a
  // word not yet read. With hosts a, b, c holding 1, 0, 1 and b gone, a and c get 1 and 1. A host
  // that is new starts at 0, in no group.
  std::vector<uint32_t> masks(HOSTGROUP_HOSTS, 0);
  bool changed = hosts_at_last_entry != numhosts;
  const int old_hosts = std::min({hosts_at_last_entry, HOSTGROUP_HOSTS, static_cast<int>(cluhosnams.size())});
  for (int p = 0; p < old_hosts; ++p) {
    int found = -1;
    for (int q = 0; q < numhosts && q < HOSTGROUP_HOSTS && found < 0; ++q)
      if (saved_name(hostsinfo[q].name) == cluhosnams[p]) found = q;
    if (found < 0)
      changed = true;
    else
      masks[found] = hostgroup[p];
  }
  if (changed) {
    newln();
    joinem("NOTE: cluster has changed; host-groups will be updated");
    newln();
  }
  for (int q = 0; q < numhosts && q < HOSTGROUP_HOSTS; ++q) hostgroup[q] = masks[q];
  save_host_names();
}

// Puts this process's records in their places: the master's host first and,
// in a task, its own host second.
void reorder_hosts() {
  const int mine = pvmlink::tidtohost(pvmlink::mytid());
  const int parent_host = iamslave ? pvmlink::tidtohost(pvmlink::parent()) : -1;
  int me = -1, parent = -1, master = -1;
  for (int i = 0; i < numhosts; ++i) {
    if (hostsinfo[i].tid == mine && me < 0) me = i;
    if (iamslave && hostsinfo[i].tid == parent_host && parent < 0) parent = i;
    if (iamslave && hostsinfo[i].name == mastername && master < 0) master = i;
  }
  // Swapping two records also moves the indexes that point at them. For a task on w with the table
  // w, x, m and the master m, the first swap gives m, x, w and turns me from 0 into 2; the second
  // then gives m, w, x. With a stale me of 0 the second swap would move the master away.
  auto swap_records = [&](int a, int b) {
    std::swap(hostsinfo[a], hostsinfo[b]);
    for (int* at : {&me, &parent, &master}) {
      if (*at == a)
        *at = b;
      else if (*at == b)
        *at = a;
    }
  };
  if (!iamslave) {
    if (me >= 0) mastername = hostsinfo[me].name.substr(0, MASTERNAME_SIZE - 1);
    if (numhosts > 1 && me > 0) swap_records(me, 0);
    myhostnum = 0;
    masterhostnum = 0;
    return;
  }
  if (numhosts > 1) {
    if (master > 0) swap_records(master, 0);
    if (me >= 0 && me != 1) swap_records(me, 1);
    myhostnum = 1;
  } else {
    myhostnum = 0;
  }
  masterhostnum = 0;
  // Read only after the swaps, so it is the parent's final position, or -1 if no host matched.
  parenthostnum = parent;
}

}  // namespace

// Namespace-scope objects are initialised in the order of their definition here, so
// hostgroup_words must stay above this line. The pointer is taken once; resizing that vector would
// leave it dangling.
uint32_t* hostgroup = hostgroup_words.data();
uint32_t hostgroupdef = 0;
char** hostgroupname = nullptr;

void enter_parallel_mode(const char* word) {
  lay_out_group_names();
  const bool was_on = numhosts > 0;
  // Taken before numhosts is overwritten below, as chk_hostgroups needs the earlier count.
  if (hostgroupdef) hosts_at_last_entry = numhosts;
  std::vector<PvmHost> hosts;
  int archs = 0;
  if (pvmlink::mytid() < 0 || pvmlink::config(hosts, &archs) < 0 || hosts.empty()) {
    // A failed entering turns the mode off even if it was on before.
    narchs = numhosts = -1;
    newln();
    myp("Can't enter parallel interface (make sure PVM is running)");
    if (pvmlink::refused_as_root()) myp("\nP-XOL: PVM runs for root only where PVM_ALLOW_ROOT is set");
    return;
  }
  hostsinfo = std::move(hosts);
  numhosts = static_cast<int>(hostsinfo.size());
  narchs = archs;
  if (word && !was_on) {
    myp("P-XOL: %s parallel mode (%i hosts). Mode: PVM", word, numhosts);
  }
  // The order matters: chk_hostgroups stores words by position, so the hosts must already be in
  // their final places.
  reorder_hosts();
  chk_hostgroups();
  // Raw data is used when the hosts share one architecture. ForceEncode replaces this choice
  // unless it is 1.
  EncodType = narchs <= 1 ? pvmlink::DATA_RAW : pvmlink::DATA_DEFAULT;
  if (ForceEncode != 1) EncodType = ForceEncode;
}

void exit_parallel_mode() {
  if (numhosts <= 0) return;
  if (any_job_active()) warnem("closing parallel mode will kill all active jobs");
  // Jobs are told to stop while the link to PVM still exists; after pvmlink::exit the message
  // could not go out.
  send_control_to_all_jobs(WORD_KILL);
  end_kept_tasks();
  pvmlink::exit();
  myp("P-XOL: exitting parallel mode...");
  narchs = numhosts = -1;
  notime();
}

// With data loaded this enters the mode, or refreshes the table without a message if it is already
// on, and gives -1 on failure. Without data numhosts stays untouched, so chk_if_parallel can still
// refuse after a positive answer here.
int pgive_numhosts() {
  if (data_hooks.loaded()) {
    enter_parallel_mode(numhosts > 0 ? nullptr : "Entering");
    return numhosts;
  }
  // Without data the host table is only looked at.
  std::vector<PvmHost> hosts;
  int archs = 0;
  if (pvmlink::mytid() < 0 || pvmlink::config(hosts, &archs) < 0) return 0;
  return static_cast<int>(hosts.size());
}

int chk_if_parallel(const char* what) {
  if (numhosts > 0) return numhosts;
  errmsg("P-XOL: must enter parallel mode before", what);
}

void report_hosts() {
  newln();
  joinem(fmt("List of hosts (total=%i):\n\n", numhosts));
  for (int i = 0; i < numhosts; ++i) {
    const PvmHost& h = hostsinfo[i];
    joinem(fmt("   Host %3i: %12s (arch=%s, tid=%x, speed=%i)\n", i, h.name, h.arch, h.tid, h.speed));
  }
  newln();
}

// Group 0 holds the chosen hosts, and the other bits of each word are kept: a word of 6 becomes 7
// when chosen, and 7 becomes 6 when not. With only_group the other groups lose just their bit in
// hostgroupdef. Hosts past the end of chosen count as not chosen.
void set_window_hosts(const std::vector<char>& chosen, bool only_group) {
  lay_out_group_names();
  hostgroupdef = only_group ? 1u : (hostgroupdef | 1u);
  std::strncpy(hostgroupname[0], "Selected_Hosts", hostgroup_name_store[0].size() - 1);
  for (int i = 0; i < numhosts && i < HOSTGROUP_HOSTS; ++i) {
    const bool in = i < static_cast<int>(chosen.size()) && chosen[static_cast<size_t>(i)];
    hostgroup[i] = in ? (hostgroup[i] | 1u) : (hostgroup[i] & ~1u);
  }
}

void rd_hostgroups() {
  lay_out_group_names();
  if (numhosts > HOSTGROUP_HOSTS)
    mywarn("Groups can be defined for up to 1000 hosts;\n    only the first 1000 of %i will be considered", numhosts);
  std::vector<std::string> names;
  std::vector<char*> itemnames;
  for (int i = 0; i < numhosts && i < HOSTGROUP_HOSTS; ++i) names.push_back(hostsinfo[i].name);
  // Pointers are taken only once names is full, since a growing vector moves its strings.
  for (std::string& n : names) itemnames.push_back(n.data());
  GroupKind k;
  k.which = GroupKind::Hosts;
  k.kind = "hosts";
  k.count = static_cast<int>(names.size());
  k.names = hostgroupname;
  k.itemnames = itemnames.empty() ? nullptr : itemnames.data();
  k.words = hostgroup;
  k.defined = &hostgroupdef;
  group_command(k);
}

// The mask needs room for numhosts entries. Loads start again from 0 at each call: with hosts 0
// and 2 of three included and a count of 4 for host 0 alone, userload becomes 4, 0, 1.
int read_host_scope(signed char* mask) {
  std::vector<std::string> names;
  std::vector<const char*> pointers;
  for (const PvmHost& h : hostsinfo) names.push_back(h.name);
  for (const std::string& n : names) pointers.push_back(n.c_str());
  userload.assign(numhosts > 0 ? numhosts : 0, 0);
  use_userload = 0;
  ItemCounts counts;
  const int given = read_scope(mask, 0, numhosts, "host", pointers.empty() ? nullptr : pointers.data(), "]", &counts);
  // Included hosts named without a count take one task.
  for (int i = 0; i < numhosts; ++i)
    if (mask[i] > 0)
      userload[i] = i < static_cast<int>(counts.count.size()) && counts.count[i] > 0 ? counts.count[i] : 1;
  use_userload = counts.given;
  return given;
}

// A task belongs to a listed host when the tid from tidtohost equals that host's tid in hostsinfo.
// The closing message counts the hosts listed, including those where no task runs.
void pause_tasks_in_host(int pause) {
  std::vector<signed char> mask(numhosts > 0 ? numhosts : 1, 0);
  read_host_scope(mask.data());
  int listed = 0;
  for (int i = 0; i < numhosts; ++i) listed += mask[i] > 0;
  std::vector<int> tids;
  for (int tid : tasks_of_active_jobs()) {
    const int host = pvmlink::tidtohost(tid);
    for (int i = 0; i < numhosts; ++i)
      if (mask[i] > 0 && hostsinfo[i].tid == host) tids.push_back(tid);
  }
  ControlMessage word;
  word.word = pause ? WORD_PAUSE : WORD_RESUME;
  if (!tids.empty()) send_control(tids, word);
  myp(pause ? "P-XOL: paused all tasks in %i host(s)" : "P-XOL: resumed all tasks in %i host(s)", listed);
}
