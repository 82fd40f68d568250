#pragma once
// The four measuring modes of the menu, each a whole tap run from its prompt
// box to its last readout.

// Key "1": a continuous run with a readout every fourth tap, up to 120 taps.
void Automatik();
// Key "2": a run of a typed 3..60 taps.
void Variabel();
// Key "3": a run of 245 taps.
void Exakt();
// Key "4": a run of 15 taps.
void Fix();
