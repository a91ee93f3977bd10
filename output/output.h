// Tree diagnostics and output. Only what the interpreter core reaches so far
// is declared here.
#pragma once

// --- stand-ins until tree diagnostics are built (output/stand_ins.cpp) ---
void close_tags_as_svg();
// The label printed on the branch of each node of a text tree drawing.
extern char** nodmsg;
