// The program above all folders: the command table and the start that lets
// every folder fill in its hooks.
#pragma once

// Installs the command table and every folder's hooks, in the order of the
// layers; the first call does it, later calls do nothing. Must run before
// the first command reaches the interpreter.
void start_program();
