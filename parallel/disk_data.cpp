// Disk data on the hosts: `pxol setdata` writes the matrix once into the
// file ".xol_tmpfile" of a directory on each host, through short-lived
// setter tasks fed chunk by chunk; jobs launched on disk data then send only
// the directory, and each task reads the matrix from its host's file.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "parallel/data_message.h"
#include "parallel/jobs.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"

// The master sends each setter a header (directory, dimensions, rows per chunk) and then the rows
// chunk by chunk, going on only when all its tasks have acknowledged the last chunk. A setter
// collects the matrix in memory and then writes a text line of counts followed by raw rows. A
// later read compares those counts with its own before taking any row. dirfilename carries the
// directory into the header, while curjob and its joblist slot carry the task ids, so both must be
// set before sending starts. A setter process does not return to its caller: it ends after its
// last answer, or when its parent is gone.
std::string dirfilename;

namespace {

// A relative name: writer and reader both change to the data directory first, or stay in the
// current one when the directory is empty.
constexpr const char* DISK_FILE = ".xol_tmpfile";
constexpr int64_t CHUNK_BYTES = 134217727;

long long seconds_now() {
  using namespace std::chrono;
  // The steady clock is unaffected by changes of the system time; only differences between two
  // readings mean anything.
  return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

// Rows per chunk: enough rows to pass the chunk size, at most all taxa.
int rows_per_chunk(int taxa, int64_t row_bytes) {
  // The chunk size is a threshold, not a cap. With rows of 1,000,000 bytes, 134217727 / 1000000 +
  // 1 gives 135 rows, or 135,000,000 bytes. A row larger than the threshold travels alone, and the
  // inner max avoids a division by zero when there are no characters.
  if (taxa < 2 || row_bytes > CHUNK_BYTES) return 1;
  return static_cast<int>(std::min<int64_t>(CHUNK_BYTES / std::max<int64_t>(row_bytes, 1) + 1, taxa));
}

// The directory word: up to a blank, ";" or "]" (at most MAX_DIRNAME characters).
std::string read_directory_word(const char* stops) {
  std::string word;
  while (true) {
    const int c = gtch();
    if (c <= 0 || std::strchr(stops, c)) {
      // The stopping character goes back to the input, so the caller can still test for the
      // closing "]" or the ";".
      ungtch();
      break;
    }
    if (word.size() >= static_cast<size_t>(MAX_DIRNAME)) errmsg("P-XOL: disk data directory name too long");
    word += static_cast<char>(c);
  }
  return word;
}

// The setter waits for the next message of its parent; it ends when the
// parent is gone (checked every check_seconds).
void setter_wait(int dad, int check_seconds) {
  // check_seconds is no time limit: a living parent may stay silent for longer, and the wait
  // simply goes on.
  long long last = seconds_now();
  while (pvmlink::probe(dad, TAG_DISK_DATA) <= 0) {
    if (seconds_now() - last >= check_seconds) {
      last = seconds_now();
      if (pvmlink::pstat(dad) != 0) {
        pvmlink::exit();
        std::_Exit(0);
      }
    }
    usleep(1000);
  }
}

}  // namespace

// Does not return, so callers need no exit path of their own after it. The 0 it sends makes the
// master's wait for acknowledgements fail at once instead of running on.
void dsk_set_bail(const char* reason, const std::string& what) {
  std::fprintf(stderr, "Problems creating disk file...%s, %s\n", reason, what.c_str());
  std::fflush(stderr);
  const Keep<int> portable(EncodType, 0);
  OutMessage().add_int(0).send(pvmlink::parent(), TAG_DISK_ACK);
  pvmlink::exit();
  std::_Exit(0);
}

bool prepare_disk_data_in_hosts() {
  const ParallelJob& job = joblist[curjob];
  const std::vector<int> tids(job.task_ids, job.task_ids + job.num_tasks);
  const Keep<int> portable(EncodType, 0);
  // The product is formed in 64 bits, since characters times cell size can exceed an int.
  const int rows = rows_per_chunk(nt, static_cast<int64_t>(nc) * celldim);
  {
    OutMessage first;
    first.add_int(static_cast<int>(dirfilename.size()));
    // The length excludes the terminating zero but the bytes include it: "/tmp" is sent as 4
    // followed by 5 bytes. For an empty name only the 0 is sent, and the setter skips the bytes
    // accordingly.
    if (!dirfilename.empty()) first.add_bytes(dirfilename.c_str(), static_cast<int>(dirfilename.size()) + 1);
    first.add_int(nc).add_int(nt).add_int(celldim).add_int(rows);
    if (!first.mcast(tids, TAG_DISK_DATA)) return false;
  }
  // Division rounded up: 300 taxa at 135 rows give (300 + 134) / 135 = 3 chunks, covering rows
  // 0-134, 135-269 and 270-299. The setter derives the same split from the header, as chunks carry
  // no row numbers.
  const int chunks = (nt + rows - 1) / rows;
  for (int k = 0; k < chunks; ++k) {
    dildit(k, chunks, "Setting disk data");
    OutMessage chunk;
    pack_rows(chunk, k * rows, std::min(nt, (k + 1) * rows));
    if (!chunk.mcast(tids, TAG_DISK_DATA)) return false;
    const long long sent = seconds_now();
    std::vector<bool> acknowledged(tids.size(), false);
    size_t waiting = tids.size();
    long polls = 0;
    while (waiting) {
      for (size_t i = 0; i < tids.size(); ++i) {
        if (acknowledged[i] || pvmlink::probe(tids[i], TAG_DISK_ACK) <= 0) continue;
        int answer = 0;
        try {
          InMessage in(tids[i], TAG_DISK_ACK);
          answer = in.get_int();
          in.finish();
        } catch (const BadMessage& bad) {
          report_bad_message(TAG_DISK_ACK, tids[i], bad);
        }
        if (answer != 1) return false;
        acknowledged[i] = true;
        --waiting;
      }
      if (!waiting) break;
      if (giveuptime > 0 && seconds_now() - sent > giveuptime) return false;
      // A setter that is gone will never answer.
      if (++polls % 1000 == 0)
        for (size_t i = 0; i < tids.size(); ++i)
          if (!acknowledged[i] && pvmlink::pstat(tids[i]) != 0 && pvmlink::probe(tids[i], TAG_DISK_ACK) <= 0)
            return false;
      usleep(1000);
    }
  }
  return true;
}

void set_disk_data() {
  // The "=" form only records the directory for later use and starts no tasks.
  if (peep() == '=') {
    gtnb();
    while (peep() == ' ') gtch();
    dirfilename = read_directory_word(" \t\n;");
    if (dirfilename.empty())
      myp("P-XOL: setting disk data directory as default");
    else
      myp("P-XOL: setting disk data directory as %s", dirfilename);
    return;
  }
  int slot = -1;
  for (int j = 0; j < MAX_JOBS && slot < 0; ++j)
    if (!joblist[j].in_use) slot = j;
  if (slot < 0) errmsg(fmt("P-XOL: cannot run more than %i jobs at the same time!", MAX_JOBS));
  select_sectors = 0;
  std::string dir;
  if (peep() == '[') {
    gtnb();
    while (peep() == ' ') gtch();
    dir = read_directory_word(" \t\n;]");
    if (gtnb() != ']') errmsg("P-XOL: expected \"]\" after the disk data directory");
  }
  // Without brackets this clears any directory recorded earlier, so the setters stay in their
  // starting directory.
  dirfilename = dir;
  ParallelJob& job = joblist[slot];
  static char word[] = "slavesettingdata";
  char* argv[] = {word, nullptr};
  const std::string program = task_program();
  int asked = 0, started = 0;
  std::vector<int> tids;
  if (peep() == ';') {
    // With several hosts, one is left out: 4 hosts ask for 3 tasks. A lone host gets a single
    // task.
    asked = numhosts < 2 ? 1 : numhosts - 1;
    tids.assign(static_cast<size_t>(asked), 0);
    if (numhosts < 2) {
      started = pvmlink::spawn(program.c_str(), argv, pvmlink::TASK_HOST, ".", 1, tids.data());
      if (started < 1) report_spawn_errors(started, 1, ".", tids.data());
    } else {
      const std::string self = iamslave ? mastername : std::string(".");
      started = pvmlink::spawn(program.c_str(), argv, pvmlink::TASK_HOST | pvmlink::HOST_COMPLEMENT, self.c_str(),
                               asked, tids.data());
      if (started < asked) warnem(fmt("spawned only %i of %i tasks", std::max(started, 0), asked));
    }
  } else {
    std::vector<signed char> mask(static_cast<size_t>(std::max(numhosts, 1)), 0);
    tids.assign(static_cast<size_t>(std::max(numhosts, 1)), 0);
    read_host_scope(mask.data());
    for (int h = 0; h < numhosts; ++h) asked += mask[h] > 0;
    if (!asked) errmsg("P-XOL: no hosts in list for disk data setting");
    // One spawn per chosen host ties each task to its host; successful ids are packed at the front
    // of tids.
    for (int h = 0; h < numhosts; ++h) {
      if (mask[h] <= 0) continue;
      int tid = 0;
      const int got = pvmlink::spawn(program.c_str(), argv, pvmlink::TASK_HOST, hostsinfo[h].name.c_str(), 1, &tid);
      if (got < 1)
        report_spawn_errors(got, 1, hostsinfo[h].name.c_str(), &tid);
      else
        tids[static_cast<size_t>(started++)] = tid;
    }
  }
  started = std::max(started, 0);
  if (!started) errmsg("P-XOL: couldn't spawn any jobs!");
  std::vector<int> live;
  // Failed spawns leave zero or a negative error code in tids, and neither may be used as a
  // message target.
  for (int tid : tids)
    if (tid > 0) live.push_back(tid);
  job.num_tasks = static_cast<int>(std::min<size_t>(live.size(), MAX_TASKS));
  std::copy_n(live.begin(), job.num_tasks, job.task_ids);
  job.num_hosts = numhosts;
  // The slot is only borrowed to pass the task ids on through curjob; it stays free for the next
  // job.
  job.in_use = 0;
  curjob = slot;
  const bool done = prepare_disk_data_in_hosts();
  erdil();
  // Success needs every requested host: with 2 of 3 setters started, failure is reported even if
  // both wrote their files.
  myp(done && started == asked ? "P-XOL: disk data in hosts set" : "P-XOL: can't set disk data in some slave(s)");
}

void set_disk_data_here() {
  const int dad = pvmlink::parent();
  setter_wait(dad, 120);
  int characters = 0, taxa = 0, cell = 0, rows = 0;
  std::string dir;
  try {
    InMessage in(dad, TAG_DISK_DATA);
    const int n = in.get_int(0, MAX_DIRNAME, "directory length");
    if (n) {
      std::vector<char> text(static_cast<size_t>(n) + 2, '\0');
      in.get_bytes(text.data(), n + 1);
      dir = text.data();
    }
    characters = in.get_int(0, MAX_MESSAGE_CHARS, "character count");
    taxa = in.get_int(1, MAX_MESSAGE_TAXA, "taxon count");
    cell = in.get_int(1, 4, "cell size");
    if (cell == 3) throw BadMessage{"cell size out of range (3)"};
    // taxa must be read first, as it bounds this value. The minimum of 1 guarantees that the chunk
    // loop advances.
    rows = in.get_int(1, taxa, "rows per chunk");
    in.finish();
  } catch (const BadMessage& bad) {
    dsk_set_bail("bad message", bad.why);
  }
  if (!dir.empty() && chdir(dir.c_str())) dsk_set_bail("changing dir", dir);
  // Written beside and renamed when whole, so that a failed setter leaves no half file.
  const std::string part = std::string(DISK_FILE) + ".part";
  FILE* file = std::fopen(part.c_str(), "wb");
  if (!file) dsk_set_bail("opening file", DISK_FILE);
  const size_t row_bytes = static_cast<size_t>(characters) * static_cast<size_t>(cell);
  std::vector<char> data(row_bytes * static_cast<size_t>(taxa));
  const Keep<int> portable(EncodType, 0);
  for (int done = 0; done < taxa;) {
    setter_wait(dad, 60);
    const int now = std::min(rows, taxa - done);
    try {
      InMessage in(dad, TAG_DISK_DATA);
      for (int t = done; t < done + now; ++t) {
        char* row = data.data() + row_bytes * static_cast<size_t>(t);
        // Unpacking by cell width yields numbers in this host's byte order, which is how
        // read_disk_matrix copies them back from the file.
        if (cell == 4)
          in.get_uints(reinterpret_cast<uint32_t*>(row), characters);
        else if (cell == 2)
          in.get_shorts(reinterpret_cast<uint16_t*>(row), characters);
        else
          in.get_bytes(row, characters);
      }
      in.finish();
    } catch (const BadMessage& bad) {
      std::fclose(file);
      std::remove(part.c_str());
      dsk_set_bail("bad message", bad.why);
    }
    done += now;
    // The last chunk is acknowledged once the file is written and in place,
    // so that the master reports the data set only when it is there.
    if (done < taxa) OutMessage().add_int(1).send(dad, TAG_DISK_ACK);
  }
  bool ok = std::fprintf(file, "%i %i %i\n", characters, taxa, cell) > 0;
  ok = ok && (data.empty() || std::fwrite(data.data(), 1, data.size(), file) == data.size());
  // fclose stands first so that it runs even after a failed write; it can also reveal errors in
  // flushing buffered data.
  ok = std::fclose(file) == 0 && ok;
  if (!ok || std::rename(part.c_str(), DISK_FILE)) {
    std::remove(part.c_str());
    dsk_set_bail("writing file", DISK_FILE);
  }
  OutMessage().add_int(1).send(dad, TAG_DISK_ACK);
  pvmlink::exit();
  std::_Exit(0);
}

// Returns an empty failure on success. The directory change lasts for the whole process, and cells
// stays untouched unless all three counts match.
DiskDataFailure read_disk_matrix(const std::string& dir, int characters, int taxa, int cell_bytes,
                                 std::vector<uint32_t>& cells) {
  if (!dir.empty() && chdir(dir.c_str())) return {"changing dir", dir};
  FILE* file = std::fopen(DISK_FILE, "rb");
  if (!file) return {"opening file", DISK_FILE};
  int counts[3] = {-1, -1, -1};
  for (int& n : counts)
    if (std::fscanf(file, " %i", &n) != 1) n = -1;
  const int expected[3] = {characters, taxa, cell_bytes};
  const char* names[3] = {"char. number", "tax. number", "cell size"};
  for (int i = 0; i < 3; ++i) {
    if (counts[i] == expected[i]) continue;
    if (i == 0) std::fprintf(stderr, "NC is read as %i\n", counts[0]);
    std::fclose(file);
    return {"wrong file", names[i]};
  }
  // Takes exactly the newline after the counts. Skipping white space with fscanf could swallow
  // leading matrix bytes that happen to equal a blank or newline.
  std::fgetc(file);
  cells.assign(static_cast<size_t>(taxa) * static_cast<size_t>(characters), 0);
  std::vector<unsigned char> row(static_cast<size_t>(characters) * static_cast<size_t>(cell_bytes));
  for (int t = 0; t < taxa; ++t) {
    if (std::fread(row.data(), 1, row.size(), file) != row.size()) {
      std::fclose(file);
      return {"wrong file", "matrix rows"};
    }
    for (int c = 0; c < characters; ++c) {
      const unsigned char* at = row.data() + static_cast<size_t>(c) * cell_bytes;
      uint32_t v = 0;
      if (cell_bytes == 4) {
        std::memcpy(&v, at, 4);
      } else if (cell_bytes == 2) {
        uint16_t s = 0;
        std::memcpy(&s, at, 2);
        v = s;
      } else {
        v = *at;
      }
      // Cells of 1, 2 or 4 bytes are all widened to 32 bits, row after row: with 5 characters,
      // taxon 2, character 1 lands at 2 * 5 + 1 = 11.
      cells[static_cast<size_t>(t) * characters + c] = v;
    }
  }
  std::fclose(file);
  return {};
}
