/*
 * Builds a two-page dialog whose pages edit one settings document owned by the dialog. A page's
 * constructor loads its form from that document, handing in the live option words as start values,
 * and sets its widgets from the form. OnPageLeave goes the other way, from widgets through the
 * form into the document. Apply carries the document to the live words and then stores it, so a
 * page's last choices count only if its OnPageLeave has run before.
 */
#include "shell/ui/settings_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "model/date_value.h"
#include "model/host.h"
#include "model/place_value.h"
#include "platform/regstore.h"
#include "shell/ui/qt_text.h"
#include "store/last_error.h"
#include "store/trace.h"
#include "texts/text_ids.h"

namespace {

QComboBox* add_list_row(QGridLayout* grid, int row, int label_id, QWidget* parent) {
  auto* label = new QLabel(qtext::plain(label_id), parent);
  auto* list = new QComboBox(parent);
  label->setBuddy(list);
  grid->addWidget(label, row, 0);
  grid->addWidget(list, row, 1);
  return list;
}

// The pages take a choice as its list index, so the order of ids decides which form value an entry
// means. count must not exceed the array's length.
void fill(QComboBox* list, const int* ids, int count) {
  for (int k = 0; k < count; ++k) list->addItem(qtext::plain(ids[k]));
}

}  // namespace

// The slots of lists_ must match the positions array below and OnPageLeave, or one list's choice
// is saved as another's. settings is dereferenced here and must not be null.
CChartOptionsTab::CChartOptionsTab(CTabDlg* parent, xml* settings)
    : CTabPage(chart::kChartOptionsCaption, parent), settings_(settings) {
  auto* options = new QGroupBox(this);
  auto* options_grid = new QGridLayout(options);
  lists_[0] = add_list_row(options_grid, 0, chart::kBoxSizeLabel, options);
  lists_[1] = add_list_row(options_grid, 1, chart::kBrightnessLabel, options);
  lists_[2] = add_list_row(options_grid, 2, chart::kLinesLabel, options);
  auto* generations = new QGroupBox(qtext::plain(chart::kGenerationsFrame), this);
  auto* generations_grid = new QGridLayout(generations);
  lists_[3] = add_list_row(generations_grid, 0, chart::kAncestorsLabel, generations);
  lists_[4] = add_list_row(generations_grid, 1, chart::kDescendantsLabel, generations);
  for (QGridLayout* grid : {options_grid, generations_grid}) grid->setColumnStretch(0, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(options);
  layout->addWidget(generations);
  layout->addStretch(1);

  fill(lists_[0], chart::kBoxSizeTexts, 4);
  fill(lists_[1], chart::kBrightnessTexts, 2);
  fill(lists_[2], chart::kLinesTexts, 2);
  // Slots 3 and 4 are the generation lists. Their entry 0 is the text for all generations, so the
  // numbers start at 1 and entry n shows limit_at(n); list index and form position are the same.
  for (int k = 3; k < 5; ++k) {
    lists_[k]->addItem(qtext::plain(chart::kAllGenerations));
    for (int position = 1; position < chart::kGenerationEntries; ++position)
      lists_[k]->addItem(QString::number(chart::ChartOptionsForm::limit_at(position)));
  }
  // The five lists line up as one column.
  int widest = 0;
  // Measured after the fills, because a size hint follows the entries. The two groups have
  // separate grids that share no column width: hints of 80, 120 and 95 would give each list a
  // minimum of 120.
  for (QComboBox* list : lists_) widest = std::max(widest, list->sizeHint().width());
  for (QComboBox* list : lists_) list->setMinimumWidth(widest);
  // A document that refuses the start value still shows it.
  if (form_.load(*settings_, g_chart_options.value())) trace::error("settings", "cannot note the chart options");
  const int positions[5] = {form_.box_size, form_.brightness, form_.lines, form_.ancestors, form_.descendants};
  for (int k = 0; k < 5; ++k) lists_[k]->setCurrentIndex(positions[k]);
}

// Changes only the document; the live option words wait for CSettingsDlg::Apply. A failed store is
// traced and cannot be reported to the caller.
void CChartOptionsTab::OnPageLeave() {
  form_.box_size = lists_[0]->currentIndex();
  form_.brightness = lists_[1]->currentIndex();
  form_.lines = lists_[2]->currentIndex();
  form_.ancestors = lists_[3]->currentIndex();
  form_.descendants = lists_[4]->currentIndex();
  if (form_.store(*settings_)) trace::error("settings", "cannot note the chart options");
}

CPlaceOptionsTab::CPlaceOptionsTab(CTabDlg* parent, xml* settings)
    : CTabPage(settingsdlg::kFormattingCaption, parent), settings_(settings) {
  using namespace settingsdlg;
  auto* group = new QGroupBox(qtext::plain(kPlaceGroup), this);
  auto* prompt = new QLabel(qtext::plain(kPlacePrompt), group);
  prompt->setWordWrap(true);
  // The grid sits on white, as a table would.
  auto* table = new QWidget(group);
  // A plain child widget leaves its palette's background unpainted without this. The text colours
  // are fixed as well, since a dark desktop theme would put light text on the white.
  table->setAutoFillBackground(true);
  QPalette white = table->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  white.setColor(QPalette::Base, Qt::white);
  white.setColor(QPalette::Text, Qt::black);
  table->setPalette(white);
  auto* grid = new QGridLayout(table);
  for (int c = 0; c < kColumns; ++c) {
    auto* label = new QLabel(qtext::plain(kColumnTexts[c]), table);
    label->setAlignment(Qt::AlignCenter);
    grid->addWidget(label, 0, c + 1);
  }
  for (int r = 0; r < kRows; ++r) {
    grid->addWidget(new QLabel(qtext::plain(kRowTexts[r]), table), r + 1, 0);
    for (int c = 0; c < kColumns; ++c) {
      auto* box = new QCheckBox(table);
      // A zero in kPlaceGrid greys the box out, but the box is still made, so boxes_ holds no null
      // and the load and save loops can visit each cell.
      box->setEnabled(kPlaceGrid[r][c] != 0);
      grid->addWidget(box, r + 1, c + 1, Qt::AlignCenter);
      boxes_[r][c] = box;
    }
  }
  grid->setColumnStretch(0, 1);
  auto* group_layout = new QVBoxLayout(group);
  group_layout->addWidget(prompt);
  group_layout->addWidget(table);

  auto* date_row = new QHBoxLayout;
  auto* date_label = new QLabel(qtext::plain(kDateLabel), this);
  date_ = new QComboBox(this);
  date_label->setBuddy(date_);
  for (int k = 0; k < 4; ++k) date_->addItem(qtext::plain(kDateTexts[k]), kDateBits[k]);
  date_row->addWidget(date_label);
  date_row->addWidget(date_, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(date_row);
  layout->addStretch(1);

  if (form_.load(*settings_, g_place_options.value, g_date_format_options.value))
    trace::error("settings", "cannot note the field formats");
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) boxes_[r][c]->setChecked(form_.checked[r][c]);
  }
  date_->setCurrentIndex(form_.date);
}

