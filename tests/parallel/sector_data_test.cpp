// The reduced data of a sector, against a real PVM daemon: the master packs
// the sector's packed search data (characters of every cell group written by
// hand), the message goes to this very process, and what the task reads is
// compared item by item with what the hand packing holds. Messages whose
// counts or maps point outside the data are refused.
#include "parallel/sector_data.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "parallel/jobs.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "search/newtech/sector.h"
#include "search/search.h"
#include "tests/search/hand_packing.h"
#include "tests/support/pvm_test.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_session.h"

namespace {

// The whole tree (0 ((1 2) ((3 4) (5 (6 7))))) of eight taxa in packed
// numbering; the sector hangs from node 9 at node 11, its terminals are the
// clade (3 4) = node 12 and taxa 5, 6 and 7; reduced terminal 0 stands for the rest.
const std::vector<int> whole = {8, 10, 10, 12, 12, 13, 14, 14, 15, 8, 9, 9, 11, 11, 13};
const std::vector<int> to_whole = {0, 12, 5, 6, 7, 8, 11, 13, 14, 0, 0, 0, 0, 0, 0};
// The sector's resolution (0 (HTU_12 (5 (6 7)))) over the five reduced terminals.
const std::vector<int> resolution = {5, 6, 7, 8, 8, 9, 5, 6, 7};

class SectorDataTest : public PvmTest {
 public:
  std::vector<int> v_whole, v_to_whole, v_back, v_chart, v_sectree, v_hard;

 protected:
  HandPacking pack;
  std::mt19937 rng{4321};
  int bytes = 0;  // the length of the last message read
  std::vector<uint32_t> v_posrows;
  std::vector<PackedNodeSets> v_cpempos;

  void SetUp() override {
    PvmTest::SetUp();
    if (IsSkipped()) return;
    run("xread 2 8 t0 00 t1 01 t2 10 t3 11 t4 00 t5 01 t6 10 t7 11;");
  }
  void TearDown() override {
    reset_data_records();
    reset_optim_records();
    xdopiwe_stat = 0;
    select_sectors = 0;
    PvmTest::TearDown();
  }

  // The reduced data of the sector laid out as a launcher leaves them.
  // Only characters of the cell groups below below_group are kept (6 Sankoff, 7 all).
  void reduce(Weighting w, int below_group = 7) {
    const int whole_taxa = nt;
    pack.make(rng, 5, w);
    std::erase_if(pack.chars, [&](const HandChar& c) { return c.group >= below_group; });
    pack.lay_out();
    data_set.nt = whole_taxa;
    data_set.nodz = 2 * whole_taxa - 1;
    set_real_packed_taxa(8);
    realnt = 8;
    // Internal nodes of the reduced tree carry Sankoff costs of their own.
    for (const HandChar& c : pack.chars)
      if (c.group == 5)
        for (int v = 5; v < hinod; ++v)
          for (int s = 0; s < c.states; ++s) wkcostmat[v].vec[COST_DOWN][c.record][s] = 10 * v + s;
    v_whole = whole;
    v_to_whole = to_whole;
    v_back.resize(16);
    for (int i = 0; i < 16; ++i) v_back[i] = i;
    v_chart = {-1, -1, -1, 1, 1, 2, 3, 4, -1, -1, -1, 5, 1, 6, 7};
    v_sectree = resolution;
    wholetree = v_whole.data();
    sectonod = v_to_whole.data();
    backfrompack = v_back.data();
    sectree = v_sectree.data();
    sector_state.zert_to = 9;
    sectsch_tracking_chart = v_chart.data();
    sectsch_tracking_limit = static_cast<int>(v_chart.size());
    // One positive constraint group (taxa 1 and 2 of the sector) and the hard tree.
    v_posrows = {0, 1, 1, 2, 2};
    v_cpempos.assign(5, PackedNodeSets{});
    for (int t = 0; t < 5; ++t) v_cpempos[t].row[0] = &v_posrows[t];
    cpempos = v_cpempos.data();
    v_hard = resolution;
    hardconst = v_hard.data();
    use_constraints = 1;
    use_treeconstraints = 1;
    cncpos = 1;
    cncneg = 0;
    select_sectors = 2;
  }

