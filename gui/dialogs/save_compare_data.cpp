// The save data dialog, which writes the data set (and, as asked, its
// settings, groups, blocks, trees and constraints) to a command file by
// pointing the output at the file while the interpreter's own saving
// commands run; and the compare data dialog, which edits the options from
// which Compare and combine composes its dcomp command.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/save_compare_data_text.h"
#include "gui/gui.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "io/io.h"
#include "links/links.h"
#include "optim/optim.h"
#include "trees/tree_store.h"
#include "trees/trees.h"

namespace {

void set_sensitive(const DialogState& d, int number, bool on) {
  if (GtkWidget* w = d.control(number)) gtk_widget_set_sensitive(w, on);
}
void set_active(const DialogState& d, int number, bool on) {
  if (GtkWidget* w = d.control(number)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on);
}
bool is_active(const DialogState& d, int number) {
  GtkWidget* w = d.control(number);
  return w && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
}
int spin_int(const DialogState& d, int number) {
  GtkWidget* w = d.control(number);
  return w ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w)) : 0;
}

// --- Save data --------------------------------------------------------------------

DialogState sd;
SaveDataChoice sdc;  // the choices, kept for the run

bool some_step_matrix() {
  for (int m = 0; m < NUM_STEPMATRICES; ++m)
    if (defstepmat[m]) return true;
  return false;
}

void extra_spins(bool on) {
  for (int n : {123, 127}) {
    if (on) {
      if (GtkWidget* w = sd.control(n)) set_updown(w, 0, 10000, 0);
    } else {
      set_sensitive(sd, n, false);
    }
  }
}

void save_data_message(int number) {
  if (sd.state != 2) return;
  sd.state = 1;
  switch (number) {
    case 103:
      sdc.char_settings = !sdc.char_settings;
      break;
    case 104:
      sdc.char_names = !sdc.char_names;
      break;
    case 105:
      sdc.tax_settings = !sdc.tax_settings;
      break;
    case 106:
      sdc.step_matrices = !sdc.step_matrices;
      break;
    case 108:
      sdc.groups = !sdc.groups;
      break;
    case 111:
      sdc.blocks = !sdc.blocks;
      break;
    case 112:
      sdc.trees = !sdc.trees;
      break;
    case 119:
      sdc.constraints = !sdc.constraints;
      break;
    case 101:
      if (!is_active(sd, 101)) break;
      sdc.all = 1;
      if (nblocks) {
        set_sensitive(sd, 111, true);
        set_active(sd, 111, sdc.blocks);
      }
      break;
    case 102:
      if (!is_active(sd, 102)) break;
      // Blocks are not written for the active data only: the choice goes
      // off with its check, so that the report does not name them.
      sdc.all = 0;
      sdc.blocks = 0;
      set_active(sd, 111, false);
      set_sensitive(sd, 111, false);
      break;
    case 107:
      sdc.data = !sdc.data;
      extra_spins(sdc.data);
      if (sdc.data) set_active(sd, sdc.all ? 101 : 102, true);
      set_sensitive(sd, 101, sdc.data);
      set_sensitive(sd, 102, sdc.data);
      break;
    default:
      break;
  }
  sd.state = 2;
}

// The file name as the chooser gave it for a command ("^" for blanks), as a path.
std::string path_of(const std::string& for_command) {
  std::string path = for_command;
  for (char& ch : path)
    if (ch == '^') ch = ' ';
  return path;
}

