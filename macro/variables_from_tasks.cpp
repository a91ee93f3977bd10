// Variables fetched from the tasks of a parallel job (slaveget): on the
// master, the rest of the command after the job and task is read here (the
// variable that receives the values, the operator that combines them, the
// task's variable or quoted expression), checked against the room of the
// target, and handed to the parallel runs as a request text and a target
// that stores and combines the values. On a task, the variable a master asks
// for is looked up and its cells are given, once their dimensions match what
// the master expects.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "macro/macro_state.h"

namespace {

constexpr size_t MOST_REFERENCE = 489;    // characters of a task's variable name and subscript
constexpr size_t MOST_EXPRESSION = 7900;  // characters of a quoted expression (the request stays below 8000)

// The characters that end the name of a task's variable.
bool ends_name(int c) { return c <= ' ' || std::strchr("|!&()*+-/@[]{}.;<=>'\",", c); }

bool ends_command(int c) { return c <= 0 || c == ';'; }

// The operator after the target: its code of the whole-array operations (0:
// none); "=" after an arithmetic one lets the old values take part.
int read_slaveget_operator() {
  const int c = clean_peep();
  int op = 0;
  switch (c) {
    case '*':
      op = DAOP_MUL;
      break;
    case '/':
      op = DAOP_DIV;
      break;
    case '+':
      op = DAOP_ADD;
      break;
    case '-':
      op = DAOP_SUB;
      break;
    case '&':
      op = DAOP_AND;
      break;
    case '|':
      op = DAOP_OR;
      break;
    case '^':
      op = DAOP_XOR;
      break;
    case ':':
      op = DAOP_ADD | DAOP_AVERAGE;
      break;
    case '>':
      op = DAOP_MAX;
      break;
    case '<':
      op = DAOP_MIN;
      break;
    case '=':
    case '!': {
      truly_clean_gtch();
      const int second = truly_clean_gtch();
      if (second != '=') myerr("Invalid operator: =%c", second);
      return c == '=' ? DAOP_EQ : DAOP_NE;
    }
    case '?': {
      truly_clean_gtch();
      const int second = truly_clean_gtch();
      if (second != '>' && second != '<') myerr("Invalid operator (?%c)", second);
      if (next_in_stream() == '=') {
        truly_clean_gtch();
        return second == '>' ? DAOP_GE : DAOP_LE;
      }
      return second == '>' ? DAOP_GT : DAOP_LT;
    }
    default:
      return 0;
  }
  truly_clean_gtch();
  if (next_in_stream() == '=') {
    if (op & (DAOP_MAX | DAOP_MIN | DAOP_AVERAGE)) myerr("Invalid operator (%c=)", c);
    truly_clean_gtch();
    op |= DAOP_KEEP_OLD;
  }
  return op;
}

// A subscript of the task's variable, copied after text up to its "]": a
// variable in single quotes is expanded here and its digits copied; text in
// double quotes goes on unchanged, for the task to expand.
void copy_subscript(std::string& text) {
  for (;;) {
    if (text.size() > MOST_REFERENCE)
      errmsg("Variable to get is too long (max.:", static_cast<int>(MOST_REFERENCE), "characters)");
    const int c = truly_clean_gtch();
    if (ends_command(c)) errmsg("Need closing brackets");
    if (c == '\'') {
      // The macro reader takes the quote again and expands the reference.
      macro_ungtch();
      const Keep<int> quotes = keep_ignore_quotes(0);
      text += static_cast<char>(gtch());
      bool point = false;
      for (int next = next_in_stream(); std::isdigit(next) || (next == '.' && !point); next = next_in_stream()) {
        point = point || next == '.';
        text += static_cast<char>(truly_clean_gtch());
      }
      continue;
    }
    text += static_cast<char>(c);
    if (c == ']') return;
    if (c == '"') {
      for (int q = truly_clean_gtch(); q != '"'; q = truly_clean_gtch()) {
        if (ends_command(q)) errmsg("Unbalanced quotes in expression");
        text += static_cast<char>(q);
      }
      text += '"';
    }
  }
}

// The task's side of the command: a variable number, a name with an optional
// subscript, or an expression in quotes (sent in double quotes); expression
// tells which.
std::string read_task_variable(bool* expression) {
  const int first = clean_peep();
  *expression = false;
  if (ends_command(first)) errmsg("Slaveget requires the variable to get");
  if (std::isdigit(first)) {
    const int number = imacnu();
    if (number >= Maxvars) maxvarerr();
    return std::to_string(number);
  }
  if (first == '\'' || first == '"') {
    *expression = true;
    truly_clean_gtch();
    std::string text = "\"";
    for (int c = truly_clean_gtch(); c != first; c = truly_clean_gtch()) {
      if (ends_command(c) || c == '\'' || c == '"') errmsg("Unbalanced quotes in expression");
      if (text.size() > MOST_EXPRESSION)
        errmsg("Expression to get is too long (max.:", static_cast<int>(MOST_EXPRESSION), "characters)");
      text += static_cast<char>(c);
    }
    return text + "\"";
  }
  std::string text;
  while (!ends_name(next_in_stream()) && text.size() < MOST_REFERENCE) text += static_cast<char>(truly_clean_gtch());
  if (text.empty()) errmsg("Slaveget requires the variable to get");
  if (clean_peep() == '[') copy_subscript(text);
  return text;
}

}  // namespace

