// The data message between a master and its tasks, against a real PVM
// daemon: the master packs its data set with every setting, the message goes
// to this very process (or to a task of the program spawned for it), and the
// data set rebuilt from it writes out exactly as the original did. Bad
// messages are refused whole and leave the data in force untouched.
#include "parallel/data_message.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "parallel/jobs.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "tests/support/pvm_daemon.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

const std::string fixtures = std::string(XOL_SOURCE_DIR) + "/tests/parallel/fixtures/";

// A small morphological set with every kind of setting the message carries.
const char* const morphology =
    "nstates 8;"
    "xread 6 6 A 001100 B 011101 C 1[01]2100 D 102?11 E 012211 F 112010;"
    "ccode /3 0 +1 -2 [4 (5;"
    "costs 5 = 0>1 2 1>0 1 0>2 3 2>0 1 1>2 1 2>1 4;"
    "cnames {0 head absent present; {2 leg short long huge; {4 tail;;"
    "agroup =0 (front) A B =3 (back) E F;"
    "xgroup =1 (molecules) 0 2 4;"
    "force +[A B] -[C D] ;"
    "hold 20;"
    "tread (A (B (C (D (E F))))) * (A (C (B (D (E F))))) * (A (F (E (D (C B)))));"
    "ttags =;ttags *0;ttags +8 alpha;ttags +9 beta gamma;";

// Everything the data set holds, in the program's own writers.
const char* const write_everything = "xread *;ccode;cnames *;costs *;agroup;xgroup;force *;tgroup;piwe[;";
// The tree tags, shown on their tree.
const char* const write_tags = "ttags;";
// The trees of the buffer written into a file.
std::string save_trees(const std::string& file) { return "tsave *" + file + ";save;tsave/;"; }
// A tree file without its title line (which names the data set).
std::string without_title(const std::string& text) {
  const size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(end);
}
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DataMessageTest : public InterpreterTest {
 protected:
  std::unique_ptr<PvmDaemon> daemon;

  void SetUp() override {
    InterpreterTest::SetUp();
    daemon = std::make_unique<PvmDaemon>();
    if (!daemon->started()) GTEST_SKIP() << "PVM cannot start here: " << daemon->why();
    ASSERT_GT(pvmlink::mytid(), 0);
  }
  void TearDown() override {
    pvmlink::exit();
    daemon.reset();
    InterpreterTest::TearDown();
  }

  // Sends the data message and task 0's part with the trees listed to this
  // process, then takes both in as a task would.
  std::string round_trip(const std::vector<int>& trees) {
    const int me = pvmlink::mytid();
    std::string error = error_of([&] {
      OutMessage data;
      pack_full_data(data, {me});
      if (!data.send(me, TAG_DATA)) errmsg("not sent");
      OutMessage part;
      pack_task_part(part, 0, trees);
      if (!part.send(me, TAG_TREES)) errmsg("not sent");
    });
    if (!error.empty()) return error;
    ReceivedData d;
    TaskPart p;
    if (!arrived(me, TAG_DATA) || !arrived(me, TAG_TREES)) return "nothing arrived";
    try {
      InMessage in(me, TAG_DATA);
      d = read_data_message(in);
    } catch (const BadMessage& bad) {
      return "bad data message: " + bad.why;
    }
    error = error_of([&] { apply_received_data(d); });
    if (!error.empty()) return error;
    try {
      InMessage in(me, TAG_TREES);
      p = read_task_part(in, nodz, treegroupcells);
    } catch (const BadMessage& bad) {
      return "bad task part: " + bad.why;
    }
    return error_of([&] { apply_task_part(p); });
  }

  // Waits for a message sent to this process (bounded by the daemon's life).
  static bool arrived(int tid, int tag) { return PollPass(60).await(tid, tag) == PollPass::ARRIVED; }

  // Spawns a task of the program with argument word; its task id.
  int spawn_task(const char* word) {
    set_program_name(XOL_PROGRAM);
    std::string arg = word;
    char* argv[] = {arg.data(), nullptr};
    int tid = 0;
    const std::string program = task_program();
    if (pvmlink::spawn(program.c_str(), argv, 0, "", 1, &tid) != 1) return -1;
    return tid;
  }
  // Waits until the task has ended (a bound for a broken task, not a measure).
  static bool ended(int tid) {
    for (int i = 0; i < 6000; ++i) {
      if (pvmlink::pstat(tid) < 0) return true;
      usleep(10000);
    }
    pvmlink::kill(tid);
    return false;
  }
  // The job slot 0 holds the tasks, the current job.
  static void make_job(const std::vector<int>& tids) {
    ParallelJob& job = joblist[0];
    job.num_tasks = static_cast<int>(tids.size());
    std::copy(tids.begin(), tids.end(), job.task_ids);
    curjob = 0;
  }
};

