#pragma once
// The transcript (KLOPF_TRANSCRIPT=FILE): every change of the text mirror as
// a line with the local wall-clock time, "YYYY-MM-DD HH:MM:SS.mmm + X Y
// "TEXT"" (or "-" when a text goes), so that a DJ keeps a history of the
// readings. The file is made anew like a record (a link of that name is
// replaced, never written through) and each line is flushed as it comes, so
// that it can be followed while the program runs.
namespace platform {

// Opens the transcript when the variable names a file; a file that cannot
// be made refuses the start (exit code 2) with the reason.
void start_transcript();
// Closes it at the program's end. A line that could not be written has been
// named on standard error; false then, and the process ends with exit code 4
// as for a record lost.
bool finish_transcript();

}  // namespace platform
