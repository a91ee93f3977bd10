// Script-defined dialogs: opendlg reads a dialog definition (position, size,
// title and a list of controls, each tied to a macro variable) into control
// records, which the window shows and runs; getfname asks for a file name
// and keeps it in a variable. Every rule of a definition is checked while it
// is read, so that a definition that reaches the window is whole.
#include <cctype>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "optim/optim.h"
#include "trees/trees.h"

// Parses a dialog by recursive descent. UserDialog clears user_dialogs and calls read_dialog,
// which loops through read_controls and read_control, and these call each other again for lists
// that hang on a check or choice and for secondary dialogs. The controls of each dialog collect in
// the butt list of its level, with dlglev saying which level is being filled, so dlglev and
// counters must be put back after a nested dialog. Controls refer to each other by their index in
// that list. The window is reached only through the functions set in user_dialog_window, and there
// is a fallback for each one that is not set.
UserDialogs user_dialogs;
UserDialogWindow user_dialog_window;

namespace {

// The control numbers that the next control of each kind gets, and the
// selections that a dialog may have once; each dialog of a definition keeps
// its own.
struct DialogCounters {
  // Numbers of a kind go up in tens from these starts, and the limits passed to next_number keep
  // the ranges apart: checks take 100 to 190, choices 300 to 377, spins 401 to 441. The fixed
  // numbers 500 to 512 of the selections and buttons lie between them, so a new kind needs a free
  // range.
  int xatcheck = 100;
  int xattxt = 200;
  int xatchoice = 300;
  int xatspin = 401;
  int xatreadtxt = 600;
  int xatsubdlg = 700;
  int xatframe = 800;
  int xhavtaxsel = 0, xhavcharsel = 0, xhavtreesel = 0, xhavcladsel = 0;
  int xhavschtrad = 0, xhavschnt = 0, xhavcharset = 0, xhavlandset = 0, xhavimpwts = 0;
  int xhavtgroup = 0, xhavxgroup = 0, xhavagroup = 0;
};

// Holds the state of the dialog being read at the moment. The subdlg branch saves a copy before it
// reads a nested dialog and restores it afterwards.
DialogCounters counters;

[[noreturn]] void synterr() { errmsg("Syntax error in dialog definition -- expected semicolon."); }

// The next control number of a kind, at most `most` of them in one dialog.
int next_number(int* counter, int first, int most, const char* kind) {
  // With first 401 and most 5, the fifth spin gets 441. The counter then stands at 451, (451 -
  // 401) / 10 is 5, and a sixth is refused.
  if ((*counter - first) / 10 >= most) myerr("Cannot have more than %i %s controls in one dialog", most, kind);
  const int number = *counter;
  *counter += 10;
  return number;
}

void chkprevsel(int* flag, const char* kind) {
  if (*flag) myerr("Cannot have more than one %s selection in one dialog", kind);
  *flag = 1;
}

// Checks the upper bound only. Callers get the number from getposn, which has already refused
// negative ones.
void zervarnu(int n) {
  if (n >= Maxvars) myerr("No variable number %i", n);
}

int getposn() {
  const int n = imacnu();
  if (n < 0) errmsg("Expected positive number");
  return n;
}

int read_variable() {
  const int n = getposn();
  zervarnu(n);
  return n;
}

// The factor from definition units to window units, 1.25 when the window supplies none.
double ratio() { return user_dialog_window.ratio ? user_dialog_window.ratio() : 1.25; }

// The fraction is dropped, not rounded: at a ratio of 1.25, 100 becomes 125 and 5 becomes 6.
int scaled(int n) { return static_cast<int>(static_cast<float>(n) * static_cast<float>(ratio())); }

void getcoords(DialogControl* c) {
  c->x = scaled(getposn());
  c->y = scaled(getposn());
  c->width = scaled(getposn());
  c->height = scaled(getposn());
}

// A text: from the first character that is not a blank to the next ";" or
// line end, both consumed and not kept. True when a ";" ended it.
bool read_text(std::string* text, size_t most) {
  // A text that starts with its ";" or line end comes back empty, which is accepted here. Carriage
  // returns are dropped wherever they stand, so files with either kind of line end read alike.
  text->clear();
  int c = gtch();
  while (c == ' ' || c == '\t' || c == '\r') c = gtch();
  while (c > 0 && c != ';' && c != '\n') {
    if (c != '\r') {
      // Tested before the character is added, so a text of exactly `most` characters passes and
      // the next character is an error.
      if (text->size() == most)
        myerr("Text in dialog definition too long (at most %i characters)", static_cast<int>(most));
      *text += static_cast<char>(c);
    }
    c = gtch();
  }
  return c == ';';
}

void expect_semicolon() {
  if (gtnb() != ';') synterr();
}

// A word of letters; empty when none follows.
std::string read_word() {
  std::string word;
  int c = gtnb();
  while (c > 0 && std::isalpha(c)) {
    word += static_cast<char>(c);
    c = gtch();
  }
  // The character that ended the word goes back to the input, because it may be the "[" of a
  // prefix or the first digit of a number.
  ungtch();
  return word;
}

// The cells of the array that starts at a variable (the cells up to the
// last one when arrays are not kept apart).
long array_cells(int variable) {
  if (!macprotmod) return Maxvars - variable;
  // A variable that is not an array of one dimension counts as having no cells, so the size checks
  // of the search buttons refuse it.
  if (cell_dims(variable) != 1) return 0;
  return cell_dim_record(variable).dims[0];
}

// The variable holds n values in a row; it becomes the list variable.
void require_array(int variable, int n, const char* label) {
  // The list start has to be set before isit_array is called, as that call is given only the
  // length and the label.
  macro_list.liststart = variable;
  macro_list.shifted_liststart = variable;
  isit_array(n, label);
}

void release_scoring_memory() {
  wipetag(&opttag);
  wipetag(&schtag);
}

int has_landmarks() {
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].datatype == 16) return 1;
  return 0;
}

