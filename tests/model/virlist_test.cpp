/*
 * Exercises the linked list VirLIST and the raw read and write functions. NumLIST carries a number
 * in each node, so a test can compare the order of a whole list as a vector, while CheckLinks
 * verifies the chain beneath it. Lists own their nodes; a node that is detached passes to the
 * caller. The raw transfer tests install callbacks that are shared by all callers, so they must be
 * taken out again before real descriptors are used.
 */
#include "model/virlist.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>

#include "model/rawio.h"

namespace {

struct NumNODE : ListNODE {
  int value = 0;
  // Copies the value only. The new node belongs to no list until the caller links it.
  ListNODE* Clone() const override {
    auto* n = new NumNODE;
    n->value = value;
    return n;
  }
};

struct NumLIST : MyLIST0<NumNODE> {
  // Clearing happens here because virtual calls made later, from a base destructor, would no
  // longer reach this class's overrides.
  ~NumLIST() override { Clear(); }
  ListNODE* NewNode() override { return new NumNODE; }
  size_t GetNodeSize() const override { return sizeof(NumNODE); }
  void Fill(std::initializer_list<int> values) {
    for (int v : values) AppendNew()->value = v;
  }
  std::vector<int> Values() const {
    std::vector<int> out;
    for (NumNODE* n = First(); n; n = Next(n)) out.push_back(n->value);
    return out;
  }
  // head.prev and tail.next are null, the links agree both ways and count matches.
  void CheckLinks() const {
    ASSERT_EQ(head == nullptr, count == 0);
    if (head) { EXPECT_EQ(head->prev, nullptr); }
    if (tail) { EXPECT_EQ(tail->next, nullptr); }
    int n = 0;
    for (ListNODE* p = head; p; p = p->next, ++n) {
      // Each forward link is checked against the link back, and the node without a successor must
      // be the tail.
      if (p->next) { EXPECT_EQ(p->next->prev, p); }
      if (!p->next) { EXPECT_EQ(p, tail); }
    }
    EXPECT_EQ(n, count);
  }
};

struct NullCloneNODE : ListNODE {
  ListNODE* Clone() const override { return nullptr; }
};
// Its nodes refuse to be cloned, which lets a test see what CopyFrom does with a null clone.
struct NullCloneLIST : VirLIST {
  ~NullCloneLIST() override { Clear(); }
  ListNODE* NewNode() override { return new NullCloneNODE; }
  size_t GetNodeSize() const override { return sizeof(NullCloneNODE); }
};

TEST(VirLIST, InsertAtAppendsOutsideTheRangeAndLinksInside) {
  NumLIST list;
  list.InsertAt(0, nullptr)->prev = nullptr;
  EXPECT_EQ(list.head, list.tail);
  static_cast<NumNODE*>(list.head)->value = 1;
  // Positions outside the list append, so -1 and count + 5 give 1, 2, 3. Inserting at 0 then gives
  // 0, 1, 2, 3, and 9 at position 2 lands before the 2.
  static_cast<NumNODE*>(list.InsertAt(-1, nullptr))->value = 2;
  static_cast<NumNODE*>(list.InsertAt(list.count + 5, nullptr))->value = 3;
  static_cast<NumNODE*>(list.InsertAt(0, nullptr))->value = 0;
  static_cast<NumNODE*>(list.InsertAt(2, nullptr))->value = 9;
  EXPECT_EQ(list.Values(), (std::vector<int>{0, 1, 9, 2, 3}));
  list.CheckLinks();
}

TEST(VirLIST, DeleteAndDetachKeepLinks) {
  NumLIST list;
  list.Clear();
  EXPECT_EQ(list.count, 0);
  list.Fill({1});
  // Removing the only node has to reset both head and tail.
  list.DeleteLast();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);
  list.Fill({1, 2, 3, 4});
  list.DeleteAt(7);
  list.DeleteAt(-1);
  // Position 4 is one past the last of four nodes, so nothing is detached.
  EXPECT_EQ(list.DetachAt(4), nullptr);
  // The detached node is now the caller's to delete, hence the unique_ptr. 1, 3, 4 remain, and
  // DeleteLast drops the 4.
  std::unique_ptr<ListNODE> two(list.DetachAt(1));
  EXPECT_EQ(static_cast<NumNODE*>(two.get())->value, 2);
  list.DeleteLast();
  EXPECT_EQ(list.Values(), (std::vector<int>{1, 3}));
  EXPECT_EQ(list.IndexOf(two.get()), -1);
  EXPECT_EQ(list.IndexOf(list.tail), 1);
  EXPECT_EQ(list.NodeAt(2), nullptr);
  list.CheckLinks();
}

