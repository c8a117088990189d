#include "shell/ui/child_view.h"

#include <QApplication>
#include <QThread>
#include <QVBoxLayout>

#include "model/database.h"
#include "model/family.h"
#include "model/lifespan.h"
#include "model/person_commit.h"
#include "shell/persons_table.h"
#include "shell/ui/cell_delegate.h"
#include "shell/ui/change_notices.h"
#include "shell/ui/cities_grid.h"
#include "shell/ui/files_grid.h"
#include "shell/ui/icons.h"
#include "shell/ui/persons_grid.h"
#include "shell/ui/qt_text.h"
#include "store/last_error.h"
#include "store/slices.h"
#include "store/trace.h"
#include "texts/text_ids.h"

namespace {
constexpr int kNotYetText = txt::kPageNotAvailable;  // "This page is not available in this version yet."

// Builds the person index of the database; on failure it stays empty and
// the error code is returned.
int build_person_index(family::Database& db) {
  if (db.graph.build(db.doc) == 0) return 0;
  const int error = g_last_error;
  db.graph.clear();
  return error ? error : 1;
}
}  // namespace

CPlaceholderPage::CPlaceholderPage(int caption_id, QWidget* parent)
    : QWidget(parent), caption_id_(caption_id), title_(new QLabel(this)), note_(new QLabel(this)) {
  auto* layout = new QVBoxLayout(this);
  auto* picture = new QLabel(this);
  picture->setPixmap(icons::application().pixmap(64, 64));
  picture->setAlignment(Qt::AlignCenter);
  QFont big = title_->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  big.setBold(true);
  title_->setFont(big);
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  note_->setAlignment(Qt::AlignCenter);
  note_->setWordWrap(true);
  note_->setForegroundRole(QPalette::PlaceholderText);
  layout->addStretch(2);
  layout->addWidget(picture);
  layout->addSpacing(12);
  layout->addWidget(title_);
  layout->addWidget(note_);
  layout->addStretch(3);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  Relocalise();
}

void CPlaceholderPage::Relocalise() {
  title_->setText(qtext::text(caption_id_));
  note_->setText(qtext::text(kNotYetText));
}

CChildView::CChildView(family::Database& db, CommandRegistry& commands,
                       const std::map<int, FrameParts::PageFactory>& pages, QWidget* parent)
    : QTabWidget(parent), db_(db) {
  setDocumentMode(true);
  setTabPosition(QTabWidget::North);
  persons_ = new CPersonsLargeGridWnd(db_, commands, this);
  addTab(persons_, QString());
  const auto add_page = [this, &pages](int i) {
    const auto factory = pages.find(i);
    QWidget* page = factory != pages.end() && factory->second ? factory->second(this) : nullptr;
    made_pages_[i] = dynamic_cast<CChildPage*>(page);
    addTab(page ? page : new CPlaceholderPage(kCaptions[i], this), QString());
  };
  for (int i = 1; i < 3; ++i) add_page(i);
  cities_ = new CCitiesLargeGridWnd(db_, &commands, this);
  addTab(cities_, QString());
  files_ = new CFilesLargeGridWnd(db_, InstalledCellDialogs(), this);
  addTab(files_, QString());
  for (int i = 5; i < kPageCount; ++i) add_page(i);
  // The pages follow the database through the change notice alone.
  auto* notices = new ChangeNotices(this);
  connect(notices, &ChangeNotices::preparing, this, &CChildView::PrepareOpened, Qt::DirectConnection);
  connect(notices, &ChangeNotices::opened, this, &CChildView::ShowOpened);
  connect(notices, &ChangeNotices::closing, this, &CChildView::SaveViewState);
  connect(notices, &ChangeNotices::closed, this, [this] { ClearPages(0); });
  connect(notices, &ChangeNotices::settlementsChanged, this, [this] {
    if (!cities_->Filling()) MarkStale(cities_);
  });
  connect(notices, &ChangeNotices::filesChanged, this, [this] { MarkStale(files_); });
  // New place and date forms: the list's rows again.
  connect(notices, &ChangeNotices::settingsChanged, this, &CChildView::RefillPersons);
  connect(notices, &ChangeNotices::personsChanged, this, [this](const PersonChangeList& list) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    UpdatePersonRows(std::vector<int>(list.ids.begin(), list.ids.end()));
    QApplication::restoreOverrideCursor();
    UpdatePersonIndex(list);
    MarkStale(cities_);
    MarkStale(files_);
  });
  connect(this, &QTabWidget::currentChanged, this, &CChildView::FillIfShown);
  Relocalise();
}

void CChildView::MarkStale(QWidget* page) {
  (page == persons_ ? persons_stale_ : page == cities_ ? cities_stale_ : files_stale_) = true;
  // After the change's own work is done, not in the middle of it.
  if (currentWidget() == page) QMetaObject::invokeMethod(this, &CChildView::FillIfShown, Qt::QueuedConnection);
}

