// The application's saving. The model commits a person and announces it;
// the saver follows the change notice of the application's database and
// starts the background save after each commit, before the views hear of it
// when it was added first. A database no saver follows (an import's, a
// merge's other one) is written by whoever builds it.
#pragma once

#include "model/changes.h"

namespace frame {

class Saver : public family::ChangeObserver {
 public:
  explicit Saver(family::Database& db);
  ~Saver() override;
  Saver(const Saver&) = delete;
  Saver& operator=(const Saver&) = delete;

  void database_changed(family::Database& db, const family::Change& change) override;

 private:
  family::Database& db_;
};

}  // namespace frame
