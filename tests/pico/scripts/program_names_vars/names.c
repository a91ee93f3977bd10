/* Names and numbers of taxa, characters, states, blocks and groups, and
   group membership, against the data set read. Every name() answers in
   the same text, so each is printed before the next call. */
void show(char *what, char *text) { xolprintf("%s [%s]\n", what, text); }

int main() {
  char *a, *b;
  int t;
  show("dataset", name("dataset"));
  for (t = 0; t < Ntax; t++) {
    /* The text is turned back into a number before another name() call can replace it. A round
       trip that works prints the same number twice. */
    a = name("taxon", t);
    xolprintf("taxon %d [%s] back %d\n", t, a, namtonum("taxon", a));
  }
  /* This setting stays in force until "taxname ];" below, so both names between the two commands
     are read under it. */
  xol("taxname [!;");
  show("cut at the at sign", name("taxon", 0));
  show("two underscores kept", name("taxon", 1));
  xol("taxname ];");
  show("whole again", name("taxon", 0));
  show("character 0", name("character", 0));
  show("character 2", name("character", 2));
  show("state 0 1", name("state", 0, 1));
  show("state 2 1", name("state", 2, 1));
  /* As a bit set, 5 is bits 0 and 2 (1 + 4), 1024 is bit 10 alone, and 0 has no bit at all. */
  show("bitset 5", name("bitset", 5));
  show("bitset 1024", name("bitset", 1024));
  show("bitset 0", name("bitset", 0));
  show("dnabitset 0", name("dnabitset", 0));
  show("dnabitset 5", name("dnabitset", 5));
  show("agroup 2", name("agroup", 2));
  show("agroup 3", name("agroup", 3));
  show("xgroup 1", name("xgroup", 1));
  show("xgroup 0", name("xgroup", 0));
  show("tgroup 1", name("tgroup", 1));
  show("block 0", name("block", 0));
  show("ttag without tags", name("ttag", 0));
  /* Both pointers are kept on purpose: the second call overwrites the shared text, so printing a
     afterwards shows the name of taxon 3. */
  a = name("taxon", 2);
  b = name("taxon", 3);
  xolprintf("same text each call: %d, now [%s]\n", a == b, a);
  /* A third argument of 0 asks for the loose match, and leaving it out asks for the exact one.
     These calls give numbers, so many fit in one print, which name() would not allow. */
  xolprintf("namtonum: gam exact %d, loose %d; GAMMA loose %d; first %d; second loose %d; rest %d; front %d; later %d; "
            "nothing %d\n",
            namtonum("taxon", "gam"), namtonum("taxon", "gam", 0), namtonum("taxon", "GAMMA", 0),
            namtonum("character", "first"), namtonum("character", "sec", 0), namtonum("agroup", "rest"),
            namtonum("xgroup", "front"), namtonum("tgroup", "later"), namtonum("taxon", "Zeta", 0));
  /* A group is given by its name, or by 0 followed by its number, as in isinagroup(3, 0, 2) for
     group 2. */
  xolprintf("isinagroup: taxon 1 in pair %d, in rest %d, taxon 3 in group 2 %d; isinxgroup 1 front %d, 2 front %d; "
            "isintgroup 0 later %d, 2 later %d\n",
            isinagroup(1, "pair"), isinagroup(1, "rest"), isinagroup(3, 0, 2), isinxgroup(1, "front"),
            isinxgroup(2, "front"), isintgroup(0, "later"), isintgroup(2, 0, 1));
  return 0;
}