  // Sends the sector to this process and reads it back as a task would.
  ReceivedData round_trip(std::string* why = nullptr) {
    OutMessage out;
    EXPECT_EQ(error_of([&] { pack_sector_data(out, me, 123.5, 17.25); }), "");
    ReceivedData d;
    const std::string refused = send_and_read(out, TAG_DATA, [&](InMessage& in) {
      bytes = in.bytes();
      d = read_data_message(in);
    });
    if (why)
      *why = refused;
    else
      EXPECT_EQ(refused, "");
    return d;
  }

  // The states each reduced character holds for terminal t: the continuous
  // ranges first, then every field slot of the bit-packed cells (unused ones
  // read as missing), then the 16-bit, 32-bit and step-matrix fields.
  std::vector<uint32_t> expected_row(int t) {
    const int bits = 16 * nc2 + 8 * (nc4 - nc2) + 4 * (nc8 - nc4);
    std::vector<uint32_t> row(static_cast<size_t>(num_cont + bits + nc16 + nc32 + ncsan32));
    for (int i = 0; i < bits; ++i) row[num_cont + i] = i < 16 * nc2 ? 3 : i < 16 * nc2 + 8 * (nc4 - nc2) ? 15 : 255;
    const int starts[6] = {num_cont,        num_cont + 16 * nc2,    num_cont + 16 * nc2 + 8 * (nc4 - nc2),
                           num_cont + bits, num_cont + bits + nc16, num_cont + bits + nc16 + nc32};
    for (const HandChar& c : pack.chars) {
      if (c.group == 6) {
        row[c.record] = c.cells[t];
        continue;
      }
      const uint32_t all = c.states >= 32 ? 0xFFFFFFFFu : (1u << c.states) - 1;
      row[starts[c.group] + c.record] = c.cells[t] == all ? pack.field_mask(c) : c.cells[t];
    }
    return row;
  }
  int expected_width() const {
    if (nc32 || ncsan32 || num_cont) return 4;
    return nc16 ? 2 : 1;
  }
};

TEST_F(SectorDataTest, EveryItemOfTheReducedDataArrivesAsTheLauncherLeftIt) {
  struct Case {
    const char* name;
    Weighting w;
    int below_group;
    int width;  // the cell width the reduced characters travel in (0: as the widest field asks)
  };
  const Case cases[] = {
      {"bit-packed fields only travel as bytes", Weighting::individual, 3, 1},
      {"16-bit fields travel as shorts", Weighting::individual, 4, 2},
      {"every kind of field, individual weights", Weighting::individual, 7, 0},
      {"every kind of field, extended implied weighting", Weighting::extended, 7, 0},
  };
  for (const Case& c_ : cases) {
    SCOPED_TRACE(c_.name);
    const Weighting w = c_.w;
    reduce(w, c_.below_group);
    // Draws again until some 16-bit field is among the characters.
    for (int tries = 0; c_.width == 2 && !nc16 && tries < 50; ++tries) reduce(w, c_.below_group);
    ASSERT_TRUE(c_.width != 2 || nc16);
    const ReceivedData d = round_trip();
    if (c_.width) {
      EXPECT_EQ(d.celldim, c_.width);
    }
    // Characters without a step matrix send a mark for the unit cost table,
    // not the table, which would take more than the whole message.
    if (c_.below_group <= 5) {
      EXPECT_LT(bytes, d.nc * d.maxstate * d.maxstate * 4);
    }
    ASSERT_TRUE(d.sector_items);
    const SectorExtras& x = *d.sector_items;
    EXPECT_EQ(d.sector, 2);
    EXPECT_EQ(x.outside_score, 123.5);
    EXPECT_EQ(x.sector_score, 17.25);
    EXPECT_EQ(d.nt, 5);
    EXPECT_EQ(d.celldim, expected_width());
    EXPECT_EQ(d.maxstate, 8 * expected_width());
    EXPECT_EQ(d.use_disk_data, 0);
    const std::vector<std::string> names = {"ROOT", "HTU_12", "t5", "t6", "t7"};
    EXPECT_EQ(d.taxnames, names);
    EXPECT_EQ(d.taxact, std::vector<uint8_t>(5, 1));
    for (int t = 0; t < 5; ++t) {
      SCOPED_TRACE(t);
      const std::vector<uint32_t> want = expected_row(t);
      ASSERT_EQ(d.nc, static_cast<int>(want.size()));
      EXPECT_EQ(d.row(t), want);
    }
    // The settings of each character at its place in the rows.
    const int bits = 16 * nc2 + 8 * (nc4 - nc2) + 4 * (nc8 - nc4);
    const int starts[6] = {num_cont,        num_cont + 16 * nc2,    num_cont + 16 * nc2 + 8 * (nc4 - nc2),
                           num_cont + bits, num_cont + bits + nc16, num_cont + bits + nc16 + nc32};
    for (const HandChar& c : pack.chars) {
      const int at = c.group == 6 ? c.record : starts[c.group] + c.record;
      const SentCharacter& sc = d.characters[static_cast<size_t>(at)];
      SCOPED_TRACE(at);
      EXPECT_EQ(sc.weight, c.weight);
      EXPECT_EQ(sc.active, c.weight ? 1 : 0);
      EXPECT_EQ(sc.continuous, c.group == 6 ? 1 : 0);
      EXPECT_EQ(sc.sankoff, c.group == 5 ? 1 : 0);
      if (c.group == 6) {
        EXPECT_EQ(x.contminsteps[static_cast<size_t>(at)], c.base);
        EXPECT_EQ(sc.internal, 1000 * c.internal);
      } else {
        EXPECT_EQ(x.minsteps[static_cast<size_t>(at)], c.base);
        EXPECT_EQ(sc.internal, c.internal);
      }
      if (w == Weighting::extended) {
        const uint32_t code = static_cast<uint32_t>(c.code == 0x10000001 && c.group == 6 ? 1 : c.code);
        EXPECT_EQ(sc.fixwt, code >= 0x10000001u && code <= 0x1FFFFFFFu ? 1 : 0);
        EXPECT_EQ(sc.isinset, code > 0x1FFFFFFFu ? static_cast<int>(code & 0xFFFFFFF) : -1);
      }
      // The cost table: the record's costs for a step-matrix character, unit costs elsewhere.
      const int ms = d.maxstate;
      ASSERT_EQ(sc.costs.size(), static_cast<size_t>(ms * ms));
      for (int a = 0; a < ms; ++a)
        for (int b = 0; b < ms; ++b)
          EXPECT_EQ(sc.costs[static_cast<size_t>(a * ms + b)],
                    c.group == 5 && a < c.states && b < c.states ? c.costs[a][b] : 1)
              << a << " to " << b;
      if (c.group == 5) {
        EXPECT_EQ(x.sankoff_states[static_cast<size_t>(at)], c.states);
        const std::vector<int>& costs = x.node_costs[static_cast<size_t>(at)];
        ASSERT_EQ(costs.size(), static_cast<size_t>(9 * c.states));
        for (int v = 0; v < 9; ++v)
          for (int s = 0; s < c.states; ++s)
            EXPECT_EQ(costs[static_cast<size_t>(v * c.states + s)],
                      v < 5 ? (c.cells[v] >> s & 1 ? 0 : IMPOSSIBLE_COST) : 10 * v + s);
      }
    }
    // The maps back to the whole tree and the sector's resolution.
    EXPECT_EQ(x.realntax, 8);
    EXPECT_EQ(x.realnt, 8);
    EXPECT_EQ(x.wholetree, whole);
    EXPECT_EQ(x.sectonod, to_whole);
    EXPECT_EQ(x.backfrompack, v_back);
    EXPECT_EQ(x.zert_to, 9);
    EXPECT_EQ(x.tracking_chart, v_chart);
    EXPECT_EQ(x.sectree, resolution);
    EXPECT_EQ(d.sisters, std::vector<int>{me});
    // The constraints of the sector, in the frame of the full data's.
    EXPECT_EQ(d.consttag, 1);
    EXPECT_EQ(d.constnum, 16);
    EXPECT_EQ(d.anticonstnum, 0);
    EXPECT_EQ(d.constrows, v_posrows);
    EXPECT_EQ(d.constree, resolution);
  }
}

TEST_F(SectorDataTest, CountsAndMapsOutsideTheDataAreRefused) {
  struct Case {
    const char* name;
    std::function<void(SectorDataTest&)> spoil;
    const char* why;
  };
  const Case cases[] = {
      {"a sector tree larger than the reduced tree", [](SectorDataTest& t) { t.v_sectree[5] = 40; },
       "sector tree size does not match its root"},
      {"a sector tree naming a node it does not hold", [](SectorDataTest& t) { t.v_sectree[3] = 30; },
       "sector tree out of range"},
      {"a reduced node mapped outside the whole tree", [](SectorDataTest& t) { t.v_to_whole[2] = 99; },
       "sector map out of range"},
      {"a whole tree naming a node it does not hold", [](SectorDataTest& t) { t.v_whole[4] = -3; },
       "whole tree out of range"},
      {"a packed node mapped outside the data", [](SectorDataTest& t) { t.v_back[10] = 500; },
       "packed-node map out of range"},
      {"an attachment node that is a terminal", [](SectorDataTest&) { sector_state.zert_to = 3; },
       "attachment node out of range"},
      {"a sector kind no launcher makes", [](SectorDataTest&) { select_sectors = 3; }, "sector kind out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reduce(Weighting::uniform);
    c.spoil(*this);
    std::string why;
    round_trip(&why);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

}  // namespace

namespace {

TEST_F(SectorDataTest, TheTaskLaysOutTheReducedDataAndKeepsTheMapsBackToTheWholeTree) {
  reduce(Weighting::individual);
  const ReceivedData d = round_trip();
  ASSERT_TRUE(d.sector_items);
  // Where each character of the hand packing lands among the reduced ones.
  const int bits = 16 * nc2 + 8 * (nc4 - nc2) + 4 * (nc8 - nc4);
  const int starts[6] = {num_cont,        num_cont + 16 * nc2,    num_cont + 16 * nc2 + 8 * (nc4 - nc2),
                         num_cont + bits, num_cont + bits + nc16, num_cont + bits + nc16 + nc32};
  const std::vector<HandChar> chars = pack.chars;
  const long derived = characters_derived();
  EXPECT_EQ(error_of([&] { apply_sector_data(d); }), "");
  // The derived values of each character are computed as the matrix is read.
  // With its settings and the minimum steps sent, a discrete character read
  // as it is now (not additive, no step matrix) keeps the states found then
  // and takes its steps from the minimum sent; the others are computed again.
  long again = 0;
  for (int c = 0; c < nc; ++c) again += charcodes[c].continuous || charcodes[c].sankoff || charcodes[c].additive;
  EXPECT_EQ(characters_derived() - derived, d.nc + again);
  EXPECT_EQ(slave_running_a_sector, 2);
  ASSERT_EQ(nt, 5);
  EXPECT_STREQ(taxname[0], "ROOT");
  EXPECT_STREQ(taxname[1], "HTU_12");
  for (int t = 0; t < nt; ++t) EXPECT_TRUE(taxact[t]);
  for (const HandChar& c : chars) {
    const int at = c.group == 6 ? c.record : starts[c.group] + c.record;
    SCOPED_TRACE(at);
    const CharCode& cc = charcodes[at];
    EXPECT_EQ(cc.active, c.weight ? 1 : 0);
    // The minimum steps of the whole clades, not of the reduced matrix.
    if (c.group == 6) {
      EXPECT_EQ(cc.contmin, c.base);
    } else {
      EXPECT_EQ(cc.minsteps, c.base);
    }
    // Characters of the sector count as informative by the minimum sent.
    if (c.group != 6 && c.weight) {
      EXPECT_EQ(cc.informative, c.base ? 1 : 0);
    }
    if (c.group == 5) {
      ASSERT_TRUE(cost_matrix[at]);
      for (int v = 0; v < 9; ++v)
        for (int s = 0; s < c.states; ++s)
          EXPECT_EQ(cost_matrix[at][v][s], v < 5 ? (c.cells[v] >> s & 1 ? 0 : IMPOSSIBLE_COST) : 10 * v + s);
    }
  }
  const SectorTaskState& s = sector_task;
  EXPECT_EQ(s.redscore_diff, 123.5);
  EXPECT_EQ(s.psect_initial_score, 17.25);
  EXPECT_EQ(s.psect_realntax, 8);
  EXPECT_EQ(s.psect_realnodz, 15);
  EXPECT_EQ(s.psect_wholetree, whole);
  EXPECT_EQ(s.psect_sectonod, to_whole);
  EXPECT_EQ(s.psect_zert_to, 9);
  EXPECT_EQ(s.psect_original_tree, resolution);
}

}  // namespace

namespace {

TEST_F(SectorDataTest, ASpawnedTaskSearchesItsSectorAndReturnsTreesOfTheWholeData) {
  reduce(Weighting::uniform, 3);
  parallel_insts = "mult; return;";
  ramneeded = 32u << 20;
  numtreesels = 0;
  set_program_name(XOL_PROGRAM);
  static char word[] = "slaveproc";
  char* argv[] = {word, nullptr};
  int tid = 0;
  const std::string program = task_program();
  ASSERT_EQ(pvmlink::spawn(program.c_str(), argv, 0, "", 1, &tid), 1);
  ParallelJob& job = joblist[0];
  job.num_tasks = 1;
  job.task_ids[0] = tid;
  curjob = 0;
  // A sector score above any the task can find: its best tree goes back collapsed.
  EXPECT_EQ(error_of([] { send_this_reduction(0, 10, 1e9); }), "");
  // As the master gathering results: no more queries, the results, then the end.
  ControlMessage no_queries;
  no_queries.word = WORD_NO_QUERIES;
  ASSERT_TRUE(send_control({tid}, no_queries));
  const bool results = PollPass(60).await(tid, TAG_RESULTS) == PollPass::ARRIVED;
  if (!results) pvmlink::kill(tid);
  ASSERT_TRUE(results);
  std::vector<std::vector<int>> trees;
  int collapsed = 0;
  {
    InMessage in(tid, TAG_RESULTS);
    EXPECT_EQ(in.get_int(), 1);  // trees
    EXPECT_EQ(in.get_int(), 0);  // text
    EXPECT_EQ(in.get_int(), 0);  // tree groups
    EXPECT_EQ(in.get_int(), 0);  // a value
    const int count = in.get_int(1, 1000, "tree count");
    for (int i = 0; i < count; ++i) {
      trees.emplace_back(15);
      in.get_ints(trees.back().data(), 15);
    }
    collapsed = in.get_int(0, 1, "sector flag");
    if (collapsed) {
      trees.emplace_back(15);
      in.get_ints(trees.back().data(), 15);
    }
    in.finish();
  }
  ControlMessage release;
  release.word = WORD_BREAK_WAIT;
  send_control({tid}, release);
  EXPECT_EQ(collapsed, 1);
  // Every tree holds the eight taxa of the whole data, the outgroup at the
  // root and the pair (1 2) outside the sector as it was; in the collapsed
  // tree that pair hangs from the root.
  for (size_t i = 0; i < trees.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<int>& t = trees[i];
    EXPECT_LE(t[8], 15);
    EXPECT_EQ(t[0], 8);
    for (int taxon = 1; taxon < 8; ++taxon) EXPECT_GE(t[static_cast<size_t>(taxon)], 8);
    EXPECT_EQ(t[1], t[2]);
    if (i + 1 == trees.size()) {
      EXPECT_EQ(t[1], 8);
    } else {
      EXPECT_NE(t[1], 8);
    }
  }
}

}  // namespace
