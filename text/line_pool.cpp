#include "text/line_pool.h"

#include <memory>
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
  std::vector<TextLINE>().swap(slots[size_t(slot)].records);
}

void LinePOOL::ClearSlot(int32_t slot) {
  if (std::vector<TextLINE>* r = Records(slot)) r->clear();
}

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
