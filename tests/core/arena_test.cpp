// The memory arena: rounding and spacing, exhaustion at both ends, marks,
// the lock stack, matrices that keep their contents when resized, the
// percentage of use and the mxram command.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/core_private.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

class Arena : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    admit_typos = 0;
    datatag = datonlytag = cnamestag = consttag = opttag = schtag = 0;
    Minram = 0x1000000;
    ramset();
    current_command = "testcmd";
  }

  // Runs one command through the command loop; what it printed.
  std::string output_of(const char* command) {
    run(command);
    return window.all();
  }
};

TEST_F(Arena, FreshArenaLayout) {
  EXPECT_EQ(memseg, botram);
  EXPECT_EQ(addr(loseg) % 8, 0u);
  EXPECT_EQ(addr(hiseg) % 8, 0u);
  EXPECT_EQ(loseg, minseg);
  EXPECT_EQ(hiseg, maxeg);
  EXPECT_LE(hiseg, topram);
  EXPECT_LT(topram - hiseg, 8);
  EXPECT_EQ(numramlocks, 0);
  EXPECT_EQ(vailram(), Minram - 16);
}

TEST_F(Arena, SizesRoundToEightBytesAtBothEnds) {
  char* a = static_cast<char*>(loram(1));
  char* b = static_cast<char*>(loram(1));
  EXPECT_EQ(b - a, 8);
  char* c = static_cast<char*>(loram(9));
  EXPECT_EQ(c - b, 8);
  EXPECT_EQ(loseg - c, 16);
  char* top = hiseg;
  char* h1 = static_cast<char*>(hiram(1));
  char* h2 = static_cast<char*>(hiram(3));
  EXPECT_EQ(top - h1, 8);
  EXPECT_EQ(h1 - h2, 8);
  EXPECT_EQ(h2, hiseg);
  // Nothing is taken for zero bytes.
  char* before = loseg;
  EXPECT_EQ(loram(0), before);
  EXPECT_EQ(loseg, before);
}

TEST_F(Arena, FillsOfTheFillingPrimitives) {
  struct Case {
    const char* name;
    void* (*take)(uint64_t);
    unsigned char fill;
  } cases[] = {{"zloram", zloram, 0}, {"fulloram", fulloram, 0xff}, {"zhiram", zhiram, 0}};
  for (const Case& c : cases) {
    // Dirty the memory first, so that the fill is seen.
    char* mark_lo = loseg;
    char* mark_hi = hiseg;
    std::memset(loram(64), 0x5a, 64);
    std::memset(hiram(64), 0x5a, 64);
    loset(mark_lo);
    hiset(mark_hi);
    auto* p = static_cast<unsigned char*>(c.take(61));
    for (int i = 0; i < 61; ++i) ASSERT_EQ(p[i], c.fill) << c.name << " byte " << i;
  }
}

TEST_F(Arena, ExactFreeSizeFitsAndOneByteMoreFails) {
  struct Case {
    const char* name;
    void* (*take)(uint64_t);
  } cases[] = {{"loram", loram}, {"zloram", zloram}, {"fulloram", fulloram},
               {"hiram", hiram}, {"zhiram", zhiram}, {"safloram", safloram}};
  // A machine that gives no more than the arena has.
  Keep<uint64_t> ceiling(ram_ceiling, Minram);
  for (const Case& c : cases) {
    freeli();
    const uint64_t free = vailram();
    EXPECT_EQ(error_of([&] { c.take(free); }), "") << c.name;
    EXPECT_EQ(vailram(), 0u) << c.name;
    freeli();
    char* lo = loseg;
    char* hi = hiseg;
    std::string err = error_of([&] { c.take(free + 1); });
    if (std::string(c.name) == "safloram")
      EXPECT_NE(err.find("Not enough RAM"), std::string::npos) << err;
    else
      EXPECT_NE(err.find("testcmd - out of ram (change \"hold\" and/or \"mxram\")"), std::string::npos)
          << c.name << ": " << err;
    EXPECT_EQ(loseg, lo) << c.name;
    EXPECT_EQ(hiseg, hi) << c.name;
  }
  // A size that does not fill a whole word still fits when its rounding does.
  freeli();
  EXPECT_EQ(error_of([&] { loram(vailram() - 7); }), "");
  EXPECT_EQ(vailram(), 0u);
}

