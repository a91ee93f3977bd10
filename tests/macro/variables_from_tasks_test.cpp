// Tests of the macro side of fetching variables from parallel tasks: the
// reading of slaveget's target, operator and task variable with the request
// and target it hands to the parallel runs (here a recorder that stores the
// answers it is given), its refusals, and the task's side that gives the
// cells a master asks for or refuses a variable of other dimensions.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "macro/macro.h"
#include "tests/support/macro_session.h"

namespace {

// What the parallel runs were handed, and the answers they store.
struct Recorder {
  bool called = false;
  std::string request;
  SlaveGetTarget target;
  int slot = -1, task = -2;
  std::vector<std::pair<std::vector<int>, double>> answers;  // stored in this order
  int answered = 0;                                          // tasks said to have answered
};
Recorder recorder;

int record(const std::string& request, const SlaveGetTarget& target, int slot, int task) {
  recorder.called = true;
  recorder.request = request;
  recorder.target = target;
  recorder.slot = slot;
  recorder.task = task;
  if (target.with_operator && target.initialize) target.initialize();
  for (const auto& [at, value] : recorder.answers) target.store(at, value);
  return recorder.answered;
}

class VariablesFromTasks : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    kept_hook = parallel_hooks.setray_to_slave_vals;
    parallel_hooks.setray_to_slave_vals = record;
    recorder = Recorder{};
    on(1000);
    quiet();
    declare("t", 0, {});
    declare("k", 1, {});
    declare("v", 10, {3});
    declare("w", 20, {4, 2});
    declare("g", 40, {4, 2, 3});
    set_cell_value(1, 2);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 2; ++j) set_one_cell_in_array(20, std::vector<int>{i, j}.data(), 2, 10 * i + j);
  }
  void TearDown() override {
    parallel_hooks.setray_to_slave_vals = kept_hook;
    MacroTest::TearDown();
  }
  // Reads text as the rest of a slaveget command for a job of num_tasks
  // tasks (task -1: all); the error's message, "" when none.
  std::string slaveget(const std::string& text, int num_tasks, int task) {
    return first_line(error_of([&] {
      base_input("");
      auto_local_parser(text.c_str());
      get_variable_from_slave(3, num_tasks, task);
    }));
  }
  // The task's side: the values sent back for text, or the line printed
  // when the dimensions do not match ("error: " and the message of an error).
  std::string for_master(const std::string& text, const std::vector<int>& expected, std::vector<double>* values) {
    bool ok = false;
    const std::string failure = error_of([&] { ok = variable_for_master(text.c_str(), expected, values); });
    if (!failure.empty()) return "error: " + first_line(failure);
    return ok ? "" : first_line(window.all());
  }

 private:
  decltype(parallel_hooks.setray_to_slave_vals) kept_hook = nullptr;
};

TEST_F(VariablesFromTasks, TheRequestAndTheTargetHandedOver) {
  struct Case {
    std::string text;
    int num_tasks, task;
    std::string request;
    std::vector<int> index_or_size;
    int given;
    bool with_operator;
  };
  const Case cases[] = {
      // Each task's array into its row; "=" may come before the target.
      {"= g y;", 4, -1, "y ; ", {4, 2, 3}, 0, false},
      {"g[1] y;", 2, -1, "y ; ", {1, 2, 3}, 1, false},
      // Single quotes in the subscript are expanded here, double quotes on the task.
      {"w[1] + y[ 'k' \"i\"];", 4, -1, "y[ 2 \"i\"] ; ", {1, 2}, 1, true},
      {"w[1] + y  [0 1];", 4, -1, "y[0 1] ; ", {1, 2}, 1, true},
      // A quoted expression is sent in double quotes, a number as its digits.
      {"t *= 'x + 1';", 4, -1, "\"x + 1\" ; ", {}, 0, true},
      {"t \"x\";", 1, 0, "\"x\" ; ", {}, 0, false},
      {"w[3] 7;", 4, 2, "7 ; ", {3, 2}, 1, false},
      {"t ?>= yy;", 4, -1, "yy ; ", {}, 0, true},
  };
  for (const Case& c : cases) {
    recorder = Recorder{};
    ASSERT_EQ(slaveget(c.text, c.num_tasks, c.task), "") << c.text;
    ASSERT_TRUE(recorder.called) << c.text;
    EXPECT_EQ(recorder.request, c.request) << c.text;
    EXPECT_EQ(recorder.target.index_or_size, c.index_or_size) << c.text;
    EXPECT_EQ(recorder.target.given, c.given) << c.text;
    EXPECT_EQ(recorder.target.with_operator, c.with_operator) << c.text;
    EXPECT_EQ(recorder.slot, 3);
    EXPECT_EQ(recorder.task, c.task);
  }
  EXPECT_EQ(recorder.target.name, "t");
  // Nothing after the brackets: nothing is fetched.
  recorder = Recorder{};
  EXPECT_EQ(slaveget(";", 4, -1), "");
  EXPECT_FALSE(recorder.called);
}

