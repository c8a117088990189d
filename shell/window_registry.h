// The main frame's registry of record windows: at most 16 person windows,
// one person information window, 8 settlement windows and 8 story windows.
// Windows are reached through a small interface, so the registry works the
// same with the real windows and with fakes; they are made by factories
// that the user interface installs (a factory that makes nothing leaves the
// registry unchanged).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "texts/text_ids.h"

class xml;

namespace shellwin {

// A window that shows one record.
class RecordWindow {
 public:
  virtual ~RecordWindow() = default;
  // Asks the window to close; false when it refuses (it then stays open).
  virtual bool close_window() = 0;
  // Restores it from the minimised state and brings it to the front.
  virtual void bring_to_front() = 0;
  virtual void minimize() = 0;
  // The person or settlement it shows (0: a new record).
  virtual int record_id() const = 0;
  // The information window: shows another person.
  virtual void show_record(int /*id*/) {}
  // Person windows: a commit changed the person they show; the committing
  // window's two working documents, or null for a change made elsewhere.
  virtual void family_changed(xml* /*person*/, xml* /*couples*/) {}
  // Story windows: the story's path in the store and its title.
  virtual std::u16string story_path() const { return {}; }
  virtual std::u16string story_title() const { return {}; }
};

// Text ids and command ranges of the Window menu.
constexpr int kTooManyWindows = txt::kTooManyWindows;
constexpr int kEmptyList = txt::kEmptyList;
constexpr int kWindowMenuPlaceholder = 20320;
constexpr int kFirstPersonCommand = 20320;
constexpr int kFirstCityCommand = 20336;
constexpr int kFirstStoryCommand = 20344;

struct WindowMenuItem {
  int command = 0;  // 0: a separator
  std::u16string text;
  bool enabled = true;
};

class WindowRegistry {
 public:
  static constexpr int kPersonSlots = 16;
  static constexpr int kCitySlots = 8;
  static constexpr int kStorySlots = 8;

  // Factories: (record id, slot) or (path, title, slot); null when nothing was made.
  std::function<RecordWindow*(int id, int slot)> make_person;
  std::function<RecordWindow*(int id)> make_info;
  std::function<RecordWindow*(int id, int slot)> make_city;
  std::function<RecordWindow*(const std::u16string& path, const std::u16string& title, int slot)> make_story;
  // Tells the user that every slot is taken (text txt::kTooManyWindows); the default shows
  // it through the model's host.
  std::function<void(int text_id)> tell;

  // Brings up the window of the person, or opens one in the first free slot
  // (id 0 always opens a new one). Null when none is free or while an open
  // is running (a nested call).
  RecordWindow* open_person(int id);
  RecordWindow* open_city(int id);
  RecordWindow* open_story(const std::u16string& path, const std::u16string& title);
  // A person window showing the person comes up; else the information
  // window shows the person; else one is made.
  void show_person_info(int id);

  // Forget a window; the slot index, or the slot count when not registered.
  int unregister_person(const RecordWindow* window);
  int unregister_city(const RecordWindow* window);
  int unregister_story(const RecordWindow* window);
  void unregister_info(const RecordWindow* window);

  // Closes every window that shows the person: his person windows (the first
  // that refuses stops, and false comes back) and the information window
  // when it shows him.
  bool close_person(int id);

  bool is_city_window_open(int id) const;
  RecordWindow* person_window(int slot) const { return slot >= 0 && slot < kPersonSlots ? persons_[slot] : nullptr; }
  RecordWindow* city_window(int slot) const { return slot >= 0 && slot < kCitySlots ? cities_[slot] : nullptr; }
  RecordWindow* story_window(int slot) const { return slot >= 0 && slot < kStorySlots ? stories_[slot] : nullptr; }
  RecordWindow* info_window() const { return info_; }
  int open_count() const;

  // Asks every window to close: persons, information, settlements, stories.
  // The first refusal stops and returns false; the windows closed so far
  // stay closed.
  bool close_all();
  void minimize_all();

  // The Window menu: one item per person window (named by person_name, those
  // without a name left out), per settlement window (city_name) and per story
  // window (its title), the groups apart by separators; with no window one
  // disabled "< Empty List >".
  std::vector<WindowMenuItem> window_menu(const std::function<std::u16string(int)>& person_name,
                                          const std::function<std::u16string(int)>& city_name) const;
  // Brings up the window of a Window-menu command; false for other ids.
  bool activate(int command);

 private:
  void refuse() const;

  std::array<RecordWindow*, kPersonSlots> persons_{};
  std::array<RecordWindow*, kCitySlots> cities_{};
  std::array<RecordWindow*, kStorySlots> stories_{};
  RecordWindow* info_ = nullptr;
  bool opening_person_ = false;
  bool opening_city_ = false;
  bool opening_story_ = false;
};

}  // namespace shellwin
