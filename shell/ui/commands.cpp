/*
 * Keeps one shared QAction per command id and builds and labels the menus that show them. An
 * action is made on first request, and its triggered signal is passed on with the id. Submenus
 * carry a key as a property, from which the localize functions find their text.
 */
#include "shell/ui/commands.h"

#include <QKeySequence>

#include "shell/ui/icons.h"
#include "shell/ui/qt_text.h"

QAction* CommandRegistry::find(int id) const {
  const auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

QAction* CommandRegistry::action(int id) {
  if (QAction* existing = find(id)) return existing;
  auto* a = new QAction(this);
  a->setProperty(kTextIdProperty, id);
  a->setEnabled(mainmenu::is_available(id));
  a->setIcon(icons::command_icon(id));
  a->setIconVisibleInMenu(true);
  connect(a, &QAction::triggered, this, [this, id] { emit triggered(id); });
  // Must come before set_command_texts, which finds the action through this map.
  actions_[id] = a;
  uitext::set_command_texts(id, *this);
  return a;
}

void build_menu(QMenu* menu, const std::vector<mainmenu::MenuNode>& nodes, CommandRegistry& commands) {
  for (const mainmenu::MenuNode& node : nodes) {
    if (node.is_separator()) {
      menu->addSeparator();
    } else if (!node.key.empty()) {
      QMenu* sub = menu->addMenu(qtext::qs(node.key));
      sub->setProperty(kMenuKeyProperty, qtext::qs(node.key));
      sub->setToolTipsVisible(true);
      // Submenus are built recursively, to any depth.
      build_menu(sub, node.children, commands);
    } else {
      menu->addAction(commands.action(node.command));
    }
  }
}

namespace uitext {

void localize_menu(QMenu* menu) {
  for (QAction* item : menu->actions()) {
    QMenu* sub = item->menu();
    if (!sub) continue;
    int id = sub->property(kTextIdProperty).toInt();
    // A missing property reads as 0, so the key is looked up only the first time.
    if (id == 0) {
      id = mainmenu::submenu_text_id(qtext::us(sub->property(kMenuKeyProperty).toString()));
      sub->setProperty(kTextIdProperty, id);
    }
    sub->setTitle(qtext::text(id));
    localize_menu(sub);
  }
}

void localize_popup_menu(QMenu* menu) {
  for (QAction* item : menu->actions()) {
    if (item->isSeparator()) continue;
    QMenu* sub = item->menu();
    if (!sub) continue;
    const int id = mainmenu::submenu_text_id(qtext::us(sub->property(kMenuKeyProperty).toString()));
    const mainmenu::CommandTexts texts = mainmenu::split_command_text(::uitext::get_text(id));
    sub->setTitle(qtext::qs(texts.menu));
    sub->setToolTip(qtext::qs(texts.prompt));
    localize_popup_menu(sub);
    // Checked after the recursion, when nested submenus have settled their own visibility; a
    // submenu holding only hidden ones is hidden too.
    bool any = false;
    for (QAction* child : sub->actions()) any = any || (child->isVisible() && !child->isSeparator());
    item->setVisible(any);
  }
}

void set_command_texts(int id, CommandRegistry& commands, const std::u16string* text) {
  QAction* a = commands.find(id);
  if (!a) return;
  const mainmenu::CommandTexts texts = mainmenu::split_command_text(text ? *text : ::uitext::get_text(id));
  a->setText(qtext::qs(texts.menu));
  // An empty accelerator clears the shortcut.
  a->setShortcut(QKeySequence(qtext::qs(texts.accelerator), QKeySequence::PortableText));
  a->setStatusTip(qtext::qs(texts.prompt));
  QString tip = qtext::qs(texts.tip);
  // Texts without a tip of their own fall back to the command's plain text.
  if (tip.isEmpty()) tip = qtext::plain(id);
  a->setToolTip(tip);
}

}  // namespace uitext
