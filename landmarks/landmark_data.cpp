// The landmark data of the data set: the rows of landmark blocks read taxon
// by taxon, the tables made permanent and checked once the matrix is read,
// their forgetting with the data set or after an error, and the readers of
// configuration and landmark names of the commands.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"

LandData landdata;
int landnc = 0;
int *goestoland = nullptr, *gnumrecs = nullptr, *landstartpoint = nullptr;
unsigned char* landims = nullptr;
int totlands = 0;
int MAXTMPUNKTS = 500;
int allocdtmpunkts = 0;

namespace {

constexpr size_t NUMBER_TEXT = 400;  // longest coordinate text taken
// Largest coordinate taken, in absolute value: the squared distances between
// positions (and the products of the Fermat points) must stay finite.
constexpr double FARTHEST_COORDINATE = 1e150;

// The rows read so far, until the matrix is finished: kept apart from the
// arena, which the matrix reader lays out and gives back around them.
struct Reading {
  std::vector<std::vector<std::vector<LandCoord>>> rows;  // per taxon, per configuration, the points given
  std::vector<int> points;                                // points of each configuration (first row of its block)
  std::vector<unsigned char> dims;                        // dimensions of each configuration
  std::vector<int> characters;                            // character of each configuration
  int block_start = 0;                                    // first configuration of the block being read
  int block_end = 0;                                      // configurations the block's first row defined (end)
};
Reading reading;
std::vector<LandCoord> tmpunkts;  // the points of the configuration being read

bool is_blank(int c) { return c >= 0 && c <= 32 && c != 4 && c != '\n'; }

// The table pointers and counts let go (the memory goes with its lock level).
void forget_tables() {
  landdata = LandData();
  landnc = totlands = 0;
  goestoland = gnumrecs = landstartpoint = nullptr;
  landims = nullptr;
  reading = Reading();
}

[[noreturn]] void format_error(int dims) {
  if (dims == 3) errmsg("Format for 3-dim landmark data:  X1,Y1,Z1  X2,Y2,Z2 ... Xn,Yn,Zn | (new character)");
  errmsg("Format for 2-dim landmark data:  X1,Y1  X2,Y2 ... Xn,Yn | (new character)");
}

// The next character that is not a blank, left unread (a line end is returned).
int peek_in_row() {
  int c;
  do c = gtch();
  while (is_blank(c));
  if (c != EOF) ungtch();
  return c;
}

// One coordinate: an optional sign, then digits with at most one decimal point.
double read_coordinate(int dims) {
  std::string text;
  int c = gtch();
  if (c == '-' || c == '+') {
    text += static_cast<char>(c);
    c = gtch();
  }
  bool digits = false, point = false;
  while (c != EOF && (std::isdigit(c) || (c == '.' && !point))) {
    if (c == '.')
      point = true;
    else
      digits = true;
    text += static_cast<char>(c);
    if (text.size() > NUMBER_TEXT) errmsg("Landmark coordinate too long:", text.substr(0, 40) + "...");
    c = gtch();
  }
  if (c != EOF) ungtch();
  if (!digits) format_error(dims);
  const double value = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(value) || std::fabs(value) > FARTHEST_COORDINATE)
    errmsg("Landmark coordinate out of range:", std::isfinite(value) ? fmt("%g", value) : text.substr(0, 40),
           "\n(coordinates must lie between -1e150 and 1e150: beyond, distances overflow)");
  return value;
}

// A comma between coordinates; blanks may stand around it, a line end not.
void expect_comma(int dims) {
  if (peek_in_row() != ',') format_error(dims);
  gtch();
  const int c = peek_in_row();
  if (!(std::isdigit(c) || c == '-' || c == '+' || c == '.')) format_error(dims);
}

void take_scratch() {
  if (allocdtmpunkts == MAXTMPUNKTS) return;
  tmpunkts.clear();
  tmpunkts.shrink_to_fit();
  try {
    tmpunkts.resize(static_cast<size_t>(MAXTMPUNKTS));
  } catch (const std::bad_alloc&) {
    allocdtmpunkts = -1;
    myerr(
        "Cannot allocate memory to read %i landmarks per configuration\nChange maximum (with \"lmark maxpoints\") "
        "and try again",
        MAXTMPUNKTS);
  }
  allocdtmpunkts = MAXTMPUNKTS;
}