void get_variable_from_slave(int slot, int num_tasks, int task) {
  if (!domacros) errmsg("slaveget", "legal only when macros are enabled");
  if (clean_peep() == '=') truly_clean_gtch();
  if (clean_peep() == ';') {
    gtch();
    return;
  }
  int base = 0;
  const int cell = read_var_reference(&base, nullptr);
  const int given = macro_vars.numdims;
  std::vector<int> indices(macro_vars.dimis, macro_vars.dimis + given);
  const int dims = cell_dims(base);
  const int left = dims > given ? dims - given : 0;
  const int op = read_slaveget_operator();
  if ((op & DAOP_AVERAGE) && task >= 0) errmsg("When retrieving from a single task, cannot use \":\" operator");
  bool expression = false;
  std::string request = read_task_variable(&expression);
  if (clean_peep() != ';') errmsg("Expected \";\" after the variable to get");
  gtch();
  request += " ; ";

  // Room for what the tasks send: with an operator or from one task, the
  // cells below the indices given; else a row of them for each task.
  const std::string var = "Var. " + variable_reference_text(base, 0, given, indices.data());
  const bool distributing = task < 0 && !op;
  if (!distributing) {
    if (expression && left > 0) errmsg(var + " can't be set to an individual value");
  } else if (left == 0 || cell_dim_record(base).dims[given] < num_tasks) {
    errmsg(var + fmt(" can't hold %s from %i slaves", expression ? "values" : "arrays", num_tasks));
  }

  SlaveGetTarget target;
  const char* name = macro_vars.usvarname[base];
  target.name = name ? name : std::to_string(base);
  target.index_or_size = indices;
  for (int d = given; d < dims; ++d) target.index_or_size.push_back(cell_dim_record(base).dims[d]);
  target.given = given;
  target.with_operator = op != 0;
  // The sub-array below the indices given, or the one cell they designate.
  const ArrayRef part = addressed(base, cell);
  // The largest and the smallest start from the first value that comes.
  std::vector<bool> reached;
  if (op & (DAOP_MAX | DAOP_MIN)) reached.assign(static_cast<size_t>(Maxvars), false);
  target.store = [&](const std::vector<int>& at, double value) {
    int pending = op & 0xFFFF;
    if (!reached.empty()) {
      const int element = element_cell(base, at.data(), static_cast<int>(at.size()));
      if (!reached[static_cast<size_t>(element)]) pending = 0;
      reached[static_cast<size_t>(element)] = true;
    }
    const Keep<int> operation(whole_array_op.daopis, pending);
    set_one_cell_in_array(base, at.data(), static_cast<int>(at.size()), value);
  };
  target.initialize = [&] {
    const Keep<int> operation(whole_array_op.daopis, op);
    double start = 0;
    if (left > 0)
      initialize_array_for_slaveget(part.start);
    else if (slaveget_starting_value(op, &start))
      set_cell_value(cell, start);
  };
  const int answered = parallel_hooks.setray_to_slave_vals(request, target, slot, task);
  // ":" gives the mean of the values of the tasks that answered.
  if ((op & DAOP_AVERAGE) && answered > 0) {
    if (left > 0)
      average_array_for_slaveget(part.start, answered);
    else
      set_cell_value(cell, cell_value(cell) / answered);
  }
}

int chkvardims_locally(const char* text) {
  const TextAsInput input(text);
  int base = 0;
  read_var_reference(&base, nullptr);
  return base;
}

bool variable_for_master(const char* text, const std::vector<int>& expected, std::vector<double>* values) {
  values->clear();
  const int wanted = static_cast<int>(expected.size());
  if (!domacros) {
    myp("P-XOL: no variables here (macros are off) for the parent to get");
    return false;
  }
  if (*text == '"') {
    // An expression: its value, with the quoted references expanded here.
    if (wanted) {
      std::string shown(text, std::strcspn(text, ";"));
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
      myp("P-XOL: parent expects %i dimensions back, var. %s has 0 dimensions left", wanted, shown);
      return false;
    }
    const TextAsInput input(text);
    values->push_back(macnu());
    return true;
  }
  const int base = chkvardims_locally(text);
  const int given = macro_vars.numdims;
  std::vector<int> indices(macro_vars.dimis, macro_vars.dimis + given);
  const int dims = cell_dims(base);
  const int left = dims > given ? dims - given : 0;
  if (left != wanted) {
    myp("P-XOL: parent expects %i dimensions back, var. %s has %i dimensions left", wanted,
        variable_reference_text(base, 0, given, indices.data()), left);
    return false;
  }
  std::vector<int> sizes;
  for (int d = given; d < dims; ++d) sizes.push_back(cell_dim_record(base).dims[d]);
  if (sizes != expected) {
    auto listed = [](const std::vector<int>& list, const char* single) {
      if (list.empty()) return std::string(single);
      std::string shown = "[";
      for (int s : list) shown += fmt(" %i", s);
      return shown + "]";
    };
    const char* name = macro_vars.usvarname[base];
    myp("P-XOL: parent expects back %s%s has %s left",
        expected.empty() ? std::string("single value, ") : listed(expected, "") + ", ",
        name ? std::string(name) : std::to_string(base), listed(sizes, "a single value"));
    return false;
  }
  // Every cell below the indices given, the last dimension fastest.
  const int count = dims > given ? dims : given;
  std::vector<int> at = indices;
  at.resize(static_cast<size_t>(count), 0);
  for (;;) {
    values->push_back(give_one_cell_in_array(base, at.data(), count));
    int d = dims - 1;
    for (; d >= given; --d) {
      if (++at[static_cast<size_t>(d)] < sizes[static_cast<size_t>(d - given)]) break;
      at[static_cast<size_t>(d)] = 0;
    }
    if (d < given) return true;
  }
}
