#pragma once
// Intrusive doubly linked lists: nodes carry their own links, a list holds the count and the
// two ends and owns its nodes. Each list class says which node class it makes.

#include <cstddef>
#include <cstdint>

// A heap block filled with zero bytes; null when memory is exhausted. Release with FreeBlock.
void* AllocZeroed(size_t size);
void FreeBlock(void* block);

class ListNODE {
 public:
  ListNODE() = default;
  ListNODE(const ListNODE&) : prev(nullptr), next(nullptr) {}
  ListNODE& operator=(const ListNODE&) = delete;
  virtual ~ListNODE() = default;

  // A new deep copy of this node, or null.
  virtual ListNODE* Clone() const = 0;

  // Nodes live in zero-filled blocks, so fields a constructor leaves alone read as zero.
  static void* operator new(size_t size);
  static void operator delete(void* block);

  ListNODE* prev = nullptr;
  ListNODE* next = nullptr;
};

class VirLIST {
 public:
  VirLIST() = default;
  VirLIST(const VirLIST&) = delete;
  VirLIST& operator=(const VirLIST&) = delete;
  virtual ~VirLIST() { Clear(); }

  virtual ListNODE* NewNode() = 0;
  virtual size_t GetNodeSize() const = 0;

  ListNODE* NodeAt(int32_t index) const;
  int32_t IndexOf(const ListNODE* node) const;
  ListNODE* AppendNew();
  ListNODE* InsertAt(int32_t index, ListNODE* node);
  void AppendNode(ListNODE* node);
  ListNODE* DetachAt(int32_t index);
  void Unlink(ListNODE* node);
  void DeleteAt(int32_t index);
  void DeleteLast();
  void Clear();
  void CopyFrom(const VirLIST& other);
  void MoveFrom(VirLIST& other);
  void MoveRangeTo(VirLIST& target, int32_t first, int32_t last);

  int32_t count = 0;
  ListNODE* head = nullptr;
  ListNODE* tail = nullptr;
};

// Typed access over a VirLIST whose nodes are all of class T.
template <class T>
class MyLIST0 : public VirLIST {
 public:
  T* NodeAt(int32_t index) const { return static_cast<T*>(VirLIST::NodeAt(index)); }
  T* First() const { return static_cast<T*>(head); }
  T* Last() const { return static_cast<T*>(tail); }
  static T* Next(const T* node) { return static_cast<T*>(node->next); }
  T* AppendNew() { return static_cast<T*>(VirLIST::AppendNew()); }
};