// A request beyond the free space grows the arena where it lies, keeping
// what both ends and the locks hold; it fails as before when growing is
// switched off or the machine cannot give the larger size.
TEST_F(Arena, GrowsInPlaceWhenTheMachineGivesIt) {
  struct Case {
    const char* name;
    int autoset;
    uint64_t ceiling;  // 0: the machine's memory
    bool grows;
  } cases[] = {{"growing", 1, 0, true},
               {"never increasing (mxram ])", 0, 0, false},
               {"machine too small", 1, 0x1000000 + 500000, false}};
  for (const Case& c : cases) {
    ramset();
    Keep<int> autoset(autoset_ram, c.autoset);
    Keep<uint64_t> ceiling(ram_ceiling, c.ceiling);
    auto* low = static_cast<unsigned char*>(loram(64));
    std::memset(low, 0x5a, 64);
    lockram(&datatag);
    auto* high = static_cast<unsigned char*>(hiram(64));
    std::memset(high, 0xa5, 64);
    char* const lo = loseg;
    char* const hi = hiseg;
    const ArenaLock lock = ramlocks[1];
    for (void* (*take)(uint64_t) : {loram, hiram}) {
      const uint64_t size = Minram, more = vailram() + 1000000;
      const std::string err = error_of([&] { take(more); });
      EXPECT_EQ(err.empty(), c.grows) << c.name << ": " << err;
      if (c.grows) {
        EXPECT_GE(Minram, size + 1000000) << c.name;
      } else {
        EXPECT_NE(err.find("testcmd - out of ram"), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(Minram, size) << c.name;
      }
      for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(low[i], 0x5a) << c.name;
        ASSERT_EQ(high[i], 0xa5) << c.name;
      }
      EXPECT_EQ(ramlocks[1].low, lock.low) << c.name;
      EXPECT_EQ(ramlocks[1].high, lock.high) << c.name;
      EXPECT_EQ(minseg, lo) << c.name;
      loset(lo);
      hiset(hi);
    }
  }
}

// The arena grows by what the machine can spare, not towards all of its
// memory: the system and this program already use some of it. A request
// that would take it all is refused as before and leaves the arena as it was.
TEST_F(Arena, GrowsNoFurtherThanTheMachineCanSpare) {
  Keep<uint64_t> ceiling(ram_ceiling, 0);
  ramset();
  for (void* (*take)(uint64_t) : {loram, hiram}) {
    const uint64_t size = Minram;
    const std::string err = error_of([&] { take(most_ram() - Minram); });
    EXPECT_NE(err.find("testcmd - out of ram"), std::string::npos) << err;
    EXPECT_EQ(Minram, size);
    EXPECT_EQ(error_of([&] { take(vailram() + 1000000); }), "");
    EXPECT_GT(Minram, size);
  }
}

TEST_F(Arena, PeakUseIsRecorded) {
  maxramused = 0;
  loram(100);
  hiram(50);
  const long long use = (loseg - botram) + (topram - hiseg);
  EXPECT_EQ(maxramused, use);
  freeli();
  loram(8);
  EXPECT_EQ(maxramused, use);  // a peak is not lowered
  maxram_so_far = 12345;
  reset_ram_measure();
  EXPECT_EQ(maxram_so_far, 0);
  EXPECT_EQ(maxramused, (loseg - botram) + (topram - hiseg) + 8);
}

TEST_F(Arena, LocksRaiseTheFloorAndWipingReleasesEveryLevelAbove) {
  unsigned a = 0, b = 0;
  loram(40);
  hiram(24);
  char* lo_before_a = loseg;
  char* hi_before_a = hiseg;
  lockram(&a);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(minseg, lo_before_a);
  EXPECT_EQ(maxeg, hi_before_a);
  loram(16);
  lockram(&b);
  EXPECT_EQ(b, 2u);
  loram(32);
  hiram(32);
  // The end of a command goes back to the floor and ceiling only.
  freeli();
  EXPECT_EQ(loseg, ramlocks[2].low);
  EXPECT_EQ(hiseg, ramlocks[2].high);
  loram(8);
  wipetag(&a);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);
  EXPECT_EQ(numramlocks, 0);
  EXPECT_EQ(loseg, ramlocks[0].low);
  EXPECT_EQ(minseg, ramlocks[0].low);
  EXPECT_EQ(hiseg, ramlocks[0].high);
  EXPECT_EQ(maxeg, ramlocks[0].high);
  EXPECT_EQ(getTagLowSize(0), 0u);
}

