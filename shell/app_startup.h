// The program's folders under the user's temporary folder and the order in
// which start-up takes them: the single-instance lock first, so that a second
// start that is refused touches neither the first instance's trace log nor
// its Temp folder; then the Temp folder and the trace log. Also the
// configuration document that start-up fills.
#pragma once

#include <string>

class xml;

namespace appstart {

struct Folders {
  std::u16string home;  // <system temp>/Quorvane
  std::u16string temp;  // <home>/Temp: the program's temporary folder
  std::u16string lock;  // <home>/Quorvane, locked as "<lock>.(lock)"
  std::u16string log;   // <home>/Trace.log
};

// The folders; all empty when there is no system temporary folder.
Folders folders();

// Creates the home folder (private to the user) and takes the lock. False
// when another instance holds it: nothing else was touched.
bool take_lock(const Folders& f);
// After the lock: a fresh Temp folder made the program's temporary folder,
// and the trace log opened empty.
void prepare(const Folders& f);
// At exit: the Temp folder deleted and the lock released. The log stays.
void finish(const Folders& f);

}  // namespace appstart

// The configuration document "Config": program/name, program/home_dir and
// program/temp_dir.
extern xml g_app_config;

namespace appconfig {

// (Re)creates the document with the three elements; name and home are
// UTF-8 ("Quorvane"): home_dir is the system temporary folder + "/" + home.
int init(xml& doc, const char* name, const char* home);
// The text of "Config/" + the formatted path (at most 378 characters); "" for
// a null format, a document without root, or a missing element.
std::string get(xml& doc, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace appconfig
