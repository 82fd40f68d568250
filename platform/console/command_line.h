#pragma once
// The program's command line: its arguments joined by one blank, as code
// page 437 text of at most 255 characters.
#include "platform/short_string.h"

namespace platform {

void set_command_line(int argc, char** argv);
const ShortString& command_line();
// The first word, words being split at codes up to 32; empty if none.
ShortString first_word_of_command_line();

}  // namespace platform
