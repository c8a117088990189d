// The Names and Families pages of the person window: labels, buttons and
// grids over the pages' core models (editing/person_page_models.h).
#pragma once

#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <functional>
#include <map>

#include "editing/person_page_models.h"
#include "editing/ui/pd_tab_dlg.h"
#include "editing/ui/person_grid_wnd.h"
#include "shell/person_picker.h"

// The person picker the pages run to add a relative: context is the
// window's person, suffix a text id added to the caption (0 none). A result
// with id 0 when cancelled. Tests put their own in its place; without one
// the pages run the picker over their window's database.
using PersonPicker = std::function<picker::Result(QWidget* parent, int context, int suffix)>;
void SetPersonPicker(PersonPicker picker);

class QHBoxLayout;

// The tool buttons beside a grid, by their tool tips' text ids.
class RowButtons : public QWidget {
  Q_OBJECT
 public:
  RowButtons(const std::vector<int>& text_ids, QWidget* parent = nullptr);
  QToolButton* Button(int text_id) const;
  void Relocalise();
  // Enables the buttons by the rules of a list grid; paste: Paste enabled.
  void Update(const editing::GridButtons& rules, bool copy, bool paste);

 private:
  std::map<int, QToolButton*> buttons_;
};

// What the pages' grids share: the cells of their rows, the grid read
// again, a label with the grid's buttons at its right.
namespace pagegrid {
cells::GridCell date_of(const editing::DateText& value, int kind, bool editable);
editing::DateText date_from(const cells::GridCell& cell);
// superior: other cells of the row show parts of the place.
cells::GridCell place_of(const editing::PlaceText& value, int kind, bool superior = false);
editing::PlaceText place_from(const cells::GridCell& cell);
cells::GridCell note_of(const std::u16string& note);
// The grid's rows again, the focus kept on its cell where the row is left.
void reload(CQVNSimpleGridWnd* grid);
QHBoxLayout* title_row(QLabel* label, RowButtons* buttons);
QLabel* make_label(QWidget* parent, QWidget* buddy);
// The buttons that hand their grid a command of its menu (Add asks the page).
void connect_grid_commands(RowButtons* buttons, CNewOnDblClickGridWnd* grid);
}  // namespace pagegrid

class CPDNamesDlg : public CPDTabDlg {
  Q_OBJECT
 public:
  explicit CPDNamesDlg(PersonPageOwner& owner, QWidget* parent = nullptr);

  [[nodiscard]] int store_page() override;
  void refill_page() override;
  bool is_editing_cell() const override;
  void UpdateButtons() override;
  void ReformatDates() override;
  void AddEntry(QWidget* grid) override;
  void Relocalise() override;

  void OnAddName();
  void OnAddParent(bool father);
  void OnSexChanged(const std::string& sex);
  void ApplyIfNamed();
  void MoveName(bool up);
  void MoveParent(bool father, bool up);

  editing::NamesPageModel& Model() { return model_; }
  CNameGridWnd* NamesGrid() const { return names_grid_; }
  CQuickEventGridWnd* BirthGrid() const { return birth_grid_; }
  CQuickEventGridWnd* DeathGrid() const { return death_grid_; }
  CPersonGridWnd* ParentsGrid(bool father) const { return father ? fathers_grid_ : mothers_grid_; }
  RowButtons* NameButtons() const { return name_buttons_; }
  RowButtons* ParentButtons(bool father) const { return father ? father_buttons_ : mother_buttons_; }
  QRadioButton* SexButton(int text_id) const;
  QLabel* NamesLabel() const { return names_label_; }

 protected:
  int ProblemRow(int control_id, int sort) override;

 private:
  void ReloadGrids();
  CPersonGridWnd* MakeParentsGrid(bool father);
  RowButtons* MakeParentButtons(bool father);

  editing::NamesPageModel model_;
  QLabel* names_label_ = nullptr;
  QLabel* fathers_label_ = nullptr;
  QLabel* mothers_label_ = nullptr;
  CNameGridWnd* names_grid_ = nullptr;
  CQuickEventGridWnd* birth_grid_ = nullptr;
  CQuickEventGridWnd* death_grid_ = nullptr;
  CPersonGridWnd* fathers_grid_ = nullptr;
  CPersonGridWnd* mothers_grid_ = nullptr;
  RowButtons* name_buttons_ = nullptr;
  RowButtons* father_buttons_ = nullptr;
  RowButtons* mother_buttons_ = nullptr;
  std::map<int, QRadioButton*> sex_;
};

class CPDFamiliesDlg : public CPDTabDlg {
  Q_OBJECT
 public:
  explicit CPDFamiliesDlg(PersonPageOwner& owner, QWidget* parent = nullptr);

  [[nodiscard]] int store_page() override;
  void refill_page() override;
  bool is_editing_cell() const override;
  void UpdateButtons() override;
  void ReformatDates() override;
  void AddEntry(QWidget* grid) override;
  void Relocalise() override;

  void OnAddSpouse();
  void OnAddChild();

  editing::FamiliesPageModel& Model() { return model_; }
  CPersonGridWnd* SpousesGrid() const { return spouses_grid_; }
  CPersonGridWnd* ChildrenGrid() const { return children_grid_; }
  RowButtons* SpouseButtons() const { return spouse_buttons_; }
  RowButtons* ChildButtons() const { return child_buttons_; }

 protected:
  int ProblemRow(int control_id, int sort) override { return model_.problem_row(control_id, sort); }

 private:
  void ReloadGrids();

  editing::FamiliesPageModel model_;
  QLabel* spouses_label_ = nullptr;
  QLabel* children_label_ = nullptr;
  CPersonGridWnd* spouses_grid_ = nullptr;
  CPersonGridWnd* children_grid_ = nullptr;
  RowButtons* spouse_buttons_ = nullptr;
  RowButtons* child_buttons_ = nullptr;
};
