/*
 * Stores, loads, copies and compares the nested records of a frame's text. A text passes its
 * sections, and a section its paragraphs, to ReadWriteLIST, which handles the nodes in list order.
 * One Serialize per record serves both directions, so its storing and loading branches must keep
 * the same field order. Duplicate and DuplicateFrom call each other down the levels and report
 * exhausted memory as null or 0. The remaining functions compute column edges and order positions
 * within the text.
 */
#include "text/text_records.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "model/titlestream.h"

namespace {

// A section header, a paragraph count and nothing else: the least a stored section takes.
constexpr uint64_t kMinSectionBytes = 20;
constexpr uint64_t kMinParagraphBytes = 16;
constexpr uint64_t kColumnPairBytes = 8;

template <class T>
constexpr uint64_t MinStoredBytes() {
  if constexpr (std::is_same_v<T, ParaSECTION>) return kMinSectionBytes;
  else return kMinParagraphBytes;
}

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

void TransferPos(TitleSTREAM& stream, TextPOS& p) {
  stream.Transfer(p.section);
  stream.Transfer(p.paragraph);
  stream.Transfer(p.offset);
  stream.Transfer(p.flags);
}

}  // namespace

template <class T>
void ReadWriteLIST<T>::Serialize(TitleSTREAM& stream) {
  if (stream.IsStoring()) {
    stream.WriteU32(uint32_t(this->count));
    for (ListNODE* n = this->head; n; n = n->next) static_cast<T*>(n)->Serialize(stream);
    return;
  }
  this->Clear();
  uint32_t count = stream.ReadU32();
  // The count comes from the stream, so it is checked against the least size of a node before the
  // loop allocates anything.
  stream.CheckCount(count, MinStoredBytes<T>());
  for (uint32_t i = 0; i < count; ++i) {
    // The node is owned here until it has been read in full, so a throw from its Serialize frees
    // it; nodes appended earlier stay in the list.
    auto node = std::make_unique<T>();
    node->Serialize(stream);
    this->AppendNode(node.release());
  }
}

// This list is emptied first, so `from` must be a different list. On failure the nodes copied so
// far stay in it, and the Duplicate methods then drop the whole unfinished object.
template <class T>
int ReadWriteLIST<T>::DuplicateFrom(const ReadWriteLIST& from) {
  this->Clear();
  for (ListNODE* n = from.head; n; n = n->next) {
    TextNODE* copy = static_cast<const T*>(n)->Duplicate();
    if (!copy) return 0;
    this->AppendNode(copy);
  }
  return 1;
}

// The member templates are defined in this source file, so each node type used elsewhere needs its
// instantiation here to link.
template class ReadWriteLIST<ParaGRAPH>;
template class ReadWriteLIST<ParaSECTION>;