TEST_F(Arena, WipingAnUpperLevelKeepsTheLowerOne) {
  unsigned a = 0, b = 0;
  loram(40);
  lockram(&a);
  loram(16);
  lockram(&b);
  EXPECT_EQ(getTagLowSize(static_cast<int>(a)), 40u);
  EXPECT_EQ(getTagLowSize(static_cast<int>(b)), 56u);
  EXPECT_EQ(giveme_protralo(static_cast<int>(b)) - giveme_protralo(static_cast<int>(a)), 16);
  freelock(&b);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 0u);
  EXPECT_EQ(numramlocks, 1);
  EXPECT_EQ(loseg, ramlocks[1].low);
}

// Levels released from the top, each owner told: a tag cleared by hand while
// its level stayed does not stop the release (nor make it go round forever).
TEST_F(Arena, ReleasingLevelsDownToOneIgnoresWhatTheTagsHold) {
  static std::vector<const unsigned*> told;
  told.clear();
  Keep<void (*)(const unsigned*)> hook(other_hooks.arena_releasing, [](const unsigned* tag) { told.push_back(tag); });
  unsigned a = 0, b = 0, c = 0;
  loram(40);
  lockram(&a);
  char* above_a = loseg;
  loram(16);
  lockram(&b);
  loram(16);
  lockram(&c);
  b = 0;
  release_levels_down_to(2);
  EXPECT_EQ(numramlocks, 1);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(loseg, above_a);
  EXPECT_EQ(told, (std::vector<const unsigned*>{&c, &b}));
  release_levels_down_to(0);
  EXPECT_EQ(numramlocks, 0);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(loseg, ramlocks[0].low);
  release_levels_down_to(5);  // nothing held at or above level 5
  EXPECT_EQ(numramlocks, 0);
}

TEST_F(Arena, LockErrors) {
  unsigned idle = 0, a = 0;
  // Wiping a tag that holds nothing does nothing; freeing it is an error.
  EXPECT_EQ(error_of([&] { wipetag(&idle); }), "");
  EXPECT_NE(error_of([&] { freelock(&idle); }).find("Unlock error"), std::string::npos);
  EXPECT_NE(error_of([&] { freelock(nullptr); }).find("Unlock error"), std::string::npos);
  EXPECT_NE(error_of([&] { lockram(nullptr); }).find("Void lock tag"), std::string::npos);
  // A tag whose value names a level it does not own.
  lockram(&a);
  unsigned impostor = 1;
  EXPECT_NE(error_of([&] { wipetag(&impostor); }).find("Unlock error"), std::string::npos);
  unsigned beyond = 7;
  EXPECT_NE(error_of([&] { wipetag(&beyond); }).find("Unlock error"), std::string::npos);
  EXPECT_EQ(numramlocks, 1);
  EXPECT_EQ(a, 1u);
  // The form for guards raises nothing: such tags are only cleared, and a
  // tag that holds its level releases it.
  EXPECT_EQ(error_of([&] { wipetag_held(&impostor); }), "");
  EXPECT_EQ(error_of([&] { wipetag_held(&beyond); }), "");
  EXPECT_EQ(error_of([&] { wipetag_held(nullptr); }), "");
  EXPECT_EQ(impostor, 0u);
  EXPECT_EQ(beyond, 0u);
  EXPECT_EQ(numramlocks, 1);
  wipetag_held(&a);
  EXPECT_EQ(numramlocks, 0);
  EXPECT_EQ(a, 0u);
}

TEST_F(Arena, FiftyLocksAtMost) {
  std::vector<unsigned> tags(MAX_RAMLOCKS + 1, 0);
  for (int i = 0; i < MAX_RAMLOCKS; ++i) {
    loram(8);
    ASSERT_EQ(error_of([&] { lockram(&tags[static_cast<size_t>(i)]); }), "") << i;
  }
  EXPECT_EQ(tags[MAX_RAMLOCKS - 1], static_cast<unsigned>(MAX_RAMLOCKS));
  EXPECT_NE(error_of([&] { lockram(&tags[MAX_RAMLOCKS]); }).find("Too many ram locks"), std::string::npos);
  EXPECT_EQ(tags[MAX_RAMLOCKS], 0u);
  EXPECT_EQ(numramlocks, MAX_RAMLOCKS);
  wipetag(&tags[0]);
  EXPECT_EQ(numramlocks, 0);
  for (unsigned t : tags) EXPECT_EQ(t, 0u);
}

