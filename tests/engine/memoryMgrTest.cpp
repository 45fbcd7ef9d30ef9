/*
 * Drives a gfxHostMemoryMgr through alloc and free and checks the books it keeps: blocks, bytes,
 * peak and refusals per category, plus request numbers that run across the categories. Frees that
 * do not match and reports of outstanding blocks are judged by their log entries, so the fixture
 * turns on the capture of the process-wide log and empties it around each test. Tests hand their
 * blocks back before they end, with the category they were obtained in. The last test looks at the
 * global manager instead of the fixture's own.
 */
#include "engine/gfxHostMemory.h"
#include "engine/gfxHostLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Each test works on its own manager, so nothing the rest of the process holds interferes.
class MemoryMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfxHostLog::setCapture(true);
        gfxHostLog::clearCapture();
        gfxHostLog::setTerminal(nullptr, false);
    }
    void TearDown() override { gfxHostLog::clearCapture(); }

    // googletest builds a new fixture object for each test, so counters and request numbering
    // start afresh and a test can name exact request numbers.
    gfxHostMemoryMgr memory;
};

TEST_F(MemoryMgrTest, AccountsBlocksBytesAndPeakPerCategory) {
    void* a = memory.alloc(1, 100);
    void* b = memory.alloc(1, 28);
    void* c = memory.alloc(2, 7);
    ASSERT_TRUE(a && b && c);
    std::memset(a, 0xAB, 100); // the block is really that large (sanitizers check)
    EXPECT_EQ(memory.free(1, a), 0);
    void* d = memory.alloc(1, 10);

    // Category 1 peaks at 100 + 28 = 128 bytes; freeing a leaves 28, and d brings it to 38 in two
    // blocks. Its allocations stay at 3 because a free does not lower them, while requestCount is
    // 4 as it also counts the request in category 2.
    const gfxHostMemoryMgr::CategoryStats one = memory.stats(1);
    EXPECT_EQ(one.blocks, 2u);
    EXPECT_EQ(one.bytes, 38u);
    EXPECT_EQ(one.peakBytes, 128u);
    EXPECT_EQ(one.allocations, 3u);
    EXPECT_EQ(memory.stats(2).bytes, 7u);
    EXPECT_EQ(memory.stats(0).blocks, 0u);
    EXPECT_EQ(memory.outstandingBlocks(), 3u);
    EXPECT_EQ(memory.requestCount(), 4u);

    for (void* block : {b, d})
        EXPECT_EQ(memory.free(1, block), 0);
    EXPECT_EQ(memory.free(2, c), 0);
    EXPECT_EQ(memory.outstandingBlocks(), 0u);
    // The peak is a high-water mark: it stays at 128 with no block left.
    EXPECT_EQ(memory.stats(1).peakBytes, 128u);
    EXPECT_EQ(memory.wrongCategoryFrees(), 0u);
    EXPECT_TRUE(gfxHostLog::captured().empty());
}

TEST_F(MemoryMgrTest, ZeroByteRequestsGiveDistinctBlocks) {
    void* a = memory.alloc(0, 0);
    void* b = memory.alloc(0, 0);
    ASSERT_TRUE(a && b);
    // Two live blocks need different addresses even at size zero, as free finds a block by its
    // address.
    EXPECT_NE(a, b);
    EXPECT_EQ(memory.stats(0).blocks, 2u);
    memory.free(0, a);
    memory.free(0, b);
}

TEST_F(MemoryMgrTest, WrongCategoryAndUnknownFreesAreCaughtAndLeaveTheBlockAlone) {
    void* block = memory.alloc(1, 16);
    ASSERT_NE(block, nullptr);
    int local = 0;
    struct Case {
        int category;
        void* block;
        const char* logged;
    } cases[] = {
        {2, block, "obtained in 1"},
        {1, &local, "unknown block"},
    };
    // The capture is emptied for each case, so exactly one entry at level 2 must come from the
    // free under test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        gfxHostLog::clearCapture();
        EXPECT_LT(memory.free(c.category, c.block), 0);
        ASSERT_EQ(gfxHostLog::captured().size(), 1u);
        EXPECT_EQ(gfxHostLog::captured()[0].level, 2);
        EXPECT_NE(gfxHostLog::captured()[0].text.find(c.logged), std::string::npos)
            << gfxHostLog::captured()[0].text;
    }
    EXPECT_EQ(memory.wrongCategoryFrees(), 2u);
    EXPECT_EQ(memory.stats(1).blocks, 1u);
    EXPECT_EQ(memory.stats(1).bytes, 16u);
    // Still a valid block of its category: a wrong free must not have released it.
    std::memset(block, 0, 16);
    EXPECT_EQ(memory.free(1, block), 0);
    // The block has left the books after the first free, so its address is now as unknown as that
    // of a local variable, and the wrong-free count goes from 2 to 3.
    EXPECT_EQ(memory.free(1, block), -1) << "a second free of the same block is an unknown block";
    EXPECT_EQ(memory.wrongCategoryFrees(), 3u);
}

