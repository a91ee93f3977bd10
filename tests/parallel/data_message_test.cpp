// The data message between a master and its tasks, against a real PVM
// daemon: the master packs its data set with every setting, the message goes
// to this very process (or to a task of the program spawned for it), and the
// data set rebuilt from it writes out exactly as the original did. Bad
// messages are refused whole and leave the data in force untouched.
#include "parallel/data_message.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "optim/optim.h"
#include "parallel/jobs.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "tests/support/pvm_test.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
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

// What the landmark data and their settings write out.
const char* const landmark_writers = "lmark wts;lmark ambig;lmark map 0 1 / 1 2 3;lmark lscores 0 / 1;";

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

class DataMessageTest : public PvmTest {
 protected:
  // Sends the data message and task 0's part with the trees listed to this
  // process, then takes both in as a task would.
  // When derived is given, the data set of this process and the derived
  // values kept of it are wiped once sent, as a task holds none when its data
  // come, and the characters whose
  // derived values were computed while the data were taken in are counted in
  // *derived.
  std::string round_trip(const std::vector<int>& trees, long* derived = nullptr) {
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
    if (!arrived(TAG_DATA) || !arrived(TAG_TREES)) return "nothing arrived";
    try {
      InMessage in(me, TAG_DATA);
      d = read_data_message(in);
    } catch (const BadMessage& bad) {
      return "bad data message: " + bad.why;
    }
    if (derived) {
      run("xwipe;");
      forget_derived_values();
    }
    const long derived_before = characters_derived();
    error = error_of([&] { apply_received_data(d); });
    if (derived) *derived = characters_derived() - derived_before;
    if (!error.empty()) return error;
    try {
      InMessage in(me, TAG_TREES);
      p = read_task_part(in, nodz, treegroupcells);
    } catch (const BadMessage& bad) {
      return "bad task part: " + bad.why;
    }
    return error_of([&] { apply_task_part(p); });
  }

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
  // A task of the program, the one task of the current job, is sent the
  // data with the trees listed and runs parallel_insts; the lines of the log
  // those write, trailing blanks cut, once the task has ended.
  std::vector<std::string> task_log(const std::vector<int>& trees, const std::string& log) {
    ramneeded = 32u << 20;
    const int tid = spawn_task("slaveproc");
    EXPECT_GT(tid, 0);
    if (tid <= 0) return {};
    ParallelJob& job = joblist[0];
    job.num_tasks = 1;
    job.task_ids[0] = tid;
    curjob = 0;
    numtreesels = 0;
    treesintask = {trees};
    numtreesintask = {static_cast<int>(trees.size())};
    EXPECT_EQ(error_of([] { send_full_data_to_slaves(); }), "");
    EXPECT_TRUE(ended(tid));
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  // Whether the lines hold the run of lines wanted.
  static bool holds(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    return std::search(lines.begin(), lines.end(), wanted.begin(), wanted.end()) != lines.end();
  }
};

// What the program computes from each character's cells and settings (the
// range of a continuous character; the observed states of a character that
// is not a landmark character; the marks of a step matrix).
std::vector<std::vector<double>> derived_values_of_characters() {
  std::vector<std::vector<double>> all;
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    const bool landmark = cc.datatype == 16;
    all.push_back({landmark ? 0.0 : double(cc.states), double(cc.shared_states), double(cc.maxsteps),
                   double(cc.haspoly), double(cc.minsteps), cc.continuous ? cc.contmin : 0.0,
                   cc.continuous ? cc.contmax : 0.0, double(cc.numstates), double(cc.allstates), double(cc.informative),
                   double(cc.fewstates), double(cc.asymmetric), double(cc.costunit)});
  }
  return all;
}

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
      {"rules of dependences and a user cost of a combination", "proc " + fixtures + "links-rules.xol;", 5, 6, 2,
       "vlinks *;length;"},
      {"a set of ambiguous homology with part-to-part costs", "proc " + fixtures + "links-sets.xol;", 6, 10, 2,
       "vlinks *;cost >>;length;"},
      {"landmark configurations with missing cells, grid settings, point weights and tie-breaks",
       "proc " + fixtures + "landmarks.xol;", 5, 4, 3, landmark_writers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::vector<std::string> loaded = run("xwipe;" + c.load);
    ASSERT_EQ(nt, c.taxa) << "the data were not loaded: " << testing::PrintToString(loaded);
    ASSERT_EQ(nc, c.characters);
    ASSERT_EQ(trees_in_mem, c.trees);
    const std::string writers = write_everything + c.also_written;
    const std::vector<std::string> before = run(writers);
    ASSERT_FALSE(mentions(before, "Error")) << "the writers could not write everything";
    // Tags arrive under the title that says where they came from.
    std::vector<std::string> tags_before = run(write_tags);
    if (tags_before.size() > 1 && tags_before[1] == "Tree 0") tags_before[1] = "Tags received from master";
    run(save_trees(scratch.path("sent.tre")));
    run("length;");  // the derived values are up to date
    const std::vector<std::vector<double>> derived = derived_values_of_characters();
    std::vector<int> all;
    for (int i = 0; i < trees_in_mem; ++i) all.push_back(i);
    slaves_get_treegroups = 1;
    ASSERT_EQ(round_trip(all), "");
    EXPECT_EQ(dataname, "Data from Parent");
    run("length;");
    EXPECT_EQ(derived_values_of_characters(), derived);
    const std::vector<std::string> after = run(writers);
    EXPECT_EQ(after, before);
    for (size_t i = 0; i < std::min(after.size(), before.size()); ++i)
      if (after[i] != before[i]) ADD_FAILURE() << "first difference:\n" << before[i] << "\n" << after[i];
    EXPECT_EQ(run(write_tags), tags_before);
    run(save_trees(scratch.path("received.tre")));
    if (!all.empty()) {
      EXPECT_EQ(without_title(file_text(scratch.path("received.tre"))),
                without_title(file_text(scratch.path("sent.tre"))));
    }
  }
}