TEST_F(Arena, MarksAreCheckedAndRounded) {
  unsigned a = 0;
  loram(16);
  lockram(&a);
  char* floor = loseg;
  loram(64);
  char* top = loseg;
  struct Case {
    const char* name;
    char* mark;
    bool ok;
  } cases[] = {{"above the low end", top + 8, false},
               {"below the floor", floor - 8, false},
               {"at the floor", floor, true},
               {"at the low end", top, true}};
  for (const Case& c : cases) {
    loseg = top;
    std::string err = error_of([&] { loset(c.mark); });
    if (c.ok)
      EXPECT_EQ(err, "") << c.name;
    else
      EXPECT_NE(err.find("Heap deallocation error"), std::string::npos) << c.name;
    // The form for guards leaves a mark it cannot give back to alone.
    loseg = top;
    EXPECT_EQ(error_of([&] { give_back_low(c.mark); }), "") << c.name;
    EXPECT_EQ(loseg, c.ok ? c.mark : top) << c.name;
  }
  loset(floor + 1);  // rounded up to the next word
  EXPECT_EQ(loseg, floor + 8);

  char* ceiling = hiseg;
  hiram(64);
  char* bottom = hiseg;
  EXPECT_NE(error_of([&] { hiset(bottom - 8); }).find("Heap deallocation error"), std::string::npos);
  EXPECT_NE(error_of([&] { hiset(ceiling + 8); }).find("Heap deallocation error"), std::string::npos);
  EXPECT_EQ(error_of([&] { give_back_high(bottom - 8); }), "");
  EXPECT_EQ(error_of([&] { give_back_high(ceiling + 8); }), "");
  EXPECT_EQ(hiseg, bottom);
  hiset(ceiling - 1);  // rounded down
  EXPECT_EQ(hiseg, ceiling - 8);
  hiset(ceiling);
  EXPECT_EQ(hiseg, ceiling);
}

void fill_rows(int** m, int rows, int n) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < n; ++c) m[r][c] = r * 100 + c;
}

TEST_F(Arena, MatricesHaveContiguousRows) {
  int** lo = reinterpret_cast<int**>(loray(3, 5, sizeof(int)));
  EXPECT_EQ(reinterpret_cast<char*>(lo[0]), reinterpret_cast<char*>(lo) + 24);
  for (int r = 1; r < 3; ++r) EXPECT_EQ(lo[r] - lo[r - 1], 5);
  EXPECT_EQ(loseg, reinterpret_cast<char*>(lo[0]) + 64);  // 60 bytes rounded

  char* top = hiseg;
  int** hi = reinterpret_cast<int**>(hiray(3, 5, sizeof(int)));
  EXPECT_EQ(reinterpret_cast<char*>(hi), top - 24);  // pointers right below the old end
  EXPECT_EQ(reinterpret_cast<char*>(hi[0]), hiseg);
  EXPECT_EQ(hi[2] - hi[0], 10);

  std::memset(loram(256), 0x5a, 256);
  freeli();
  loram(0);
  int** z = reinterpret_cast<int**>(zloray(4, 16, sizeof(int)));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 16; ++c) ASSERT_EQ(z[r][c], 0);

  char* before = loseg;
  loray(0, 5, 4);
  loray(-3, 5, 4);
  EXPECT_EQ(loseg, before);
}

