// Addresses inside stories: which stored file an address names, the saved
// and absolute forms, and addresses that must stay as written.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "publishing/story_addresses.h"
#include "store/strutil.h"

namespace {

std::string u8(const std::u16string& s) { return strutil::wide_to_utf8(s); }
std::string u8(const char16_t* s) { return strutil::wide_to_utf8(s); }
std::string u8(const std::optional<std::u16string>& s) { return s ? u8(*s) : "<none>"; }

const char16_t* const kStore = u"/home/u/My Family.qvn_mmfiles";

TEST(StoryAddresses, StoreNameTable) {
  struct Case {
    const char16_t* address;  // as written in the document
    const char* name;         // "<none>" when it names no stored file
  };
  const Case cases[] = {
      // Absolute forms of the store folder, in either encoding.
      {u"file:///home/u/My%20Family.qvn_mmfiles/a/ab/abc/x.jpg", "a/ab/abc/x.jpg"},
      {u"file:///home/u/My Family.qvn_mmfiles/a/ab/abc/x.jpg", "a/ab/abc/x.jpg"},
      {u"FILE:///home/u/My%20Family.qvn%5fmmfiles/a/ab/abc/x.jpg", "a/ab/abc/x.jpg"},
      {u"file://localhost/home/u/My%20Family.qvn_mmfiles/a/ab/abc/x.jpg", "a/ab/abc/x.jpg"},
      {u"/home/u/My Family.qvn_mmfiles/a/ab/abc/x.jpg", "a/ab/abc/x.jpg"},
      {u"file:///home/u/My%20Family.qvn_mmfiles/e/et/ete/%c3%a9t%c3%a9%20x.png", "e/et/ete/\u00e9t\u00e9 x.png"},
      // The saved form, after "about:" and with either separator.
      {u"../../../a/ab/abc/x.jpg", "a/ab/abc/x.jpg"},
      {u"about:../../../a/ab/abc/x.jpg", "a/ab/abc/x.jpg"},
      {u"..\\..\\..\\a\\ab\\abc\\x.jpg", "a/ab/abc/x.jpg"},
      {u"..%5c..%5c..%5ca%5cx.jpg", "a/x.jpg"},
      // The legacy form.
      {u"file://*/a/ab/abc/x.jpg", "a/ab/abc/x.jpg"},
      {u"file:///*/a/x.jpg", "a/x.jpg"},
      {u"*/a/x.jpg", "a/x.jpg"},
      {u"file://*/", "<none>"},
      {u"file://*", "<none>"},
      {u"x*/y", "<none>"},
      {u"http://example.com/a*/b", "<none>"},
      // Never outside the store.
      {u"../../../../etc/passwd", "<none>"},
      {u"../../../a/../../../../etc/passwd", "<none>"},
      {u"%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd", "<none>"},
      {u"../../../a//b", "<none>"},
      {u"../../../a/./b", "<none>"},
      {u"../../../a/b%0a/c", "<none>"},
      {u"../../../", "<none>"},
      {u"../../x.jpg", "<none>"},
      {u"file:///home/u/My%20Family.qvn_mmfiles/../secret.txt", "<none>"},
      {u"file:///home/u/My%20Family.qvn_mmfiles/a/%2e%2e/%2e%2e/secret.txt", "<none>"},
      {u"file:///home/u/My%20Family.qvn_mmfiles", "<none>"},
      {u"file:///home/u/My%20Family.qvn_mmfiles/", "<none>"},
      {u"file:///home/u/My%20Family.qvn_mmfiles_old/a/x.jpg", "<none>"},
      {u"file:///home/U/my%20family.qvn_mmfiles/a/x.jpg", "<none>"},
      {u"file:///home/u/x.jpg", "<none>"},
      {u"file://server/share/a/x.jpg", "<none>"},
      // Other schemes, even when they carry the folder's text.
      {u"http://example.com/home/u/My%20Family.qvn_mmfiles/a/x.jpg", "<none>"},
      {u"mailto:anna@example.com", "<none>"},
      {u"data:image/png;base64,AAAA", "<none>"},
      {u"#top", "<none>"},
      {u"pictures/x.jpg", "<none>"},
      {u"", "<none>"},
  };
  const story::StoreAddresses addresses(kStore);
  for (const Case& c : cases) {
    EXPECT_EQ(u8(addresses.store_name(story::text_form(c.address))), c.name) << u8(c.address);
  }
}

TEST(StoryAddresses, AbsoluteAndSavedForms) {
  struct Case {
    const char16_t* folder;
    const char* absolute;
  };
  const Case cases[] = {
      {u"/home/u/F_mmfiles", "file:///home/u/F_mmfiles/a/ab/abc/x.jpg"},
      {u"/home/u/F_mmfiles/", "file:///home/u/F_mmfiles/a/ab/abc/x.jpg"},
      // A network folder: the server name follows "file://".
      {u"//server/share/F_mmfiles", "file://server/share/F_mmfiles/a/ab/abc/x.jpg"},
      {u"\\\\server\\share\\F_mmfiles", "file://server/share/F_mmfiles/a/ab/abc/x.jpg"},
  };
  for (const Case& c : cases) {
    const story::StoreAddresses addresses(c.folder);
    const std::u16string absolute = addresses.absolute(u"a/ab/abc/x.jpg");
    EXPECT_EQ(u8(absolute), c.absolute) << u8(c.folder);
    // Each form names the same stored file.
    EXPECT_EQ(u8(addresses.store_name(absolute)), "a/ab/abc/x.jpg") << u8(c.folder);
    EXPECT_EQ(u8(addresses.saved(absolute)), "../../../a/ab/abc/x.jpg") << u8(c.folder);
  }
  const story::StoreAddresses addresses(kStore);
  EXPECT_EQ(u8(addresses.saved(u"file://*/a/x.jpg")), "../../../a/x.jpg");
  EXPECT_EQ(u8(addresses.saved(u"http://example.com/x")), "http://example.com/x");
}

TEST(StoryAddresses, LocalPathOfFileAddresses) {
  struct Case {
    const char16_t* text;
    const char* path;
  };
  const Case cases[] = {
      {u"file:///home/u/x.jpg", "/home/u/x.jpg"},
      {u"File:///home/u/x.jpg", "/home/u/x.jpg"},
      {u"file://localhost/home/u/x.jpg", "/home/u/x.jpg"},
      {u"file:/home/u/x.jpg", "/home/u/x.jpg"},
      {u"file://server/share/x.jpg", "//server/share/x.jpg"},
      {u"file:////server/share/x.jpg", "//server/share/x.jpg"},
      {u"file://server", "<none>"},
      {u"file:x.jpg", "<none>"},
      {u"http://example.com/x.jpg", "<none>"},
      {u"/home/u/x.jpg", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(u8(story::local_path(c.text)), c.path) << u8(c.text);
}

TEST(StoryAddresses, EncodingIsNeverCut) {
  // Every character of a long non-ASCII name triples or more: nothing is lost.
  const std::u16string name = u"a/ab/abc/" + std::u16string(600, u'\u00e9') + u".jpg";
  const std::u16string encoded = story::encoded(name);
  EXPECT_GT(encoded.size(), 3000u);
  EXPECT_EQ(story::text_form(encoded), name);
  // The store's own form: "_" and "-" encoded, "/" kept.
  EXPECT_EQ(u8(story::encoded(u"../../../p/ph/pho/Photo_1-2 x.jpg")), "../../../p/ph/pho/Photo%5f1%2d2%20x.jpg");
}

TEST(StoryAddresses, SavedFormLeavesOtherAddressesAsWritten) {
  const story::StoreAddresses addresses(kStore);
  using Kind = story::StoryElement::Kind;
  story::StoryElements elements = {
      {Kind::Link, u"file:///home/u/My%20Family.qvn_mmfiles/d/do/doc/Doc%5f1.pdf", u""},
      // Decoding and encoding again would change what the server gets.
      {Kind::Link, u"http://example.com/search?q=a%20b&x=%2F", u""},
      {Kind::Link, u"mailto:anna@example.com?subject=Hello%20there", u""},
      {Kind::Link, u"", u""},
      {Kind::Area, u"file:///home/u/My%20Family.qvn_mmfiles/m/ma/map/Map.png", u""},
      {Kind::Picture, u"file:///home/u/elsewhere/Photo%201.jpg", u"alt"},
      {Kind::Picture, u"../../../../../etc/passwd", u""},
  };
  story::map_to_saved(addresses, elements);
  EXPECT_EQ(u8(elements[0].address), "../../../d/do/doc/Doc%5f1.pdf");
  EXPECT_EQ(u8(elements[1].address), "http://example.com/search?q=a%20b&x=%2F");
  EXPECT_EQ(u8(elements[2].address), "mailto:anna@example.com?subject=Hello%20there");
  EXPECT_EQ(u8(elements[3].address), "");
  EXPECT_EQ(u8(elements[4].address), "../../../m/ma/map/Map.png");
  EXPECT_EQ(u8(elements[5].address), "file:///home/u/elsewhere/Photo%201.jpg");
  EXPECT_EQ(u8(elements[6].address), "../../../../../etc/passwd");

  // The counted addresses: every non-empty A and IMG, in text form; AREA
  // links are not counted by the store.
  const std::vector<std::u16string> paths = story::loaded_paths(elements);
  ASSERT_EQ(paths.size(), 5u);
  EXPECT_EQ(u8(paths[0]), "../../../d/do/doc/Doc_1.pdf");
  EXPECT_EQ(u8(paths[3]), "file:///home/u/elsewhere/Photo 1.jpg");
}

}  // namespace
