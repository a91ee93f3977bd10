// The name table of the internal expressions: each expression's name with
// its help (argument pattern, then description lines), in the order the help
// lists them; the help of expressions after "help+", and the check that keeps
// expression names from being given to variables.
#include <cctype>
#include <cstring>
#include <string>

#include "core/core.h"
#include "macro/macro_state.h"

// Keeps the expression names and their help texts in one table and serves three uses from it by
// linear scan: printing one row, answering the help command, and testing whether a name is taken.
// The scans stop at the row whose name is null, so that row has to stay last. A row whose name
// begins with a carriage return is a heading, which the listings print and the searches skip. A
// help text may end in "(also: a, b)"; macrohelp turns to these lists when no row name fits.
// Output goes through joinem, and macrohelp reads its argument from the command input.
const IntvarEntry intvar_table[] = {
    {"absincl", "\n      the setting of the absincl command (1 when taxa missing from a read tree go to its base)"},
    {"accepted", "\n      acceprearrangs"},
    {"allvars", "\n      the cell after the named variables of the current input level"},
    {"argnumber", "\n      the number of arguments given to the current input level (run-file arguments)"},
    {"anc", "[ T N ]\n      the entry of N in T: its ancestor\n      for the root, the root's entry: count(T)"},
    {"bbfull", "\n      1 when a bandb run has placed all its taxa; else 0"},
    {"bbtax",
     "\n      within a bandb run, the number of taxa placed; otherwise the number of taxa (not the number of taxa - "
     "1)"},
    {"biginsect",
     "[ T ]\n      list: the nodes of the whole tree whose group in the sector is a group of tree T; label "
     "\"Biginsect\"; listsize = number of values"},
    {"bignotsect",
     "[ T ]\n      list: the nodes of the whole tree that correspond to a node of the sector but whose group is not in "
     "tree T; label \"Bignotsect\"; listsize = number of values"},
    {"blockend",
     "[ B ]\n      last character of block B\n      B equal to nblocks gives nc - 1; 0 when no character above the "
     "first has a block <= B"},
    {"blocklist",
     "[ T ]\n      list: the blocks in which taxon T has data\n      list-making, label \"Blocklist possibly\", tested "
     "for nblocks values; listsize = number of values - 1"},
    {"blockstart",
     "[ B ]\n      first character of block B\n      B <= 1 gives 0; nc when no character has block B or higher"},
    {"bigntax", "\n      the number of taxa of the whole data set - 1"},
    {"bittype", "\n      64"},
    {"break", "\n      breakable: 1 while long computations can be interrupted"},
    {"bremlist",
     "\n      list-making: the Bremer support of each internal node's group, internal nodes only\n      listsize = the "
     "number of node slots; the target is checked like every list target"},
    {"charalngps",
     "[ S L ]\n      number of groups at level L of set S\n      L not below the levels: \"Alignment set %i has only "
     "%i levels\" (S, levels)"},
    {"charalnlevs", "[ S ]\n      number of levels of set S"},
    {"charalnto", "[ C S ]\n      the character that C is aligned to for combination S of its complex"},
    {"charalnreal", "[ S ]\n      1 if an alignment is in force for set S, else 0\n      precondition and range"},
    {"charsingp",
     "[ G ]\n      number of characters in group G\n      without data: \"Must read data before\", \"referring to "
     "char. groups\""},
    {"chartonuc",
     "[ C ]\n      complex of C, after complexes are found again\n      -1 when C is in none, or there are no "
     "complexes"},
    {"clusdist",
     "\n      the smallest clustering-information distance\n      abscid = 0; \"Cluster Info Dist needs identical "
     "taxon sets\""},
    {"collapse", "\n      the code 0 to 6 of the current rule for collapsing unsupported branches"},
    {"combin",
     "[ X Y ]\n      number of combinations of Y things taken X at a time\n      Y < X: \"Combinatorial: %i taken from "
     "%i ?\" with X and Y; a number beyond the largest double (about 1.8e308) is refused"},
    {"comnod", "[ T list ]\n      common node of the listed nodes\n      -1 for an empty list"},
    {"cost",
     "[ C S1 S2 ]\n      cost of changing S1 into S2\n      S1 or S2 not below the state count: \"Max. state for "
     "character\", C, \"is\", count - 1"},
    {"contscale",
     "[ C N ]\n      N converted to the scale of the data as read\n      -1 for a character that is not continuous; N "
     "unchanged when no scale records exist"},
    {"contmins",
     "[ C N T ]\n      minimum of continuous character C at node N, in the data's stored scale\n      -1 when C is not "
     "continuous"},
    {"contmaxs", "[ C N T ]\n      maximum, stored scale\n      as above"},
    {"cpus", "\n      number of processors of this machine"},
    {"curisdir", "\n      curfileisdir"},
    {"cutswap",
     "\n      cutswapis: after bbreak, the number of the last tree swapped; after bbreak=fillonly, the number of trees "
     "swapped before the tree buffer filled up"},
    {"cygwin", "\n      0"},
    {"dcomp", "[ key ]\n      the counter of the last dataset comparison that the key selects"},
    {"distnode", "[ T N1 N2 ]\n      number of branches on the path N1 to N2\n      0 when N1 equals N2"},
    {"downlist",
     "[ T ]\n      list: the internal nodes of T, children before parents\n      label \"Downlist\"; listsize = number "
     "of values"},
    {"deslist",
     "[ T N ]\n      list: the children of N in plotting order\n      label \"Deslist\"; listsize = number of values"},
    {"discoeff", "\n      the largest distortion coefficient"},
    {"editcost", "[ A B S O X G ]\n      edit cost between the sequences of taxa A and B"},
    {"eqgroup",
     "[ T1 N1 T2 ]\n      the node of T2 with the same group as N1 of T1; 0 when there is none but the group is "
     "compatible with T2, -1 when it contradicts T2"},
    {"eqstring", "[ X Y ]\n      1 when the two words are equal without regard to case, else 0"},
    {"eqtrees", "[ T1 T2 ]\n      1 if the two trees are identical, else 0"},
    {"exp", "[ N ]\n      e to the power N\n      \"Expected opening brackets\" without \"[\""},
    {"exstatus", "\n      the exit status left by the last \"return N\", C script, dialog or parallel job"},
    {"fit",
     "[ T ] or [ T C ]\n      the fit under implied weighting, whether or not implied weighting is on\n      (also: "
     "softfit)"},
    {"firstdes",
     "[ T N ]\n      first child of N in plotting order\n      -1 when N is not below count(T), absent, or a terminal"},
    {"fixlik", "[ T ]\n      likelihood with fixed branch lengths (fixlik)"},
    {"flipd",
     "[ T ]\n      the flip distance from tree T to the data; with j and k, under the costs j for 0 to 1 and k for 1 "
     "to 0\n      j or k missing: \"Expected two numbers for flipd (0->1 and 1->0)\"; the service refuses non-binary "
     "or step-matrix data"},
    {"freevars", "\n      the number of variables - the cell after the named variables of the current input level"},
    {"freqlist",
     "\n      list-making (label \"Frequency list\", checked by the service): the frequency of each internal node's "
     "group, written for the internal nodes only (cells from the number of taxa on)\n      listsize = the number of "
     "node slots"},
    {"freqdlist",
     "\n      list-making (label \"Frequency list\", checked by the service): the frequency differences, internal "
     "nodes only\n      as freqlist"},
    {"gcomp",
     "[ T1 N1 T2 N2 ]\n      0 incompatible, 1 the group of N1 includes that of N2, 2 the group of N2 includes that of "
     "N1, 3 equal, 4 disjoint\n      tree numbers below 0 or not below the number of trees: tree message; absent "
     "nodes: \"Tree doesn't have such node\""},
    {"getarep",
     "[ T N ]\n      a terminal of N's clade: from N, follow first children (child lists of mksis) down to a "
     "terminal\n      N itself when N is a terminal"},
    {"getrandom",
     "[ A B ]\n      a random integer from the smaller of A, B to the larger, both included: the smaller plus "
     "macrandinterval(larger - smaller + 1)\n      A or B negative: \"Give number\""},
    {"getresponse",
     "[ text ]\n      shows the text (the characters from the first non-blank one up to \"]\", read as they come) in "
     "the window's question box with yes, no and cancel (GTK_Message_Box) and returns 1, 0 or 2\n      \"Need opening "
     "brackets\"; the text must fit the 10000-character scratch buffer"},
    {"gfreq",
     "[ T N ]\n      the percentage of trees in memory that contain the group of N\n      N a terminal: \"Cannot "
     "calculate freqs. for terminals\""},
    {"grandscore", "\n      the best score of the whole search while inside a sectorial recursion, -1 otherwise"},
    {"grouplist",
     "[ T N ]\n      list: the terminals of N's clade\n      label \"Grouplist\"; listsize = number of values"},
    {"grpdist", "\n      the smallest group-to-group distance, normalised by the groups present\n      absrel = 0"},
    {"grptogrp",
     "\n      list-making (label \"Group-to-group (\"grptogrp\")\"): for each node of T2, the node of T1 with the same "
     "group (the service's mapping), as many values as T2 has node slots in use\n      listsize = node slots of T2"},
    {"gtk", "\n      1"},
    {"havetgp",
     "[ Name ]\n      1 if a defined tree group's name begins with Name (letters compared without regard to case), "
     "else 0"},
    {"homo", "[ T ] or [ T C ]\n      homoplasy: steps above the minimum possible\n      (also: softhomo)"},
    {"hifchar", "\n      the code of the next byte (consumed); -1 at end of file"},
    {"hifeof", "\n      1 if the end of the file has been reached by a read, else 0"},
    {"hifline", "\n      the file's line count"},
    {"hifnumber",
     "\n      the next number: whitespace is passed over, then digits and points are collected and converted as a "
     "decimal number (no sign, no exponent; no digits gives 0)"},
    {"hifspy",
     "\n      the code of the next byte that is not whitespace, which is left unread (the whitespace before it is "
     "consumed); -1 at end of file"},
    {"hifstring",
     "\n      only as the \"$\" conversion \"$hifstring\": the next whitespace-delimited word of the file"},
    {"hiftext", "\n      copies text into the target variable of the set command that evaluates it"},
    {"implik",
     "[ T ]\n      likelihood of tree T by mplik, smplik, mklik, implik or simplik\n      (also: mplik, smplik, mklik, "
     "simplik)"},
    {"impwtlist",
     "\n      list: the weight of each further extra step relative to the first\n      list-making, label \"Weight "
     "list\""},
    {"intpol",
     "[ A N ]\n      the value at position N interpolated over the values of array A (as "
     "user-defined weighting functions interpolate: exact at whole positions, straight near the ends, otherwise a "
     "curve through the neighbouring points)\n      macro numbers held as ints: \"Interpolation requires that floating "
     "point is enabled!\"; A is a variable reference with optional subscripts; the values are the cells from the "
     "designated cell on, as many as the next dimension of A holds"},
    {"invault",
     "[ T ]\n      position in the vault of the first vault tree identical to T\n      -1 when none, or "
     "when no vault is set"},
    {"isact", "[ C ]\n      active flag: 1/0"},
    {"isactax", "[ N ]\n      taxact[N]: 1/0"},
    {"isadd", "[ C ]\n      0 for a Sankoff character, else the additive flag"},
    {"issank",
     "[ C ]\n      0 not Sankoff; 1 Sankoff and symmetric; 2 asymmetric without ancestral states; 3 asymmetric with "
     "ancestral states"},
    {"isanc",
     "[ T N1 N2 ]\n      1 if N1 is N2 or an ancestor of N2, else 0\n      N1 equal to N2 gives 1; N1 the root gives "
     "1"},
    {"iscateg",
     "[ N ]\n      1 if node N of the taxonomy is a named category, else 0\n      0 without taxonomy or data, or for N "
     "not below the taxonomy's count"},
    {"iscont", "[ C ]\n      continuous flag: 1/0"},
    {"isdefd", "[ name ]\n      1 when a defined variable has that name, else 0"},
    {"isdup",
     "[ T ]\n      1 if another tree in memory is identical to T, else 0\n      compares with every other tree, last "
     "first; identity as by eqtrees"},
    {"isfile", "filename\n      1 when the file (named without brackets) can be opened for reading, else 0"},
    {"isinagroup",
     "[ G N ]\n      1 if taxon N is in taxon group G, else 0\n      N not below the number of taxa: \"No\", "
     "\"taxon\", \"number\", N"},
    {"isinfo",
     "[ C ]\n      informative flag after the character's codes are computed again\n      with \"-\", computed over "
     "active taxa only"},
    {"isinnuc", "[ C ]\n      as chartonuc\n      as chartonuc"},
    {"isinstring", "[ A B ]\n      where B ends in A, or 0; case counts"},
    {"isintree", "[ T N ]\n      1 if N is below count(T) and its entry is not 0, else 0\n      the root gives 1"},
    {"isintgroup",
     "[ G T ]\n      1 if tree T belongs to tree group G, else 0\n      T not below the number of trees: \"No\", "
     "\"tree\", "
     "\"number\", T"},
    {"isinxgroup",
     "[ G C ]\n      1 if character C is in character group G, else 0\n      C not below nc: \"No\", \"character\", "
     "\"number\", C"},
    {"islmark",
     "[ C ]\n      1 if C is a landmark configuration, else 0\n      without data: \"No landmarks were read!\"; data "
     "without landmarks give 0"},
    {"ismono", "[ T list ]\n      the common node of the listed taxa if they form a group of T, else 0"},
    {"lastsibyl",
     "[ N ]\n      the N-th value of the last sibyl run of resampling (0 to 1)\n      N above 9 or below 0: "
     "\"\"lastsibyl\" can take 10 values (0-9)\""},
    {"lastsupp", "\n      the average support of the last resampling, majority or frequency-difference run (0 to 100)"},
    {"length",
     "[ T ] or [ T C ]\n      length without implied weighting and without weighting factors\n      (also: "
     "softlength)"},
    {"lenstring", "[ S ]\n      number of characters of the word S\n      \"Need opening brackets\""},
    {"listsize", "\n      the count left by the last list-making expression or table copy"},
    {"log",
     "[ N ]\n      natural logarithm\n      N <= 0: \"Cannot do natural logarithm of\" and N written with \"%g\""},
    {"lik", "\n      likelihood of tree T, Jukes-Cantor model"},
    {"linux", "\n      1"},
    {"kval", "\n      the concavity constant of implied weighting (konk)"},
    {"lmdims",
     "[ C ]\n      2 or 3 for a landmark configuration, 1 for a continuous character, 0 "
     "otherwise\n      no landmarks"},
    {"lmerror",
     "\n      without N: the error margin of landmark searches in percent; with N: statistic N of the landmark "
     "approximation of the last search: 0 mean, 1 standard deviation, 2 minimum error, "
     "3 maximum error, 4 number of cases\n      N outside 0 to 4: \"Landmark error margin is 0-4\""},
    {"lmfactor",
     "[ C L ]\n      factor of point L of configuration C\n      C no configuration: \"Char. %i "
     "is one-dimensional\" (C); L not below the points: \"Char. %i has only %i landmark points\" (C, points); no "
     "landmarks"},
    {"lmmaxdist", "[ C L ]\n      maximum point distance of point L\n      as lmfactor"},
    {"lmnchar", "\n      landnc - 1\n      -1 without landmarks; no error"},
    {"lmnpoints", "[ C ]\n      number of points of C - 1\n      0 when C is no landmark configuration; no landmarks"},
    {"lmscore", "[ T ]\n      landmark score of tree T: all configurations, one configuration, or one point"},
    {"lmwt", "[ C L ]\n      user weight of point L (1 when none is set)\n      as lmfactor"},
    {"lmxcell", "[ C L ]\n      size of one grid cell of point L along x, y or z\n      (also: lmycell, lmzcell)"},
    {"lmxcoord",
     "[ C L T N ]\n      x, y or z coordinate of point L of configuration C at node N of tree T in the last "
     "optimisation\n      (also: lmycoord, lmzcoord)"},
    {"macseed", "\n      the seed of the macro random numbers (seed), as an unsigned 32-bit number"},
    {"matexp",
     "[ M ]\n      e^(tM) of the square array M into the list target, t = 1 when omitted, by the Pade method\n"
     "      mateexp: the same by eigenvalues and eigenvectors; regr is then 1 when they are real, else 0\n"
     "      (also: mateexp)"},
    {"matchtax",
     "[ T ]\n      list-making (label \"Match list\"): the possible correspondences of taxon T, as the service lists "
     "them\n      listsize is set by the service to the number of values"},
    {"maxcfork",
     "\n      largest number of children of an internal node of the constraint tree\n      0 when no constraints are "
     "defined or there is no constraint tree"},
    {"maxstate", "[ C ]\n      highest state of C; continuous: its largest value\n      codes computed again first"},
    {"maxsteps", "\n      maximum possible steps"},
    {"maxtgroups", "\n      the number of tree groups"},
    {"maxtrans", "\n      minimum or maximum number of state transformations\n      (also: mintrans)"},
    {"maxtrees", "\n      the number of trees the tree buffer can hold now (maxtrees)"},
    {"maxval",
     "[ V ]\n      maximum, minimum, mean or sum of the values of variable V\n      (also: minval, meanval, sumval)"},
    {"maxvars", "\n      Maxvars - 1, the highest cell number"},
    {"meanval",
     "[ V ]\n      maximum, minimum, mean or sum of the values of variable V\n      (also: maxval, minval, sumval)"},
    {"minsteps", "\n      total or per-character minimum possible steps"},
    {"mintrans", "\n      minimum or maximum number of state transformations\n      (also: maxtrans)"},
    {"minval",
     "[ V ]\n      maximum, minimum, mean or sum of the values of variable V\n      (also: maxval, meanval, sumval)"},
    {"missing", "\n      the value of MISSING, as an unsigned number\n      255, 65535 or 4294967295 by cell width"},
    {"mklik",
     "[ T ]\n      likelihood of tree T by mplik, smplik, mklik, implik or simplik\n      (also: mplik, smplik, "
     "implik, simplik)"},
    {"mplik",
     "[ T ]\n      likelihood of tree T by mplik, smplik, mklik, implik or simplik\n      (also: smplik, mklik, "
     "implik, simplik)"},
    {"mono", "[ T ]\n      1 if T satisfies all defined constraints, else 0"},
    {"mypid", "\n      the number in the names of the background control files"},
    {"nblocks", "\n      nblocks\n      0 for a single block"},
    {"nchar", "\n      nc - 1"},
    {"ncharaln", "\n      number of alignment sets in use - 1\n      -1 without data or when sets are not allowed"},
    {"neper", "\n      e = 2.718281828459045"},
    {"nnodes", "[ T ]\n      count(T) - 1"},
    {"nnucs", "\n      number of complexes - 1, after complexes are found again\n      -1 when there are none"},
    {"nodfork", "[ T N ]\n      number of children of N (getnodfork)\n      0 for a terminal"},
    {"nodtosect",
     "[ N T ]\n      the node of tree T holding the sector group that corresponds to node N of the whole tree; -1 when "
     "there is none"},
    {"nstates",
     "[ C ]\n      number of states observed in C: bits in its observed-state set\n      codes of changed characters "
     "computed again first"},
    {"ntax", "\n      the number of taxa - 1 (the number of the last taxon)"},
    {"ntrees", "\n      the number of trees in memory - 1 (the number of the last tree)\n      -1 with no trees"},
    {"nuccost",
     "[ N S1 S2 ]\n      cost of changing combination S1 into S2\n      either too high: \"Nucleus (=complex) %i has "
     "only %i combinations\" (N, combinations)"},
    {"nuchascomb",
     "[ N T S ]\n      1 if taxon T may have combination S of complex N, else 0\n      T outside 0 to ntax - 1: "
     "\"Expected a taxon number\"; S not below the number of combinations gives 0"},
    {"nucmaxstate", "[ N ]\n      number of combinations - 1 (largest recoded state)\n      N as nucsize"},
    {"nucmember",
     "[ N M ]\n      character number of the M-th member\n      M not below the number of members: \"Nucleus "
     "(=complex) %i has only %i members\" (N, members)"},
    {"nucsmatrix",
     "[ N ]\n      the whole cost matrix into a 2-dimensional array\n      list-making; label: the word "
     "\"Expression\", a blank, and nucsmatrix between two double-quote characters; needs combinations x combinations "
     "cells; listsize unchanged"},
    {"nucsize",
     "[ N ]\n      number of members - 1\n      N not below the number of complexes: \"No nucleus (=complex)\", N"},
    {"nuctostate",
     "[ N M S ]\n      state of member M in combination S\n      -1 = inapplicable; M too high: the members message; S "
     "too high: \"Nucleus (=complex) %i has only %i states in member %i\" (N, combinations, M)"},
    {"numbits", "[ N ]\n      number of bits set in the 32-bit pattern of N"},
    {"numclads", "[ N ]\n      number of binary unrooted trees for N taxa: 3 x 5 x ... x (2N - 5) for N >= 4, 1 below"},
    {"numcategs", "\n      the taxonomy's count of node slots - 1\n      0 without taxonomy or data"},
    {"numdes", "[ T N ]\n      number of terminals below N (nodsizes)\n      0 for a terminal"},
    {"numhits", "\n      replications that hit the best score in the last mult or xmult"},
    {"nummissing", "[ T ]\n      number of active characters whose entry for taxon T is missing"},
    {"osr", "\n      the largest observed success of resolution"},
    {"outgroup", "\n      the outgroup taxon"},
    {"percswap",
     "\n      0 outside sprit, tbrit and bandb. Within bandb: the level reached x 100 / 15; within sprit or tbrit: "
     "the clipping done x 100 / the node count of the tree (both truncated to whole numbers)."},
    {"piwe",
     "\n      the weighting scheme: 0 implied weighting off; with implied weighting on: 4 for extended implied "
     "weighting with weighting sets defined, 3 for extended implied weighting without sets, 2 for auto-weighted "
     "optimisation, 1 for standard implied weighting"},
    {"power",
     "[ X Y ]\n      X to the power Y\n      X = 0 with Y <= 0, or X < 0 with Y not whole: \"Can't calculate power\""},
    {"protmode", "\n      the protection mode macprotmod"},
    {"randomlist",
     "[ X ]\n      writes a random permutation of 0 to X - 1 into the list target\n      X negative: \"Give number\"; "
     "target checks with the label \"Randomlist\""},
    {"rearrangs", "\n      rearrangements examined by the last search"},
    {"recsteps",
     "\n      none: the bound of the running reconstruction iteration in the user's units (dgscorlim); [M]: the steps "
     "of member M of the complex in the current reconstruction\n      [M] outside a complex iteration: \"Not iterating "
     "any nucleus now...\"; M from 0 to the complex's members - 1"},
    {"regalfa",
     "\n      intercept (regalfa), slope (regbeta) and correlation (regr) of the last regression\n      (also: "
     "regbeta, regr)"},
    {"regbeta",
     "\n      intercept (regalfa), slope (regbeta) and correlation (regr) of the last regression\n      (also: "
     "regalfa, regr)"},
    {"regr",
     "\n      intercept (regalfa), slope (regbeta) and correlation (regr) of the last regression\n      (also: "
     "regalfa, regbeta)"},
    {"report", "\n      1 while progress and status reports are on (command report)"},
    {"repspoly",
     "[ T N ]\n      list: for each child of N in plotting order, a terminal of its clade\n      label \"Repspoly\"; "
     "listsize = number of values"},
    {"rfdist", "\n      the smallest Robinson-Foulds distance (unrooted)"},
    {"root", "\n      the root's node number (the number of taxa)"},
    {"rseed", "\n      the random seed of the program (ranseed, command rseed), as an unsigned 32-bit number"},
    {"rsubopt", "\n      the relative suboptimality of the subopt command"},
    {"score",
     "[ T ] or [ T C ]\n      the score under the current settings (length, or fit under implied weighting)\n      "
     "(also: softscore)"},
    {"seclevel", "\n      the level of the sectorial search that runs (0 outside sectorial searches)"},
    {"seqstart",
     "[ T ]\n      first active discrete character with a non-missing entry for T\n      nc when there is none"},
    {"seqend", "[ T ]\n      last such character\n      -1 when there is none"},
    {"simgroup",
     "[ T1 N T2 ]\n      the node of T2 whose group is most similar to the group of N in T1 (similarity as for the "
     "frequency of rough recovery); 0 when the greatest similarity is 0"},
    {"simplik",
     "[ T ]\n      likelihood of tree T by mplik, smplik, mklik, implik or simplik\n      (also: mplik, smplik, mklik, "
     "implik)"},
    {"sister", "[ T N ]\n      the next sister of N\n      N the root: -1"},
    {"slerrmarg", "\n      the error margin of auto-weighted optimisation (SLERRMARGIN)"},
    {"smplik",
     "[ T ]\n      likelihood of tree T by mplik, smplik, mklik, implik or simplik\n      (also: mplik, mklik, implik, "
     "simplik)"},
    {"softhomo", "[ T ] or [ T C ]\n      homoplasy: steps above the minimum possible\n      (also: homo)"},
    {"softlength",
     "[ T ] or [ T C ]\n      length without implied weighting and without weighting factors\n      (also: length)"},
    {"softscore",
     "[ T ] or [ T C ]\n      the score under the current settings (length, or fit under implied weighting)\n      "
     "(also: score)"},
    {"softfit",
     "[ T ] or [ T C ]\n      the fit under implied weighting, whether or not implied weighting is on\n      (also: "
     "fit)"},
    {"sortlist",
     "[ V N ]\n      writes into the list target the cell offsets 0 to N - 1 of the first N values of variable V in "
     "ascending order of value\n      V + N not below Maxvars: \"Variable\", V, \"can have only\", Maxvars - V, "
     "\"values\"; target checks with the label \"Sorted list\""},
    {"spearman", "[ A B ]\n      Spearman rank correlation, or the probability of a permutation test"},
    {"splitgroup",
     "[ T1 N T2 L ]\n      list-making (label \"Splitgroup\"): the nodes of T2 among which the group of N is split, "
     "with similarity of at least L, written in the reverse of the order found\n      listsize = number of values"},
    {"sprdiff",
     "[ T1 T2 R \"x\" P ]\n      the number of SPR moves that turn T1 into T2, at most the number of taxa - 3\n      R "
     "defaults to 10 "
     "and P to 1; P passes of plain estimates after \"x\", of combined estimates (with and without stratification) "
     "after \"+\"; \"Number of replications must be "
     "1-1000000\"; \"Passes must be 1-1000\""},
    {"sprsim", "[ T1 T2 R \"x\" P ]\n      1 - (the capped number of moves) / (the number of taxa - 3)"},
    {"states",
     "[ C N T ]\n      a node's state set, or lists of them\n      list-making, labels \"States (all taxa)\", \"States "
     "(all chars.)\", \"States (all chars. and taxa)\"; listsize unchanged"},
    {"statediff",
     "[ S1 S2 K ]\n      difference between two state sets given as bit sets: 0 when they share a state; otherwise 1 "
     "when K is 0 (non-additive character); when K is not 0 (additive character), the smallest k >= 1 such that the "
     "numerically smaller set shifted up by k states shares a state with the larger\n      S2 or K negative: \"Usage: "
     "statediff[S1 S2 0/1]\"; S1 or S2 zero: \"Both numbers must be greater than 0\""},
    {"stddev",
     "[ V ]\n      sample standard deviation of the first N values of V; without N, V must be a one-dimensional array "
     "and N is its size\n      without N and not one-dimensional: \"Expression \"stddev\" takes 1-dim variaable as "
     "agument\"; V + N not below Maxvars: \"Variable\", V, \"can have only\", Maxvars - V, \"values\""},
    {"stringend", "[ v ]\n      the cell that holds the end of the text stored from v on"},
    {"stringsim",
     "[ X Y ]\n      similarity 1 - edit cost / length of the two words by the case-insensitive alignment of "
     "taxon-name matching, with unit costs"},
    {"subopt", "\n      the absolute suboptimality of the subopt command"},
    {"sumval",
     "[ V ]\n      maximum, minimum, mean or sum of the values of variable V\n      (also: maxval, minval, meanval)"},
    {"supplist",
     "[ T ]\n      array over internal node numbers: 1 for a supported node, 0 for one that the collapsing rule would "
     "collapse\n      label \"Supplist\"; listsize unchanged; refused for collapsing rule 4"},
    {"symcoeff", "\n      the largest symmetric coefficient\n      isteomax = 0"},
    {"taxinblock", "[ T B ]\n      1 if taxon T has a non-missing entry in a character of block B, else 0"},
    {"taxingp",
     "[ G ]\n      number of taxa in group G\n      without data: \"Must read data before\", \"referring to taxon "
     "groups\""},
    {"tcount", "\n      rearrangements examined by the last search"},
    {"thismove",
     "[ N ]\n      -1 outside sprit, tbrit and bandb; otherwise the node of the current move that N names: 0 the "
     "clipped node, 1 the reroot node, 2 the destination node"},
    {"time", "\n      seconds since the program started or since the last resettime"},
    {"tnodes", "[ T ]\n      the number of internal nodes of T (its node count - the number of taxa - 1)"},
    {"treesingp",
     "[ G ]\n      number of trees in memory that belong to tree group G\n      without data: \"Must read data "
     "before\", \"referring to tree groups\""},
    {"tripdist", "\n      the largest triplet value, rescaled by resolved triplets\n      abstripdis = 0"},
    {"tsize", "[ T ]\n      number of terminals present in T (entries not 0)"},
    {"ttaghei",
     "[ N ]\n      number of lines of N's tag: 1 + number of backslashes in it\n      0 without tags, for N not below "
     "the tag tree's count, or for an empty tag"},
    {"ttags", "\n      txtdatin: 1 when tree tags exist, else 0"},
    {"ttagwid",
     "[ N ]\n      length of the longest line of N's tag\n      0 without tags or for N not below the tag tree's "
     "count"},
    {"uplist",
     "[ T N ]\n      list: N, then the internal nodes below N breadth-first\n      list-making, label \"Uplist\"; "
     "listsize = number of values"},
    {"usdram", "\n      the largest number of bytes of the memory arena used so far"},
    {"varsize",
     "\n      the size of the first dimension of the array that starts at that cell; 0 when no array starts there. "
     "Only under protection 1 or 2, else error \"Variable \"varsize\" valid only in macro protection mode\""},
    {"vtrees", "\n      number of trees in the vault - 1\n      -1 when no vault is set"},
    {"weight", "[ C ]\n      the character's weight (integer)"},
    {"whomo",
     "\n      fitf[H] - fitf[H - 1]: the fit cost of the H-th extra step (H = 1 when absent)\n      H not below "
     "globmaxh: \"Maximum expected homoplasy is\", globmaxh; H = 0 gives 0"},
    {"windows", "\n      0"},
    {"withonly",
     "[ T list ]\n      array over node numbers: 1 for a node whose clade holds only listed taxa, else 0\n      label "
     "\"Withonly\"; listsize unchanged"},
    {"withsome",
     "[ T list ]\n      array over node numbers: 1 for a node whose clade holds at least one listed taxon, else 0\n    "
     "  label \"Withsome\"; listsize unchanged"},
    {"\r\n   Parallel versions only:", " "},
    {"attag",
     "[ G J ]\n      [G J]: the number of tasks of J whose tag is G or more, a finished task counting for any G; [G J "
     "K]: 1 when task K's tag is G or more or task K has finished, else 0"},
    {"bestscore",
     "[ J ]\n      [J]: the lowest non-negative best score among the tasks of J; [J K]: task K's best score; -1 when "
     "there is none or task K is silent. A score received from a task is truncated to an integer; a score from the "
     "monitor's records is given as stored"},
    {"bground", "\n      inbground: 1 while the program runs in background mode, else 0"},
    {"deltascore",
     "\n      in a task running a sector, the difference between the score of the whole tree and that "
     "of the sector; 0 otherwise"},
    {"hostload",
     "[ N ]\n      the number of hosts on which N or more tasks of the jobs in use run; 0 outside "
     "parallel mode"},
    {"isinhgroup", "[ G H ]\n      1 when host H belongs to host group G, else 0"},
    {"npsisters", "\n      in a task, the number of tasks its parent spawned in its job"},
    {"ntasksbelow", "[ J S ]\n      the number of tasks of J whose best score is above 0 and at most S"},
    {"numerrors",
     "[ J ]\n      [J]: the number of tasks of J that are dead or in error, a silent task counting as in error; [J K]: "
     "1 when task K is in error or silent, 0 when it reports no error or no longer exists; K from 0 to the tasks of J "
     "- 1, else \"Give task number (0-%i)\" filled with the tasks of J - 1"},
    {"numhosts",
     "\n      the number of hosts. With a data set loaded it first enters parallel mode "
     "(when the process was not in parallel mode before, this prints \"P-XOL: %s parallel mode "
     "(%i hosts). Mode: PVM\" filled with \"Entering\" and the host count) and gives -1 when PVM cannot be reached "
     "(printing \"Can't enter parallel interface (make sure PVM is running)\"); without data it asks PVM for the "
     "machine's configuration and gives 0 when PVM answers with an error"},
    {"numjobs", "\n      the number of job slots in use, 0 to 10"},
    {"numrearrangs",
     "[ J ]\n      rearrangements examined, as numtrees but 0 for a silent task K; each count arrives in two parts "
     "(billions and remainder) and is given whole, also beyond the range of an int"},
    {"numreps", "[ J ]\n      replications done, as numtrees"},
    {"numtasks", "[ J ]\n      the number of tasks spawned in J"},
    {"numtrees",
     "[ J ]\n      trees saved: [J] the sum over the tasks of J; [J K] task K's number, -1 when it is silent"},
    {"percdone", "[ J ]\n      100 x the tasks of J that have finished / the tasks of J, not rounded"},
    {"pexstatus",
     "[ J K ]\n      the exit value that task K sent with its results at the last \"get\"; unspecified when it sent "
     "none"},
    {"plevel", "\n      plevel: the number of parent processes above this one, 0 in the master"},
    {"pmode", "\n      1 (parallel runs use PVM)"},
    {"runtime", "[ J ]\n      whole seconds since J started"},
    {"schalg",
     "[ J ]\n      the search- code: 0 not searching, 1 Wagner addition, 2 SPR, 3 TBR, 4 sectorial search, 5 drift, 6 "
     "ratchet, 7 tree fusing, 8 pinon, 9 done; [J] the highest code among the tasks of J, [J K] task K's code; -1 when "
     "no task answered or task K is silent"},
    {"slavenum",
     "\n      without brackets this task's number in its job (0 to the job's tasks - 1); [0] the "
     "same; [N] the task number of the ancestor N levels up (1 parent, 2 grand-parent ...); -1 when N is above plevel "
     "or above 9"},
    {"speed", "[ J ]\n      list-making: the speeds of the tasks of J, then their sum"},
    {"tagsum", "[ J ]\n      the sum of the tags of the tasks of J; silent tasks add nothing"},
    {"tasksatsch", "[ J alg ]\n      the number of tasks of J now running that (codes 1 to 9 of schalg)"},
    {"tasksin",
     "[ H ]\n      the number of tasks of all jobs in use that run on host H; for a monitored job only its tasks not "
     "marked finished"},
    {"tasksleft", "[ J ]\n      the number of tasks of J still running"},
    {"tasksrecvd", "\n      the number of tasks whose results the last \"get\" received correctly"},
    {"tasktoh",
     "[ J K ]\n      the index in the host table of the host running task K of J; -1 when that host is not in the "
     "table"},
    {"totcpus", "\n      number of processors of the hosts of the parallel virtual machine"},
    {"treeparts",
     "[ N T ]\n      the number of sectors into which tree T is divided for a parallel exclusive sectorial search"},
    {"waitsuccess",
     "\n      waitsuccess: 1 when the last parallel \"wait\" ended because its condition held or all monitored jobs "
     "had finished, 0 when it ended on its time-out or a stop"},
    {nullptr, nullptr},
};