// Writes the saving commands' output into the file, through a file beside
// it that takes its place only when every write succeeded; the matrix gets
// the empty characters and taxa asked for. False (after an error box) when
// the file could not be written.
bool write_data_file(const std::string& path, int empty_chars, int empty_taxa) {
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (!f) {
    if (fd >= 0) close(fd);
    msg_box_ok("Error", fmt("Cannot open file %s for writing (%s)", path, std::strerror(errno)).c_str());
    return false;
  }
  fbuf_flush();
  FILE* const old_log = swap_logfile(f);
  const std::string old_name = logfilename;
  bool written = true;
  {
    const Keep<FILE*> on_error = keep_trulogfile(f);
    const Keep<char> watch = keep_timeit(0);
    const Keep<char> menus = keep_timemenus(0);
    const Keep<unsigned char> quiet = keep_silent(6);
    const Keep<int> extra_chars = keep_save_xtra_nc(sdc.data ? empty_chars : 0);
    const Keep<int> extra_taxa = keep_save_xtra_nt(sdc.data ? empty_taxa : 0);
    const std::string first = save_data_first_text(sdc, xlinks_allowed && inappnucs > 0, allow_ustranscosts != 0);
    if (first != " ") {
      const Keep<char> status = keep_report_status(0);
      gtkXol(first.c_str());
    }
    gtkXol(save_data_second_text(sdc).c_str());
    if (sdc.groups && data_set.tshrink && data_set.have_some_shrinks) gtkXol("tshrink;");
    fbuf_flush();
    if (sdc.trees && trees_in_mem) {
      {
        // The trees go straight to the file: nothing else may come between.
        const Keep<unsigned char> quieter = keep_silent(7);
        std::fprintf(f, "tread\n'%i trees'\n", trees_in_mem);
        tmptsave(f);
        std::fflush(f);
      }
      std::fprintf(f, "\n;\n");
      gtkXol("tgroup * ;");
    }
    if (sdc.constraints) gtkXol("force;");
    fbuf_flush();
    std::fprintf(f, "\nproc/;\n");
    // A failed write closes the log: the output no longer goes to the file.
    written = logfile == f;
  }
  restore_logfile(old_log, old_name);
  written = std::fflush(f) == 0 && !std::ferror(f) && written;
  written = std::fclose(f) == 0 && written;
  if (written && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  std::remove(temp.c_str());
  msg_box_ok("Error", fmt("Could not write file %s", path).c_str());
  return false;
}

void open_save_data(const char* title, GtkWidget* parent) {
  with_trap_frame(optmem);
  sd.open("dialog_data_Save_Data", SaveDataFunc, title, parent);
  sdc.constraints = consttag != 0;
  if (!consttag) set_sensitive(sd, 119, false);
  if (!sdc.all) sdc.blocks = sdc.groups = 0;
  if (!trees_in_mem) sdc.trees = 0;
  if (!cnamestag) sdc.char_names = 0;
  extra_spins(sdc.data);
  if (!some_step_matrix()) sdc.step_matrices = 0;
  if (!nblocks) sdc.blocks = 0;
  set_active(sd, 107, sdc.data);
  set_active(sd, sdc.all ? 101 : 102, true);
  set_sensitive(sd, 101, sdc.data);
  set_sensitive(sd, 102, sdc.data);
  set_active(sd, 103, sdc.char_settings);
  set_active(sd, 104, sdc.char_names);
  set_active(sd, 105, sdc.tax_settings);
  set_active(sd, 106, sdc.step_matrices);
  set_active(sd, 108, sdc.groups);
  set_active(sd, 111, sdc.blocks);
  set_active(sd, 112, sdc.trees);
  set_active(sd, 119, sdc.constraints);
  if (!some_step_matrix()) set_sensitive(sd, 106, false);
  if (!trees_in_mem) set_sensitive(sd, 112, false);
  if (!cnamestag) set_sensitive(sd, 104, false);
  if (!nblocks || !sdc.all) set_sensitive(sd, 111, false);
  for (int n : {101, 102, 103, 104, 105, 106, 107, 108, 111, 112, 119}) sd.connect(n);
  if (GtkWidget* ok = sd.object("IDOK")) gtk_widget_grab_focus(ok);
  int extra_nc = 0, extra_nt = 0;
  if (!sd.run([&] {
        extra_nc = spin_int(sd, 123);
        extra_nt = spin_int(sd, 127);
      }))
    return;
  const char* chosen = General_Open_File(parent, "w?", "xol", "Save data to file");
  if (!chosen) {
    exvalis = 0;
    return;
  }
  const std::string name = chosen;
  if (!write_data_file(path_of(name), extra_nc, extra_nt)) {
    exvalis = 0;
    return;
  }
  joinem(fmt("\nSaved to file %s: ", name) + save_data_report(sdc));
  gtkXol("quote .;");
  exvalis = 1;
}

// --- Compare data ---------------------------------------------------------------

DialogState cd;

// The settings start as the dialog first shows them: both criteria of
// critical differences ("or"), and a limit of 5 for support changes.
CompareDataSettings first_compare_settings() {
  CompareDataSettings s;
  s.mode = CRITICAL_SYNAPOMORPHIES | CRITICAL_SCORES;
  return s;
}

// The decision of each row of radios (rows 12 to 18).
char& decision_of_row(int row) {
  CompareDataSettings& s = compare_data;
  switch (row) {
    case 12:
      return s.t;
    case 13:
      return s.c;
    case 14:
      return s.s;
    case 15:
      return s.m;
    case 16:
      return s.qld;
    case 17:
      return s.o;
    default:
      return s.a;
  }
}

void and_or_radios() {
  const bool offered = and_or_offered(compare_data.mode);
  set_sensitive(cd, 115, offered);
  set_sensitive(cd, 116, offered);
  if (offered) set_active(cd, compare_data.mode & CRITICAL_AND ? 115 : 116, true);
}

// Asks for a decisions file: its name (ready for a command) or "" when cancelled.
std::string decisions_file(const char* mode, const char* title) {
  const char* name = General_Open_File(cd.window, mode, "", title);
  if (!name) return {};
  exvalis = 1;
  return name;
}

void compare_data_message(int number) {
  if (cd.state != 2) return;
  CompareDataSettings& s = compare_data;
  cd.state = 1;
  if (number >= 120 && number <= 183 && number % 10 <= 3) {
    if (is_active(cd, number)) decision_of_row(number / 10) = decision_of_column(number % 10);
    cd.state = 2;
    return;
  }
  switch (number) {
    case 100:
      s.no_bang = !s.no_bang;
      break;
    case 101:
      s.compare_states = !s.compare_states;
      break;
    case 102:
      s.merge = !s.merge;
      break;
    case 103:
      s.third = !s.third;
      break;
    case 113:
      s.fourth = !s.fourth;
      break;
    case 200:
      s.star = !s.star;
      break;
    case 104:
    case 105: {
      int& on = number == 104 ? s.record : s.replay;
      on = !on;
      if (!on) break;
      const std::string name =
          number == 104 ? decisions_file("w?", "Record decisions in") : decisions_file("r", "Read recorded decisions");
      if (name.empty()) {
        on = 0;
        set_active(cd, number, false);
      } else {
        (number == 104 ? s.record_out_name : s.record_in_name) = name;
      }
      break;
    }
    case 114:
    case 118:
      s.mode = toggle_criterion(s.mode, number == 114 ? CRITICAL_SYNAPOMORPHIES : CRITICAL_SCORES);
      and_or_radios();
      break;
    case 115:
      if (is_active(cd, 115)) s.mode |= CRITICAL_AND;
      break;
    case 116:
      if (is_active(cd, 116)) s.mode &= 3;
      break;
    case 251:
      s.support ^= 1;
      if (s.support & 1) {
        if (GtkWidget* w = cd.control(253)) set_updown(w, 0, 100, compa_bremlim);
      } else {
        set_sensitive(cd, 253, false);
      }
      break;
    case 254:
      s.support ^= 2;
      break;
    default:
      break;
  }
  cd.state = 2;
}

void open_compare_data(const char* title, GtkWidget* parent) {
  CompareDataSettings& s = compare_data;
  cd.open("dialog_CompareData", CompareDataFunc, title, parent);
  for (int row = 12; row <= 18; ++row) {
    set_active(cd, row * 10 + column_of_decision(decision_of_row(row)), true);
    for (int col = 0; col < (row == 16 ? 4 : 3); ++col) cd.connect(row * 10 + col);
  }
  for (int n : {100, 101, 102, 103, 104, 105, 113, 114, 115, 116, 118, 200, 251, 254}) cd.connect(n);
  if (s.support & 1) {
    set_active(cd, 251, true);
    if (GtkWidget* w = cd.control(253)) set_updown(w, 0, 100, compa_bremlim);
  } else {
    set_sensitive(cd, 253, false);
  }
  set_active(cd, 254, s.support & 2);
  set_active(cd, 100, s.no_bang);
  set_active(cd, 101, s.compare_states);
  set_active(cd, 102, s.merge);
  set_active(cd, 103, s.third);
  set_active(cd, 113, s.fourth);
  set_active(cd, 114, s.mode & CRITICAL_SYNAPOMORPHIES);
  set_active(cd, 118, s.mode & CRITICAL_SCORES);
  set_active(cd, 200, s.star);
  and_or_radios();
  s.record = s.replay = 0;
  if (GtkWidget* ok = cd.object("IDOK")) gtk_widget_grab_focus(ok);
  cd.run([&] {
    if (s.support & 1) compa_bremlim = spin_int(cd, 253);
  });
}

}  // namespace

CompareDataSettings compare_data = first_compare_settings();
int compa_bremlim = 5;

void SaveDataFunc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening())
    save_data_message(msg.number);
  else if (sd.state == 0)
    open_save_data(msg.title, parent);
}

void CompareDataFunc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening())
    compare_data_message(msg.number);
  else if (cd.state == 0)
    open_compare_data(msg.title, parent);
}
