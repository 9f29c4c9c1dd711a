#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/MemBuffer.h"

namespace {
class MemBufferTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(MemBufferInit(&buffer), 0); }
    void TearDown() override { MemBufferDispose(&buffer); }
    uint32_t ChunkCount() {
        uint32_t n = 0;
        for (SLinkElement* e = buffer.chunks.head; e; e = e->next) n++;
        return n;
    }
    MemBuffer buffer;
};
}  // namespace

TEST_F(MemBufferTest, GrowsByWholeMegabyteChunks) {
    ASSERT_EQ(MemBufferSetLength(&buffer, 10), 0);
    EXPECT_EQ(buffer.capacity, kMemBufferMinChunk);
    EXPECT_EQ(ChunkCount(), 1u);
    ASSERT_EQ(MemBufferSetLength(&buffer, 2 * kMemBufferMinChunk), 0);
    EXPECT_EQ(buffer.capacity, 2 * kMemBufferMinChunk);
    EXPECT_EQ(ChunkCount(), 2u);
    EXPECT_EQ(MemBufferGetSize(&buffer), 2 * kMemBufferMinChunk);
}

struct ReadCase {
    uint32_t offset;
    uint32_t count;
    OSStatus status;
    uint32_t delivered;
};
class MemBufferReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(MemBufferReadTest, ReadsAreCutAtTheLength) {
    // A 100-byte buffer over two adopted chunks of 60 and 40 bytes: reads cross
    // the chunk boundary.
    MemBuffer b;
    MemBufferInit(&b);
    std::vector<uint8_t> first(60), second(40);
    for (int i = 0; i < 60; i++) first[i] = uint8_t(i);
    for (int i = 0; i < 40; i++) second[i] = uint8_t(60 + i);
    ASSERT_EQ(MemBufferAdoptData(&b, first.data(), 60, 60, true), 0);
    EXPECT_EQ(MemBufferAdoptData(&b, second.data(), 40, 40, true), supParamErr);  // has a chunk already
    auto* extra = static_cast<MemBufferChunk*>(calloc(1, sizeof(MemBufferChunk)));
    extra->data = second.data(), extra->size = 40, extra->notOwned = 1;
    SLinkListAppend(&b.chunks, &extra->next);
    b.capacity = b.length = 100;

    const ReadCase& c = GetParam();
    std::vector<uint8_t> out(c.count + 1, 0xFF);
    uint32_t got = 99;
    EXPECT_EQ(MemBufferRead(&b, c.offset, out.data(), c.count, &got), c.status);
    EXPECT_EQ(got, c.delivered);
    for (uint32_t i = 0; i < c.delivered; i++) EXPECT_EQ(out[i], uint8_t(c.offset + i));
    EXPECT_EQ(out[c.delivered], 0xFF);
    MemBufferDispose(&b);
}
INSTANTIATE_TEST_SUITE_P(Cases, MemBufferReadTest,
                         ::testing::Values(ReadCase{95, 10, supEOFErr, 5}, ReadCase{55, 10, 0, 10},
                                           ReadCase{60, 40, 0, 40}, ReadCase{100, 1, supEOFErr, 0},
                                           ReadCase{101, 1, supParamErr, 0}, ReadCase{0, 0, 0, 0}));

TEST_F(MemBufferTest, WritesMayStartAtTheEndButNotBeyond) {
    uint32_t n = 0;
    ASSERT_EQ(MemBufferWrite(&buffer, 0, "hello", 5, &n), 0);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(MemBufferWrite(&buffer, 5, " world", 6, &n), 0);
    EXPECT_EQ(MemBufferWrite(&buffer, 12, "x", 1, &n), supParamErr);
    EXPECT_EQ(MemBufferGetSize(&buffer), 11u);
    char out[12] = {};
    EXPECT_EQ(MemBufferRead(&buffer, 0, out, 11, &n), 0);
    EXPECT_STREQ(out, "hello world");
}

