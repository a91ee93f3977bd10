// Parallel mode against a real PVM daemon of this host: entering and
// leaving, the host table and its values, host groups that follow their
// hosts by name, and the pxol settings as a user sets and reads them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "landmarks/landmarks.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "tests/support/pvm_test.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_session.h"

namespace {

// Parallel mode is off when a case begins, so the case sees the entering itself and what it
// prints. numhosts tells the state: -1 when off, otherwise the number of hosts.
class ParallelModeTest : public PvmTest {
 protected:
  // Each case enters parallel mode as the program does.
  bool enrols_at_start() const override { return false; }
  void SetUp() override {
    PvmTest::SetUp();
    if (IsSkipped()) return;
    // Data is read before parallel mode is entered, because reading new data leaves it.
    run("xread 3 4 A 000 B 011 C 101 D 110 ;");
  }
};

TEST_F(ParallelModeTest, EnteringOnceShowsTheHostTableWithThisHostFirst) {
  // The host name is set to the right in 12 columns: a name of 5 letters gets 7 spaces. std::min
  // gives a name longer than 12 no spaces, where the unsigned subtraction would otherwise wrap
  // round. The task id is in hexadecimal.
  EXPECT_EQ(run("pxol hosts;"),
            (std::vector<std::string>{
                "P-XOL: Entering parallel mode (1 hosts). Mode: PVM", "", "List of hosts (total=1):", "",
                "   Host   0: " + std::string(12 - std::min<size_t>(12, daemon->host().size()), ' ') + daemon->host() +
                    " (arch=LINUX64, tid=40000, speed=1000)",
                ""}));
  EXPECT_EQ(numhosts, 1);
  EXPECT_EQ(narchs, 1);
  EXPECT_EQ(myhostnum, 0);
  EXPECT_EQ(masterhostnum, 0);
  EXPECT_EQ(mastername, daemon->host());
  EXPECT_EQ(hostsinfo[0].tid, pvmlink::tidtohost(pvmlink::mytid()));
  // Entering again refreshes the table without the message.
  EXPECT_FALSE(mentions(run("pxol hosts;"), "Entering"));
  EXPECT_EQ(numhosts, 1);
}

TEST_F(ParallelModeTest, ClosingLeavesTheMachineAndAnyKeywordEntersAgain) {
  run("pxol hosts;");
  EXPECT_EQ(run("pxol close;"), std::vector<std::string>{"P-XOL: exitting parallel mode..."});
  EXPECT_EQ(numhosts, -1);
  EXPECT_EQ(narchs, -1);
  EXPECT_EQ(run("pxol close;"), std::vector<std::string>{}) << "closing when not in parallel mode";
  EXPECT_EQ(first_printed("pxol load;"), "P-XOL: Entering parallel mode (1 hosts). Mode: PVM");
  EXPECT_EQ(numhosts, 1);
  EXPECT_EQ(run("pxol reset;"), std::vector<std::string>{"P-XOL: Re-setting parallel mode (1 hosts). Mode: PVM"});
  EXPECT_EQ(numhosts, 1);
  // Reading new data leaves parallel mode first.
  EXPECT_TRUE(has(run("xread 3 4 A 001 B 011 C 101 D 110 ;"), "P-XOL: exitting parallel mode..."));
  EXPECT_EQ(numhosts, -1);
}

TEST_F(ParallelModeTest, WithoutADaemonParallelModeStaysOff) {
  // A folder where no daemon left its address.
  const std::string empty = (daemon->scratch() / "root").string();
  // The environment belongs to the whole process, so PVM_TMP is set back at the end. The checks
  // between are EXPECT, which go on after a failure and so reach that line.
  setenv("PVM_TMP", empty.c_str(), 1);
  const std::vector<std::string> lines = run("pxol hosts; quote after;");
  EXPECT_TRUE(has(lines, "Can't enter parallel interface (make sure PVM is running)"));
  EXPECT_FALSE(has(lines, "after")) << "the command unwinds";
  EXPECT_EQ(numhosts, -1);
  setenv("PVM_TMP", (daemon->scratch() / "tmp").c_str(), 1);
}

// Root enrols only where the user allows it: without PVM_ALLOW_ROOT the
// program stays out of the virtual machine (the library would end it).
TEST_F(ParallelModeTest, RootStaysOutUnlessAllowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only a process of root is refused";
  // The value is copied into a string before unsetenv, since the pointer from getenv may not
  // outlive the change.
  const std::string allowed = std::getenv("PVM_ALLOW_ROOT") ? std::getenv("PVM_ALLOW_ROOT") : "";
  unsetenv("PVM_ALLOW_ROOT");
  const std::vector<std::string> lines = run("pxol hosts; quote after;");
  // Set back before the checks, because the last entering needs it; an unset or empty value
  // becomes yes.
  setenv("PVM_ALLOW_ROOT", allowed.empty() ? "yes" : allowed.c_str(), 1);
  EXPECT_TRUE(has(lines, "Can't enter parallel interface (make sure PVM is running)"));
  EXPECT_TRUE(has(lines, "P-XOL: PVM runs for root only where PVM_ALLOW_ROOT is set"));
  EXPECT_EQ(numhosts, -1);
  run("pxol hosts;");
  EXPECT_GT(numhosts, 0) << "allowed again, the daemon is reached";
}

TEST_F(ParallelModeTest, TheEncodingFollowsTheArchitecturesUnlessDefaultIsForced) {
  run("pxol hosts;");
  EXPECT_EQ(EncodType, pvmlink::DATA_RAW) << "one architecture";
  // With one architecture the choice would be raw again; the forced default has to survive the
  // refresh by pxol hosts.
  run("pxol encode default;");
  run("pxol hosts;");
  EXPECT_EQ(EncodType, pvmlink::DATA_DEFAULT) << "held across enterings";
  run("pxol encode raw;");
  run("pxol hosts;");
  EXPECT_EQ(EncodType, pvmlink::DATA_RAW);
}

TEST_F(ParallelModeTest, HostGroupsFollowTheirHostsByNameWhenTheMachineChanges) {
  run("pxol hosts;");
  // The machine had hosts a, b and this one, in groups 0, 1 and 2; PVM now
  // lists this host alone.
  hostgroupdef = 7;
  // A host's groups are bits, group g being 1 << g: the three hosts have 1, 2 and 4, and 7 marks
  // the three groups as defined. This host moves from place 2 to place 0 and must bring its 4
  // along; kept by place, it would get the 1 of host a.
  hostgroup[0] = 1;
  hostgroup[1] = 2;
  hostgroup[2] = 4;
  cluhosnams = {"a", "b", daemon->host()};
  numhosts = 3;
  const std::vector<std::string> lines = run("pxol hosts;");
  EXPECT_TRUE(has(lines, "NOTE: cluster has changed; host-groups will be updated"));
  EXPECT_EQ(hostgroup[0], 4u);
  EXPECT_EQ(cluhosnams, std::vector<std::string>{daemon->host()});
  // The same machine again: no note.
  EXPECT_FALSE(mentions(run("pxol hosts;"), "NOTE"));
  EXPECT_EQ(hostgroup[0], 4u);
}

TEST_F(ParallelModeTest, HostGroupsAreDefinedAndListed) {
  const std::vector<std::string> lines = run("pxol hgroup =0 (mine) 0; pxol hgroup;");
  EXPECT_EQ(hostgroupdef, 1u);
  EXPECT_EQ(hostgroup[0], 1u);
  EXPECT_TRUE(mentions(lines, "mine"));
}

TEST_F(ParallelModeTest, TheUserCommandNameIsTheTextUpToTheSemicolon) {
  run("pxol cmdname two words;");
  EXPECT_EQ(have_user_defined_cmdname, 1);
  EXPECT_EQ(user_defined_cmdname, "two words");
  run("pxol cmdname " + std::string(150, 'x') + ";");
  EXPECT_EQ(user_defined_cmdname, std::string(99, 'x')) << "cut to 99 characters";
  // A dash removes the name, while no text at all sets an empty name, which still counts as
  // defined.
  run("pxol cmdname -;");
  EXPECT_EQ(have_user_defined_cmdname, 0);
  run("pxol cmdname;");
  EXPECT_EQ(have_user_defined_cmdname, 1);
  EXPECT_EQ(user_defined_cmdname, "");
}

TEST_F(ParallelModeTest, ProbeTasksReportTheProcessorsOfTheHostsListed) {
  set_program_name(XOL_PROGRAM);
  // One host: counted here, without a probe.
  EXPECT_EQ(run("macro=; var: n; set n totcpus; quote 'n';").back(), std::to_string(give_nprocs()));
  // A listed host is counted by a probe task that runs this program.
  EXPECT_EQ(run("set n totcpus[0]; quote 'n';").back(), std::to_string(give_nprocs()));
  EXPECT_EQ(run("set n totcpus[master]; quote 'n';").back(), std::to_string(give_nprocs()));
  // Fills the status vectors with one entry per host. A positive entry in gtk_host_status_ok is
  // the task id of the probe; where a probe failed, an error code of PVM stands there.
  check_host_integrity();
  ASSERT_EQ(gtk_host_status_ok.size(), 1u);
  EXPECT_GT(gtk_host_status_ok[0], 0) << "the probe's task id";
  EXPECT_EQ(gtk_host_status_cpus[0], give_nprocs());
  EXPECT_EQ(gtk_host_status_string[0], "OK");
}

TEST_F(ParallelModeTest, HostStatusTextsTellWhyAProbeGaveNoCount) {
  // The PVM codes each have a text of their own. 262145 is 0x40001, a task id, so that probe did
  // start: with no processors counted it is taken for another version, and with 2 it is OK.
  gtk_host_status_ok = {pvmlink::NO_FILE, pvmlink::NO_MEMORY, pvmlink::SYSTEM_ERROR, pvmlink::OUT_OF_RESOURCES, 262145};
  gtk_host_status_cpus = {0, 0, 0, 0, 0};
  const std::vector<std::string> want = {"XOL unreachable in host", "Host out of memory", "PVM not responding ",
                                         "Out of resources", "Wrong version of XOL?"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(host_status_string(i), want[i]) << i;
  gtk_host_status_cpus[4] = 2;
  EXPECT_STREQ(host_status_string(4), "OK");
}

TEST_F(ParallelModeTest, TheNumberOfHostsForScriptsEntersParallelMode) {
  const std::vector<std::string> lines = run("macro=; var: n; set n numhosts; quote 'n';");
  EXPECT_TRUE(has(lines, "P-XOL: Entering parallel mode (1 hosts). Mode: PVM"));
  EXPECT_EQ(lines.back(), "1");
  // The argument matters outside parallel mode, where it ends the error message; inside, the call
  // returns 1.
  EXPECT_EQ(chk_if_parallel("x"), 1);
  run("pxol close;");
  EXPECT_NE(error_of([] { chk_if_parallel("asking"); }).find("P-XOL: must enter parallel mode before asking"),
            std::string::npos);
}

TEST_F(ParallelModeTest, HostNamesForScriptsAndTheWindow) {
  // -1 is answered with a blank before parallel mode is entered, and 0 enters it. Hosts are
  // numbered from 0, so with one host 1 is past the end and raises an error.
  EXPECT_STREQ(giveme_a_host_name(-1), " ");
  EXPECT_EQ(numhosts, -1) << "a negative number does not enter parallel mode";
  EXPECT_EQ(giveme_a_host_name(0), daemon->host());
  EXPECT_EQ(numhosts, 1);
  EXPECT_NE(error_of([] { giveme_a_host_name(1); }).find("No host number 1"), std::string::npos);
}

}  // namespace