// A task computes each character's derived values as it reads the matrix,
// and again at most for the characters whose settings the master changed
// (not at all for characters sent with the settings they were read with).
TEST_F(DataMessageTest, ATaskComputesTheDerivedValuesAgainOnlyForCharactersWithOtherSettings) {
  struct Case {
    const char* name;
    std::string load;
    long set_apart;  // characters whose settings differ from those read
  };
  const Case cases[] = {
      {"DNA as read", "proc " + fixtures + "primates-dna.nex;", 0},
      {"DNA with three characters set apart", "proc " + fixtures + "primates-dna.nex;ccode /3 0 +5 ]7;", 3},
      {"morphology: five characters weighted, one of them additive and one with a step matrix", morphology, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run("xwipe;" + c.load + "length;");
    ASSERT_GT(nc, 0);
    long derived = 0;
    ASSERT_EQ(round_trip({}, &derived), "");
    EXPECT_GE(derived, nc);
    EXPECT_LE(derived, nc + c.set_apart);
  }
}

// A character without a step matrix sends a mark for its plain cost table,
// not the table (maxstate x maxstate ints, most of the message of a large
// data set); a step matrix still travels whole (the rebuilt data sets above).
TEST_F(DataMessageTest, PlainCostTablesTravelAsAMark) {
  run("xwipe;proc " + fixtures + "primates-dna.nex;");
  ASSERT_GT(maxstate, 0);
  OutMessage data;
  ASSERT_EQ(error_of([&] { pack_full_data(data, {me}); }), "");
  int bytes = 0;
  ASSERT_EQ(send_and_read(data, TAG_DATA, [&](InMessage& in) { bytes = in.bytes(); }), "");
  const int tables = nc * maxstate * maxstate * 4;
  EXPECT_LT(bytes, nt * nc * celldim + 64 * nc + 4096) << "the cost tables would take " << tables;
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
    OutMessage out;
    {
      const Keep<int> task = keep_iamslave(1);
      pack_task_part(out, 7, {});
    }
    TaskPart part;
    ASSERT_EQ(send_and_read(out, TAG_TREES, [&](InMessage& in) { part = read_task_part(in, nodz, treegroupcells); }),
              "");
    EXPECT_EQ(part.plevel, c.sender_level + 1);
    ASSERT_EQ(error_of([&] { apply_task_part(part); }), "");
    std::vector<int> held(task_identity.list_of_slavenums, task_identity.list_of_slavenums + c.chain.size());
    EXPECT_EQ(held, c.chain);
    EXPECT_EQ(task_identity.myslavenum, 7);
  }
}

TEST_F(DataMessageTest, WhatCannotTravelIsRefusedBeforeAnythingGoes) {
  // An alignment of ambiguous homology realised in the data cannot travel;
  // once it is undone, the set travels.
  run("xlinks=3+;xread 12 5 Alpha 00????000??0 Beta 11????111??1 Gamma ??01?????100 Delta ??10?????011 "
      "Eps ????11???110;xlinks == 0 1 / 2 3 = 4 5 ;macro=;var: al[2 2];set al[0 0] 0;set al[0 1] 1;"
      "set al[1 0] -1;set al[1 1] 0;hambaln = 0 al;");
  ASSERT_EQ(nc, 12);
  auto pack = [&] {
    return error_of([&] {
      OutMessage out;
      pack_full_data(out, {me});
    });
  };
  EXPECT_NE(pack().find("cannot be sent to tasks"), std::string::npos) << pack();
  run("hambaln - 0;");
  EXPECT_EQ(pack(), "");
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
  slaves_get_treegroups = 1;
  // The log holds the writers' lines as the master printed them.
  EXPECT_TRUE(holds(task_log({0, 1, 2}, log), before)) << "task log:\n" << file_text(log);
  EXPECT_EQ(without_title(file_text(scratch.path("received.tre"))), without_title(file_text(scratch.path("sent.tre"))));
}

