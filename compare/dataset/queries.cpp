// The questions of a dataset comparison: every doubtful pair and every
// difference is settled by a preset answer, by a decision replayed from a
// decisions file, or by asking in a message box; the decisions taken from
// the file or the box are recorded when a decisions file is being written.
// Also the header of a decisions file and the output of the reports.
#include <cstdio>
#include <string>

#include "compare/dataset/dataset.h"
#include "core/core.h"

namespace {

constexpr int ASK_IN_BOX = -1;        // no decision from the file: the box is shown
constexpr int INTERRUPTION_MARK = 2;  // written when the user pressed Escape at a cell question
constexpr int ESCAPE_BYTE = 27;       // the question is asked in the box at this point

// Box flags of the window's question boxes.
constexpr int YES_NO_CANCEL_BOX = 0x10;
constexpr int YES_NO_BOTH_ACCEPT_REJECT_BOX = 0x40;

// The next decision of the replayed file, or ASK_IN_BOX when none is being
// replayed, the file has ended (it stays open, and every later question goes
// to the box) or the file says to ask here.
int next_decision_byte() {
  if (!autoresponse_infile) return ASK_IN_BOX;
  const int c = std::fgetc(autoresponse_infile);
  if (c == EOF || c == ESCAPE_BYTE) return ASK_IN_BOX;
  return c;
}

// The decisions file being recorded, written beside the file it is to
// replace. It replaces that file when the run ends well, and also when the
// run ends otherwise once a decision is in it, so that the decisions taken
// stay to be replayed; a run that ends before its first decision (a data
// file that cannot be compared, a refused header) leaves the earlier file
// as it was.
struct DecisionsRecord {
  CheckedFile file;
  bool decided = false;  // a decision, or the interruption mark, is in it
};
DecisionsRecord decisions_record;

// Writes one byte to the file being recorded and flushes it, so that the
// decisions taken so far survive whatever ends the command.
void record_decision(int c) {
  if (!autoresponse_outfile) return;
  if (std::fputc(c, autoresponse_outfile) == EOF || std::fflush(autoresponse_outfile) != 0)
    errmsg("Sorry, error writing the file of decisions");
  decisions_record.decided = true;
}

// The answer of a box, as the file records it: a no that nobody gave (no
// one could be asked) is recorded as the mark that asks at this question.
int recorded_answer(int c) { return question_went_unasked() ? ESCAPE_BYTE : c; }

// The yes/no/cancel box: 1 yes, 0 no, 2 cancel (Escape).
int myOwnMessageBox(const char* title, const std::string& text) {
  return GTK_Message_Box(title, text.c_str(), YES_NO_CANCEL_BOX);
}

// The Yes/No/Both/Accept/Reject box: 1 yes, 0 no, 'b', 'a' or 'r', 2 Escape.
int DiffMatCellsDialog(const char* title, const std::string& text) {
  return GTK_Message_Box(title, text.c_str(), YES_NO_BOTH_ACCEPT_REJECT_BOX);
}

// The header's name of a data file: its blanks written as "^".
std::string header_name(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c == ' ') c = '^';
  return out;
}

// The eleven settings of the header, in their order, with the option each
// one stands for in the message of a file recorded with other settings.
struct HeaderByte {
  int value;
  const char* what;
};
std::vector<HeaderByte> header_bytes() {
  return {{use_string_matching ? 1 : 0, "string-matching"},
          {compare_states ? 1 : 0, "comparing state names"},
          {autoresponse_chars, "matching characters"},
          {autoresponse_taxa, "matching taxa"},
          {autoresponse_missing, "missing entries"},
          {autoresponse_settings, "character settings"},
          {autoresponse_states, "matching states"},
          {autoresponse_data, "different observed entries"},
          {autoresponse_landmarks, "different observed entries"},
          {autoresponse_stateseq, "different observed entries"},
          {use_taxorder ? 1 : 0, "using taxon (instead of char) sequence"}};
}

// A line of the replayed header: the bytes up to the line end (not kept).
std::string read_header_line(FILE* f) {
  std::string line;
  for (int c = std::fgetc(f); c != EOF && c != '\n'; c = std::fgetc(f)) line += static_cast<char>(c);
  return line;
}

}  // namespace