namespace {

// Five names of NAME_WIDTH characters after the indent of three blanks take 3 + 5 x 15 = 78
// columns, so a line of the listing stays within 80. Raising either constant widens the line: six
// names would already take 93 columns.
constexpr int NAMES_PER_LINE = 5;
// Has to be larger than the longest expression name, because display_macro_help pads only names
// shorter than this and puts no other separator between them. The longest row name is numrearrangs
// with 12 characters, which leaves three blanks; a name of 15 characters would run straight into
// the next one.
constexpr int NAME_WIDTH = 15;

// The first character of the name alone decides, so no expression name may begin with a carriage
// return. That character is read without a null test: call this only for rows before the end row,
// as the loops here do by testing the name first.
bool is_heading(const IntvarEntry& e) { return e.name[0] == '\r'; }

// Prefix test that folds only the table name to lower case, so word has to arrive in lower case:
// "len" matches a row "length", "Len" does not. An empty word matches every name, because the loop
// body then never runs; the callers have to turn an empty word away themselves.
bool starts_with_ci(const char* name, const std::string& word) {
  // The loop runs over word, not over name, so whatever name has beyond the prefix is ignored.
  // When name is the shorter one, its terminating zero ends the comparison before anything behind
  // it is read: for the name "fit" and the word "fits", i = 3 finds the zero and the answer is
  // false. The cast to unsigned char is needed because tolower is undefined for negative values
  // other than EOF, and a plain char may be negative.
  for (size_t i = 0; i < word.size(); ++i)
    if (!name[i] || std::tolower(static_cast<unsigned char>(name[i])) != word[i]) return false;
  // Reached when every character of word has found its match, so name is equal to word or longer.
  return true;
}

// Whether the "(also: a, b)" list of a help text names a name that begins
// with word.
bool also_names(const char* help, const std::string& word) {
  // Finds the first marker in the text, and only the list behind that one is read. The blank after
  // the colon is part of the marker, so a list written without it is not recognised. Adjacent
  // string literals are one string to the language, so a row may break its help anywhere, even
  // inside the marker or the list.
  const char* list = std::strstr(help, "(also: ");
  // A row without a list offers no further names and cannot match; going on would do arithmetic on
  // a null pointer.
  if (!list) return false;
  // The marker "(also: " is 7 characters long, so p starts at the first letter of the first listed
  // name. The number and the marker have to be changed together.
  const char* p = list + 7;
  // Each round handles one name and leaves p at the next name, at the closing bracket or at the
  // end of the text. The test for the terminating zero keeps a list without its bracket from being
  // read past its end.
  while (*p && *p != ')') {
    // end moves on from p to the comma, bracket or zero that closes the name, so the characters
    // from p up to but not including end are the name without its separator.
    const char* end = p;
    while (*end && *end != ',' && *end != ')') ++end;
    // The name is copied because starts_with_ci expects a string that ends in a zero, while in the
    // help text the name is followed by a comma or bracket. The temporary string lives until the
    // whole condition has been evaluated, so the pointer from c_str() is valid throughout the
    // call. The beginning of a listed name is enough: "lmyce" finds lmycell.
    if (starts_with_ci(std::string(p, end).c_str(), word)) return true;
    // A comma is stepped over, but a bracket or the terminating zero is not, so that the loop
    // condition sees it and stops. In "(also: lmycoord, lmzcoord)" the first round ends at the
    // comma, and p moves past it and then past the blank to "lmzcoord"; the second round ends at
    // the bracket and p stays there. Stepping over the zero as well would carry p beyond the
    // string.
    p = *end == ',' ? end + 1 : end;
    while (*p == ' ') ++p;
  }
  return false;
}

// The name goes out unfiltered, so the heading keeps its carriage return here. The blank between
// name and help and the empty line after the entry are added here, so the rows do not carry them.
// A help that begins with an argument pattern continues the name's line, as in "anc [ T N ]"; one
// that begins with a line break leaves the name alone on its line, as for accepted.
void full_entry(int i) { joinem(intvar_table[i].name, " ", intvar_table[i].help, "\n\n"); }

}  // namespace

