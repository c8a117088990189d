// The command registry: one QAction per command id, shared by the menu bar,
// the tool bars and the right-click menus, each labelled from the table of
// texts through its text id; and the relabelling of menus after a change of
// language.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <cstdint>
#include <map>
#include <string>

#include "shell/main_menu.h"

class CommandRegistry : public QObject {
  Q_OBJECT
 public:
  explicit CommandRegistry(QObject* parent = nullptr) : QObject(parent) {}

  // The action of a command, made on first use (disabled when the command is
  // not available in this version).
  QAction* action(int id);
  QAction* find(int id) const;
  const std::map<int, QAction*>& actions() const { return actions_; }
  // Applies the enabling to a right-click menu built from the actions, just
  // before it shows: the main window takes it from the enabling function.
  void prepare_popup(QMenu* menu) { emit preparingPopup(menu); }

 signals:
  void triggered(int id);
  void preparingPopup(QMenu* menu);

 private:
  std::map<int, QAction*> actions_;
};

// A page of the main window that takes part in command routing: it is
// offered each command before the frame, and gives its part of the state
// that decides which commands are enabled.
class CommandPage {
 public:
  virtual ~CommandPage() = default;
  // Carries out a command meant for the page; false leaves it to the frame.
  virtual bool OnPageCommand(int /*id*/) { return false; }
  // The page's current person (0: none) and node (-1: none).
  virtual int CurrentPersonId() const { return 0; }
  virtual int CurrentNode() const { return -1; }
  // The current box is an alias of a person shown elsewhere on the chart.
  virtual bool CurrentIsAlias() const { return false; }
  // A row of the page has the focus.
  virtual bool HasFocusedRow() const { return false; }
  // Shows a person chosen in a tool window: his box selected and centred.
  // False when the page has no box of his.
  virtual bool ShowPerson(int /*person_id*/) { return false; }
  // Find steps through the page's boxes: the nodes of the person index that
  // carry the flag (0: every node). False: the page is not searched so.
  virtual bool FindsNodes(uint32_t* /*flag*/) const { return false; }
  // Selects a node's box and centres it (what Find found).
  virtual void SelectNode(int /*node*/) {}
};

// Property names: the text id a menu or action takes its label from, and the
// placeholder key of a submenu.
inline constexpr const char* kTextIdProperty = "qvTextId";
inline constexpr const char* kMenuKeyProperty = "qvMenuKey";
// The text id an action is labelled with at the moment.
inline constexpr const char* kShownTextProperty = "qvShownTextId";

// Builds a menu's entries from the menu structure, with the registry's actions.
void build_menu(QMenu* menu, const std::vector<mainmenu::MenuNode>& nodes, CommandRegistry& commands);

namespace uitext {

// Relabels the submenus of a menu from their keys ("?Recent", "?n", ...); the
// text id found is kept on the submenu, so relabelling can be repeated.
void localize_menu(QMenu* menu);
// Relabels a right-click menu: commands take the first line of their text
// (before TAB) and the second line as tip; "?n" submenus are relabelled in
// turn and hidden when nothing in them is visible.
void localize_popup_menu(QMenu* menu);
// Sets a command's menu text, accelerator, status-bar prompt and tool tip
// from the given text or the command's own text; unknown commands: nothing.
void set_command_texts(int id, CommandRegistry& commands, const std::u16string* text = nullptr);

}  // namespace uitext