TEST_F(Arena, MatrixSizesThatOverflowAreRefused) {
  using Maker = void** (*)(long long, long long, long long);
  struct Case {
    long long rows, n, size;
  } sizes[] = {{1LL << 62, 1, 1},          // the pointer array overflows
               {2, 1LL << 62, 8},          // one row overflows
               {1LL << 42, 1LL << 20, 8},  // the block overflows
               {3, -5, 4}};                // a negative row size
  for (Maker make : {Maker(loray), Maker(zloray), Maker(hiray)}) {
    for (const Case& c : sizes) {
      char* lo = loseg;
      char* hi = hiseg;
      std::string err = error_of([&] { make(c.rows, c.n, c.size); });
      EXPECT_NE(err.find("Cannot allocate that much RAM!"), std::string::npos)
          << c.rows << " x " << c.n << " x " << c.size << ": " << err;
      EXPECT_EQ(loseg, lo);
      EXPECT_EQ(hiseg, hi);
    }
  }
  // Large but representable: the ordinary shortage, on a machine that gives no more.
  Keep<uint64_t> ceiling(ram_ceiling, Minram);
  std::string err = error_of([] { loray(1000, 1000, 1000); });
  EXPECT_NE(err.find("out of ram"), std::string::npos) << err;
}

TEST_F(Arena, ResizedMatricesKeepTheirContents) {
  // locraso: 3 rows grown to 5 keep rows 0 to 2, then shrunk to 2.
  int** m = reinterpret_cast<int**>(loray(3, 7, sizeof(int)));
  fill_rows(m, 3, 7);
  m = reinterpret_cast<int**>(locraso(reinterpret_cast<void**>(m), 3, 5, 7, sizeof(int)));
  for (int r = 1; r < 5; ++r) EXPECT_EQ(m[r] - m[r - 1], 7);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 7; ++c) ASSERT_EQ(m[r][c], r * 100 + c) << "grown, row " << r;
  m = reinterpret_cast<int**>(locraso(reinterpret_cast<void**>(m), 5, 2, 7, sizeof(int)));
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 7; ++c) ASSERT_EQ(m[r][c], r * 100 + c) << "shrunk, row " << r;
  EXPECT_EQ(loseg, reinterpret_cast<char*>(m[0]) + 56);

  // loralloc: rows widened from 3 to 6 elements.
  freeli();
  int** w = reinterpret_cast<int**>(loray(4, 3, sizeof(int)));
  fill_rows(w, 4, 3);
  int** w2 = reinterpret_cast<int**>(loralloc(reinterpret_cast<void**>(w), 4, 3, 6, sizeof(int)));
  EXPECT_EQ(w2, w);
  for (int r = 0; r < 4; ++r) {
    if (r) {
      EXPECT_EQ(w2[r] - w2[r - 1], 6);
    }
    for (int c = 0; c < 3; ++c) ASSERT_EQ(w2[r][c], r * 100 + c) << "widened, row " << r;
  }
  char* end = loseg;
  EXPECT_EQ(loralloc(reinterpret_cast<void**>(w2), 4, 6, 6, sizeof(int)), reinterpret_cast<void**>(w2));
  EXPECT_EQ(loseg, end);

  // uniloralloc grows the last low array in place.
  int* u = loram_of<int>(3);
  for (int i = 0; i < 3; ++i) u[i] = i + 1;
  EXPECT_EQ(uniloralloc(u, 3, 10, sizeof(int)), u);
  EXPECT_GE(loseg, reinterpret_cast<char*>(u + 10));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(u[i], i + 1);

  // unihiralloc grows the last high array downward and moves it.
  int* h = hiram_of<int>(3);
  for (int i = 0; i < 3; ++i) h[i] = 7 * (i + 1);
  int* h2 = static_cast<int*>(unihiralloc(h, 3, 9, sizeof(int)));
  EXPECT_EQ(h2, reinterpret_cast<int*>(hiseg));
  EXPECT_LE(reinterpret_cast<char*>(h2 + 9), reinterpret_cast<char*>(h) + 16);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(h2[i], 7 * (i + 1));
  EXPECT_EQ(unihiralloc(h2, 9, 4, sizeof(int)), h2);
}

TEST_F(Arena, PercentInUseReleasesSearchAndOptimisationMemory) {
  const uint64_t hundredth = vailram() / 100;
  loram(hundredth * 10);
  EXPECT_EQ(giveramperc(), 10);
  lockram(&datatag);
  lockram(&opttag);
  loram(hundredth * 20);
  lockram(&schtag);
  loram(hundredth * 5);
  EXPECT_EQ(giveramperc(), 10);
  EXPECT_EQ(opttag, 0u);
  EXPECT_EQ(schtag, 0u);
  EXPECT_EQ(numramlocks, 1);
}

