#pragma once
// The menu screen on the left half, the readout panel on the right, and the
// menu loop that dispatches the measuring modes.

// True once the readout panel is on screen; the panel is drawn only once per
// program run so that it keeps the numbers of the last readout.
extern bool panel_drawn;
// The key read in the latest menu pass.
extern char last_menu_key;

// Menu passes until key "5", which leaves graphics mode before returning.
void run_menu();

// The drawing of one pass: menu area, title, entries, bands and their texts,
// leaving drawing colour 1, background 3 and solid thick lines in force.
void draw_menu_screen();
// The yellow device with its two windows, labels and placeholders.
void draw_readout_panel();
