#pragma once
// The words a user of any command-line program tries first: -h, --help and
// /? ask for a short usage, --version for the name and version. They are
// answered on standard output before any device starts, and the program
// never sees them.
namespace platform {

// Prints the usage or the version and ends the process with exit code 0 when
// an argument asks for one; returns otherwise.
void answer_help_or_version(int argc, char** argv);

}  // namespace platform