TEST_F(Arena, SizeInMillions) {
  int m = -1;
  Minram = 2000016;
  giveram(&m);
  EXPECT_EQ(m, 2);
  Minram = 0x1000000;
  giveram(&m);
  EXPECT_EQ(m, 16);
}

TEST_F(Arena, MxramRemakesTheArena) {
  std::string out = output_of("mxram 2;");
  EXPECT_EQ(Minram, 2000016u);
  EXPECT_EQ(vailram(), 2000000u);
  EXPECT_NE(out.find("XOL - max. ram = 2.00 Mbytes"), std::string::npos) << out;
  EXPECT_NE(out.find("No ram used yet"), std::string::npos) << out;
  out = output_of("mxram 0.5;");
  EXPECT_EQ(Minram, 500016u);
  out = output_of("mxram;");
  EXPECT_NE(out.find("XOL - max. ram = 0.50 Mbytes"), std::string::npos) << out;
}

// Character records of a data set whose reading stopped half way lie in the
// old block too: the new arena leaves no characters or taxa to walk over.
TEST_F(Arena, MxramLeavesNoRecordsOfAnUnloadedDataSet) {
  data_set.charcodes = static_cast<CharCode*>(loram(6 * sizeof(CharCode)));
  data_set.nc = 6;
  data_set.nt = 4;
  run("mxram 3;");
  EXPECT_EQ(nc, 0);
  EXPECT_EQ(nt, 0);
  // Commands that walk the characters find none.
  EXPECT_TRUE(mentions(run("nstates lstand;"), "Made into log 0 continuous characters"));
}

// The size is read whole or refused, and a size the machine cannot give is
// refused before the arena (or a loaded data set) is touched; nothing of
// the word is left to run as the next command.
TEST_F(Arena, MxramSizesAreReadWholeAndBounded) {
  Keep<uint64_t> ceiling(ram_ceiling, 50000000);
  struct Case {
    const char* command;
    const char* printed;  // nullptr: accepted
    uint64_t size;        // Minram afterwards
  } cases[] = {
      {"mxram 1e300;", "Can't set mxram to 1e300 Mbytes: this machine can give 50.00 Mbytes at the most", 2000016},
      {"mxram 51;", "Can't set mxram to 51 Mbytes: this machine can give 50.00 Mbytes at the most", 2000016},
      {"mxram -5;", "Can't set mxram to -5 (the size is a number of Mbytes, without a sign)", 2000016},
      {"mxram +5;", "Can't set mxram to +5 (the size is a number of Mbytes, without a sign)", 2000016},
      {"mxram 5x;", "Can't read 5x as a number of Mbytes", 2000016},
      {"mxram 1.5.5;", "Can't read 1.5.5 as a number of Mbytes", 2000016},
      {"mxram 3e;", "Can't read 3e as a number of Mbytes", 2000016},
      {"mxram 2.5e1;", nullptr, 25000016},
      {"mxram .5e1;", nullptr, 5000016},
      {"mxram 49.999;", nullptr, 49999016},
  };
  for (const Case& c : cases) {
    run("mxram 2;");
    allow_extra_sch_mem = 1;
    const std::string out = output_of(c.command);
    if (c.printed) {
      EXPECT_NE(out.find(c.printed), std::string::npos) << c.command << ": " << out;
    } else {
      EXPECT_EQ(out.find("Can't"), std::string::npos) << c.command << ": " << out;
    }
    EXPECT_EQ(out.find("command"), std::string::npos) << c.command << ": " << out;
    EXPECT_EQ(Minram, c.size) << c.command;
    EXPECT_EQ(vailram(), c.size - 16) << c.command;
    EXPECT_EQ(allow_extra_sch_mem, 1) << c.command;
  }
  // A refused size keeps the data set.
  loram(1000);
  lockram(&datonlytag);
  lockram(&datatag);
  const std::string out = output_of("mxram 60;");
  EXPECT_EQ(out.find("Re-setting RAM will discard"), std::string::npos) << out;
  EXPECT_NE(datatag, 0u);
  for (const char* bad : {"mxram * 1e5x;", "mxram * -1;"}) {
    ram_x_proportion = 2.5;
    EXPECT_NE(output_of(bad).find("Specify proportion of expected RAM (can't be zero!)"), std::string::npos) << bad;
    EXPECT_EQ(ram_x_proportion, 2.5) << bad;
  }
  run("mxram * 1e1;");
  EXPECT_EQ(ram_x_proportion, 10.0);
  ram_x_proportion = 0;
}