ParaSECTION* ParaSECTION::Duplicate() const {
  try {
    auto copy = std::make_unique<ParaSECTION>();
    copy->flags = flags;
    copy->columnCount = columnCount;
    copy->gap = gap;
    copy->pairs = pairs;
    if (block) copy->block = std::make_unique<std::array<uint8_t, 16>>(*block);
    if (!copy->paragraphs.DuplicateFrom(paragraphs)) return nullptr;
    return copy.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void ParaSECTION::Serialize(TitleSTREAM& stream) {
  if (stream.IsStoring()) {
    stream.WriteU32(flags);
    stream.WriteI32(columnCount);
    stream.WriteI32(EqualColumns() ? gap : 0);
    stream.WriteU32(0);  // the block is not stored
    if (!EqualColumns()) {
      for (int32_t i = 0; i + 1 < columnCount; ++i) {
        // A missing pair is written as zeros, so that the record always holds the columnCount - 1
        // pairs that loading asks for.
        ColumnPAIR p = size_t(i) < pairs.size() ? pairs[size_t(i)] : ColumnPAIR{};
        stream.WriteI32(p.widthShare);
        stream.WriteI32(p.gapAfter);
      }
    }
    paragraphs.Serialize(stream);
    return;
  }
  uint64_t start = stream.GetPosition();
  flags = stream.ReadU32();
  columnCount = stream.ReadI32();
  gap = stream.ReadI32();
  stream.ReadU32();
  block.reset();
  pairs.clear();
  if (!EqualColumns()) {
    // count - 1 pairs: a count of 0 would ask for 0xFFFFFFFF of them.
    if (columnCount < 1) throw stream.ErrorAt(start, kTitleBadFormat, "a text section has no columns");
    stream.CheckCount(uint64_t(columnCount) - 1, kColumnPairBytes);
    pairs.resize(size_t(columnCount) - 1);
    for (ColumnPAIR& p : pairs) {
      p.widthShare = stream.ReadI32();
      p.gapAfter = stream.ReadI32();
    }
    gap = 0;
  }
  paragraphs.Serialize(stream);
}

void ParaSECTION::ColumnPositions(int32_t x0, int32_t x1, int32_t* left, int32_t* right) const {
  const int32_t n = ColumnCount();
  if (n == 1) {
    left[0] = x0;
    right[0] = x1;
    return;
  }
  const int64_t span = int64_t(x1) - x0;
  if (EqualColumns()) {
    // Kept within 32 bits, so that i x width never leaves 64 (gaps and counts come from files).
    const int64_t width = Clamp32(span - int64_t(n - 1) * gap);
    // Gaps and widths are added separately, and each edge is computed from the start so rounding
    // does not build up. For 0..1000, two columns and gap 100, the width is 900 and the columns
    // are 0..450 and 550..1000.
    for (int32_t i = 0; i < n; ++i) {
      left[i] = Clamp32(x0 + int64_t(i) * gap + int64_t(i) * width / n);
      right[i] = Clamp32(x0 + int64_t(i) * gap + int64_t(i + 1) * width / n);
    }
    right[n - 1] = x1;
    return;
  }
  // The width and the running share are kept within 32 bits, so that share x width fits in 64.
  int64_t width = span;
  for (int32_t j = 0; j + 1 < n; ++j) width = Clamp32(width - (size_t(j) < pairs.size() ? pairs[size_t(j)].gapAfter : 0));
  // `share` is the running sum of the 8.24 shares and `x` the start plus the gaps passed. With
  // 0..1000, one pair of share 0x800000 and gap 100, the width is 900 and the columns are 0..450
  // and 550..1000; the last column takes what remains.
  int64_t share = 0, x = x0;
  for (int32_t j = 0; j < n; ++j) {
    left[j] = Clamp32(x + ((share * width) >> 24));
    if (j + 1 == n) break;
    ColumnPAIR p = size_t(j) < pairs.size() ? pairs[size_t(j)] : ColumnPAIR{};
    share = Clamp32(share + p.widthShare);
    right[j] = Clamp32(x + ((share * width) >> 24));
    x = Clamp32(x + p.gapAfter);
  }
  right[n - 1] = x1;
}

StringINFO* StringINFO::Duplicate() const {
  try {
    auto copy = std::make_unique<StringINFO>();
    // The copy names the same owner as the source, so a copy meant for another frame needs its
    // owner set by the caller.
    copy->header = header;
    copy->owner = owner;
    if (!copy->sections.DuplicateFrom(sections)) return nullptr;
    return copy.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void StringINFO::Serialize(TitleSTREAM& stream) {
  // Only the first 16 of the 32 header bytes are stored; loading leaves the others as they were.
  stream.TransferBlock(header.data(), kStoredHeaderBytes);
  sections.Serialize(stream);
}

void FrameTxtINFO::SerializePart(TitleSTREAM& stream) {
  stream.Transfer(reserved[0]);
  stream.Transfer(reserved[1]);
  TransferPos(stream, start);
  TransferPos(stream, end);
  stream.Transfer(lineHandle);
  if (stream.IsLoading()) lineHandle = 0;
}

int CompareTextPos(const TextPOS& a, const TextPOS& b) {
  if (a.section != b.section) return a.section < b.section ? -1 : 1;
  if (a.paragraph != b.paragraph) return a.paragraph < b.paragraph ? -1 : 1;
  if (a.offset != b.offset) return a.offset < b.offset ? -1 : 1;
  // Only bit 0 of the flags takes part, so positions that differ in other flag bits compare as 0
  // here although operator== tells them apart.
  bool aAfter = a.flags & 1, bAfter = b.flags & 1;
  if (aAfter == bAfter) return 0;
  return aAfter ? 1 : -1;
}

// Both ends count as inside. `from` must not lie after `to`.
int CompareTextRange(const TextPOS& a, const TextPOS& from, const TextPOS& to) {
  if (CompareTextPos(a, from) < 0) return -1;
  if (CompareTextPos(a, to) > 0) return 1;
  return 0;
}

ParaGRAPH* FindParagraphNode(const StringINFO& text, int32_t section, int32_t paragraph) {
  ParaSECTION* s = text.sections.NodeAt(section);
  return s ? s->paragraphs.NodeAt(paragraph) : nullptr;
}

int CopySectionList(const ReadWriteLIST<ParaSECTION>& from, ReadWriteLIST<ParaSECTION>& to) { return to.DuplicateFrom(from); }
int CopyParagraphList(const ReadWriteLIST<ParaGRAPH>& from, ReadWriteLIST<ParaGRAPH>& to) { return to.DuplicateFrom(from); }