// Whether character c's name matches word: a word beginning with ":" matches
// names that contain the rest, any other word names of which it is a prefix
// (case ignored).
bool name_matches(const char* name, const std::string& word) {
  if (!name || !*name) return false;
  std::string low_name(name), low_word = word[0] == ':' ? word.substr(1) : word;
  for (char& ch : low_name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (char& ch : low_word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (word[0] == ':') return low_name.find(low_word) != std::string::npos;
  return low_name.compare(0, low_word.size(), low_word) == 0;
}

bool typo_questions() { return admit_typos && time_for_needwun() && !inbground; }

bool is_configuration(int c) { return goestoland && c >= 0 && c < nc && goestoland[c] >= 0; }

}  // namespace

int read_landchars(int character, int dims, int taxon, int first_row) {
  landdata.now_reading_landata = 1;
  take_scratch();
  if (taxon < 0 || taxon >= nt) errmsg("Landmark row for a taxon out of range");
  if (reading.rows.empty()) reading.rows.resize(static_cast<size_t>(nt));
  if (first_row) reading.block_start = reading.block_end = landnc;
  int c = character, conf = reading.block_start, count = 0;
  auto& row = reading.rows[static_cast<size_t>(taxon)];
  auto end_configuration = [&] {
    if (!count) return;  // two bars with nothing between them use up no configuration
    if (first_row) {
      if (c >= nc) errmsg("Too many landmark configurations (number of characters set too low?)");
      reading.points.push_back(count);
      reading.dims.push_back(static_cast<unsigned char>(dims));
      reading.characters.push_back(c);
      make_landmark_character(c);
      ++landnc;
    } else if (conf >= reading.block_end) {
      myerr("Taxon %i (%s) gives more landmark configurations than the first row of its block (%i)", taxon,
            taxname && taxname[taxon] ? taxname[taxon] : "", reading.block_end - reading.block_start);
    }
    if (row.size() <= static_cast<size_t>(conf)) row.resize(static_cast<size_t>(conf) + 1);
    row[static_cast<size_t>(conf)].assign(tmpunkts.begin(), tmpunkts.begin() + count);
    ++conf;
    ++c;
    count = 0;
  };
  for (;;) {
    const int ch = gtch();
    if (ch == EOF) {
      end_configuration();
      break;
    }
    if (ch == '\n' || ch == 4) {
      ungtch();  // the line end is the matrix reader's
      end_configuration();
      break;
    }
    if (is_blank(ch) || ch == ',' || ch == '+' || ch == '/') continue;
    if (ch == '|') {
      end_configuration();
      continue;
    }
    if (!(ch == '?' || ch == '-' || ch == '.' || std::isdigit(ch)))
      myerr("Found \"%c\" when expecting number or separator in block of landmarks", ch);
    if (count == MAXTMPUNKTS)
      myerr(
          "Too many points for configuration %i (maximum=%i)\nChange the maximum with \"lmark maxpoints\" and try "
          "again",
          conf, MAXTMPUNKTS);
    LandCoord& p = tmpunkts[static_cast<size_t>(count)];
    if (ch == '?') {
      p.x = p.y = p.z = LAND_MISSING;
    } else {
      ungtch();
      p.x = read_coordinate(dims);
      // Positions whose x lies below -1000000 are the mark of a missing
      // point: such an x would be lost, so it is refused, but for the mark
      // itself (-1000001), with which the program's own files (TPS exports)
      // write a missing point.
      if (land_missing(p) && p.x != LAND_MISSING) {
        myerr(
            "Landmark x-coordinate %f (taxon %i, %s, point %i of configuration %i) is below -1000000,\nwhich marks a "
            "missing point: shift the configuration, or write \"?\" for a missing point",
            p.x, taxon, taxname && taxname[taxon] ? taxname[taxon] : "", count, conf);
      }
      expect_comma(dims);
      p.y = read_coordinate(dims);
      p.z = 0;
      if (dims == 3) {
        expect_comma(dims);
        p.z = read_coordinate(dims);
      }
    }
    ++count;
  }
  if (first_row) reading.block_end = landnc;
  return c;
}

void reset_land_matrix() {
  if (!landnc) {
    landdata.now_reading_landata = 0;
    reading = Reading();
    return;
  }
  // Every configuration must have the same number of points in all taxa that give it.
  auto given = [](int t, int conf) {
    const auto& row = reading.rows[static_cast<size_t>(t)];
    return static_cast<size_t>(conf) < row.size() ? static_cast<int>(row[static_cast<size_t>(conf)].size()) : 0;
  };
  reading.rows.resize(static_cast<size_t>(nt));
  std::vector<int> expected(static_cast<size_t>(landnc), -1);
  for (int conf = 0; conf < landnc; ++conf)
    for (int t = 0; t < nt; ++t) {
      const int n = given(t, conf);
      if (!n) continue;
      int& want = expected[static_cast<size_t>(conf)];
      if (want < 0) {
        want = n;
      } else if (n != want) {
        myerr(
            "\nLandmark data must contain the same number of points for each taxon,\nbut taxon %i (%s) has %i points "
            "for char. %i (previous taxa have %i points)\n",
            t, taxname[t], n, conf, want);
      }
    }
  initialize_ma_rota();

  // The tables, made permanent with the data set.
  LandData& d = landdata;
  goestoland = loram_of<int>(static_cast<uint64_t>(nc) + 1);
  for (int c = 0; c <= nc; ++c) goestoland[c] = -1;
  gnumrecs = zloram_of<int>(static_cast<uint64_t>(nc));
  d.cumrecs = zloram_of<int>(static_cast<uint64_t>(nc));
  landims = zloram_of<unsigned char>(static_cast<uint64_t>(nc));
  d.usambchoice = zloram_of<int>(static_cast<uint64_t>(nc));
  d.connectlist = zloram_of<int>(2 * LAND_CONNECTIONS);
  d.numuserconnexs = 0;
  d.curmax_landchars = (landnc + 9) / 10 * 10;
  for (int conf = 0; conf < landnc; ++conf) {
    goestoland[reading.characters[static_cast<size_t>(conf)]] = conf;
    gnumrecs[conf] = expected[static_cast<size_t>(conf)] > 0 ? expected[static_cast<size_t>(conf)]
                                                             : reading.points[static_cast<size_t>(conf)];
    landims[conf] = reading.dims[static_cast<size_t>(conf)];
    if (conf) d.cumrecs[conf] = d.cumrecs[conf - 1] + gnumrecs[conf - 1];
  }
  d.land_matrix = loram_of<LandCell*>(static_cast<uint64_t>(nt));
  for (int t = 0; t < nt; ++t) {
    d.land_matrix[t] = zloram_of<LandCell>(static_cast<uint64_t>(d.curmax_landchars));
    for (int conf = 0; conf < landnc; ++conf) {
      LandCell& cell = d.land_matrix[t][conf];
      const int n = gnumrecs[conf];
      cell.count = given(t, conf);
      cell.points = loram_of<LandCoord>(static_cast<uint64_t>(n));
      for (int p = 0; p < n; ++p)
        cell.points[p] = cell.count
                             ? reading.rows[static_cast<size_t>(t)][static_cast<size_t>(conf)][static_cast<size_t>(p)]
                             : LandCoord{LAND_MISSING, 0, 0};
    }
  }
  totlands = d.cumrecs[landnc - 1] + gnumrecs[landnc - 1];
  d.landuserwts = loram_of<double>(static_cast<uint64_t>(totlands));
  d.landusermins = loram_of<double>(static_cast<uint64_t>(totlands));
  d.landuserfactors = loram_of<double>(static_cast<uint64_t>(totlands));
  for (int p = 0; p < totlands; ++p) {
    d.landuserwts[p] = 1;
    d.landusermins[p] = -1;
    d.landuserfactors[p] = -1;
  }
  landstartpoint = loram_of<int>(static_cast<uint64_t>(landnc));
  for (int conf = 0; conf < landnc; ++conf) landstartpoint[conf] = d.cumrecs[conf];
  reading = Reading();
  d.now_reading_landata = 0;
}

void erase_landmatrix() {
  kill_all_threads();
  forget_tables();
  forget_landmark_minima();
}

void clear_landmark_input() {
  // A table half read, or finished but not yet locked with the data, goes.
  if (landdata.now_reading_landata || !datatag) forget_tables();
}

int get_a_config() {
  if (std::isdigit(peep())) {
    const int c = gtnu();
    isachar(c);
    if (!is_configuration(c)) myerr("Char. %i is not a landmark configuration!", c);
    return c;
  }
  if (!charnames || peep() == ';') errmsg("Give a landmark configuration");
  getdastr();
  const std::string word = cmdname;
  if (word.empty()) errmsg("Give a landmark configuration");
  for (int c = 0; c < nc; ++c)
    if (is_configuration(c) && name_matches(charnames[c], word)) return c;
  if (typo_questions())
    for (int c = 0; c < nc; ++c) {
      if (!is_configuration(c) || !charnames[c] || !*charnames[c]) continue;
      const int answer = needwunsch_typo(word.c_str(), charnames[c], "landmark configuration");
      if (answer < 0) break;
      if (answer == 1) return c;
    }
  errmsg("No landmark configuration called", word);
}

int get_a_land(int c) {
  const int points = is_configuration(c) ? gnumrecs[goestoland[c]] : 0;
  const char* cname = charnames && charnames[c] ? charnames[c] : nullptr;
  if (std::isdigit(peep())) {
    const int p = gtnu();
    if (p < 0 || p >= points) errmsg("Character", c, "has only", points, "points");
    return p;
  }
  char** names = statenames ? statenames[c] : nullptr;
  if (names && peep() != ';') {
    getdastr();
    const std::string word = cmdname;
    if (!word.empty()) {
      for (int p = 0; p < points; ++p)
        if (name_matches(names[p], word)) return p;
      if (typo_questions())
        for (int p = 0; p < points; ++p) {
          if (!names[p] || !*names[p]) continue;
          const int answer = needwunsch_typo(word.c_str(), names[p], "landmark configuration");
          if (answer < 0) break;
          if (answer == 1) return p;
        }
    }
    if (cname) myerr("No landmark called %s in config. %i (%s)", word.c_str(), c, cname);
    myerr("No landmark called %s in config. %i", word.c_str(), c);
  }
  if (cname) myerr("Specify a landmark (0-%i) for config. %i (%s)", points - 1, c, cname);
  myerr("Specify a landmark (0-%i) for config. %i", points - 1, c);
}

const char* const* named_single_landlist(const signed char* characters) {
  if (!characters || !statenames || !landnc) return nullptr;
  int found = -1;
  for (int c = 0; c < nc; ++c) {
    if (characters[c] <= 0 || !is_configuration(c)) continue;
    if (found >= 0) return nullptr;
    found = c;
  }
  return found >= 0 ? statenames[found] : nullptr;
}

int land_taxon_has_points(int character, int taxon) { return land_points_present(character, taxon) > 0; }

int missing_entries_of_taxon(int taxon) {
  // The missing cell of a continuous character in the wide matrix.
  constexpr uint32_t missing_interval = 0xFFFF0000u;
  int missing = 0;
  for (int c = 0; c < nc; ++c) {
    const CharCode& code = charcodes[c];
    if (!code.active) continue;
    if (is_configuration(c)) {
      missing += !land_taxon_has_points(c, taxon);
      continue;
    }
    const uint32_t cell = matrix_cell(taxon, c);
    if (code.continuous)
      missing += celldim == 4 && cell == missing_interval;
    else
      missing += cell == MISSING;
  }
  return missing;
}

int land_points_present(int character, int taxon) {
  if (!is_configuration(character) || !land_matrix || taxon < 0 || taxon >= nt) return 0;
  const int conf = goestoland[character];
  const LandCell& cell = land_matrix[taxon][conf];
  int present = 0;
  for (int p = 0; p < gnumrecs[conf]; ++p) present += !land_missing(cell.points[p]);
  return present;
}
