#pragma once
// The words a setting accepts and what each stands for, as one table: the
// value a word names, the word of a value, and the list an error message
// gives of them all.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

template <typename Value>
struct NamedValue {
  std::string_view name;
  Value value;
};

// Nothing for a word that names none of them.
template <typename Value>
std::optional<Value> value_named(std::span<const NamedValue<Value>> table, std::string_view name) {
  for (const NamedValue<Value>& named : table) {
    if (named.name == name) return named.value;
  }
  return std::nullopt;
}

// Empty for a value the table does not hold.
template <typename Value>
std::string_view name_of(std::span<const NamedValue<Value>> table, Value value) {
  for (const NamedValue<Value>& named : table) {
    if (named.value == value) return named.name;
  }
  return "";
}

// "a, b, c", in the table's order.
template <typename Value>
std::string names_of(std::span<const NamedValue<Value>> table) {
  std::string names;
  for (const NamedValue<Value>& named : table) {
    if (!names.empty()) names += ", ";
    names += named.name;
  }
  return names;
}

}  // namespace platform
