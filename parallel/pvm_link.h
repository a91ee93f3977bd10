// The thin layer over the PVM 3 library: the only calls of parallel runs that
// reach the daemon. Each function does one PVM call and hands back PVM's own
// result (a negative value is PVM's error code), so that the message code
// above it is tested against the real daemon.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "parallel/parallel.h"

namespace pvmlink {

// PVM's error codes that the program tells apart.
constexpr int NO_FILE = -7;        // the executable is not found on the host
constexpr int NO_MEMORY = -10;     // the host is out of memory
constexpr int SYSTEM_ERROR = -14;  // the daemon does not answer
constexpr int NO_DATA = -5;        // a message holds fewer items than unpacked
constexpr int OUT_OF_RESOURCES = -27;
// Spawn flags.
constexpr int TASK_HOST = 1;         // spawn where "where" names a host
constexpr int HOST_COMPLEMENT = 32;  // with TASK_HOST: on every host but the one named
// Encodings of a send buffer.
constexpr int DATA_DEFAULT = 0;  // portable between architectures
constexpr int DATA_RAW = 1;      // one architecture

// PVM runs for root only where the user allows it (PVM_ALLOW_ROOT set):
// true for a process of root without that setting.
bool refused_as_root();
int mytid();             // this process's task id (enrols it); negative when no daemon runs
int parent();            // the parent's task id; negative when none
int tidtohost(int tid);  // the daemon task id of the task's host
int pstat(int tid);      // 0 when the task exists
// The task ids of every task of the virtual machine, in one question to the
// daemon (a pstat asks once per task); PVM's status.
int tasks(std::vector<int>& tids);
int mstat(const char* host);  // 0 when the host is part of the machine and its daemon answers
// The hosts of the virtual machine and the number of architectures; PVM's status.
int config(std::vector<PvmHost>& hosts, int* narchs);
// Spawns count copies of program with argv (null-ended) at where; their
// task ids (or error codes) go to tids; the number started.
int spawn(const char* program, char** argv, int flag, const char* where, int count, int* tids);
int kill(int tid);
int catchout(FILE* stream);  // null: stop copying the tasks' output
int exit();                  // leaves the virtual machine
int halt();                  // stops the daemons of the virtual machine

// Send buffer.
int initsend(int encoding);
int pkint(const int* p, int n);
int pkuint(const unsigned* p, int n);
int pkulong(const unsigned long* p, int n);
int pkshort(const short* p, int n);
int pkdouble(const double* p, int n);
int pkbyte(const char* p, int n);
int send(int tid, int tag);
// A send over a connection of its own between the two tasks, opened by the
// first such send, instead of through the daemons: a message and its answer
// take about 40 microseconds on one host instead of 100. Once the connection
// is made, every message between the two tasks goes over it, both ways and
// multicasts included; one sent through the daemons before may arrive after
// a later one, so messages of a kind between two tasks may change their way
// only while none of them is on the way.
int send_direct(int tid, int tag);
int mcast(const int* tids, int count, int tag);
// The connections this process holds: to the daemon, and to each task it
// reaches directly.
int connections();

// Receive buffer.
int probe(int tid, int tag);  // > 0 when such a message waits (its buffer id)
int recv(int tid, int tag);   // takes it: its buffer id
// The length in bytes, tag and sender of a received buffer.
int bufinfo(int buffer, int* bytes, int* tag, int* tid);
int freebuf(int buffer);
// Waits up to the microseconds given, less when something arrives meanwhile
// on this process's connections to the virtual machine: the pauses of the
// loops that look for messages, so that a message is taken as it comes
// rather than at the end of a pause.
void pause(long microseconds);
// The pause of a polling loop after the passes it made so far, counting
// this one: 1 ms for the first 20 passes, 3 ms for the next 60, then 10 ms.
inline void pause_for_pass(long& passes) {
  pause(passes < 20 ? 1000 : passes < 80 ? 3000 : 10000);
  ++passes;
}
int upkint(int* p, int n);
int upkuint(unsigned* p, int n);
int upkulong(unsigned long* p, int n);
int upkshort(short* p, int n);
int upkdouble(double* p, int n);
int upkbyte(char* p, int n);
bool upk_at_end();  // true when the received buffer holds nothing more (says nothing on stderr)

}  // namespace pvmlink
