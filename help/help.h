// Command help texts: the help and thanks commands and the help text of
// every command.
#pragma once

#include <cstdint>
#include <string_view>

// Fills in the hooks of the help texts; the program calls it once at start (hooks.cpp).
void install_help();

// The help-topic bits of a command-table entry, one bit per topic.
using HelpTopicMask = uint32_t;

void helpcom();    // the help command (help_command.cpp)
void thankscom();  // the thanks command (acknowledgements.cpp)
// The commands that share all the topics typed after "[" (help_command.cpp).
void topic_help();
void show_topics_heading();  // the heading of the topics typed

// Prints the help text of the command whose table name is in current_command (help_texts.cpp).
void docomhlp();
// The help text of a command, its lines separated by line ends (a blank line
// ends a paragraph); empty when the command has none.
std::string_view help_text_of(std::string_view name);
