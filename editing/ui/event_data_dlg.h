// The event window: one event of the person window edited in a modal
// dialog over editing::EventWindowModel. The type box, the date, place and
// note, the band of fields the type brings, and the grids of documents and
// stories, sources and linked persons. It has no OK or Cancel button: Enter
// and the close box end it through OnOK, Esc does nothing.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <functional>
#include <map>
#include <string>

#include "editing/event_window_model.h"
#include "editing/ui/event_grids.h"
#include "editing/ui/source_ref_dlg.h"
#include "shell/ui/app_services.h"
#include "shell/ui/keeps_work_at_end.h"

class CMultiLineEdit;
class QComboBox;
class QGridLayout;
class QLabel;
class QToolButton;

// What the window asks of the program around it. An empty member takes
// the program's own: the person picker, the story title dialog, the open-file
// dialog, the main window's document opener and person view, its file icons.
struct EventWindowHooks {
  // The chosen person; 0 when cancelled.
  std::function<int(QWidget* parent, int context_person)> pick_person;
  // The title of a new story (proposed in *title); false when cancelled.
  std::function<bool(QWidget* parent, std::u16string* title)> story_title;
  // A file to add; empty when cancelled.
  std::function<std::u16string(QWidget* parent)> choose_file;
  // Opens a file of the store by its store name.
  std::function<void(QWidget* parent, const std::u16string& rname, const std::u16string& title)> open_document;
  std::function<void(QWidget* parent, int person_id)> view_person;
  // The icon of a stored file by its store name.
  std::function<QIcon(const std::u16string& rname)> file_icon;
};
void SetEventWindowHooks(EventWindowHooks hooks);

// A read-only field over a value of its own: a left click while enabled
// opens the value's dialog; a new value is shown and told.
class CEventDateEdit : public CValueField {
  Q_OBJECT
 public:
  CEventDateEdit(QWidget* parent, int kind);
  const DateValue& Value() const { return value_; }
  void SetValue(const DateValue& value);

 signals:
  void valueChanged();

 protected:
  bool edit() override;
  QString display() const override;

 private:
  int kind_;
  DateValue value_;
};

class CEventPlaceEdit : public CValueField {
  Q_OBJECT
 public:
  CEventPlaceEdit(QWidget* parent, int kind);
  const PlaceValue& Value() const { return value_; }
  // Shows the value; setting it tells nobody.
  void SetValue(const PlaceValue& value);

 signals:
  void valueChanged();

 protected:
  bool edit() override;
  QString display() const override;

 private:
  int kind_;
  PlaceValue value_;
};

class CEventDataDlg : public QDialog, public EventGridOwner, public KeepsWorkAtEnd {
  Q_OBJECT
 public:
  // The model is loaded already; the window shows it and writes into it.
  // services: the main window's (opening documents, the information window,
  // file icons); null: none.
  CEventDataDlg(QWidget* parent, AppServices* services, editing::EventWindowModel& model);
  // The window over the model: the one kept by the parent (a person window
  // makes its event window once), or a new one. Release() gives it back.
  static CEventDataDlg* Take(QWidget* parent, AppServices* services, editing::EventWindowModel& model);
  // The window ended: it lets go of the model, which its caller finishes,
  // and keeps nothing of the event; kept, hidden, by its parent for the
  // next event (deleted when it has none).
  void Release();

  // How the window ended (cancelled until OnOK ended it).
  editing::EventWindowEnd End() const { return end_; }
  editing::EventWindowModel& Model() override { return *model_; }

