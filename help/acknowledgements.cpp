// The thanks command: the acknowledgements, or the note on citing the program.
#include "core/core.h"
#include "help/help.h"

namespace {

// How to cite the program in publications.
constexpr const char* ifYouPublish =
    "\nIF YOU PUBLISH RESULTS OBTAINED WITH THIS PROGRAM\n"
    "\n"
    "   Please cite the program in the methods section of your\n"
    "   paper, giving its name and the version you used (the\n"
    "   command \"vversion\" shows it).  A citation lets readers\n"
    "   find the program and repeat your analyses, and it helps\n"
    "   those who maintain the program to keep doing so.\n"
    "\n"
    "   Please also state the commands and settings you used:\n"
    "   the search strategy, the number of replications and\n"
    "   trees kept, character weighting (equal, implied or\n"
    "   user-defined weights, with the concavity constant), the\n"
    "   treatment of gaps and of inapplicable characters, and\n"
    "   how supports were calculated.  The easiest way is to\n"
    "   publish the command file that ran the analysis, or to\n"
    "   add it to the supplementary material with the data.\n"
    "\n"
    "   When you use methods described in other publications\n"
    "   (new search algorithms, implied weighting, resampling,\n"
    "   landmark data, dataset comparison), please cite those\n"
    "   publications too.\n";

// The acknowledgements.
constexpr const char* acknowledgements =
    "\nACKNOWLEDGMENTS\n"
    "\n"
    "   This program grew out of many years of work on the\n"
    "   analysis of morphological and molecular data, and it\n"
    "   owes much to the people who used it along the way.\n"
    "\n"
    "   Thanks go to the colleagues and students who tested\n"
    "   early versions, reported errors with patience and\n"
    "   care, sent the datasets that showed where the program\n"
    "   was slow or wrong, and suggested most of the commands\n"
    "   it now has.  Thanks also to those who wrote scripts\n"
    "   and shared them with others, and to those who taught\n"
    "   courses with the program and wrote its tutorials.\n"
    "\n"
    "   The institutions and funding agencies that supported\n"
    "   the work, and the libraries the program is built on,\n"
    "   made it possible.  The window version uses the GTK\n"
    "   toolkit; the console version uses ncurses.\n"
    "\n"
    "   Finally, thanks to every user who took the time to\n"
    "   write: your questions made the program better.\n";

}  // namespace

// The character after the command word picks the text: "/" gives the note on citing the program,
// and whatever else follows, including a plain ";", gives the acknowledgements. Both texts carry
// their own line ends at the start and at the end, so neither branch calls newln; a text edited to
// lose them would run into the output around it.
void thankscom() {
  if (peep() == '/') {
    // Takes the slash, which peep has only looked at. Left in the input, it would still be waiting
    // after the text is printed and would be read as part of whatever comes next.
    gtnb();
    clscom();
    joinem(ifYouPublish);
  } else {
    // Nothing is taken from the input on this path, so the character that was looked at stays
    // there for the next reader.
    joinem(acknowledgements);
  }
}