void CChildView::FillIfShown() {
  if (!db_.is_open()) return;
  if (currentWidget() == persons_ && persons_stale_) {
    persons_stale_ = false;
    persons_->FillRows();
    int current = 0;
    KeepLastError keep;
    if (db_.doc.get_int(0, "Family/settings/cur_person", &current) == 0) SelectStoredPerson(current);
  } else if (currentWidget() == cities_ && cities_stale_) {
    cities_stale_ = false;
    cities_->FillRows();
  } else if (currentWidget() == files_ && files_stale_) {
    files_stale_ = false;
    files_->FillRows();
  }
}

void CChildView::PrepareOpened() {
  std::unique_ptr<Prepared> prepared;
  const auto start = [&] { prepared = StartPreparing(); };
  if (QThread::currentThread() == thread()) {
    start();
  } else {
    QMetaObject::invokeMethod(this, start, Qt::BlockingQueuedConnection);
  }
  Prepare(db_, *prepared,
          [this](Step step) { emit preparingStep(step == Step::Index ? txt::kOpenStepIndex : txt::kOpenStepList); });
  // Read on this view's thread once the opening is delivered there.
  opened_ = std::move(prepared);
}

void CChildView::ShowOpened() {
  persons_->OnDatabaseOpened();
  const std::unique_ptr<Prepared> prepared = std::move(opened_);
  RefreshPages(prepared.get());
  emit databaseShown();
}

void CChildView::RebuildPersonIndex() {
  family::Database& db = db_;
  if (!db.is_open()) return;
  for (CChildPage* page : made_pages_)
    if (page && page->RebuildPersonIndex()) return;
  // Without an index the commands that need one stay disabled.
  if (const int error = build_person_index(db))
    static_cast<void>(trace::error("CChildView", "the person index could not be built (%d)", error));
}

void CChildView::RefreshPersonIndexTexts() {
  family::Database& db = db_;
  if (!db.is_open()) return;
  for (CChildPage* page : made_pages_)
    if (page && page->RefreshDisplay()) return;
  if (db.graph.node_count() > 0 && db.graph.refresh_display(db.doc)) return;
  RebuildPersonIndex();
}

std::function<void()> CChildView::PrepareSettingsChange() {
  std::vector<std::function<void()>> work;
  if (db_.is_open()) {
    for (CChildPage* page : made_pages_)
      if (page)
        if (std::function<void()> w = page->PrepareSettingsChange()) work.push_back(std::move(w));
  }
  if (work.empty()) return {};
  return [work = std::move(work)] {
    for (const std::function<void()>& w : work) w();
  };
}

std::unique_ptr<persons::PersonsTable> CChildView::RowsToRead() const {
  if (currentWidget() != persons_) return nullptr;
  // Filled in the list's sort order.
  const persons::PersonsTable& shown = persons_->Model().table();
  auto table = std::make_unique<persons::PersonsTable>();
  table->sort(shown.sort_column(), shown.ascending());
  return table;
}

std::function<void()> CChildView::PrepareNewTexts(bool rows, bool index_texts) {
  family::Database& db = db_;
  settings_rows_.reset();
  if (!db.is_open()) return {};
  if (rows) settings_rows_ = RowsToRead();
  // Its cursor and index of ids made here: beside the index's reading the
  // fill only reads.
  if (settings_rows_ && !settings_rows_->attach(db.doc)) settings_rows_.reset();
  const bool texts = index_texts && db.graph.node_count() > 0;
  if (!settings_rows_ && !texts) return {};
  // Both only read the document; a failed reading of the index is met
  // again, and mended, when the charts follow the change.
  return [&db, texts, table = settings_rows_] {
    slices::side_by_side([&] { static_cast<void>(texts && db.graph.refresh_display(db.doc)); },
                         [&] {
                           if (table) table->fill(db.doc);
                         });
  };
}

void CChildView::UpdatePersonIndex(const PersonChangeList& list) {
  family::Database& db = db_;
  if (!db.is_open()) return;
  for (CChildPage* page : made_pages_)
    if (page && page->PersonsChanged(list)) return;
  bool whole = (list.flags & PersonChangeList::kRelationsChanged) != 0;
  std::vector<std::pair<int, XmlCursorHandle>> nodes;
  for (int32_t id : list.ids) {
    if (whole) break;
    const int node = db.graph.id_map.find(id);
    XmlCursorHandle c = xml::kNoCursor;
    if (node < 0 || db.doc.open_cursor(&c, 0, xml::format_path("Family/persons/person[id=%d]", id).c_str())) {
      whole = true;  // a person who came or went
      break;
    }
    nodes.emplace_back(node, c);
  }
  for (auto& [node, c] : nodes) {
    if (!whole) db.graph.rebuild_node(node, db.doc, c);
    db.doc.release_cursor(c);
  }
  if (whole) RebuildPersonIndex();
}

