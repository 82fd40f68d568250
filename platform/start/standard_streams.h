#pragma once
// Standard input, output and error are always open: a program started with
// any of them closed would otherwise hand that number to the first file it
// opens, and its error lines would land in that file.
namespace platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Runs by
// itself before anything else of the program, and again (doing nothing) at
// start-up.
void open_standard_streams();

}  // namespace platform
