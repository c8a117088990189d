/*
 * Runs the language set against real files in a private installed folder and a private user
 * folder: finding them at start, selecting, exporting, saving, adding and deleting. The four
 * built-in languages take indexes 0 to 3, so the first language read from a file is index 4. Files
 * that start() should find must be written before it is called; one written later joins the set
 * through add_language_file. The set is state shared by all calls, so the indexes a test expects
 * depend on the adds and deletes before them.
 */
#include <gtest/gtest.h>

#include <string>

#include "store/last_error.h"
#include "tests/texts/language_fixture.h"
#include "texts/uitext.h"

namespace {

using LanguageFiles = LanguageTest;

TEST_F(LanguageFiles, EveryContainerFormIsRead) {
  const struct {
    const char* name;
    int mode;
  } forms[] = {{"a-plain.lng", xml::kPackPlain},
               {"b-compress.LNG", xml::kPackCompress},
               {"c-crypt.lng", xml::kPackCrypt},
               {"d-both.Lng", xml::kPackCompressCrypt}};
  // The leading letters a to d fix the expected order, so form i must land at index 4 + i. The
  // extensions differ in case as well, and each file's texts contain its own name, so a mix-up
  // between files would show.
  for (const auto& f : forms) {
    write_language(share(), f.name, 1100, {{26000, f.name}, {27001, std::string("cancel ") + f.name}}, f.mode);
  }
  start();
  ASSERT_EQ(uitext::count(), 8);
  for (int i = 0; i < 4; ++i) {
    const std::u16string name = w(forms[i].name);
    EXPECT_EQ(uitext::display_name(4 + i), name);
    EXPECT_EQ(uitext::file_name(4 + i), name);
    uitext::select(4 + i);
    EXPECT_EQ(uitext::current_index(), 4 + i);
    EXPECT_EQ(uitext::get_text(27001), u"cancel " + name);
  }
}

TEST_F(LanguageFiles, FilesThatAreNoLanguagesAreSkipped) {
  const LanguageTest::Texts texts = {{26000, "Lang"}};
  write_raw(share() + "/garbage.lng", std::string("\x01\x02 not a document", 17));
  write_raw(share() + "/empty.lng", "");
  write_raw(share() + "/half.lng", "<rcstrings icode=\"1100\"><str id=\"26000\">Half");
  {
    // This one is a well-formed document in a valid container; its root element is the sole reason
    // to pass it over.
    xml doc(0);
    EXPECT_EQ(doc.create(nullptr, "strings"), 0);
    EXPECT_EQ(doc.save_packed(0, w(share() + "/wrongroot.lng").c_str(), xml::kPackCrypt), 0);
  }
  write_language(share(), "a.lng", 1100, texts);         // a name of 5 characters
  write_language(share(), "x.lng.bak", 1100, texts);     // another extension
  write_language(share(), "x.lngx", 1100, texts);
  // A directory can carry the extension too. With nothing here accepted, the count stays at the
  // four built-in languages.
  fs::create_directories(share() + "/folder.lng");
  start();
  EXPECT_EQ(uitext::count(), 4);
}

TEST_F(LanguageFiles, MissingOrEmptyNameShowsAQuestionMark) {
  // Text 26000 is the language's own name. The first file lacks it and the second has it empty;
  // both still load and count, 4 + 2 = 6.
  write_language(share(), "Quorvane-aa.lng", 1100, {{27001, "x"}});
  write_language(share(), "Quorvane-bb.lng", 1101, {{26000, ""}});
  start();
  ASSERT_EQ(uitext::count(), 6);
  EXPECT_EQ(uitext::display_name(4), u"?");
  EXPECT_EQ(uitext::display_name(5), u"?");
  EXPECT_EQ(uitext::code(5), 1101);
}

TEST_F(LanguageFiles, AtMost32UserLanguages) {
  // One file more than the limit: 4 built-in + 32 = 36. The numbers are padded to two digits, so
  // in order of name Quorvane-32.lng comes last and is the one left out.
  for (int i = 0; i < 33; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Quorvane-%02d.lng", i);
    write_language(share(), name, 2000 + i, {{26000, name}}, xml::kPackPlain);
  }
  start();
  EXPECT_EQ(uitext::count(), 36);
  EXPECT_EQ(uitext::find_by_file_name(u"Quorvane-32.lng"), -1);
  // Adding to a full set is refused with 1 and leaves the count alone.
  EXPECT_EQ(uitext::add_language_file(w(share() + "/Quorvane-32.lng").c_str()), 1);
  EXPECT_EQ(uitext::count(), 36);
  // Index 4 is a user language, so deleting it frees one place and the same call now succeeds: 36
  // - 1 + 1 = 36.
  uitext::delete_language(4);
  EXPECT_EQ(uitext::add_language_file(w(share() + "/Quorvane-32.lng").c_str()), 0);
  EXPECT_EQ(uitext::count(), 36);
}

TEST_F(LanguageFiles, TheUsersCopyShadowsTheInstalledFile) {
  // The two French names differ in case, yet count as the same file. They give one entry, so the
  // total is 4 + 1 + 1 = 6, and the user's texts are the ones shown.
  write_language(share(), "Quorvane-fr.lng", 1036, {{26000, "installed"}, {27001, "installed"}});
  write_language(user(), "quorvane-FR.lng", 1036, {{26000, "mine"}, {27001, "mine"}});
  write_language(share(), "Quorvane-it.lng", 1040, {{26000, "Italiano"}});
  start();
  ASSERT_EQ(uitext::count(), 6);
  EXPECT_EQ(uitext::display_name(4), u"mine");
  EXPECT_EQ(uitext::program_folder(4), w(user()));
  EXPECT_EQ(uitext::display_name(5), u"Italiano");
  EXPECT_EQ(uitext::program_folder(5), w(share()));
  // New files go to the user's folder.
  EXPECT_EQ(uitext::program_folder(), w(user()));
  // A built-in language has no file of its own, so its index gives the user's folder as well.
  EXPECT_EQ(uitext::program_folder(1), w(user()));
  uitext::select(4);
  EXPECT_EQ(uitext::get_text(27001), u"mine");
}

TEST_F(LanguageFiles, SavingMovesTheLanguageToTheUsersFolder) {
  // The literal is split after \xA7 because a hex escape takes in every hex digit that follows,
  // and the "a" of "ais" is one.
  const std::string installed = write_language(share(), "Quorvane-fr.lng", 1036,
                                               {{26000, "Fran\xC3\xA7" "ais"}, {27001, "Annuler"}});
  const std::string before = read_raw(installed);
  fs::remove_all(user());  // made by the first save
  // The user's language id equals the file's icode, so the start itself makes index 4 current,
  // without a select.
  start(1036);
  ASSERT_EQ(uitext::current_index(), 4);
  xml doc(0);
  ASSERT_EQ(uitext::export_language(4, doc), 0);
  // The find leaves cursor 0 on the entry with this id, and set_text then writes to that entry.
  // Swapping the two calls would change another text.
  ASSERT_EQ(doc.find_int(0, "rcstrings/str", "id", 27001), 0);
  EXPECT_EQ(doc.set_text(0, "rcstrings/str", "Abandonner"), 0);
  EXPECT_EQ(doc.find_int(0, "rcstrings/str", "id", 26000), 0);
  EXPECT_EQ(doc.set_text(0, "rcstrings/str", "Fran\xC3\xA7" "ais (Belgique)"), 0);
  // The cursor moves to the appended entry, so the id and text set next belong to it. The file had
  // no 27000 before.
  EXPECT_EQ(doc.append(0, "rcstrings/str"), 0);
  EXPECT_EQ(doc.set_attr_int(0, "rcstrings/str/id", 27000), 0);
  EXPECT_EQ(doc.set_text(0, "rcstrings/str", "D'accord"), 0);

  ASSERT_EQ(uitext::save_language(4, doc), 0);
  const std::string saved = user() + "/Quorvane-fr.lng";
  EXPECT_EQ(read_raw(installed), before);  // the installation is left alone
  EXPECT_EQ(read_raw(saved).rfind("<crypt>", 0), 0u);  // enciphered
  EXPECT_EQ(uitext::program_folder(4), w(user()));
  // The set shows the saved name and, the language being current, its texts.
  EXPECT_EQ(uitext::display_name(4), u"Fran\u00E7ais (Belgique)");
  EXPECT_EQ(uitext::get_text(27001), u"Abandonner");
  EXPECT_EQ(uitext::get_text(27000), u"D'accord");

  // A second document reads the file back, so this checks what is on disk and not the document
  // still in memory.
  xml back(0);
  XmlCursorHandle cursor = 0;
  ASSERT_EQ(back.load_from_encrypted_file(&cursor, w(saved).c_str(), "rcstrings"), 0);
  ASSERT_EQ(back.find_int(cursor, "rcstrings/str", "id", 27001), 0);
  char text[32];
  EXPECT_EQ(back.get_text(cursor, "rcstrings/str", text, sizeof text), 0);
  EXPECT_STREQ(text, "Abandonner");

  // Built-in languages are never written.
  EXPECT_EQ(uitext::save_language(2, doc), 1);
  // Five languages are loaded, indexes 0 to 4, so 5 is past the end and is refused the same way.
  EXPECT_EQ(uitext::save_language(5, doc), 1);
}

TEST_F(LanguageFiles, ExportOfABuiltinLanguage) {
  start();
  xml doc(0);
  // Index 2 is German, code 1031. The export holds one str for each record of the fixture table.
  ASSERT_EQ(uitext::export_language(2, doc), 0);
  int icode = 0, n = 0;
  EXPECT_EQ(doc.get_attr_int(0, "rcstrings/icode", &icode), 0);
  EXPECT_EQ(doc.count(0, "rcstrings/str", &n), 0);
  EXPECT_EQ(icode, 1031);
  EXPECT_EQ(n, static_cast<int>(records_.size()));
  ASSERT_EQ(doc.find_int(0, "rcstrings/str", "id", 27001), 0);
  char text[32];
  EXPECT_EQ(doc.get_text(0, "rcstrings/str", text, sizeof text), 0);
  EXPECT_STREQ(text, "Abbrechen");
  // No language file was loaded, so 4 is the first index past the end; a negative index is refused
  // too.
  EXPECT_EQ(uitext::export_language(4, doc), 1);
  EXPECT_EQ(uitext::export_language(-1, doc), 1);
}

TEST_F(LanguageFiles, AddingANewlyWrittenFile) {
  start();
  // Without an index, program_folder gives the folder for new files. The file is written after the
  // start, so the set doesn't know it until it is added.
  const std::string path = write_language(u8(uitext::program_folder()), "Quorvane-fr.lng", 1036,
                                          {{26000, "Fran\xC3\xA7" "ais"}, {27001, "Annuler"}},
                                          xml::kPackCompressCrypt);
  ASSERT_EQ(uitext::add_language_file(w(path).c_str()), 0);
  EXPECT_EQ(uitext::count(), 5);
  EXPECT_EQ(uitext::file_name(4), u"Quorvane-fr.lng");
  // The lookup by file name ignores case.
  EXPECT_EQ(uitext::find_by_file_name(u"quorvane-fr.lng"), 4);
  EXPECT_EQ(uitext::program_folder(4), w(user()));
  uitext::select(4);
  EXPECT_EQ(uitext::get_text(27001), u"Annuler");

  // A file that doesn't parse, a missing one and a null path each return 1 and add nothing, so the
  // count stays at 5.
  write_raw(user() + "/broken.lng", "<rcstr");
  EXPECT_EQ(uitext::add_language_file(w(user() + "/broken.lng").c_str()), 1);
  EXPECT_EQ(uitext::add_language_file(w(user() + "/missing.lng").c_str()), 1);
  EXPECT_EQ(uitext::add_language_file(nullptr), 1);
  EXPECT_EQ(uitext::count(), 5);
}

TEST_F(LanguageFiles, DeletingALanguageBeforeTheCurrentKeepsTheCurrentLanguage) {
  const std::string first = write_language(user(), "Quorvane-aa.lng", 1100, {{26000, "First"}, {27001, "one"}});
  write_language(user(), "Quorvane-bb.lng", 1101, {{26000, "Second"}, {27001, "two"}});
  start();
  uitext::select(5);
  // Deleting also removes the file from disk. The entries behind it move down by one, so the
  // current language goes from index 5 to 4 and must keep its name, code and texts.
  ASSERT_EQ(uitext::delete_language(4), 0);
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(uitext::count(), 5);
  EXPECT_EQ(uitext::current_index(), 4);
  EXPECT_EQ(uitext::display_name(uitext::current_index()), u"Second");
  EXPECT_EQ(uitext::current_code(), 1101);
  EXPECT_EQ(uitext::get_text(27001), u"two");

  // Only user languages can be deleted.
  EXPECT_EQ(uitext::delete_language(2), 1);
  // After the deletion the last index is 4, so 5 no longer names a language.
  EXPECT_EQ(uitext::delete_language(5), 1);
  EXPECT_EQ(uitext::count(), 5);

  // Deleting the current language leaves English current, not a stale entry.
  ASSERT_EQ(uitext::delete_language(4), 0);
  EXPECT_EQ(uitext::count(), 4);
  EXPECT_EQ(uitext::current_index(), 0);
  EXPECT_EQ(uitext::get_text(27001), u"Cancel");
}

TEST_F(LanguageFiles, DeletingALanguageAfterTheCurrentKeepsTheCurrentLanguage) {
  write_language(user(), "Quorvane-aa.lng", 1100, {{26000, "First"}, {27001, "one"}});
  write_language(user(), "Quorvane-bb.lng", 1101, {{26000, "Second"}, {27001, "two"}});
  start();
  uitext::select(4);
  // The deleted entry lies behind the current one, so the current index must not move.
  ASSERT_EQ(uitext::delete_language(5), 0);
  EXPECT_EQ(uitext::current_index(), 4);
  EXPECT_EQ(uitext::get_text(27001), u"one");
}

TEST_F(LanguageFiles, ALanguageWhoseFileIsGoneShowsEnglish) {
  const std::string path = write_language(user(), "Quorvane-aa.lng", 1100, {{26000, "First"}, {27001, "one"}});
  write_language(user(), "Quorvane-bb.lng", 1101, {{26000, "Second"}, {27001, "two"}});
  start();
  // The language stays listed at index 5, since the folders were read at the start. Its file is
  // read again when it is selected, and the loss shows only then.
  fs::remove(user() + "/Quorvane-bb.lng");
  // Selecting a language whose file no longer loads changes nothing.
  EXPECT_EQ(uitext::select(5), 0);
  EXPECT_EQ(uitext::current_index(), 0);
  uitext::select(4);
  EXPECT_EQ(uitext::get_text(27001), u"one");
  write_raw(path, "damaged");
  // Selecting it again loses its texts; it stays current and shows English.
  EXPECT_EQ(uitext::select(4), 4);
  EXPECT_EQ(uitext::current_index(), 4);
  EXPECT_EQ(uitext::get_text(27001), u"Cancel");
}

}  // namespace
