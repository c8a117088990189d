// The name and note dialogs' forms.
#include <gtest/gtest.h>

#include <string>

#include "editing/form_text.h"
#include "editing/name_form.h"
#include "store/strutil.h"

using editing::NameForm;
using editing::NameParts;

// Checks the text rules behind the name and note dialogs without opening either: joining name
// parts, splitting a lone full name, cutting long text, filtering typed characters and folding
// case. A form is loaded or has its fields set directly, and is then asked for its full name or
// its result. The reversed box and the stored surname-first flag are different things: the form's
// language decides how one follows from the other.
TEST(NameForm, FullNameFollowsTheOrder) {
  const struct {
    int language;
    bool reversed;
    const char* full;
    bool surname_first;
  } cases[] = {
      {0, false, "Dr. John Henry Smith Jr.", false},
      {0, true, "Dr. Smith John Henry Jr.", true},
      {1, false, "Dr. Smith John Henry Jr.", true},
      {1, true, "Dr. John Henry Smith Jr.", false},
      {3, false, "Dr. John Henry Smith Jr.", false},
  };
  for (const auto& c : cases) {
    NameForm f(c.language);
    f.title = u"Dr.";
    // Blanks at the ends go and runs inside shrink to one, both in the full name and in the given
    // name of the result.
    f.given = u"  John   Henry ";
    f.surname = u"Smith";
    f.suffix = u"Jr.";
    f.reversed = c.reversed;
    EXPECT_EQ(strutil::wide_to_utf8(f.full_name()), c.full);
    const NameParts r = f.result();
    EXPECT_EQ(r.surname_first, c.surname_first);
    EXPECT_EQ(r.given, u"John Henry");
  }
}

TEST(NameForm, FullNameIsCutAndEmptyPartsLeaveNoBlank) {
  NameForm f(0);
  // Three parts of 80 characters, the x and three blanks would make 244 characters uncut.
  f.given = std::u16string(80, u'g');
  f.surname = std::u16string(80, u's');
  f.title = std::u16string(80, u't');
  f.suffix = u"x";
  EXPECT_EQ(f.full_name().size(), NameForm::kFullChars);
  NameForm g(0);
  g.surname = u"Smith";
  EXPECT_EQ(g.full_name(), u"Smith");
}

TEST(NameForm, LoadSetsTheBoxFromTheFlag) {
  for (int language : {0, 1})
    for (bool flag : {false, true}) {
      NameForm f(language);
      f.load({u"", u"", u"A", u"B", u"", flag});
      // Language 1 puts the surname first by default, so its box means the opposite: a false flag
      // ticks it, and result() turns that back into false.
      EXPECT_EQ(f.reversed, language == 1 ? !flag : flag);
      EXPECT_EQ(f.result().surname_first, flag);
    }
}

TEST(NameForm, LoneFullNameIsSplitIntoTheFields) {
  const struct {
    std::u16string full;
    std::u16string given, surname, result_full;
  } cases[] = {
      {u"Kovács János", u"", u"Kovács János", u"Kovács János"},
      {u"Mary", u"Mary", u"", u"Mary"},
  };
  for (const auto& c : cases) {
    NameForm f(0);
    f.load({c.full, u"", u"", u"", u"", false});
    EXPECT_EQ(f.given, c.given);
    EXPECT_EQ(f.surname, c.surname);
    EXPECT_EQ(f.full_name(), c.result_full);
  }
  // A full name longer than a field is kept whole until a part is edited.
  const std::u16string long_name = std::u16string(100, u'a') + u" " + std::u16string(100, u'b');
  NameForm f(0);
  f.load({long_name, u"", u"", u"", u"", false});
  EXPECT_EQ(f.surname.size(), NameForm::kPartChars);
  EXPECT_EQ(f.result().full, long_name);
  // Marks the fields as changed by hand. The loaded name of 201 characters is given up, and the
  // full name is now built from the cut surname alone.
  f.edited();
  EXPECT_EQ(f.result().full, f.surname);
}

TEST(NameForm, FilterKeepsTheCaret) {
  // The caret moves back once for each dropped character before it. In Smi;th it stands behind the
  // semicolon, so 4 becomes 3. In Sm<it>h two characters go, but only the first lies before the
  // caret, so 3 becomes 2. Hyphens and accented letters stay.
  const struct {
    const char16_t* typed;
    int caret, caret_after;
    const char16_t* kept;
  } cases[] = {
      {u"Smi;th", 4, 3, u"Smith"},   {u"Smith;", 6, 5, u"Smith"}, {u"Sm<it>h", 3, 2, u"Smith"},
      {u"!~@#$%^*_+=|\\{}[]:;<>", 21, 0, u""}, {u"Kovács-Nagy", 5, 5, u"Kovács-Nagy"},
  };
  for (const auto& c : cases) {
    int caret = c.caret;
    EXPECT_EQ(NameForm::filtered(c.typed, &caret), c.kept);
    EXPECT_EQ(caret, c.caret_after) << strutil::wide_to_utf8(c.typed);
  }
}

TEST(NameForm, Clear) {
  NameForm f(1);
  // With language 1 the false flag ticks the box. Clearing unticks it, so the result falls back to
  // that language's own order, surname first.
  f.load({u"x", u"t", u"g", u"s", u"x", false});
  f.clear();
  EXPECT_FALSE(f.reversed);
  EXPECT_EQ(f.full_name(), u"");
  EXPECT_TRUE(f.result().surname_first);
}

TEST(NoteForm, NotesComeBackWhole) {
  const std::u16string exact(8192, u'n');
  const std::u16string longer(10000, u'n');
  EXPECT_EQ(editing::NoteForm(0, exact).result(), exact);
  EXPECT_EQ(editing::NoteForm(0, longer).result(), longer);
  editing::NoteForm edited(0, longer);
  // Only a changed note is cut to the limit; the untouched one above comes back at its full 10000
  // characters.
  edited.text += u"!";
  EXPECT_EQ(edited.result().size(), editing::NoteForm::kNoteChars);
  // Without an id, or with a negative one, the caption falls back to 28919.
  EXPECT_EQ(editing::NoteForm(0).caption(), 28919);
  EXPECT_EQ(editing::NoteForm(-3).caption(), 28919);
  EXPECT_EQ(editing::NoteForm(28575).caption(), 28575);
}

TEST(FormText, CollapseBlanksAndFoldCase) {
  EXPECT_EQ(editing::collapse_blanks(u"  a   b  c "), u"a b c");
  EXPECT_EQ(editing::collapse_blanks(u"   "), u"");
  // Folding has to reach beyond ASCII: accented Latin letters and Cyrillic ones, including Ё,
  // change as well.
  EXPECT_EQ(editing::fold_case(u"ÁRVÍZTŰRŐ Tükör МОСКВА Ёж"), u"árvíztűrő tükör москва ёж");
}