struct ListEnd {
  bool closed = false;  // "closedlg" ended the list (and its dialog)
};

// Declared ahead because a check or choice reads its dependent controls through this function,
// which in turn reads checks and choices.
ListEnd read_controls(int controller, int negated);

// "[+N]", "[-N]" or "[N]" after a control's word.
void read_prefix(std::vector<DialogControl>& butt, DialogControl* rec) {
  // Without a bracket the record keeps the controller and flags that the enclosing list gave it.
  if (!gotc('[')) return;
  const int c = gtnb();
  if (c == '+' || c == '-') {
    const int n = imacnu();
    // A control inside a "+ ... =" list already has its controller, so "[+N]" is refused there.
    if (rec->controller >= 0) errmsg("Cannot have a control depending from two controls");
    // N is an index into the controls of this dialog read so far. With three controls read, "[+2]"
    // is accepted and "[+3]" is an error, so a control cannot depend on itself or on a later one.
    if (n < 0 || n >= static_cast<int>(butt.size()))
      myerr("No control %i defined yet (controls can't depend on following controls)", n);
    if (butt[n].kind != UDC_CHECK && butt[n].kind != UDC_CHOICE)
      errmsg("Only check/choice controls can have subordinated controls");
    rec->controller = n;
    rec->negated = c == '-';
  } else {
    ungtch();
    // "[0]" makes the control inactive and any other number leaves it active.
    rec->inactive = imacnu() == 0;
  }
  matchbra();
}

// Appends to the level that dlglev points at and returns the index, which stays valid when the
// list grows, unlike a pointer to the record.
int add_control(const DialogControl& rec) {
  auto& butt = user_dialogs.levels[user_dialogs.dlglev].butt;
  butt.push_back(rec);
  return static_cast<int>(butt.size()) - 1;
}

void check_room() {
  if (user_dialogs.levels[user_dialogs.dlglev].butt.size() >= static_cast<size_t>(USER_DIALOG_CONTROLS))
    myerr("Cannot have more than %i controls in the same dialog", USER_DIALOG_CONTROLS);
}

// After the label of a check or choice: "+" or "-" opens a list of controls
// that depend on it, ended by "=". True when "closedlg" ended it instead.
bool read_subordinated(int controller) {
  int sign = gtnb();
  if (sign != '+' && sign != '-') {
    // The character belongs to whatever follows the control, so it is put back.
    ungtch();
    return false;
  }
  return read_controls(controller, sign == '-').closed;
}

