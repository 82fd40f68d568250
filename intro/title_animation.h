#pragma once
// The intro's graphics sequence: credit line, rectangle and bar sweeps with
// rising tones, the handle, the falling tone and the burst of circles.

// Expects graphics mode just entered and the speaker silent; leaves the
// screen cleared, the speaker off and drawing colour 1.
void title_animation();

// Blue circles spreading from one centre, each with a tone from the running
// sum of their radii, then a short tone while the screen is cleared.
void circle_burst();