UserOutput::UserOutput()
    : silent_(keep_silent(static_cast<unsigned char>(ussilent | 2))), tmpsilent_(keep_tmpsilent(0)) {}

bool decision_query(int preset, const char* title, const std::string& text) {
  if (preset) return preset == 'y';
  int c = next_decision_byte();
  if (c == INTERRUPTION_MARK) {
    close_autoresponse_infile();
    c = ASK_IN_BOX;
  }
  if (c == ASK_IN_BOX) {
    const int answer = myOwnMessageBox(title, text);
    if (answer == 2) errmsg("User interrupt");
    const bool yes = answer == 1;
    record_decision(recorded_answer(yes ? 'y' : 'n'));
    return yes;
  }
  const bool yes = c == 'y';
  record_decision(yes ? 'y' : 'n');
  return yes;
}

int cell_decision_query(int preset, const char* title, const std::string& text, int) {
  if (preset) return preset;
  int c = next_decision_byte();
  if (c == INTERRUPTION_MARK) {
    close_autoresponse_infile();
    c = ASK_IN_BOX;
  }
  if (c == ASK_IN_BOX) {
    const int answer = DiffMatCellsDialog(title, text);
    if (answer == 2) {
      record_decision(INTERRUPTION_MARK);
      errmsg("User interrupt");
    }
    c = answer == 1 ? 'y' : answer == 0 ? 'n' : answer;
    record_decision(recorded_answer(c));
  } else {
    record_decision(c);
  }
  const bool letter = c == 'y' || c == 'n' || c == 'b' || c == 'a' || c == 'r';
  return letter ? c : 'n';
}

int close_autoresponse_infile() {
  if (!autoresponse_infile) return 0;
  std::fputs("\n(end of infile, switching to screen now)\n", stderr);
  std::fflush(stderr);
  std::fclose(autoresponse_infile);
  autoresponse_infile = nullptr;
  return 1;
}

void wrongfile(const char* what) {
  errmsg(fmt("\nSorry, file to take responses from was\ncreated with a different option for\n%s\n", what));
}

void write_decisions_header() {
  if (!autoresponse_outfile) return;
  std::string header;
  for (const HeaderByte& b : header_bytes()) header += static_cast<char>(b.value);
  header += header_name(dcomp_run.name1) + "\n" + header_name(dcomp_run.name2) + "\n@";
  if (std::fwrite(header.data(), 1, header.size(), autoresponse_outfile) != header.size() ||
      std::fflush(autoresponse_outfile) != 0)
    errmsg("Sorry, error writing the file of decisions");
}

void check_decisions_header() {
  FILE* f = autoresponse_infile;
  if (!f) return;
  for (const HeaderByte& b : header_bytes())
    if (std::fgetc(f) != b.value) wrongfile(b.what);
  if (read_header_line(f) != header_name(dcomp_run.name1)) wrongfile("input files");
  if (read_header_line(f) != header_name(dcomp_run.name2)) wrongfile("input files");
  // The "@" that ends the header: the first question reads the byte after it.
  if (std::fgetc(f) != '@') wrongfile("input files");
}

bool open_decisions_record(const std::string& target) {
  DecisionsRecord& r = decisions_record;
  r.decided = false;
  if (!r.file.open(target, "decisions file")) return false;
  autoresponse_outfile = r.file.stream();
  return true;
}

const std::string& decisions_record_target() { return decisions_record.file.target(); }

void finish_decisions_files() {
  DecisionsRecord& r = decisions_record;
  const bool recording = r.file.is_open() && autoresponse_outfile == r.file.stream();
  if (autoresponse_infile) std::fclose(autoresponse_infile);
  autoresponse_infile = nullptr;
  if (!recording) {
    close_decisions_files();
    return;
  }
  autoresponse_outfile = nullptr;
  r.file.finish_or_refuse();
}

void close_decisions_files() {
  DecisionsRecord& r = decisions_record;
  if (autoresponse_infile) std::fclose(autoresponse_infile);
  if (r.file.is_open() && autoresponse_outfile == r.file.stream()) {
    if (r.decided)
      r.file.finish();
    else
      r.file.give_up();
  } else if (autoresponse_outfile) {
    std::fclose(autoresponse_outfile);
  }
  autoresponse_infile = autoresponse_outfile = nullptr;
}