// A whole dialog at the current level: position, size, title and controls.
void read_dialog() {
  UserDialogs& u = user_dialogs;
  if (u.dlglev >= USER_DIALOG_LEVELS) errmsg("Cannot have more than 10 derived dialogs (total)");
  UserDialogLevel& lev = u.levels[u.dlglev];
  // Starts from an empty level, so that the controls and the title of this dialog do not mix with
  // earlier contents.
  lev = UserDialogLevel{};
  lev.dlglox = getposn();
  lev.dlgloy = getposn();
  lev.dlghix = getposn();
  lev.dlghiy = getposn();
  read_text(&lev.dlgtitle, USER_DIALOG_LABEL);
  // Must come before the controls are read: numbering and the "only one" flags start afresh for
  // each dialog.
  counters = DialogCounters{};
  read_controls(-1, 0);
}

// The group of choices after "choose" (its word prefix read into first).
bool read_choices(DialogControl first, int controller, int negated) {
  DialogCounters& k = counters;
  // Taken before next_number moves the counter on. The second group has group 1, so its third
  // choice gets 300 + 10 + 2 = 312.
  const int group = (k.xatchoice - 300) / 10;
  next_number(&k.xatchoice, 300, 8, "choice");
  const int variable = read_variable();
  auto& butt = user_dialogs.levels[user_dialogs.dlglev].butt;
  int head = -1;
  int previous = -1;
  bool closed = false;
  for (int i = 0;; ++i) {
    // The room for the first choice was checked by read_controls before it called read_control.
    if (i) check_room();
    DialogControl rec;
    rec.inactive = i == 0 ? first.inactive : 0;
    rec.controller = controller;
    rec.negated = negated;
    read_prefix(butt, &rec);
    getcoords(&rec);
    // A label ended by ";" closes the group, while a label ended by the line end announces another
    // choice. A bare ";" gives a choice without a label and does not close the group.
    const bool last = read_text(&rec.text, USER_DIALOG_LABEL) && !rec.text.empty();
    rec.kind = UDC_CHOICE;
    rec.variable = variable;
    rec.number = 300 + 10 * group + i;
    rec.first_choice = head;
    const int at = add_control(rec);
    // Choices are linked by index because controls that depend on one of them may stand between it
    // and the next. For choices at 4, 7 and 8, next_choice of 4 is 7 and of 7 is 8, while
    // first_choice is -1 for the head and 4 for the others.
    if (previous >= 0) butt[previous].next_choice = at;
    if (head < 0) head = at;
    previous = at;
    if (read_subordinated(at)) closed = true;
    if (last) {
      if (i == 0) errmsg("You need to have at least two choices...\nOtherwise, there is no choice, is there?");
      break;
    }
    // Eight choices at most keep the numbers of a group within its ten.
    if (i == 7) myerr("Cannot have more than %i choices", 8);
    if (closed) break;
  }
  return closed;
}

// A group or settings button: its data check (skipped when "[0]" made it
// inactive), the memory it releases, its place and its ";".
void read_data_button(DialogControl* rec, int* flag, const char* kind, const char* nodata) {
  // A null nodata skips the test, for buttons that need no data or whose caller has checked
  // already.
  if (!rec->inactive && nodata && !datatag) errmsg(nodata);
  chkprevsel(flag, kind);
  release_scoring_memory();
  getcoords(rec);
  expect_semicolon();
}

