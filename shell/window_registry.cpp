/*
 * Keeps the open record windows in fixed slot arrays for persons, cities and stories, plus one
 * separate information window. Opening brings up the window that already shows the record, or has
 * a factory build one for the first free slot, and reports when no slot is left. The slot number
 * also gives a window its command in the window menu, which activate turns back into a slot. The
 * registry holds plain pointers, so a window that goes away by itself must be unregistered first.
 */
#include "shell/window_registry.h"

#include <algorithm>

#include "model/host.h"
#include "texts/uitext.h"

namespace shellwin {

namespace {

// Sets a flag for the lifetime of the object.
class Guard {
 public:
  explicit Guard(bool& flag) : flag_(flag) { flag_ = true; }
  ~Guard() { flag_ = false; }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  bool& flag_;
};

// Returns the slot that was emptied, or N when the window is not registered. The null test matters
// because a null pointer would otherwise match the first empty slot.
template <size_t N>
int forget(std::array<RecordWindow*, N>& slots, const RecordWindow* window) {
  for (size_t i = 0; i < N; ++i) {
    if (window && slots[i] == window) {
      slots[i] = nullptr;
      return static_cast<int>(i);
    }
  }
  return static_cast<int>(N);
}

template <size_t N>
RecordWindow* find_record(const std::array<RecordWindow*, N>& slots, int id) {
  // An id of 0 means no record, so it never matches a window.
  if (id == 0) return nullptr;
  for (RecordWindow* w : slots) {
    if (w && w->record_id() == id) return w;
  }
  return nullptr;
}

template <size_t N>
int free_slot(const std::array<RecordWindow*, N>& slots) {
  for (size_t i = 0; i < N; ++i) {
    if (!slots[i]) return static_cast<int>(i);
  }
  return -1;
}

// Opens a record window: the existing one comes up, else the factory fills
// the first free slot.
template <size_t N, typename Make>
RecordWindow* open_in(std::array<RecordWindow*, N>& slots, RecordWindow* existing, const Make& make,
                      bool& has_room) {
  has_room = true;
  // Looked at before the free slots, so a record already open can be brought up even when the
  // array is full.
  if (existing) {
    existing->bring_to_front();
    return existing;
  }
  const int slot = free_slot(slots);
  if (slot < 0) {
    has_room = false;
    return nullptr;
  }
  // The slot is filled only after the factory returns. A factory that gives null leaves the slot
  // free, and has_room stays true, so the caller gets null without the message about too many
  // windows.
  RecordWindow* window = make(slot);
  slots[slot] = window;
  return window;
}

}  // namespace

void WindowRegistry::refuse() const {
  if (tell) {
    tell(kTooManyWindows);
  } else {
    model::host().message(uitext::get_text(kTooManyWindows), model::Buttons::Ok);
  }
}

RecordWindow* WindowRegistry::open_person(int id) {
  // A factory may lead back here before its window is in a slot. The nested call would find the
  // same slot free, so it gets null instead; the guard lifts the flag on every way out.
  if (opening_person_) return nullptr;
  Guard guard(opening_person_);
  bool room = true;
  RecordWindow* w = open_in(persons_, find_record(persons_, id), [&](int slot) {
    return make_person ? make_person(id, slot) : nullptr;
  }, room);
  if (!room) refuse();
  return w;
}

RecordWindow* WindowRegistry::open_city(int id) {
  if (opening_city_) return nullptr;
  Guard guard(opening_city_);
  bool room = true;
  RecordWindow* w = open_in(cities_, find_record(cities_, id), [&](int slot) {
    return make_city ? make_city(id, slot) : nullptr;
  }, room);
  if (!room) refuse();
  return w;
}

RecordWindow* WindowRegistry::open_story(const std::u16string& path, const std::u16string& title) {
  if (opening_story_) return nullptr;
  Guard guard(opening_story_);
  std::u16string key = path;
  // Paths are compared and handed on with backslashes, so "a/b" and "a\b" lead to the same window.
  // The comparison is otherwise exact, including case.
  std::replace(key.begin(), key.end(), u'/', u'\\');
  RecordWindow* existing = nullptr;
  // An empty path matches no window, so each such call asks for a new one.
  if (!key.empty()) {
    for (RecordWindow* w : stories_) {
      if (w && w->story_path() == key) existing = w;
    }
  }
  bool room = true;
  RecordWindow* w = open_in(stories_, existing, [&](int slot) {
    return make_story ? make_story(key, title, slot) : nullptr;
  }, room);
  if (!room) refuse();
  return w;
}

void WindowRegistry::show_person_info(int id) {
  // A full person window takes precedence; otherwise the single information window is switched to
  // the new person, and it is created only when there is none.
  if (RecordWindow* w = find_record(persons_, id)) {
    w->bring_to_front();
  } else if (info_) {
    info_->show_record(id);
  } else if (make_info) {
    info_ = make_info(id);
  }
}

bool WindowRegistry::close_person(int id) {
  // No record to close counts as success.
  if (id <= 0) return true;
  for (RecordWindow*& w : persons_) {
    if (!w || w->record_id() != id) continue;
    // False means that a window refused to close. It keeps its slot, and the caller should not go
    // on as if the person were closed.
    if (!w->close_window()) return false;
    // Here w is the slot itself, so this empties it even if the window did not unregister. The
    // window is not touched after closing, as it may be gone.
    w = nullptr;
  }
  if (info_ && info_->record_id() == id) {
    if (!info_->close_window()) return false;
    info_ = nullptr;
  }
  return true;
}

// These return the freed slot, or the size of the array when the window was not registered.
int WindowRegistry::unregister_person(const RecordWindow* window) { return forget(persons_, window); }
int WindowRegistry::unregister_city(const RecordWindow* window) { return forget(cities_, window); }
int WindowRegistry::unregister_story(const RecordWindow* window) { return forget(stories_, window); }

void WindowRegistry::unregister_info(const RecordWindow* window) {
  if (window && info_ == window) info_ = nullptr;
}

bool WindowRegistry::is_city_window_open(int id) const { return find_record(cities_, id) != nullptr; }

int WindowRegistry::open_count() const {
  const auto live = [](RecordWindow* w) { return w != nullptr; };
  return static_cast<int>(std::count_if(persons_.begin(), persons_.end(), live) +
                          std::count_if(cities_.begin(), cities_.end(), live) +
                          std::count_if(stories_.begin(), stories_.end(), live)) +
         (info_ ? 1 : 0);
}

bool WindowRegistry::close_all() {
  // A window unregisters itself while it closes; the slot is cleared here as
  // well for windows that do not.
  const auto close_slots = [](auto& slots) {
    for (RecordWindow*& w : slots) {
      if (!w) continue;
      RecordWindow* window = w;
      // The first refusal ends the whole run; windows closed before it stay closed.
      if (!window->close_window()) return false;
      w = nullptr;
    }
    return true;
  };
  if (!close_slots(persons_)) return false;
  if (info_) {
    if (!info_->close_window()) return false;
    info_ = nullptr;
  }
  // Stories are not asked when a city window refuses.
  return close_slots(cities_) && close_slots(stories_);
}

void WindowRegistry::minimize_all() {
  for (RecordWindow* w : stories_) {
    if (w) w->minimize();
  }
  for (RecordWindow* w : cities_) {
    if (w) w->minimize();
  }
  for (RecordWindow* w : persons_) {
    if (w) w->minimize();
  }
}

std::vector<WindowMenuItem> WindowRegistry::window_menu(
    const std::function<std::u16string(int)>& person_name,
    const std::function<std::u16string(int)>& city_name) const {
  std::vector<WindowMenuItem> items;
  const auto separate = [&items] {
    // A separator is an item with command 0. It is added only after a real item, so empty groups
    // never produce two in a row or one at the top.
    if (!items.empty() && items.back().command != 0) items.push_back({});
  };
  for (int i = 0; i < kPersonSlots; ++i) {
    if (!persons_[i]) continue;
    std::u16string name = person_name ? person_name(persons_[i]->record_id()) : std::u16string();
    // The command follows the slot, not the place in the menu: with slot 0 empty, the window in
    // slot 2 still gets kFirstPersonCommand + 2. Windows without a name are left out.
    if (!name.empty()) items.push_back({kFirstPersonCommand + i, std::move(name), true});
  }
  separate();
  for (int i = 0; i < kCitySlots; ++i) {
    if (!cities_[i]) continue;
    std::u16string name = city_name ? city_name(cities_[i]->record_id()) : std::u16string();
    if (!name.empty()) items.push_back({kFirstCityCommand + i, std::move(name), true});
  }
  separate();
  for (int i = 0; i < kStorySlots; ++i) {
    if (stories_[i]) items.push_back({kFirstStoryCommand + i, stories_[i]->story_title(), true});
  }
  // The last separator is dropped when no story follows it.
  if (!items.empty() && items.back().command == 0) items.pop_back();
  if (items.empty()) items.push_back({kWindowMenuPlaceholder, uitext::get_text(kEmptyList), false});
  return items;
}

bool WindowRegistry::activate(int command) {
  RecordWindow* w = nullptr;
  // The person and city ranges end where the next range begins, so the command constants must not
  // leave more numbers between them than there are slots.
  if (command >= kFirstPersonCommand && command < kFirstCityCommand) {
    w = persons_[command - kFirstPersonCommand];
  } else if (command >= kFirstCityCommand && command < kFirstStoryCommand) {
    w = cities_[command - kFirstCityCommand];
  } else if (command >= kFirstStoryCommand && command < kFirstStoryCommand + kStorySlots) {
    w = stories_[command - kFirstStoryCommand];
  }
  // The slot may have been emptied since the menu was built.
  if (!w) return false;
  w->bring_to_front();
  return true;
}

}  // namespace shellwin
