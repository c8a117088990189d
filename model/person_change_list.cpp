#include "model/person_change_list.h"

#include <algorithm>

void PersonChangeList::add(int id) {
  if (id > 0 && !contains(id)) ids.push_back(id);
}

bool PersonChangeList::contains(int id) const { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