TEST_F(VariablesFromTasks, RefusalsBeforeAnythingIsSent) {
  const std::vector<std::tuple<std::string, int, std::string>> cases = {
      // Room for one row per task, or for one value.
      {"t y;", -1, "Var. t can't hold arrays from 4 slaves"},
      {"v y;", -1, "Var. v can't hold arrays from 4 slaves"},
      {"v 'y';", -1, "Var. v can't hold values from 4 slaves"},
      {"v + 'y';", -1, "Var. v can't be set to an individual value"},
      {"w[1] 'y';", 2, "Var. w[ 1] can't be set to an individual value"},
      // Operators.
      {"t : y;", 0, "When retrieving from a single task, cannot use \":\" operator"},
      {"t := y;", -1, "Invalid operator (:=)"},
      {"t >= y;", -1, "Invalid operator (>=)"},
      {"t <= y;", -1, "Invalid operator (<=)"},
      {"t =x y;", -1, "Invalid operator: =x"},
      {"t !x y;", -1, "Invalid operator: =x"},
      {"t ?= y;", -1, "Invalid operator (?=)"},
      // The task's variable.
      {"t + ;", -1, "Slaveget requires the variable to get"},
      {"t + [1];", -1, "Slaveget requires the variable to get"},
      {"t + 'y;", -1, "Unbalanced quotes in expression"},
      {"t + 'y\";", -1, "Unbalanced quotes in expression"},
      {"t + y[1 \"i];", -1, "Unbalanced quotes in expression"},
      {"t + y[1 2;", -1, "Need closing brackets"},
      {"t + 5000;", -1, "Only 1000 variables available"},
      {"t + 2.5;", -1, "Expected integral number"},
      {"t + y z;", -1, "Expected \";\" after the variable to get"},
      {"t + y[" + std::string(600, '1') + "];", -1, "Variable to get is too long (max.: 489 characters)"},
      // The target.
      {"5000 + y;", -1, "Only 1000 variables available"},
      {"w[4] + y;", -1, "Variable 20 has only 4 values (0-3) for dimension 0"},
  };
  for (const auto& [text, task, message] : cases) {
    recorder = Recorder{};
    EXPECT_EQ(slaveget(text, 4, task), message) << text;
    EXPECT_FALSE(recorder.called) << text;
  }
  macroonoff(0);
  EXPECT_EQ(slaveget("t + y;", 4, -1), "slaveget legal only when macros are enabled");
}

TEST_F(VariablesFromTasks, OperatorsCombineTheAnswersFromTheirStartingValue) {
  struct Case {
    std::string text;
    double before;
    std::vector<double> answers;
    int answered;
    double want;
  };
  const Case cases[] = {
      {"t + y;", 9, {3, 4, 5}, 3, 12},
      {"t += y;", 9, {3, 4, 5}, 3, 21},
      {"t * y;", 9, {3, 4, 5}, 3, 60},
      {"t - y;", 9, {3, 4}, 2, -7},
      // The mean over the tasks that answered.
      {"t : y;", 9, {3, 5}, 2, 4},
      {"t : y;", 9, {}, 0, 0},
      // The largest and the smallest of the answers, whatever the target held.
      {"t > y;", 100, {3, 8, 5}, 3, 8},
      {"t < y;", -100, {3, 1, 5}, 3, 1},
      {"t | y;", 9, {1, 4}, 2, 5},
  };
  for (const Case& c : cases) {
    recorder = Recorder{};
    for (double a : c.answers) recorder.answers.push_back({{}, a});
    recorder.answered = c.answered;
    set_cell_value(0, c.before);
    ASSERT_EQ(slaveget(c.text, 4, -1), "") << c.text;
    EXPECT_EQ(cell_value(0), c.want) << c.text;
    EXPECT_EQ(whole_array_op.daopis, 0) << "no operation left pending";
  }
  // Arrays start from the starting value in every cell below the indices.
  recorder = Recorder{};
  recorder.answers = {{{1, 0}, 2}, {{1, 1}, 3}, {{1, 0}, 4}, {{1, 1}, 5}};
  recorder.answered = 2;
  ASSERT_EQ(slaveget("w[1] : y;", 4, -1), "");
  const int row0[2] = {0, 1}, row1[2][2] = {{1, 0}, {1, 1}};
  EXPECT_EQ(give_one_cell_in_array(20, row1[0], 2), 3);
  EXPECT_EQ(give_one_cell_in_array(20, row1[1], 2), 4);
  EXPECT_EQ(give_one_cell_in_array(20, row0, 2), 1) << "row 0 untouched";
}

TEST_F(VariablesFromTasks, ATaskGivesTheCellsAskedForOrRefusesOtherDimensions) {
  struct Case {
    std::string text;
    std::vector<int> expected;
    std::string printed;  // "" when the values are given
    std::vector<double> values;
  };
  const Case cases[] = {
      {"w ; ", {4, 2}, "", {0, 1, 10, 11, 20, 21, 30, 31}},
      {"w[2] ; ", {2}, "", {20, 21}},
      {"w[3 1] ; ", {}, "", {31}},
      {"k ; ", {}, "", {2}},
      {"1 ; ", {}, "", {2}},
      {"\"w[2 1]\" ; ", {}, "", {21}},
      {"w ; ", {4}, "P-XOL: parent expects 1 dimensions back, var. w has 2 dimensions left", {}},
      {"w[1] ; ", {}, "P-XOL: parent expects 0 dimensions back, var. w[ 1] has 1 dimensions left", {}},
      {"w ; ", {4, 3}, "P-XOL: parent expects back [ 4 3], w has [ 4 2] left", {}},
      {"\"k\" ; ", {2}, "P-XOL: parent expects 1 dimensions back, var. \"k\" has 0 dimensions left", {}},
      {"nosuch ; ", {}, "error: Unrecognized variable: nosuch", {}},
      {"w[7] ; ", {}, "error: Variable 20 has only 4 values (0-3) for dimension 0", {}},
  };
  for (const Case& c : cases) {
    std::vector<double> values;
    window.shown.clear();
    EXPECT_EQ(for_master(c.text, c.expected, &values), c.printed) << c.text;
    if (c.printed.empty()) {
      EXPECT_EQ(values, c.values) << c.text;
    }
  }
}

}  // namespace
