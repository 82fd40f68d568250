#pragma once
// What changed on the screen, in words for a screen reader or a speech
// service: the texts that appeared, joined by commas. A number with a label
// beside it (in the same height, to its right or else to its left) is a
// reading, said with the label ("64 BPM", "plus/minus 8") before the other
// texts, which follow in reading order; a label so used is not said again;
// symbols are said as words; a scrolling line is said when it starts, not
// at each step. A row that
// grew (a prompt answered on its line) says only what it gained.
#include <string>
#include <string_view>

#include "text_mirror/text_mirror.h"

namespace platform {

// UTF-8; empty when nothing appeared that has words.
std::string spoken_words(const SettledTexts& texts);

// The text alone in UTF-8, its blanks trimmed and runs of blanks made one,
// symbols said as words.
std::string words_of(std::string_view cp437);

}  // namespace platform