TEST_F(MemoryMgrTest, RefusesTheKthRequestOnce) {
    // Requests are numbered from 1 across the categories. The loop asks in categories 1, 0, 1, 0,
    // 1, so the third request falls in category 1; the fourth and fifth succeed because the
    // refusal is spent.
    memory.refuseRequest(3);
    std::vector<std::pair<int, void*>> blocks;
    for (int i = 1; i <= 5; ++i) {
        void* block = memory.alloc(i % 2, 8);
        EXPECT_EQ(block == nullptr, i == 3) << "request " << i;
        if (block) blocks.emplace_back(i % 2, block);
    }
    EXPECT_EQ(memory.stats(1).refusals, 1u); // request 3 was in category 1
    // A refused request still takes a number, so five are counted though four blocks exist.
    EXPECT_EQ(memory.requestCount(), 5u);
    for (const auto& block : blocks)
        EXPECT_EQ(memory.free(block.first, block.second), 0);
}

TEST_F(MemoryMgrTest, RefusesEveryRequestOfACategoryUntilTurnedOff) {
    memory.refuseCategory(2);
    EXPECT_EQ(memory.alloc(2, 4), nullptr);
    EXPECT_EQ(memory.alloc(2, 4), nullptr);
    void* other = memory.alloc(1, 4);
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(memory.stats(2).refusals, 2u);
    // -1 is no valid category, which makes it the value that turns the refusal off.
    memory.refuseCategory(-1);
    void* granted = memory.alloc(2, 4);
    EXPECT_NE(granted, nullptr);
    memory.free(1, other);
    memory.free(2, granted);

    // The refusal is set again first, so that the grant after resetCounters shows the reset
    // dropped it.
    memory.refuseCategory(2);
    memory.resetCounters();
    void* afterReset = memory.alloc(2, 4);
    EXPECT_NE(afterReset, nullptr) << "resetCounters forgets refusals";
    memory.free(2, afterReset);
}

TEST_F(MemoryMgrTest, InvalidCategoriesAreRefused) {
    // These are the values just outside both ends of the valid range, 0 to kCategoryCount - 1.
    for (int category : {-1, gfxHostMemoryMgr::kCategoryCount})
        EXPECT_EQ(memory.alloc(category, 4), nullptr) << category;
    EXPECT_EQ(memory.outstandingBlocks(), 0u);
}

TEST_F(MemoryMgrTest, ReportsWhatIsOutstanding) {
    EXPECT_EQ(memory.reportOutstanding(), 0u);
    EXPECT_TRUE(gfxHostLog::captured().empty());

    void* a = memory.alloc(1, 10);
    void* b = memory.alloc(1, 20);
    void* c = memory.alloc(3, 5);
    // The return value counts blocks (3), while the log gets one entry per category that holds any
    // (2), in ascending category order. The numbers in brackets are the request numbers of the
    // blocks still held.
    EXPECT_EQ(memory.reportOutstanding(), 3u);
    ASSERT_EQ(gfxHostLog::captured().size(), 2u);
    for (const gfxHostLog::Entry& entry : gfxHostLog::captured())
        EXPECT_EQ(entry.level, 2);
    EXPECT_EQ(gfxHostLog::stripMarkup(gfxHostLog::captured()[0].text),
              "MemoryMgr: category 1: 2 blocks, 30 bytes outstanding (requests 1, 2)\n");
    EXPECT_EQ(gfxHostLog::stripMarkup(gfxHostLog::captured()[1].text),
              "MemoryMgr: category 3: 1 blocks, 5 bytes outstanding (requests 3)\n");
    memory.free(1, a);
    memory.free(1, b);
    memory.free(3, c);
}

TEST(MemoryMgrGlobal, DefaultManagerExistsFromStart) {
    ASSERT_NE(g_MemoryPtr, nullptr);
}

} // namespace