// One control; true when "closedlg" ended the list.
bool read_control(const std::string& word, int controller, int negated) {
  UserDialogs& u = user_dialogs;
  DialogCounters& k = counters;
  auto& butt = u.levels[u.dlglev].butt;
  DialogControl rec;
  rec.controller = controller;
  rec.negated = negated;
  // Read before the word is looked at, so every kind of control accepts a prefix.
  read_prefix(butt, &rec);
  if (word == "choose") return read_choices(rec, controller, negated);
  if (word == "subdlg") {
    rec.kind = UDC_SUBDLG;
    rec.number = next_number(&k.xatsubdlg, 700, 10, "secondary dialogs");
    getcoords(&rec);
    read_text(&rec.text, USER_DIALOG_LABEL);
    // Level 0 is the main dialog, so one level fewer than the total is left for secondary dialogs,
    // however deeply they are nested.
    if (u.levels_used >= USER_DIALOG_LEVELS - 1) errmsg("Cannot have more than 10 derived dialogs (total)");
    rec.level = ++u.levels_used;
    const int at = add_control(rec);
    (void)at;
    // Copied after this dialog's own number was taken, because read_dialog resets the counters.
    // Without the restore below, the outer dialog would hand out the same numbers again.
    const DialogCounters outer = k;
    const int outer_level = u.dlglev;
    u.dlglev = rec.level;
    read_dialog();
    u.dlglev = outer_level;
    k = outer;
    gotc(';');
    // The "closedlg" of the secondary dialog ended only that dialog, so the outer list goes on.
    return false;
  }
  if (word == "frame") {
    rec.kind = UDC_FRAME;
    rec.number = next_number(&k.xatframe, 800, 10, "frame");
    getcoords(&rec);
    read_text(&rec.text, USER_DIALOG_LABEL);
    add_control(rec);
    return false;
  }
  if (word == "check") {
    rec.kind = UDC_CHECK;
    rec.number = next_number(&k.xatcheck, 100, 10, "check");
    rec.variable = read_variable();
    getcoords(&rec);
    read_text(&rec.text, USER_DIALOG_LABEL);
    // The check must be in the list before its dependent controls are read, since they store its
    // index as their controller.
    return read_subordinated(add_control(rec));
  }
  if (word == "showtxt") {
    rec.kind = UDC_SHOWTXT;
    rec.number = next_number(&k.xattxt, 200, 10, "text-display");
    getcoords(&rec);
    read_text(&rec.text, USER_DIALOG_SHOWTXT);
    add_control(rec);
    return false;
  }
  if (word == "gettxt") {
    rec.kind = UDC_GETTXT;
    rec.number = next_number(&k.xatreadtxt, 600, 10, "text-reading");
    rec.variable = read_variable();
    getcoords(&rec);
    if (gtnb() != ';') errmsg("Syntax error in dialog definition");
    add_control(rec);
    return false;
  }
  if (word == "spin") {
    rec.kind = UDC_SPIN;
    rec.number = next_number(&k.xatspin, 401, 5, "up-down");
    rec.minimum = imacnu();
    rec.maximum = imacnu();
    rec.variable = read_variable();
    getcoords(&rec);
    read_text(&rec.text, USER_DIALOG_LABEL);
    add_control(rec);
    return false;
  }
  struct Selection {
    const char* word;
    int kind, number;
    int* flag;
    const char* name;
    const char* label;
  };
  const Selection selections[] = {
      {"taxsel", UDC_TAXSEL, 500, &k.xhavtaxsel, "taxon", "Select taxa"},
      {"charsel", UDC_CHARSEL, 501, &k.xhavcharsel, "character", "Select chars."},
      {"treesel", UDC_TREESEL, 502, &k.xhavtreesel, "tree", "Select trees"},
      {"nodsel", UDC_NODSEL, 503, nullptr, nullptr, "Select nodes"},
      {"cladsel", UDC_CLADSEL, 512, &k.xhavcladsel, nullptr, "Select clades"},
  };
  for (const Selection& s : selections) {
    if (word != s.word) continue;
    rec.kind = s.kind;
    rec.number = s.number;
    rec.text = s.label;
    if (s.kind == UDC_NODSEL) {
      // The spin must be the control added just before this one, with nothing between them.
      if (butt.empty() || butt.back().kind != UDC_SPIN) errmsg("Button \"nodsel\" must be preceded by a spin control");
      // This flag and the one for clades are kept in user_dialogs, not in counters, so they hold
      // across the whole definition, secondary dialogs included.
      if (u.have_some_nodsel) errmsg("Cannot use multiple node selections in a dialog");
    } else if (s.kind == UDC_CLADSEL) {
      if (u.have_some_cladsel) errmsg("Cannot use multiple clade selections in a dialog");
    } else {
      chkprevsel(s.flag, s.name);
    }
    rec.variable = read_variable();
    getcoords(&rec);
    expect_semicolon();
    switch (s.kind) {
      case UDC_TAXSEL:
        require_array(rec.variable, nt, "List of taxa");
        break;
      case UDC_CHARSEL:
        require_array(rec.variable, nc, "List of characters");
        break;
      case UDC_TREESEL:
        require_array(rec.variable, trees_in_mem, "List of trees");
        break;
      case UDC_NODSEL:
        require_array(rec.variable, nodz, "List of nodes");
        u.have_some_nodsel = 1;
        u.varfornodselis = rec.variable;
        break;
      default:
        // With 10 taxa the array needs 18 cells. The test keeps the length from going negative
        // when there are no taxa.
        require_array(rec.variable, 2 * nt - 2 > 0 ? 2 * nt - 2 : 0, "List of clades");
        u.have_some_cladsel = 1;
        u.varforcladselis = rec.variable;
        break;
    }
    add_control(rec);
    return false;
  }
  if (word == "tgroup") {
    rec.kind = UDC_TGROUP;
    rec.number = 509;
    rec.text = "Tree groups";
    read_data_button(&rec, &k.xhavtgroup, "defining tree-groups",
                     "Cannot use button for defining tree-groups without having read data!");
    // The button is still added when there are no trees, but inactive, so its number and place are
    // kept.
    if (!trees_in_mem) rec.inactive = 1;
  } else if (word == "xgroup") {
    rec.kind = UDC_XGROUP;
    rec.number = 510;
    rec.text = "Char. groups";
    read_data_button(&rec, &k.xhavxgroup, "defining character-groups",
                     "Cannot use button for defining character-groups without having read data!");
    if (!nc) rec.inactive = 1;
  } else if (word == "agroup") {
    rec.kind = UDC_AGROUP;
    rec.number = 511;
    rec.text = "Tax. groups";
    read_data_button(&rec, &k.xhavagroup, "defining taxon-groups",
                     "Cannot use button for defining taxon-groups without having read data!");
  } else if (word == "charset") {
    rec.kind = UDC_CHARSET;
    rec.number = 506;
    rec.text = "Char. Settings";
    read_data_button(&rec, &k.xhavcharset, "character settings",
                     "Cannot use button for character settings without having read data!");
  } else if (word == "landset") {
    rec.kind = UDC_LANDSET;
    rec.number = 507;
    rec.text = "Land. Settings";
    // Tested here because landmarks are required as well as data. It comes before the shared
    // reader, which therefore gets no message of its own.
    if (!rec.inactive && (!datatag || !has_landmarks())) errmsg("Cannot use land settings button without landmarks!");
    read_data_button(&rec, &k.xhavlandset, "landmark settings", nullptr);
  } else if (word == "impwts") {
    rec.kind = UDC_IMPWTS;
    rec.number = 508;
    rec.text = "Impl. Weighting";
    read_data_button(&rec, &k.xhavimpwts, "settings for implied weights", nullptr);
  } else if (word == "schtrad" || word == "schnt") {
    const bool trad = word == "schtrad";
    rec.kind = trad ? UDC_SCHTRAD : UDC_SCHNT;
    rec.number = trad ? 504 : 505;
    rec.text = trad ? "Trad. Search" : "NT Search";
    chkprevsel(trad ? &k.xhavschtrad : &k.xhavschnt, trad ? "traditional search" : "new-technology search");
    rec.variable = read_variable();
    getcoords(&rec);
    expect_semicolon();
    const long cells = array_cells(rec.variable);
    // The int minimum is twice the other because an int cell has half the bytes: 20 cells of 4 and
    // 10 cells of 8 are both 80 bytes.
    if (trad && cells < (nofloats ? 20 : 10))
      errmsg(nofloats ? "Variable for Trad Search must have at least 20 int cells"
                      : "Variable for Trad Search must have at least 10 cells");
    if (!trad && cells < (nofloats ? 100 : 50))
      errmsg(nofloats ? "Variable for NT Search must have at least 100 int cells"
                      : "Variable for NT Search must have at least 50 cells");
  } else {
    myerr("Unrecognized command in dialog definition: %s", word.c_str());
  }
  add_control(rec);
  return false;
}

