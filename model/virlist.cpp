/*
 * Keeps a doubly linked list whose head, tail and count must change together. Linked nodes belong
 * to the list until deleted, detached or moved to another list. Indexes start at 0 and are found
 * by walking from the head, so access by index takes linear time.
 */
#include "model/virlist.h"

#include <cstdlib>
#include <new>

// A zero size asks for one byte, because calloc may return null for nothing and that would look
// like exhausted memory.
void* AllocZeroed(size_t size) { return std::calloc(1, size == 0 ? 1 : size); }
void FreeBlock(void* block) { std::free(block); }

void* ListNODE::operator new(size_t size) {
  void* block = AllocZeroed(size);
  if (!block) throw std::bad_alloc();
  return block;
}
void ListNODE::operator delete(void* block) { FreeBlock(block); }

ListNODE* VirLIST::NodeAt(int32_t index) const {
  if (index < 0 || index >= count) return nullptr;
  ListNODE* node = head;
  while (index-- > 0 && node) node = node->next;
  return node;
}

int32_t VirLIST::IndexOf(const ListNODE* node) const {
  int32_t i = 0;
  for (const ListNODE* n = head; n; n = n->next, ++i)
    if (n == node) return i;
  return -1;
}

ListNODE* VirLIST::AppendNew() {
  ListNODE* node = NewNode();
  if (node) AppendNode(node);
  return node;
}

// A null node asks for a new one from NewNode. An index outside the list appends: with three
// nodes, both -1 and 3 do so.
ListNODE* VirLIST::InsertAt(int32_t index, ListNODE* node) {
  if (!node) node = NewNode();
  if (!node) return nullptr;
  if (index < 0 || index >= count) {
    AppendNode(node);
    return node;
  }
  ListNODE* at = NodeAt(index);
  node->next = at;
  node->prev = at->prev;
  if (at->prev)
    at->prev->next = node;
  else
    head = node;
  at->prev = node;
  ++count;
  return node;
}

void VirLIST::AppendNode(ListNODE* node) {
  if (!node) return;
  node->prev = tail;
  node->next = nullptr;
  if (tail)
    tail->next = node;
  else
    head = node;
  tail = node;
  ++count;
}

// The node must be in this list, since its links decide whether head and tail move.
void VirLIST::Unlink(ListNODE* node) {
  if (node->prev)
    node->prev->next = node->next;
  else
    head = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else
    tail = node->prev;
  // Cleared so that a detached node keeps no pointers into its old list.
  node->prev = node->next = nullptr;
  --count;
}

ListNODE* VirLIST::DetachAt(int32_t index) {
  ListNODE* node = NodeAt(index);
  if (node) Unlink(node);
  return node;
}

void VirLIST::DeleteAt(int32_t index) { delete DetachAt(index); }

void VirLIST::DeleteLast() {
  if (tail) delete DetachAt(count - 1);
}

void VirLIST::Clear() {
  while (count > 0) DeleteAt(0);
  head = tail = nullptr;
}

void VirLIST::CopyFrom(const VirLIST& other) {
  count = 0;
  head = tail = nullptr;
  // AppendNode ignores null, so a node whose Clone yields nothing is left out.
  for (const ListNODE* n = other.head; n; n = n->next) AppendNode(n->Clone());
}

void VirLIST::MoveFrom(VirLIST& other) {
  // Nodes are relinked, not copied, so pointers to them stay valid and the cost does not grow with
  // the length.
  if (other.count == 0 || !other.head) return;
  if (tail) {
    tail->next = other.head;
    other.head->prev = tail;
  } else {
    head = other.head;
  }
  tail = other.tail;
  count += other.count;
  other.count = 0;
  other.head = other.tail = nullptr;
}

void VirLIST::MoveRangeTo(VirLIST& target, int32_t first, int32_t last) {
  // Clamps the range: 3 to 9 in a list of five becomes 3 to 4. In an empty list last becomes -1
  // and nothing moves.
  if (first < 0) first = 0;
  if (last >= count) last = count - 1;
  if (last < first) return;
  ListNODE* a = NodeAt(first);
  ListNODE* b = NodeAt(last);
  // Closes the gap here first, while a->prev and b->next still name the outer neighbours; both are
  // overwritten below.
  if (a->prev)
    a->prev->next = b->next;
  else
    head = b->next;
  if (b->next)
    b->next->prev = a->prev;
  else
    tail = a->prev;
  count -= last - first + 1;
  a->prev = target.tail;
  b->next = nullptr;
  if (target.tail)
    target.tail->next = a;
  else
    target.head = a;
  target.tail = b;
  target.count += last - first + 1;
}
