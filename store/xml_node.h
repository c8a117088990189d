// The node of an xml document, shared by the engine's own sources only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

struct XmlNode {
  static constexpr uint8_t kAttribute = 2;
  static constexpr uint8_t kHasText = 4;

  uint8_t flags = 0;
  const char* name = nullptr;    // interned
  const char* prefix = nullptr;  // interned or null
  XmlNode* next = nullptr;       // next sibling
  XmlNode* child = nullptr;      // first child; attributes and elements share the list
  char* text = nullptr;          // pool copy or null

  bool is_attribute() const { return flags & kAttribute; }
  bool has_text() const { return flags & kHasText; }
  bool name_is(std::string_view n) const {
    return std::strncmp(name, n.data(), n.size()) == 0 && name[n.size()] == 0;
  }
};
