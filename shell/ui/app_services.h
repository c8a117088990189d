// What the windows ask of the application's main window. The main window
// implements it and gives it to the windows it makes; a window given none
// (tests, pictures) does without those services.
#pragma once

#include <QIcon>
#include <QString>
#include <functional>
#include <string>

class AppServices {
 public:
  virtual ~AppServices() = default;

  // The information window of a person.
  virtual void ShowPersonInfo(int person_id) = 0;
  // Opens a file of the store, a story or an address; absolute: the path is
  // a file's own, not a stored name.
  virtual void OpenDocument(const QString& path, const QString& title, bool absolute) = 0;
  // The picture of a file type (an extension, "*folder*" or "*story*"); null
  // when the desktop has none.
  virtual QIcon FileTypeIcon(const std::u16string& key) = 0;
  // Whether a command of the main window is available, and running it.
  virtual bool HasCommand(int id) const = 0;
  virtual void RunCommand(int id) = 0;
  // A chart window open over the main window: the sheets take the person
  // selected in it. Null: none any more, and the enabling is applied again.
  virtual void SetChartDialog(std::function<int()> selected_person) = 0;
};