TEST(VirLIST, MoveRangeClampsAndMovesOneChain) {
  struct Case {
    int first, last;
    std::vector<int> left, moved;
  };
  // Both ends are included and are clamped to the list, so -3 to 100 means 0 to 3. A range whose
  // first lies after its last moves nothing. Moved nodes go behind the 9 in their old order.
  const Case cases[] = {
      {-3, 100, {}, {9, 1, 2, 3, 4}},
      {3, 1, {1, 2, 3, 4}, {9}},
      {1, 2, {1, 4}, {9, 2, 3}},
      {0, 0, {2, 3, 4}, {9, 1}},
      {3, 3, {1, 2, 3}, {9, 4}},
  };
  for (const Case& c : cases) {
    NumLIST source, target;
    source.Fill({1, 2, 3, 4});
    target.Fill({9});
    source.MoveRangeTo(target, c.first, c.last);
    EXPECT_EQ(source.Values(), c.left) << c.first << ".." << c.last;
    EXPECT_EQ(target.Values(), c.moved) << c.first << ".." << c.last;
    source.CheckLinks();
    target.CheckLinks();
  }
}

TEST(VirLIST, MoveFromAndCopyFrom) {
  NumLIST a, b, empty;
  a.Fill({1, 2});
  b.Fill({3});
  a.MoveFrom(b);
  a.MoveFrom(empty);
  EXPECT_EQ(a.Values(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(b.count, 0);
  EXPECT_EQ(b.head, nullptr);
  empty.MoveFrom(a);
  EXPECT_EQ(empty.Values(), (std::vector<int>{1, 2, 3}));
  NumLIST copy;
  copy.CopyFrom(empty);
  EXPECT_EQ(copy.Values(), (std::vector<int>{1, 2, 3}));
  // Copying must make new nodes; sharing them would have both lists delete the same memory.
  EXPECT_NE(copy.head, empty.head);
  copy.CheckLinks();

  NullCloneLIST nulls, nullCopy;
  nulls.AppendNew();
  nulls.AppendNew();
  nullCopy.CopyFrom(nulls);
  // A null clone is left out, so the copy stays empty instead of holding null links.
  EXPECT_EQ(nullCopy.count, 0);
  EXPECT_EQ(nullCopy.head, nullptr);
}

TEST(VirLIST, FreshNodesAreZeroFilled) {
  struct RawNODE : ListNODE {
    int untouched;  // no initialiser on purpose
    ListNODE* Clone() const override { return nullptr; }
  };
  for (int i = 0; i < 4; ++i) {
    // Written without parentheses, so the language itself does not zero the number; the zero has
    // to come from how the node's memory is obtained.
    std::unique_ptr<RawNODE> n(new RawNODE);
    EXPECT_EQ(n->untouched, 0);
    // Leaves a mark in the memory before it is freed. If the next round gets the same block
    // uncleared, it would read 77.
    n->untouched = 77;
  }
}

// Stands in for both reading and writing: it handles at most three bytes and returns how many. It
// fills the buffer in either role.
size_t GiveThree(void*, void* buffer, size_t n) {
  std::memset(buffer, 0xAB, n < 3 ? n : 3);
  return n < 3 ? n : 3;
}

TEST(RawIo, ShortTransfersThrowTheirCode) {
  SetRawIoCallbacks(nullptr, &GiveThree, &GiveThree);
  uint8_t buf[4];
  try {
    // Four bytes are asked for and three arrive, so the call throws its code as a plain int. The
    // descriptor -1 shows that the callback did the transfer.
    RawRead(-1, buf, 4);
    FAIL() << "no exception";
  } catch (int code) {
    EXPECT_EQ(code, 0x8010);
  }
  try {
    RawWrite(-1, buf, 4);
    FAIL() << "no exception";
  } catch (int code) {
    EXPECT_EQ(code, 0x8011);
  }
  RawRead(-1, buf, 3);
  EXPECT_EQ(buf[2], 0xAB);
  // A length of zero gives a null pointer and no exception.
  EXPECT_EQ(RawReadAlloc(-1, 0), nullptr);
  // Takes the callbacks out, so the next call meets the invalid descriptor itself. The pipe test
  // below also relies on this.
  SetRawIoCallbacks(nullptr, nullptr, nullptr);
  EXPECT_THROW(RawRead(-1, buf, 1), int);
}

TEST(RawIo, FileDescriptorShortRead) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "abc", 3), 3);
  // The write end must be closed first; otherwise the read would wait for a fourth byte instead of
  // reaching the end.
  close(fds[1]);
  uint8_t buf[4];
  EXPECT_THROW(RawRead(fds[0], buf, 4), int);
  close(fds[0]);
}

}  // namespace