CChildView::Prepared::Prepared() = default;
CChildView::Prepared::~Prepared() = default;

std::unique_ptr<CChildView::Prepared> CChildView::StartPreparing() const {
  auto prepared = std::make_unique<Prepared>();
  prepared->persons = RowsToRead();
  for (CChildPage* page : made_pages_) {
    if (!page) continue;
    CChildPage::OpenedWork work = page->PrepareOpened();
    if (work.index || work.reading) prepared->pages.push_back(std::move(work));
  }
  return prepared;
}

void CChildView::Prepare(family::Database& db, Prepared& prepared, const std::function<void(Step)>& step) {
  if (!db.is_open()) return;
  step(Step::Index);
  int current = 0;
  if (db.doc.get_int(0, "Family/settings/cur_person", &current) == 0 && current > 0) prepared.current_person = current;
  // The rows are read beside the person index and the pages' work on it:
  // the index and the pages read the document only through its nodes, and
  // the rows' cursor and index of ids are made before.
  if (prepared.persons && !prepared.persons->attach(db.doc)) prepared.persons.reset();
  const auto index = [&prepared, &db, &step] {
    prepared.index_failed = build_person_index(db) != 0;
    if (prepared.index_failed) return;
    step(Step::Persons);
    for (const CChildPage::OpenedWork& work : prepared.pages)
      if (work.index) work.index();
    // The life years read the laid-out index (its alias nodes), kept for
    // Advanced find and the statistics; the pages' reading runs beside them.
    const auto reading = [&prepared] {
      for (const CChildPage::OpenedWork& work : prepared.pages)
        if (work.reading) work.reading();
    };
    slices::side_by_side(reading, [&db] {
      (void)KeptLifespans::instance().get(db.doc, db.graph, LifespanEstimator::current_utc_year());
    });
  };
  slices::side_by_side(index, [&prepared, &db] {
    if (!prepared.persons) return;
    prepared.persons->fill(db.doc);
    // The table of rows by person, which the selection below looks in.
    prepared.persons->find_row(prepared.current_person);
  });
}

void CChildView::RefreshPages(Prepared* prepared) {
  if (!db_.is_open()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::unique_ptr<Prepared> made;
  if (!prepared) {
    made = StartPreparing();
    Prepare(db_, *made, [](Step) {});
    prepared = made.get();
  }
  // Without an index the commands that need one stay disabled.
  if (prepared->index_failed) static_cast<void>(trace::error("CChildView", "the person index could not be built"));
  persons_stale_ = true;
  if (prepared->persons) {
    persons_->TakeRows(*prepared->persons);
    persons_stale_ = false;
    SelectStoredPerson(prepared->current_person);
  }
  cities_stale_ = files_stale_ = true;
  FillIfShown();
  for (CChildPage* page : made_pages_)
    if (page) page->Refill();
  QApplication::restoreOverrideCursor();
}

void CChildView::SelectStoredPerson(int person_id) {
  if (person_id > 0) persons_->SelectPerson(person_id);
}

void CChildView::RefillPersons() {
  const std::shared_ptr<persons::PersonsTable> read = std::move(settings_rows_);
  if (!db_.is_open()) return;
  if (currentWidget() == persons_) {
    if (read) {
      persons_->TakeRows(*read);
    } else {
      persons_->FillRows();
    }
  } else {
    persons_stale_ = true;
  }
}

void CChildView::UpdatePersonRows(const std::vector<int>& person_ids) {
  if (!persons_stale_) persons_->UpdateRows(person_ids);
}

void CChildView::SaveViewState() {
  // A list never filled has no person to keep: the stored one stays.
  if (persons_->model()->rowCount() > 0) persons_->SaveState();
  for (CChildPage* page : made_pages_)
    if (page) page->StoreState();
  // The lists let go of the document before the database closes.
  settings_rows_.reset();
  KeptLifespans::instance().clear();
  persons_->Clear();
  cities_->Clear();
  files_->Clear();
}

void CChildView::ClearPages(int /*flag*/) {
  KeptLifespans::instance().clear();
  persons_->Clear();
  cities_->Clear();
  files_->Clear();
  persons_stale_ = cities_stale_ = files_stale_ = true;
  for (CChildPage* page : made_pages_)
    if (page) page->Clear();
}

void CChildView::Relocalise() {
  for (int i = 0; i < kPageCount; ++i) {
    setTabText(i, qtext::text(kCaptions[i]));
    if (auto* page = qobject_cast<CPlaceholderPage*>(widget(i))) page->Relocalise();
    if (made_pages_[i]) made_pages_[i]->Relocalise();
  }
  persons_->RelabelHeaders();
  cities_->RelabelHeaders();
  files_->RelabelHeaders();
}
