/*
 * Keeps text line records in numbered slots of one process-wide table and addresses them by
 * handles that combine a slot with a record index. Records lie in blocks whose first record holds
 * the block's length, so walks hop from header to header. When a block moves or goes away, its
 * header's callback gives the owner the old handle and the new one, or 0.
 */
#include "text/line_pool.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <new>

namespace {

struct SLOT {
  bool used = false;
  std::vector<TextLINE> records;
};

constexpr size_t kSlotGrowth = 40;

std::vector<SLOT>& Slots() {
  static std::vector<SLOT> slots(kSlotGrowth);
  return slots;
}

}  // namespace

int32_t LinePOOL::NewSlot() {
  std::vector<SLOT>& slots = Slots();
  try {
    // slot 0 is the scratch slot, never handed out: a handle of 0 means "no records"
    for (size_t i = 1;; ++i) {
      if (i >= slots.size()) {
        // Keeps the slot number small enough that shifting it left by kSlotShift still fits a
        // positive int32_t.
        if (i > size_t(INT32_MAX >> kSlotShift)) return -1;
        slots.resize(slots.size() + kSlotGrowth);
      }
      if (!slots[i].used) {
        slots[i].used = true;
        slots[i].records.clear();
        slots[i].records.reserve(kNewSlotCapacity);
        return int32_t(i);
      }
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

void LinePOOL::FreeSlot(int32_t slot) {
  std::vector<SLOT>& slots = Slots();
  if (slot <= 0 || size_t(slot) >= slots.size()) return;
  slots[size_t(slot)].used = false;
  // Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
  std::vector<TextLINE>().swap(slots[size_t(slot)].records);
}

void LinePOOL::ClearSlot(int32_t slot) {
  std::vector<TextLINE>* r = Records(slot);
  if (!r) return;
  // Every block's frame forgets its handle: the walk goes block by block over the headers.
  for (size_t i = 0; i < r->size();) {
    // This reference is read again after the callback, so a callback must not add or remove
    // records in this slot.
    TextLINE& head = (*r)[i];
    if (head.moveHandle) head.moveHandle(head.owner, MakeHandle(slot, int32_t(i)), 0);
    if (head.recordCount < 1) break;
    i += size_t(head.recordCount);
  }
  r->clear();
}

int32_t LinePOOL::UsedRecords(int32_t slot) {
  const std::vector<TextLINE>* r = Records(slot);
  return r ? int32_t(std::min(r->size(), size_t(kMaxSlotRecords))) : 0;
}

int32_t LinePOOL::Capacity(int32_t slot) {
  const std::vector<TextLINE>* r = Records(slot);
  return r ? int32_t(std::min(r->capacity(), size_t(INT32_MAX))) : 0;
}

int32_t LinePOOL::GrowSlot(int32_t slot, int32_t n) {
  std::vector<TextLINE>* r = Records(slot);
  if (!r || n < 0) return 0;
  // Rounds up to a multiple of 16 with at least two records to spare: n = 13 gives 16, n = 14
  // gives 32. The 64-bit sum cannot overflow for a large n.
  const int64_t wanted = ((int64_t(n) + 2) & ~int64_t(15)) + 16;
  try {
    if (wanted > int64_t(r->capacity())) r->reserve(size_t(wanted));
  } catch (const std::bad_alloc&) {
    // On failure the old records remain, and the caller gets the count that fits now, less the two
    // spare records.
    return std::max(int32_t(r->capacity()) - 2, 0);
  } catch (const std::length_error&) {
    return std::max(int32_t(r->capacity()) - 2, 0);
  }
  return n;
}

void LinePOOL::RemoveLines(int32_t slot, int32_t index) {
  std::vector<TextLINE>* r = Records(slot);
  if (!r || index < 0 || size_t(index) >= r->size()) return;
  TextLINE& head = (*r)[size_t(index)];
  const int32_t n = head.recordCount;
  if (n < 1 || size_t(index) + size_t(n) > r->size()) return;
  // Copied out first, because erase overwrites or destroys the header.
  void (*removed)(void*, uint32_t, uint32_t) = head.moveHandle;
  void* removedOwner = head.owner;
  r->erase(r->begin() + index, r->begin() + index + n);
  // The removed block's owner is told before the next block takes over this same handle.
  if (removed) removed(removedOwner, MakeHandle(slot, index), 0);
  // The blocks after it are found again by their frames under handles lower by n.
  for (size_t i = size_t(index); i < r->size();) {
    TextLINE& h = (*r)[i];
    // With n = 2 removed at index 3, the block once at 5 now sits at 3, so its owner hears 5
    // became 3.
    if (h.moveHandle) h.moveHandle(h.owner, MakeHandle(slot, int32_t(i) + n), MakeHandle(slot, int32_t(i)));
    // A count below 1 would stall the walk or send it backwards.
    if (h.recordCount < 1) break;
    i += size_t(h.recordCount);
  }
}

// On entry the header's count must span the whole block; it is then split into paragraphs.
// Paragraph, two others, paragraph, one other, section yields counts 3 and 2, and the section
// keeps its own.
void LinePOOL::FinishLines(uint32_t handle) {
  int32_t count = 0;
  TextLINE* block = Block(handle, &count);
  for (int32_t i = 0; i < count; ++i) {
    if (block[i].Type() != kLineRecordParagraph) continue;
    int32_t j = i + 1;
    while (j < count && block[j].Type() != kLineRecordParagraph && block[j].Type() != kLineRecordSection) ++j;
    block[i].recordCount = j - i;
  }
}

// The pointer lasts only until NewSlot enlarges the table, which relocates the slots.
std::vector<TextLINE>* LinePOOL::Records(int32_t slot) {
  std::vector<SLOT>& slots = Slots();
  if (slot <= 0 || size_t(slot) >= slots.size() || !slots[size_t(slot)].used) return nullptr;
  return &slots[size_t(slot)].records;
}

TextLINE* LinePOOL::Block(uint32_t handle, int32_t* count) {
  *count = 0;
  if (!handle) return nullptr;
  std::vector<TextLINE>* r = Records(HandleSlot(handle));
  const int32_t index = HandleIndex(handle);
  if (!r || size_t(index) >= r->size()) return nullptr;
  TextLINE* first = r->data() + index;
  const int32_t n = first->recordCount;
  if (n < 1 || size_t(index) + size_t(n) > r->size()) return nullptr;
  *count = n;
  return first;
}

int32_t LinePOOL::SlotsInUse() {
  int32_t n = 0;
  for (const SLOT& s : Slots()) n += s.used;
  return n;
}
