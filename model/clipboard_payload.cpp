#include "model/clipboard_payload.h"

namespace clippay {

namespace {

// Reads little-endian integers from a payload; every read is checked
// against the end, and a failed read leaves the reader failed.
class Reader {
 public:
  explicit Reader(const Bytes& bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  size_t left() const { return bytes_.size() - at_; }
  uint64_t take(size_t width) {
    if (!ok_ || left() < width) {
      ok_ = false;
      return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= static_cast<uint64_t>(bytes_[at_ + i]) << (8 * i);
    at_ += width;
    return v;
  }

 private:
  const Bytes& bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

void put(Bytes& out, uint64_t v, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_string(Bytes& out, const std::u16string& text) {
  put(out, 0xFF, 1);
  put(out, 0xFFFE, 2);
  const size_t n = text.size();
  if (n < 0xFF) {
    put(out, n, 1);
  } else if (n < 0xFFFF) {
    put(out, 0xFF, 1);
    put(out, n, 2);
  } else {
    put(out, 0xFF, 1);
    put(out, 0xFFFF, 2);
    put(out, static_cast<uint32_t>(n), 4);
  }
  for (char16_t c : text) put(out, c, 2);
}

// An archive string in the UTF-16 form (the marker FF FE FF); none when the
// payload ends before the string does.
std::optional<std::u16string> take_string(Reader& r) {
  if (r.take(1) != 0xFF || r.take(2) != 0xFFFE) return std::nullopt;
  uint64_t length = r.take(1);
  if (length == 0xFF) {
    length = r.take(2);
    if (length == 0xFFFF) length = r.take(4);
  }
  if (!r.ok() || length > r.left() / 2) return std::nullopt;
  std::u16string text;
  text.reserve(static_cast<size_t>(length));
  for (uint64_t i = 0; i < length; ++i) text += static_cast<char16_t>(r.take(2));
  return text;
}

}  // namespace

Bytes labelled_payload(int32_t id, const std::u16string& label) {
  Bytes out;
  put(out, static_cast<uint32_t>(id), 4);
  put_string(out, label);
  return out;
}

std::optional<Labelled> decode_labelled(const Bytes& payload) {
  Reader r(payload);
  Labelled result;
  result.id = static_cast<int32_t>(static_cast<uint32_t>(r.take(4)));
  auto label = take_string(r);
  // The string must end the payload exactly: nothing short, nothing left over.
  if (!label || r.left() != 0) return std::nullopt;
  result.label = std::move(*label);
  return result;
}

Bytes story_tree_payload(const StoryTreeData& data) {
  Bytes out = labelled_payload(data.id, data.title);
  put_string(out, data.memo);
  return out;
}

std::optional<StoryTreeData> decode_story_tree(const Bytes& payload) {
  Reader r(payload);
  StoryTreeData result;
  result.id = static_cast<int32_t>(static_cast<uint32_t>(r.take(4)));
  auto title = take_string(r);
  if (!title) return std::nullopt;
  auto memo = take_string(r);
  if (!memo || r.left() != 0) return std::nullopt;
  result.title = std::move(*title);
  result.memo = std::move(*memo);
  return result;
}

}  // namespace clippay
