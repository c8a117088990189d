/*
 * Checks how a locale name becomes a numeric language id and which environment variable supplies
 * that name. The first test runs a table of names through from_locale_name(); the second sets the
 * variables one after another and watches user_default() change.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/support/env_guard.h"
#include "texts/language_ids.h"

namespace {

TEST(LanguageIds, FromLocaleName) {
  const struct {
    const char* name;
    int id;
  } cases[] = {
      {"de_DE.UTF-8", 1031}, {"de_AT.UTF-8", 3079}, {"de_CH.UTF-8", 2055}, {"de", 1031},
      {"de_BE.UTF-8", 1031},  // region unknown here: the language alone
      {"hu_HU.UTF-8", 1038}, {"hu_HU@euro", 1038},  {"ru_RU.KOI8-R", 1049}, {"ru-RU", 1049},
      {"en_US.UTF-8", 1033}, {"en_GB.UTF-8", 2057}, {"EN_gb", 2057},       {"fr_FR.UTF-8", 1036},
      {"fr_CA", 3084},       {"C", 1033},           {"POSIX", 1033},       {"C.UTF-8", 1033},
      {"xx_YY.UTF-8", 0},    {"", 0},               {".UTF-8", 0},         {"_", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(langid::from_locale_name(c.name), c.id) << c.name;
}

TEST(LanguageIds, UserDefaultFollowsTheCLibrarysOrder) {
  EnvGuard env{"LC_ALL", "LC_MESSAGES", "LANG"};
  EXPECT_EQ(langid::user_default(), 1033);  // nothing set: the C locale
  setenv("LANG", "ru_RU.UTF-8", 1);
  EXPECT_EQ(langid::user_default(), 1049);
  // LANG stays set from here on, so the new result shows that LC_MESSAGES outranks it; LC_ALL then
  // has to beat both.
  setenv("LC_MESSAGES", "hu_HU.UTF-8", 1);
  EXPECT_EQ(langid::user_default(), 1038);
  setenv("LC_ALL", "", 1);  // empty counts as unset
  EXPECT_EQ(langid::user_default(), 1038);
  setenv("LC_ALL", "de_AT.UTF-8", 1);
  EXPECT_EQ(langid::user_default(), 3079);
}

}  // namespace