// Prints one row in one of two forms: mode 1 gives the bare name padded to a column, every other
// mode gives the full entry with its help. The index is not checked and has to be that of a row
// before the end row, whose null name would be read through in mode 1. Indexes follow the table
// order, so inserting a row shifts the index of each row after it.
void display_macro_help(int i, int mode) {
  const IntvarEntry& e = intvar_table[i];
  if (mode != 1) {
    full_entry(i);
    return;
  }
  // Works on a copy, because the table is constant and both the filtering and the padding change
  // the text.
  std::string shown;
  // Only the carriage return is dropped; the line feed that follows it in the heading stays. So
  // the heading first moves to a new line, ending the line of names before it, and then shows its
  // text after three blanks.
  for (const char* p = e.name; *p; ++p)
    if (*p != '\r') shown += *p;  // the heading's line break is enough on every output
  // The test also protects the subtraction: size() is unsigned, so for a name longer than the
  // column the difference would wrap round to a huge count and append would throw. The name "anc"
  // gets 12 blanks. The heading has 27 characters once its carriage return is gone, so it is left
  // as it is.
  if (shown.size() < NAME_WIDTH) shown.append(NAME_WIDTH - shown.size(), ' ');
  // No line break follows, since the caller puts several names on one line and has to decide
  // itself where the line ends.
  joinem(shown);
}

