#include "text_mirror/spoken_words.h"

#include <algorithm>
#include <cstdint>

#include "machine/cp437.h"

namespace platform {
namespace {

struct SaidAs {
  std::string_view text;
  std::string_view words;
};

// Texts that a reader would spell out or skip, and what they mean.
constexpr SaidAs symbols[] = {
    {"+/-", "plus/minus"}, {"\xF1", "plus/minus"},  // ±
};

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool is_number(std::string_view text) {
  text = trimmed(text);
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// How far beside a number a label may stand, in the number's heights.
constexpr int label_reach_in_heights = 2;

// The label standing beside `number` on `right` (or the left) side: the
// nearest text that is no number, level with it and within reach.
const MirrorText* label_beside(const MirrorText& number, const std::vector<MirrorText>& shown, bool right) {
  const int reach = label_reach_in_heights * (number.bottom - number.top + 1);
  const MirrorText* nearest = nullptr;
  int nearest_gap = reach + 1;
  for (const MirrorText& other : shown) {
    if (&other == &number || is_number(other.text) || trimmed(other.text).empty()) continue;
    if (other.bottom < number.top || other.top > number.bottom) continue;
    const int gap = right ? other.left - number.right : number.left - other.right;
    if (gap < 0 || gap >= nearest_gap) continue;
    nearest = &other;
    nearest_gap = gap;
  }
  return nearest;
}

void add_phrase(std::string& out, const std::string& phrase) {
  if (phrase.empty()) return;
  if (!out.empty()) out += ", ";
  out += phrase;
}

}  // namespace

std::string words_of(std::string_view cp437) {
  const std::string_view text = trimmed(cp437);
  for (const SaidAs& symbol : symbols) {
    if (text == symbol.text) return std::string(symbol.words);
  }
  // Runs of blanks (a spaced-out title) are one pause.
  std::string out;
  for (const char c : text) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code <= ' ' && !out.empty() && out.back() == ' ') continue;
    append_utf8(out, code <= ' ' ? U' ' : cp437_to_unicode[code]);
  }
  return out;
}

std::string spoken_words(const SettledTexts& texts) {
  std::vector<const MirrorText*> labels_said;
  std::vector<std::string> phrases(texts.shown.size());
  for (const std::size_t index : texts.appeared) {
    const MirrorText& text = texts.shown[index];
    if (!is_number(text.text)) continue;
    const bool right = label_beside(text, texts.shown, true) != nullptr;
    const MirrorText* label = label_beside(text, texts.shown, right);
    if (!label) continue;
    phrases[index] =
        right ? words_of(text.text) + " " + words_of(label->text) : words_of(label->text) + " " + words_of(text.text);
    labels_said.push_back(label);
  }
  // Readings first: they are what a new screen is for.
  std::string out;
  for (const std::string& phrase : phrases) add_phrase(out, phrase);
  for (const std::size_t index : texts.appeared) {
    const MirrorText& text = texts.shown[index];
    if (!phrases[index].empty()) continue;
    if (std::find(labels_said.begin(), labels_said.end(), &text) != labels_said.end()) continue;
    if (is_scroll_step(text, texts.before)) continue;
    // A row that grew says what it gained.
    std::string_view said = text.text;
    for (const MirrorText& old : texts.before) {
      if (old.x == text.x && old.y == text.y && old.text_mode == text.text_mode && said.size() > old.text.size() &&
          said.substr(0, old.text.size()) == old.text) {
        said.remove_prefix(old.text.size());
        break;
      }
    }
    add_phrase(out, words_of(said));
  }
  return out;
}

}  // namespace platform
