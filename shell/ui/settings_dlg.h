// The settings dialog: the chart options page and the field-formatting page
// over one copy of the "Settings" document. OK stores the document and
// brings the live option words up to date; Cancel drops the copy.
#pragma once

#include "charts/chart_options_form.h"
#include "shell/settings_form.h"
#include "shell/ui/tab_dialog.h"
#include "store/xml.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;

class CChartOptionsTab : public CTabPage {
  Q_OBJECT
 public:
  // The page keeps the dialog's document, never owning it.
  CChartOptionsTab(CTabDlg* parent, xml* settings);
  void OnPageLeave() override;
  QComboBox* List(int index) const { return lists_[index]; }  // size, brightness, lines, ancestors, descendants

 private:
  xml* settings_;
  chart::ChartOptionsForm form_;
  QComboBox* lists_[5] = {};
};

class CPlaceOptionsTab : public CTabPage {
  Q_OBJECT
 public:
  CPlaceOptionsTab(CTabDlg* parent, xml* settings);
  void OnPageLeave() override;
  QCheckBox* Box(int row, int column) const { return boxes_[row][column]; }
  QComboBox* DateList() const { return date_; }

 private:
  xml* settings_;
  settingsdlg::FormattingForm form_;
  QCheckBox* boxes_[settingsdlg::kRows][settingsdlg::kColumns] = {};
  QComboBox* date_ = nullptr;
};

class CSettingsDlg : public CTabDlg {
  Q_OBJECT
 public:
  explicit CSettingsDlg(QWidget* parent = nullptr);
  CChartOptionsTab* ChartPage() const { return chart_; }
  CPlaceOptionsTab* FormattingPage() const { return formatting_; }
  // What the last OK changed.
  settingsdlg::SettingsChange Change() const { return change_; }

 protected:
  bool Apply() override;

 private:
  xml settings_;
  CChartOptionsTab* chart_;
  CPlaceOptionsTab* formatting_;
  settingsdlg::SettingsChange change_;
};