  // The buttons' and the grids' commands.
  void OnNewStory();
  void OnNewDocFile();
  void OnRemoveDoc();
  void OnOpenDoc();
  void OnNewSource();
  void OnNewSourceFile();
  void OnRemoveSourceFile();
  void OnRemoveSource();
  void OnOpenSourceFile();
  void OnAddPerson();
  void OnRemovePerson();
  void OnViewPerson();
  // A file of a drop or a paste; false when the store did not take it.
  bool AddDocFile(const std::u16string& path) override;
  bool AddSourceFile(const std::u16string& path) override;
  // Links a person; false when he is linked already or unknown.
  bool AddPersonLink(int person_id) override;
  // The command of a button, by its text id.
  void RunCommand(int text_id) override;
  QIcon CommandIcon(int text_id) const override;
  // The fields and rows into the working event; 0 or 1.
  [[nodiscard]] int StoreEvent();
  // Enter or the close box: the event is stored and the window ends.
  void OnOK();

  // The type box left or a type chosen from its list: the band follows.
  void ApplyTypeFields();
  void Relocalise();
  // The icon of a stored file.
  QIcon FileIcon(const std::u16string& rname) const override;
  // Buttons enabled by the grids' focused rows.
  void UpdateButtons();

  // For tests and the screenshots.
  QComboBox* TypeBox() const { return type_; }
  CEventDateEdit* DateField() const { return date_; }
  CEventPlaceEdit* PlaceField() const { return place_; }
  CEventPlaceEdit* AddressField() const { return address_; }
  QLineEdit* FirstField() const { return first_; }
  QLineEdit* SecondField() const { return second_; }
  CMultiLineEdit* NoteEdit() const { return note_; }
  QLabel* FirstLabel() const { return first_label_; }
  QLabel* SecondLabel() const { return second_label_; }
  CEventDocGridWnd* DocGrid() const { return docs_; }
  CEventSourceGridWnd* SourceGrid() const { return sources_; }
  CEventPersonsGridWnd* PersonGrid() const { return persons_; }
  QToolButton* Button(int text_id) const;
  // The program is ending: stored as the close box stores it.
  void KeepAtEnd() override { OnOK(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Esc and the Cancel command leave the window open.
  void reject() override {}

 private:
  void BuildLayout();
  // Shows the model: its values, rows and caption, the first field to type.
  void Start(editing::EventWindowModel& model);
  void LoadEvent();
  void FillTypeBox();
  void ShowBand();
  // The widgets' values into the model's fields.
  void ReadFields();
  void ReloadGrids();
  void CloseWith(editing::EventWindowEnd end);

  AppServices* services_;
  // Null while a kept window waits for its next event.
  editing::EventWindowModel* model_ = nullptr;
  editing::EventWindowEnd end_ = editing::EventWindowEnd::kCancel;
  bool ending_ = false;
  // A language change met while waiting: the texts are written at the start.
  bool relocalise_due_ = false;

  QComboBox* type_ = nullptr;
  CEventDateEdit* date_ = nullptr;
  CEventPlaceEdit* place_ = nullptr;
  CEventPlaceEdit* address_ = nullptr;
  QLineEdit* first_ = nullptr;
  QLineEdit* second_ = nullptr;
  CMultiLineEdit* note_ = nullptr;
  QLabel* type_label_ = nullptr;
  QLabel* date_label_ = nullptr;
  QLabel* place_label_ = nullptr;
  QLabel* first_label_ = nullptr;
  QLabel* second_label_ = nullptr;
  QLabel* address_label_ = nullptr;
  QLabel* note_label_ = nullptr;
  QLabel* docs_label_ = nullptr;
  QLabel* sources_label_ = nullptr;
  QLabel* persons_label_ = nullptr;
  CEventDocGridWnd* docs_ = nullptr;
  CEventSourceGridWnd* sources_ = nullptr;
  CEventPersonsGridWnd* persons_ = nullptr;
  QGridLayout* fields_ = nullptr;
  QPointer<QWidget> first_focus_;
  std::map<int, QToolButton*> buttons_;
};

// Runs the event window modally over the loaded model and gives its end; a
// model that did not load ends cancelled without a window. The caller then
// finishes the model (editing::EventsPageModel::edit_event does).
editing::EventWindowEnd ExecEventWindow(QWidget* parent, AppServices* services, editing::EventWindowModel& model);