TEST_F(MemBufferTest, ChainShorterThanTheLengthIsAnIOError) {
    char data[8] = "abcdefg";
    ASSERT_EQ(MemBufferAdoptData(&buffer, data, 8, 8, true), 0);
    buffer.length = 12;  // damaged: claims more than its chunks hold
    char out[12];
    uint32_t n = 0;
    EXPECT_EQ(MemBufferRead(&buffer, 4, out, 8, &n), supIOErr);
    EXPECT_EQ(n, 4u);
    buffer.length = 8;
}

TEST_F(MemBufferTest, WrongMagicIsRefused) {
    MemBuffer bad{};
    uint32_t n = 7;
    EXPECT_EQ(MemBufferDispose(&bad), supParamErr);
    EXPECT_EQ(MemBufferRead(&bad, 0, &n, 1, &n), supParamErr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(MemBufferSetLength(&bad, 3), supParamErr);
    EXPECT_EQ(MemBufferGetSize(&bad), 0u);
}

// ---- lists and queues ----

namespace {
struct Node {
    SLinkElement link;
    int value;
};
std::vector<int> Values(SLinkList& list) {
    std::vector<int> v;
    for (SLinkElement* e = list.head; e; e = e->next) v.push_back(reinterpret_cast<Node*>(e)->value);
    return v;
}
}  // namespace

TEST(LinkedListTest, PushAppendRemoveAndPop) {
    SLinkList list;
    SLinkListInit(&list);
    Node n1{{nullptr}, 1}, n2{{nullptr}, 2}, n3{{nullptr}, 3}, stray{{nullptr}, 9};
    SLinkListAppend(&list, &n2.link);
    SLinkListPush(&list, &n1.link);
    SLinkListAppend(&list, &n3.link);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));
    SLinkListRemove(&list, &stray.link);  // not in the list: nothing
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));
    SLinkListRemove(&list, &n2.link);
    EXPECT_EQ(n2.link.next, nullptr);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3}));
    EXPECT_EQ(SLinkListPop(&list), &n1.link);
    EXPECT_EQ(SLinkListPop(&list), &n3.link);
    EXPECT_EQ(SLinkListPop(&list), nullptr);
}

TEST(LinkedListTest, DoublyLinkedRemoveKeepsEndsRight) {
    DLinkList list;
    DLinkListInit(&list);
    DLinkElement a{}, b{}, c{};
    DLinkListPushFront(&list, &c);
    DLinkListPushFront(&list, &b);
    DLinkListPushFront(&list, &a);
    DLinkListRemove(&list, &c);
    EXPECT_EQ(list.tail, &b);
    DLinkListRemove(&list, &a);
    EXPECT_EQ(list.head, &b);
    EXPECT_EQ(b.prev, nullptr);
    DLinkListRemove(&list, &b);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    DLinkListRemove(&list, nullptr);
}

TEST(QueueTest, RemoveFirstClearsTheTailWhenEmptied) {
    QHdr q{};
    QElem a{}, b{};
    QueueAppend(&a, &q);
    QueueAppend(&b, &q);
    EXPECT_EQ(QueueRemoveFirst(&q), &a);
    EXPECT_EQ(q.qTail, &b);
    EXPECT_EQ(QueueRemoveFirst(&q), &b);
    EXPECT_EQ(q.qTail, nullptr);
    EXPECT_EQ(QueueRemoveFirst(&q), nullptr);
}

TEST(QueueTest, RequestIsCompletedAtMostOnce) {
    MPQHdr requests;
    MPQHdrInit(&requests);
    static int completions;
    completions = 0;
    QueuedRequest r{};
    r.completionProc = [](QueuedRequest*) { completions++; };
    MPQueueEnqueue(&r.link, &requests);
    EXPECT_EQ(MPQHdrFirst(&requests), &r.link);
    QueueCompleteRequest(&requests, &r, -39);
    QueueCompleteRequest(&requests, &r, 0);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(r.result, -39);
    EXPECT_EQ(MPQHdrFirst(&requests), nullptr);
    EXPECT_EQ(MPQueueDequeue(nullptr, &requests), -1);
}