// Disabled boxes are read too: the user cannot click them, so they hand back the state that the
// constructor set.
void CPlaceOptionsTab::OnPageLeave() {
  for (int r = 0; r < settingsdlg::kRows; ++r) {
    for (int c = 0; c < settingsdlg::kColumns; ++c) form_.checked[r][c] = boxes_[r][c]->isChecked();
  }
  form_.date = date_->currentIndex();
  if (form_.store(*settings_)) trace::error("settings", "cannot note the field formats");
}

CSettingsDlg::CSettingsDlg(QWidget* parent) : CTabDlg(parent) {
  setWindowTitle(qtext::plain(settingsdlg::kTitle));
  {
    // A failed create skips the read. A failed read is traced only when it leaves the document
    // without an open cursor 0.
    KeepLastError keep;
    // A missing or unreadable value leaves a fresh document.
    if (settings_.create(nullptr, "Settings") ||
        (regstore::read_xml(settingsdlg::kValueName, settings_, "Settings") && !settings_.is_cursor_open(0)))
      trace::error("settings", "cannot make the settings document");
  }
  // The pages' constructors load from the document at once, so it has to be made before this
  // point.
  chart_ = new CChartOptionsTab(this, &settings_);
  formatting_ = new CPlaceOptionsTab(this, &settings_);
  AddPage(chart_, chart::kChartOptionsCaption);
  AddPage(formatting_, settingsdlg::kFormattingCaption);
  Tabs()->setCurrentIndex(0);
}

// The live words are updated before the write, so a failed write does not hold them back. The user
// is told of it, and the result is still true.
bool CSettingsDlg::Apply() {
  change_ = settingsdlg::apply_settings(settings_, {g_chart_options, g_place_options, g_date_format_options});
  if (regstore::write_xml(settingsdlg::kValueName, settings_)) {
    // The choices hold for this session all the same.
    trace::error("settings", "cannot store the settings");
    model::tell(txt::kOperationFailed);
  }
  return true;
}