// Controls up to "closedlg" (a dialog) or "=" (a list that depends on a
// check or choice).
ListEnd read_controls(int controller, int negated) {
  ListEnd end;
  for (;;) {
    // "=" is looked for only inside a dependent list. At the top of a dialog it is no word and
    // ends in the syntax error below.
    if (controller >= 0 && gotc('=')) return end;
    const std::string word = read_word();
    if (word.empty()) errmsg("Syntax error in dialog definition");
    if (word == "closedlg") {
      end.closed = true;
      return end;
    }
    // Comes after the test for "closedlg", so a dialog that is exactly full can still be closed.
    check_room();
    if (read_control(word, controller, negated)) {
      // A "closedlg" inside a dependent list ends every list around it up to the dialog, so the
      // result is passed upward.
      end.closed = true;
      return end;
    }
  }
}

}  // namespace

// The bytes a text may fill, its closing zero included: an array of 10 cells gives 80 bytes, or 40
// when cells are ints. For other variables bytes_from sets the limit.
long variable_text_capacity(int variable) {
  safevarnum(variable);
  const long cell_bytes_each = nofloats ? 4 : 8;
  if (macprotmod && cell_dims(variable) == 1) return cell_dim_record(variable).dims[0] * cell_bytes_each;
  return bytes_from(variable);
}