TEST_F(DataMessageTest, RebuiltDataSetsWriteOutAsTheOriginals) {
  struct Case {
    const char* name;
    std::string load;
    int taxa, characters, trees;
    std::string also_written = "";  // writers of settings that only this case has
  };
  const Case cases[] = {
      {"morphology with costs, names, groups, constraints and trees", morphology, 6, 6, 3},
      {"extended implied weighting",
       "piwe=;nstates 8;xread 8 6 A 00110000 B 01110112 C 1[01]210000 D 102?1111 "
       "E 01221101 F 11201000;xpiwe=;xpiwe [ 2 4;xpiwe /2x1.5 6 7;xpiwe (*;cnames {7 last;;"
       "tread (A (B (C (D (E F)))));",
       6, 8, 1, "xpiwe;xpiwe *;"},
      {"a user weighting function",
       "piwe=;nstates 8;xread 8 6 A 00110000 B 01110112 C 1[01]210000 D 102?1111 "
       "E 01221101 F 11201000;piwe[1 3 2;cnames {7 last;;tread (A (B (C (D (E F)))));",
       6, 8, 1},
      {"DNA",
       "proc " + fixtures + "primates-dna.nex;ccode -[ 3.5 +/4 7;cnames {3 cox one two;;hold 5;" +
           "tread (Tarsius_syrichta (Lemur_catta (Homo_sapiens (Pan (Gorilla (Pongo (Hylobates "
           "(Macaca_fuscata (M_mulatta (M_fascicularis (M_sylvanus Saimiri_sciureus)))))))))));",
       12, 898, 1},
      {"wide cells",
       "nstates 20;xread 4 5 t1 012B t2 11A3 t3 90[15]2 t4 ?234 t5 0J00;ccode (0;costs 0 = 0>9 2 9>0 2;cnames {1 "
       "second;;"
       "tread (t1 (t2 (t3 (t4 t5))));",
       5, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    run("xwipe;" + c.load);
    ASSERT_EQ(nt, c.taxa) << "the data were not loaded";
    ASSERT_EQ(nc, c.characters);
    ASSERT_EQ(trees_in_mem, c.trees);
    const std::string writers = write_everything + c.also_written;
    const std::vector<std::string> before = run(writers);
    ASSERT_FALSE(mentions(before, "Error")) << "the writers could not write everything";
    // Tags arrive under the title that says where they came from.
    std::vector<std::string> tags_before = run(write_tags);
    if (tags_before.size() > 1 && tags_before[1] == "Tree 0") tags_before[1] = "Tags received from master";
    run(save_trees(scratch.path("sent.tre")));
    std::vector<int> all;
    for (int i = 0; i < trees_in_mem; ++i) all.push_back(i);
    slaves_get_treegroups = 1;
    ASSERT_EQ(round_trip(all), "");
    EXPECT_EQ(dataname, "Data from Parent");
    EXPECT_EQ(run(writers), before);
    EXPECT_EQ(run(write_tags), tags_before);
    run(save_trees(scratch.path("received.tre")));
    if (!all.empty()) {
      EXPECT_EQ(without_title(file_text(scratch.path("received.tre"))),
                without_title(file_text(scratch.path("sent.tre"))));
    }
  }
}

TEST_F(DataMessageTest, TaskPartCarriesSeedsNumbersAndTreeSelection) {
  run(morphology);
  const std::vector<int> tree = std::vector<int>(mem_tree[2], mem_tree[2] + nodz);
  ASSERT_EQ(round_trip({2}), "");
  EXPECT_EQ(trees_in_mem, 1);
  EXPECT_EQ(std::vector<int>(mem_tree[0], mem_tree[0] + nodz), tree);
  EXPECT_EQ(task_identity.plevel, 1);
  EXPECT_EQ(task_identity.myslavenum, 0);
  EXPECT_EQ(task_identity.list_of_slavenums[0], 0);
  EXPECT_EQ(task_identity.list_of_slavenums[1], 0);
  // No trees: no "Received" line and an empty buffer.
  ASSERT_EQ(round_trip({}), "");
  EXPECT_EQ(trees_in_mem, 0);
}

// A task that launches a job of its own sends its chain of task numbers
// down to level 9; deeper levels travel without a chain.
TEST_F(DataMessageTest, NestedTasksCarryTheChainOfTaskNumbers) {
  run("xread 3 4 A 000 B 011 C 101 D 110 ;");
  const int me = pvmlink::mytid();
  struct Case {
    int sender_level;
    std::vector<int> sender_chain;  // the sender's own number first
    std::vector<int> chain;         // what the receiver holds: its number, then its ancestors'
  };
  const Case cases[] = {
      {2, {4, 1, 0}, {7, 4, 1, 0}},
      {8, {1, 2, 3, 4, 5, 6, 7, 8, 0}, {7, 1, 2, 3, 4, 5, 6, 7, 8, 0}},
      {9, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}, {7, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sender_level);
    task_identity.plevel = c.sender_level;
    std::copy(c.sender_chain.begin(), c.sender_chain.end(), task_identity.list_of_slavenums);
    {
      const Keep<int> task = keep_iamslave(1);
      OutMessage out;
      pack_task_part(out, 7, {});
      ASSERT_TRUE(out.send(me, TAG_TREES));
    }
    ASSERT_TRUE(arrived(me, TAG_TREES));
    TaskPart part;
    try {
      InMessage in(me, TAG_TREES);
      part = read_task_part(in, nodz, treegroupcells);
    } catch (const BadMessage& bad) {
      FAIL() << bad.why;
    }
    EXPECT_EQ(part.plevel, c.sender_level + 1);
    ASSERT_EQ(error_of([&] { apply_task_part(part); }), "");
    std::vector<int> held(task_identity.list_of_slavenums, task_identity.list_of_slavenums + c.chain.size());
    EXPECT_EQ(held, c.chain);
    EXPECT_EQ(task_identity.myslavenum, 7);
  }
}

TEST_F(DataMessageTest, WhatCannotTravelYetIsRefusedBeforeAnythingGoes) {
  run("xread 3 4 A 000 B 011 C 101 D 110 ;");
  const Keep<int> links(xlinks_allowed, 2);
  const int me = pvmlink::mytid();
  EXPECT_NE(error_of([&] {
              OutMessage out;
              pack_full_data(out, {me});
            }),
            "");
}

// A real task of the program rebuilds the data, takes its trees and runs the
// instructions, which write everything out into a log.
TEST_F(DataMessageTest, ASpawnedTaskRunsTheInstructionsOnTheDataReceived) {
  ScratchDir scratch;
  run(morphology);
  const std::vector<std::string> before = run(write_everything);
  ASSERT_FALSE(mentions(before, "Error"));
  run(save_trees(scratch.path("sent.tre")));
  const std::string log = scratch.path("task.log");
  parallel_insts = "log " + log + ";" + write_everything + "log/;" + save_trees(scratch.path("received.tre"));
  ramneeded = 32u << 20;
  const int tid = spawn_task("slaveproc");
  ASSERT_GT(tid, 0);
  make_job({tid});
  numtreesels = 0;
  slaves_get_treegroups = 1;
  treesintask = {{0, 1, 2}};
  numtreesintask = {3};
  ASSERT_EQ(error_of([] { send_full_data_to_slaves(); }), "");
  ASSERT_TRUE(ended(tid));
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  // The log holds the writers' lines as the master printed them.
  EXPECT_NE(std::search(lines.begin(), lines.end(), before.begin(), before.end()), lines.end()) << "task log:\n"
                                                                                                << file_text(log);
  EXPECT_EQ(without_title(file_text(scratch.path("received.tre"))), without_title(file_text(scratch.path("sent.tre"))));
}

// A task whose data message is bad ends instead of running anything.
TEST_F(DataMessageTest, ATaskGivenABadMessageEnds) {
  run("xread 3 4 A 000 B 011 C 101 D 110 ;");
  const int tid = spawn_task("slaveproc");
  ASSERT_GT(tid, 0);
  OutMessage out;
  out.add_int(0).add_int(5).add_int(0).add_int(-1);
  ASSERT_TRUE(out.send(tid, TAG_DATA));
  EXPECT_TRUE(ended(tid));
}

// Disk data: the setter writes the matrix into the directory named, and a
// task reads the same cells back from it; a file of another data set is refused.
TEST_F(DataMessageTest, DiskDataIsWrittenByASetterAndReadBack) {
  ScratchDir scratch;
  set_program_name(XOL_PROGRAM);
  run("nstates 12;xread 4 5 t1 012B t2 11A3 t3 90[15]2 t4 ?234 t5 0B00;");
  ASSERT_EQ(celldim, 2);
  EXPECT_EQ(run("pxol setdata = " + scratch.dir() + ";").back(),
            "P-XOL: setting disk data directory as " + scratch.dir());
  EXPECT_EQ(run("pxol setdata = ;").back(), "P-XOL: setting disk data directory as default");
  EXPECT_EQ(run("pxol setdata [" + scratch.dir() + "];").back(), "P-XOL: disk data in hosts set");
  std::ifstream file(scratch.path(".xol_tmpfile"), std::ios::binary);
  std::string header;
  std::getline(file, header);
  EXPECT_EQ(header, "4 5 2");
  std::vector<uint32_t> cells;
  {
    char* here = getcwd(nullptr, 0);
    EXPECT_EQ(read_disk_matrix(scratch.dir(), nc, nt, celldim, cells).reason, nullptr);
    EXPECT_EQ(chdir(here), 0);
    std::free(here);
  }
  std::vector<uint32_t> expected;
  for (int t = 0; t < nt; ++t)
    for (int c = 0; c < nc; ++c) expected.push_back(matrix_cell(t, c));
  EXPECT_EQ(cells, expected);
  EXPECT_FALSE(std::filesystem::exists(scratch.path(".xol_tmpfile.part")));
  // A host list that selects nothing spawns nothing.
  EXPECT_TRUE(mentions(run("pxol setdata [" + scratch.dir() + "] {9};"), "P-XOL: no hosts in list"));
}

// Bad messages: each is refused with its reason, and the data set in force stays.
TEST_F(DataMessageTest, BadMessagesAreRefusedAndLeaveTheDataAlone) {
  run(morphology);
  const std::vector<std::string> before = run(write_everything);
  const int me = pvmlink::mytid();
  struct Case {
    const char* name;
    std::function<void(OutMessage&)> build;
    const char* why;
  };
  auto header = [&](OutMessage& out, int taxa, int chars) {
    out.add_int(0).add_int(5).add_int(0).add_int(0).add_int(Namesize).add_int(0).add_byte(0).add_int(0).add_int(1);
    out.add_double(3).add_int(1).add_int(0).add_int(0).add_int(3).add_int(2).add_bytes("x", 2).add_uint64(0);
    out.add_int(taxa).add_int(chars).add_int(1).add_int(0);
  };
  const Case cases[] = {
      {"cut short", [&](OutMessage& out) { header(out, 6, 6); }, "message too short"},
      {"too few taxa", [&](OutMessage& out) { header(out, 3, 6); }, "taxon count out of range"},
      {"matrix larger than the message", [&](OutMessage& out) { header(out, 100000, 100000); }, "matrix out of bounds"},
      {"cell size 3",
       [&](OutMessage& out) {
         out.add_int(0).add_int(5).add_int(0).add_int(0).add_int(Namesize).add_int(0).add_byte(0).add_int(0);
         out.add_int(1).add_double(3).add_int(1).add_int(0).add_int(0).add_int(3).add_int(2).add_bytes("x", 2);
         out.add_uint64(0).add_int(6).add_int(6).add_int(3);
       },
       "cell size out of range"},
      {"sector kind", [&](OutMessage& out) { out.add_int(3); }, "sector kind out of range"},
      {"instruction text longer than any", [&](OutMessage& out) { out.add_int(0).add_int(5).add_int(0).add_int(-4); },
       "instruction length out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutMessage out;
    c.build(out);
    ASSERT_TRUE(out.send(me, TAG_DATA));
    ASSERT_TRUE(arrived(me, TAG_DATA));
    std::string why;
    try {
      InMessage in(me, TAG_DATA);
      read_data_message(in);
    } catch (const BadMessage& bad) {
      why = bad.why;
    }
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
  // A task part whose trees name nodes that do not exist.
  OutMessage part;
  const std::vector<int> wild(static_cast<size_t>(nodz), 1000);
  part.add_int(1).add_int(2).add_int(1).add_int(0).add_int(1).add_int(0).add_ints(wild.data(), nodz);
  ASSERT_TRUE(part.send(me, TAG_TREES));
  ASSERT_TRUE(arrived(me, TAG_TREES));
  std::string why;
  try {
    InMessage in(me, TAG_TREES);
    read_task_part(in, nodz, treegroupcells);
  } catch (const BadMessage& bad) {
    why = bad.why;
  }
  EXPECT_EQ(why.rfind("tree out of range", 0), 0u) << why;
  EXPECT_EQ(run(write_everything), before);
}

}  // namespace