// A real task given landmark data or dependences scores the trees it
// receives exactly as its master does.
TEST_F(DataMessageTest, ASpawnedTaskScoresAsTheMaster) {
  struct Case {
    const char* fixture;
    const char* scores;
    const char* shown;  // a line the scores print
    const char* setup;  // the task's own settings
  };
  const Case cases[] = {
      {"links-rules.xol", "length;vlinks;", "Tree lengths", ""},
      {"links-sets.xol", "length;minmax;", "Tree lengths", ""},
      {"landmarks.xol", "lmark map 0 1 / 1 2 3;lmark lscores 0 / 1;", "Score for 6 landmark points",
       "lmark threads 0;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    ScratchDir scratch;
    const std::vector<std::string> loaded = run(std::string("xwipe;proc ") + fixtures + c.fixture + ";");
    ASSERT_FALSE(mentions(loaded, "rror")) << testing::PrintToString(loaded);
    const std::vector<std::string> before = run(c.scores);
    ASSERT_TRUE(mentions(before, c.shown)) << testing::PrintToString(before);
    ASSERT_FALSE(mentions(before, "rror"));
    const std::string log = scratch.path("task.log");
    parallel_insts = "log " + log + ";" + c.setup + c.scores + "log/;";
    std::vector<int> all;
    for (int i = 0; i < trees_in_mem; ++i) all.push_back(i);
    EXPECT_TRUE(holds(task_log(all, log), before)) << "task log:\n" << file_text(log);
  }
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
    const std::string why = send_and_read(out, TAG_DATA, [](InMessage& in) { read_data_message(in); });
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
  // A task part whose trees name nodes that do not exist.
  OutMessage part;
  const std::vector<int> wild(static_cast<size_t>(nodz), 1000);
  part.add_int(1).add_int(2).add_int(1).add_int(0).add_int(1).add_int(0).add_ints(wild.data(), nodz);
  const std::string why =
      send_and_read(part, TAG_TREES, [](InMessage& in) { read_task_part(in, nodz, treegroupcells); });
  EXPECT_EQ(why.rfind("tree out of range", 0), 0u) << why;
  EXPECT_EQ(run(write_everything), before);
}

}  // namespace

