// The globals of the loaded dataset and the byte-count printer used by the
// memory reports.
#include "data/data.h"

#include "core/core.h"

int nt = 0, nc = 0, nodz = 0;
unsigned datatag = 0, datonlytag = 0, cnamestag = 0, ccodetag = 0;
int celldim = 2;
uint32_t MISSING = 0xffff;
int maxstate = 16;
int nblocks = 0;
int outgroup = 0;
int usetaxnames = 0;
int hidden_chars = 0;
char** taxname = nullptr;
char** charnames = nullptr;
char*** statenames = nullptr;
char** blockname = nullptr;
const char* data_file_name = "";

void writembytes(uint64_t bytes, int newline) {
  if (bytes > 1000000000ULL)
    joinem(fmt("%u Mbytes", static_cast<unsigned long long>(bytes / 1000000)));
  else
    joinem(fmt("%.2f Mbytes", static_cast<double>(bytes) / 1000000.0));
  if (newline) newln();
}