// Without a ceiling the bound is the machine's memory: more than no arena
// can hold, less than the largest request a number can make.
// Whether a mapping of this process starts at p (read from /proc/self/maps).
bool mapped_at(const void* p) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (std::stoull(line.substr(0, line.find('-')), nullptr, 16) == addr(p)) return true;
  return false;
}

// The reservation is as large as the machine's memory: a memory checker that
// scans every mapping at exit spent most of a minute in it after any run.
TEST_F(Arena, TheEndOfTheProgramGivesBackTheReservation) {
  char* block = memseg;
  ASSERT_TRUE(mapped_at(block));
  finish_program();
  EXPECT_FALSE(mapped_at(block));
  EXPECT_EQ(memseg, nullptr);
  EXPECT_EQ(vailram(), 0u);
  ramset();  // a later arena is made as ever
  EXPECT_NE(memseg, nullptr);
  EXPECT_EQ(vailram(), Minram - 16);
}

// Whether the page holding p is in memory.
bool resident(const void* p) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  unsigned char in = 0;
  if (mincore(reinterpret_cast<void*>(addr(p) / page * page), page, &in)) return false;
  return in & 1;
}

// An arena made anew whose stretch would be as long as the one held (a kept
// task is sized again for every job) keeps the stretch and its pages, and
// reads as a new one: all that the old arena wrote, at both ends, locked or
// not, is zero again.
TEST_F(Arena, AnArenaOfTheSameSpanKeepsItsPagesAndReadsAsNew) {
  char* const block = memseg;
  auto* low = static_cast<unsigned char*>(fulloram(100000));
  unsigned owner = 0;
  lockram(&owner);
  auto* above = static_cast<unsigned char*>(fulloram(5000));
  auto* high = static_cast<unsigned char*>(hiram(50000));
  std::memset(high, 0xab, 50000);
  ASSERT_TRUE(resident(low));
  ramset();
  EXPECT_EQ(memseg, block);
  EXPECT_TRUE(resident(low)) << "the pages stay with the program";
  EXPECT_EQ(owner, 0u);
  EXPECT_EQ(numramlocks, 0);
  EXPECT_EQ(loseg, minseg);
  EXPECT_EQ(hiseg, maxeg);
  EXPECT_EQ(vailram(), Minram - 16);
  auto zero = [](const unsigned char* p, size_t n) {
    return std::all_of(p, p + n, [](unsigned char b) { return !b; });
  };
  EXPECT_TRUE(zero(low, 100000));
  EXPECT_TRUE(zero(above, 5000));
  EXPECT_TRUE(zero(high, 50000));
  // A second life writes and is cleared the same way.
  auto* again = static_cast<unsigned char*>(fulloram(2000));
  ramset();
  EXPECT_TRUE(zero(again, 2000));
}

TEST_F(Arena, TheBoundIsTheMachinesMemory) {
  ram_ceiling = 0;
  EXPECT_GT(most_ram(), 16000000u);
  EXPECT_LT(most_ram(), UINT64_MAX);
  ram_ceiling = 1000000;
  EXPECT_EQ(most_ram(), 1000000u);
  ram_ceiling = UINT64_MAX;
  EXPECT_LT(most_ram(), UINT64_MAX);
  ram_ceiling = 0;
}

