// What the libraries above the shell give a main window: the factories of
// its record windows and pages, its commands and the printing of its sheets.
// The application fills one at start-up and hands it to the main window it
// makes; a window made with none does without them.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <string>
#include <utility>

class CChildView;
class CMainFrame;
class QWidget;

namespace shellwin {
class RecordWindow;
}

struct FrameParts {
  // The record windows: a person's, a settlement's, a story's (its store
  // name and title) and a person's information window.
  using PersonWindowFactory = std::function<shellwin::RecordWindow*(CMainFrame&, int person_id, int slot)>;
  using CityWindowFactory = std::function<shellwin::RecordWindow*(CMainFrame&, int city_id, int slot)>;
  using StoryWindowFactory = std::function<shellwin::RecordWindow*(CMainFrame&, const std::u16string& path,
                                                                   const std::u16string& title, int slot)>;
  using InfoWindowFactory = std::function<shellwin::RecordWindow*(CMainFrame&, int person_id)>;
  // Prints generated HTML with the database's name above each page.
  using HtmlPrinter = std::function<void(CMainFrame&, const QString& html)>;
  // A command's handler: the command is available, and its enabling rule
  // still decides whether it runs.
  using CommandHandler = std::function<void(CMainFrame&)>;
  // The window of a page of the tab container (also a CChildPage).
  using PageFactory = std::function<QWidget*(CChildView*)>;

  PersonWindowFactory person_window;
  CityWindowFactory city_window;
  StoryWindowFactory story_window;
  InfoWindowFactory info_window;
  HtmlPrinter html_printer;
  std::map<int, CommandHandler> commands;
  std::map<int, PageFactory> pages;  // by the page's index

  void add_command(int command, CommandHandler handler) { commands[command] = std::move(handler); }
  void add_page(int index, PageFactory factory) { pages[index] = std::move(factory); }
};