// The next input character selects the answer: '*' prints the full entries, ';' the names in
// columns, and anything else is treated as a word to look up. The word is first tried as the
// beginning of row names, which can print several entries. Only if none fits is it tried as the
// beginning of a name in an "(also: ...)" list, which prints one entry at most. A word that fits
// nowhere gives a message.
void macrohelp() {
  // The character is looked at before any branch consumes input, and c serves both tests below.
  // The branch for ';' makes no reading call of its own, so this function leaves that character in
  // the input.
  const int c = peep();
  if (c == '*') {
    // Takes the '*' that was only looked at so far; otherwise it would still be waiting when the
    // next input is read.
    gtnb();
    joinem("\nFull List of Expressions:\n");
    // The heading row is printed along with the expressions, as it marks where the parallel ones
    // begin. Its help is a single blank rather than null, so it can pass through full_entry like
    // any other row.
    for (int i = 0; intvar_table[i].name; ++i) full_entry(i);
    joinem("\n");
    return;
  }
  // With ';' there is no word to look up, and control goes on to the listing of names further
  // down. Each path inside this block returns, so the listing never follows a lookup.
  if (c != ';') {
    // The question mark is optional: the result of gotc is not looked at, and the form "help+xxx"
    // that the listing announces has none.
    gotc('?');
    // The && binds tighter than the ?:, so both tests together choose between the word and an
    // empty string. rdcmd is called only when a letter comes next, and cmdname is used only when
    // rdcmd reports success. The word is copied into a string of its own, so the searches below do
    // not depend on cmdname staying unchanged.
    const std::string word = std::isalpha(peep()) && rdcmd() ? std::string(cmdname) : std::string();
    // An empty word is the beginning of every name, so without this return the loop below would
    // print the entry of every expression. Input that is no word, such as a digit, therefore ends
    // the help without any output.
    if (word.empty()) return;
    // Shared by the two searches and the message: once a search sets it, the second search does
    // not start or go on, and the message is not printed.
    bool any = false;
    // Goes through the whole table without stopping at a match, so one word can show several
    // entries: "lm" prints the ten rows from lmdims to lmxcoord. A complete name gets no
    // preference over longer ones, so "nchar" prints both nchar and ncharaln.
    for (int i = 0; intvar_table[i].name; ++i)
      if (!is_heading(intvar_table[i]) && starts_with_ci(intvar_table[i].name, word)) {
        joinem("\n");
        full_entry(i);
        any = true;
      }
    // A name without a row of its own is described by the row whose help
    // ends "(also: ...)" with it.
    for (int i = 0; !any && intvar_table[i].name; ++i)
      if (!is_heading(intvar_table[i]) && also_names(intvar_table[i].help, word)) {
        // Reached only for a word that begins no row name. For "lmzcoord" the lmxcell row is
        // passed over, because its list holds lmycell and lmzcell, and the lmxcoord row is
        // printed, because its list holds lmycoord and lmzcoord.
        joinem("\n");
        full_entry(i);
        // Ends the loop too, since its condition tests any, so the first fitting row in table
        // order is the only one shown. The same test keeps partners apart: softfit has a row of
        // its own and is found by the first loop; without the test, the row of fit would be
        // printed as well, because its list names softfit.
        any = true;
      }
    // Comes after both searches, so it means that neither a row name nor a listed name begins with
    // the word. The word is repeated in the message as it was read.
    if (!any) joinem("\n", word, ": invalid macro expression\n\n");
    return;
  }
  newln();  // ends the list of macro commands
  // The xxx in this text may also be just the first letters of a name, since the lookup above
  // compares beginnings.
  joinem("\n\nExpressions (enter \"help+xxx\" for help on xxx):\n");
  // Counts the names already printed on the current line. At the start of each round it is between
  // 0 and 4, and 0 means that the next name opens a line and needs the indent.
  int on_line = 0;
  for (int i = 0; intvar_table[i].name; ++i) {
    // The indent is printed once for each line, not for each name; the spacing between names comes
    // from their padding.
    if (!on_line) joinem("   ");
    display_macro_help(i, 1);
    // The increment is the first operand, so it happens for every row, whatever the second test
    // says. The fifth name takes on_line from 4 to 5 and ends the line. The heading ends its line
    // at any count, so the first parallel expression starts on a new line instead of following the
    // heading's text.
    if (++on_line == NAMES_PER_LINE || is_heading(intvar_table[i])) {
      joinem("\n");
      // The test above is for equality, so without this reset the count would pass 5 and no later
      // name would end a line; the indent would be missing as well, since it is printed only at 0.
      on_line = 0;
    }
  }
  // Closes a last line that is only partly filled; a full one has had its line break in the loop.
  // The 32 rows after the heading make six lines of five names and one of two, so on_line is 2
  // here and the line is closed, with an empty line after it. With 30 rows after the heading,
  // on_line would be 0 and nothing would be printed here.
  if (on_line) joinem("\n\n");
}

// Returns 1 when name equals the name of an expression row or the extra name tested first, else 0.
// Unlike the help lookup it compares whole names and case counts: "length" gives 1, while its
// beginning "len" gives 0. The pointer must not be null, because strcmp reads through it. An empty
// name gives 0, since no row has an empty name.
int is_reserved_expression(const char* name) {
  // Needs a test of its own because the table holds only the longer spelling and a beginning does
  // not count as a match here; the loop alone would return 0 for it. The longer spelling is found
  // by the loop, so both give 1.
  if (!std::strcmp(name, "maxtgroup")) return 1;  // the name the evaluator accepts for the row maxtgroups
  // The loop condition tests the name before the body uses it, so neither is_heading nor strcmp is
  // ever given the null name of the end row. The heading is passed over because its text is no
  // expression name.
  for (int i = 0; intvar_table[i].name; ++i)
    if (!is_heading(intvar_table[i]) && !std::strcmp(intvar_table[i].name, name)) return 1;
  // The end row was reached without a match, so the name is free as far as this table goes; names
  // of any other kind are not looked at here.
  return 0;
}