bool store_variable_text(int variable, const std::string& text) {
  // One byte is kept for the closing zero, so 80 bytes hold 79 characters. A longer text is cut to
  // fit and the result is false.
  const long room = variable_text_capacity(variable) - 1;
  const bool whole = static_cast<long>(text.size()) <= room;
  const size_t n = whole ? text.size() : static_cast<size_t>(room > 0 ? room : 0);
  unsigned char* bytes = cell_bytes(variable);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(text[i]);
  bytes[n] = 0;
  return whole;
}

int UserDialog() {
  UserDialogs& u = user_dialogs;
  release_scoring_memory();
  u = UserDialogs{};
  read_dialog();
  // The window starts from the main dialog.
  u.dlglev = 0;
  if (user_dialog_window.run_dialog) return user_dialog_window.run_dialog();
  int controls = 0;
  for (const UserDialogLevel& lev : u.levels) controls += static_cast<int>(lev.butt.size());
  // levels_used counts secondary dialogs only, hence the one added for the main dialog.
  myp("Dialog \"%s\" read (%i controls in %i dialogs); showing it needs the window", u.levels[0].dlgtitle.c_str(),
      controls, u.levels_used + 1);
  return 0;
}

// Reads an optional "[extension]", a variable number, "read" or "write", and a title up to ";".
// The exit status becomes 1 when a name was given and 0 otherwise, and in that case the variable
// is left as it was.
void getfilenamecom() {
  macro_command_check();
  std::string extension;
  if (gotc('[')) {
    int c = gtnb();
    while (c > 0 && c != ']' && !(c >= 0 && c <= 32)) {
      extension += static_cast<char>(c);
      c = gtch();
    }
    while (c > 0 && c != ']') c = gtch();
    if (c != ']') errmsg("Need closing brackets");
    // Drops the star and the character after it, so "*.txt" becomes "txt" and a lone "*" becomes
    // empty.
    if (!extension.empty() && extension[0] == '*') extension.erase(0, extension.size() < 2 ? extension.size() : 2);
  }
  const int variable = getposn();
  zervarnu(variable);
  const std::string word = read_word();
  if (word != "read" && word != "write") myerr("Unidentified option in dialog syntax: %s", word.c_str());
  std::string title;
  int c = gtnb();
  while (c > 0 && c != ';') {
    title += static_cast<char>(c);
    c = gtch();
  }
  // The ";" is left in the input for the code that called this command.
  if (c == ';') ungtch();
  std::string name;
  if (!user_dialog_window.ask_file_name) {
    myp("Asking for a file name needs the window");
    macro_control.last_exstatus = 0;
    return;
  }
  if (user_dialog_window.ask_file_name(word == "read" ? "r" : "w?", extension.c_str(), title.c_str(), &name)) {
    store_variable_text(variable, name);
    macro_control.last_exstatus = 1;
  } else {
    macro_control.last_exstatus = 0;
  }
}
