#pragma once
// What the graphics start-up tells the rest of the platform without knowing
// it: start-up hooks in here what it wants to hear (the note on where the
// data files are, said at once when the driver file is missing).
namespace platform {

// Called each time initgraph finds no driver file; null: nothing is called.
void on_driver_file_missing(void (*hook)());

}  // namespace platform