TEST_F(Arena, MxramDiscardsTheDataSetAndKeepsTypoMatching) {
  loram(1000);
  lockram(&datonlytag);
  loram(1000);
  lockram(&datatag);
  lockram(&cnamestag);
  tree_memory.trees_in_mem = 3;
  nblocks = 2;
  admit_typos = 1;
  std::string out = output_of("mxram 3;");
  EXPECT_NE(out.find("Re-setting RAM will discard current data (and trees)"), std::string::npos) << out;
  EXPECT_NE(out.find("No ram used yet"), std::string::npos) << out;
  EXPECT_EQ(datatag, 0u);
  EXPECT_EQ(datonlytag, 0u);
  EXPECT_EQ(cnamestag, 0u);
  EXPECT_EQ(trees_in_mem, 0);
  EXPECT_EQ(nblocks, 0);
  EXPECT_EQ(Minram, 3000016u);
  // The typo-matching matrix is the only level of the new arena.
  EXPECT_EQ(numramlocks, 1);
  EXPECT_EQ(admit_typos, 1);
  EXPECT_EQ(ramlocks[1].tag, reinterpret_cast<unsigned*>(&admit_typos));

  ram_autoreset(1000016);
  EXPECT_EQ(vailram() + used_ram(), 1000000u);
  EXPECT_EQ(numramlocks, 1);
  EXPECT_EQ(admit_typos, 1);
  admit_typos = 0;
  ram_autoreset(1000016);
  EXPECT_EQ(numramlocks, 0);
}

// An arena made anew (a data set that needs more room) holds no level of
// the old one: a tag that named one is cleared, so that releasing it later
// neither fails with "Unlock error" nor takes the level another owner now
// holds (here the typo-matching matrix, taken again at level 1).
TEST_F(Arena, AnArenaMadeAnewLeavesNoTagNamingAnOldLevel) {
  unsigned owner = 0;
  loram(1000);
  lockram(&owner);
  relock_typo_matrix();
  ASSERT_EQ(owner, 1u);
  ASSERT_EQ(admit_typos, 2u);
  ram_autoreset(1000016);
  EXPECT_EQ(owner, 0u);
  EXPECT_EQ(numramlocks, 1);
  EXPECT_EQ(ramlocks[1].tag, reinterpret_cast<unsigned*>(&admit_typos));
  EXPECT_EQ(run("quote fine;"), std::vector<std::string>{"fine"});
  wipetag(&owner);
  EXPECT_EQ(numramlocks, 1) << "the typo matrix keeps its level";
  admit_typos = 0;
  ram_autoreset(1000016);
  EXPECT_EQ(numramlocks, 0);
}

TEST_F(Arena, MxramSettings) {
  struct Case {
    const char* command;
    const char* printed;
  } cases[] = {{"mxram ];", "Never increasing memory when reading a dataset"},
               {"mxram [;", "If needed, increasing memory when reading a dataset"},
               {"mxram -;", "No extra memory for searches"},
               {"mxram +;", "Minimum extra memory for searches is 5%"}};
  for (const Case& c : cases) {
    std::string out = output_of(c.command);
    EXPECT_NE(out.find(c.printed), std::string::npos) << c.command << ": " << out;
    const char option = c.command[6];
    if (option == '[' || option == ']') {
      EXPECT_EQ(autoset_ram, option == '[' ? 1 : 0);
    } else {
      EXPECT_EQ(allow_extra_sch_mem, option == '+' ? 1 : 0);
    }
  }

  run("mxram * 1.5;");
  EXPECT_EQ(ram_x_proportion, 1.5);
  run("mxram * 1;");
  EXPECT_EQ(ram_x_proportion, 0.0);
  for (const char* bad : {"mxram * 0;", "mxram *;", "mxram * .;"}) {
    ram_x_proportion = 2.5;
    std::string out = output_of(bad);
    EXPECT_NE(out.find("Specify proportion of expected RAM (can't be zero!)"), std::string::npos) << bad << ": " << out;
    EXPECT_EQ(ram_x_proportion, 2.5) << bad;
  }
  ram_x_proportion = 0;
}

TEST_F(Arena, UseReportOfALoadedDataSet) {
  loram(1000000);
  lockram(&datonlytag);
  loram(500000);
  lockram(&datatag);
  loram(200000);
  lockram(&cnamestag);
  loram(300000);
  lockram(&opttag);
  data_set.nc = 12;
  data_set.nt = 7;
  window.shown.clear();
  showram();
  const std::string out = window.all();
  for (const char* line :
       {"  1.00 Mbytes for data matrix (12 chars., 7 taxa)", "  0.50 Mbytes for 100 trees",
        "  0.20 Mbytes for character names", "  0.30 Mbytes for tree optimization", " unused", " in use:"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_EQ(out.find("No ram used yet"), std::string::npos);
  EXPECT_EQ(out.find("tree searches"), std::string::npos);
  data_set.nc = data_set.nt = 0;
}

}  // namespace