namespace {

// A landmark block with one value changed is refused by its reader, with
// the reason, before anything is laid out from it.
TEST_F(DataMessageTest, ATamperedLandmarkBlockIsRefused) {
  run("proc " + fixtures + "landmarks.xol;");
  ASSERT_EQ(nc, 4);
  const LandmarkTransfer sent = landmark_transfer();
  ASSERT_EQ(sent.landnc, 3);
  struct Case {
    const char* name;
    std::function<void(LandmarkTransfer&)> tamper;
    const char* why;  // empty: the block is taken
  };
  const Case cases[] = {
      {"as sent", [](LandmarkTransfer&) {}, ""},
      {"a character with a configuration that does not exist", [](LandmarkTransfer& t) { t.goestoland[1] = 3; },
       "configuration that does not exist"},
      {"two characters with one configuration", [](LandmarkTransfer& t) { t.goestoland[2] = t.goestoland[1]; },
       "given to two characters"},
      {"a taxon with a point too few", [](LandmarkTransfer& t) { t.cells[0].resize(3); }, "another number of points"},
      {"first points out of step", [](LandmarkTransfer& t) { t.cumrecs[1] += 1; }, "do not follow the counts"},
      {"a point count beyond the total", [](LandmarkTransfer& t) { t.gnumrecs[2] = 100; }, "points of a configuration"},
      {"four dimensions", [](LandmarkTransfer& t) { t.landims[0] = 4; }, "dimensions other than 2 or 3"},
      {"a coordinate that is no number", [](LandmarkTransfer& t) { t.cells[1][0] = std::nan(""); }, "not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LandmarkTransfer t = sent;
    c.tamper(t);
    OutMessage out;
    send_landata(out, t, LandmarkMargins{}, nc);
    LandmarkTransfer got;
    LandmarkMargins margins;
    const std::string why = send_and_read(out, TAG_DATA, [&](InMessage& in) {
      receive_landata(in, nt, nc, got, margins);
      in.finish();
    });
    if (!*c.why) {
      EXPECT_EQ(why, "");
      EXPECT_EQ(got.cells, sent.cells);
      EXPECT_EQ(got.goestoland, sent.goestoland);
    } else {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
  }
}

}  // namespace

namespace {

// A dependence block with one value changed is refused by its reader, with
// the reason, before anything is put in force.
TEST_F(DataMessageTest, ATamperedDependenceBlockIsRefused) {
  struct Case {
    const char* name;
    const char* fixture;
    std::function<void(LinkTransfer&)> tamper;
    const char* why;  // empty: the block is taken
  };
  auto first_rule = [](LinkTransfer& t) -> RuleTransfer& {
    for (std::vector<RuleTransfer>& rules : t.rules)
      if (!rules.empty()) return rules[0];
    throw std::logic_error("no rule");
  };
  auto first_cost = [](LinkTransfer& t) -> UserCostTransfer& {
    for (std::vector<UserCostTransfer>& costs : t.user_costs)
      if (!costs.empty()) return costs[0];
    throw std::logic_error("no user cost");
  };
  auto the_set = [](LinkTransfer& t) -> AmbalnTransfer& {
    for (size_t s = 0; s < t.sets.size(); ++s)
      if (t.sets_used[s]) return t.sets[s];
    throw std::logic_error("no set");
  };
  const Case cases[] = {
      {"rules as sent", "links-rules.xol", [](LinkTransfer&) {}, ""},
      {"a set as sent", "links-sets.xol", [](LinkTransfer&) {}, ""},
      {"a term on a character that does not exist", "links-rules.xol",
       [&](LinkTransfer& t) { first_rule(t).term_chars[0] = 6; }, "character that does not exist"},
      {"more terms than links allowed", "links-rules.xol", [&](LinkTransfer& t) { first_rule(t).term_count = 4; },
       "more terms than links allowed"},
      {"a condition without its end", "links-rules.xol",
       [&](LinkTransfer& t) { std::fill(first_rule(t).condition.begin(), first_rule(t).condition.end(), '1'); },
       "without its end"},
      {"a condition that opens more than it closes", "links-rules.xol",
       [&](LinkTransfer& t) { first_rule(t).condition.replace(0, 3, "((0"); }, "parentheses that do not match"},
      {"a condition with a letter", "links-rules.xol", [&](LinkTransfer& t) { first_rule(t).condition[0] = 'x'; },
       "character it cannot hold"},
      {"more rules than links allowed", "links-rules.xol",
       [](LinkTransfer& t) {
         for (size_t c = 0; c < t.rules.size(); ++c)
           if (!t.rules[c].empty()) {
             t.rules[c].resize(4, t.rules[c][0]);
             t.counts[c] = 4;
             return;
           }
       },
       "rule count out of range"},
      {"a user cost on a character that does not exist", "links-rules.xol",
       [&](LinkTransfer& t) { first_cost(t).members[0].character = 99; }, "character of a user cost"},
      {"a user cost on state 40", "links-rules.xol", [&](LinkTransfer& t) { first_cost(t).members[0].from = 40; },
       "state out of range"},
      {"a character that names a set that does not list it", "links-sets.xol",
       [](LinkTransfer& t) { t.set_of[9] = -1; }, "do not belong to the sets"},
      {"a character listed twice", "links-sets.xol",
       [&](LinkTransfer& t) { the_set(t).chars[1][0] = the_set(t).chars[0][0]; }, "listed twice"},
      {"an origination cost out of range", "links-sets.xol", [&](LinkTransfer& t) { the_set(t).costs[0][0][0] = 5000; },
       "origination cost out of range"},
      {"a part-to-part cost out of range", "links-sets.xol", [&](LinkTransfer& t) { the_set(t).uscosts[1] = -7; },
       "part-to-part cost out of range"},
      {"more levels than sets may have", "links-sets.xol", [](LinkTransfer& t) { t.ambaln_max_levels = 1; },
       "levels of a set out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(std::string("xwipe;proc ") + fixtures + c.fixture + ";");
    const LinkTransfer sent = link_transfer();
    ASSERT_GT(sent.xlinks_allowed, 0);
    LinkTransfer t = sent;
    c.tamper(t);
    OutMessage out;
    send_links(out, t, nc);
    LinkTransfer got;
    const std::string why = send_and_read(out, TAG_DATA, [&](InMessage& in) {
      receive_links(in, nc, got);
      in.finish();
    });
    if (!*c.why) {
      EXPECT_EQ(why, "");
      EXPECT_EQ(got.set_of, sent.set_of);
      EXPECT_EQ(got.counts, sent.counts);
      ASSERT_EQ(got.rules.size(), sent.rules.size());
      for (size_t ch = 0; ch < got.rules.size(); ++ch)
        for (size_t i = 0; i < got.rules[ch].size(); ++i) {
          EXPECT_EQ(got.rules[ch][i].condition, sent.rules[ch][i].condition);
          EXPECT_EQ(got.rules[ch][i].term_sets, sent.rules[ch][i].term_sets);
        }
    } else {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
  }
}

}  // namespace
