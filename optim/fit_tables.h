// Implied weighting tables: what the optimisation folder shares of them
// beyond its face (fit_tables.cpp).
#pragma once

// Per character, under individual concavities: the fit table for scoring
// given trees and the factor that equalises its fits (laid out by the light
// packing; null until then).
extern double** multik_fitf;
extern double* multik_eqfact;

// The homoplasy value of e extra steps: fitf[e] inside the table; past it
// e / (k + e), or the user function (user_fit_at), so that characters the
// table's bound leaves out (additive, Sankoff) are never read past its end.
double fitf_at(int extra);
// Rotates the point (*x, *y) about the origin by angle (radians).
void rotapt(double* x, double* y, double angle);
// Slope and intercept of the line through (x1, y1) and (x2, y2).
void get_line_equat(double x1, double y1, double x2, double y2, double* slope, double* intercept);
// The fit table of one character under its own concavity or the user
// function (active, not constant-weight, in no set; *table untouched
// otherwise). increments null: the table for scoring given trees (maximum
// + internal steps + 1 entries, at least 2); else the search form, after the
// search fit tables' leading zeros, with its table of increments.
void multik_fitalloc(double** table, int character, double** increments);
// The search form of a character's own fit table with lead leading zeros
// (the steps base of the packing), and its increments.
double* character_search_table(int character, int lead, double** increments);

// The mean percentage by which the relative weights of concavity h at 1 to
// 15 extra steps fall short of those of concavity a at c times as many.
double dothisk(double h, double a, double c);
