// Saves environment variables, unsets or sets them, and puts them back at the end.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class EnvGuard {
 public:
  // Saves and unsets the named variables.
  EnvGuard(std::initializer_list<const char*> names = {}) {
    for (const char* name : names) set(name, std::nullopt);
  }
  ~EnvGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

  // Keeps the variable's present value to put back at the end (once: a
  // second call keeps the first value).
  void save(const std::string& name) {
    if (std::any_of(saved_.begin(), saved_.end(), [&](const auto& entry) { return entry.first == name; })) return;
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }

  // Saves the variable, then sets it (nullopt: unsets it).
  void set(const std::string& name, const std::optional<std::string>& value) {
    save(name);
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
