// The pool that draws the images: bounded threads, a bounded queue served in order (cheap work
// first, and beside costly work), deadlines for waiting, failures handed back.

#include "server/RenderPool.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <string>

using namespace server;

namespace {

using namespace std::chrono_literals;

// Work that holds its thread until released.
struct Latch {
    std::promise<void> promise;
    std::shared_future<void> released = promise.get_future().share();
    void Release() { promise.set_value(); }
};

// Starts Run on a thread of its own; its result arrives in the future.
std::future<bool> RunAsync(RenderPool& pool, std::function<void()> work,
                           std::chrono::milliseconds wait = 10s, double cost = 0,
                           std::string client = {}) {
    return std::async(std::launch::async, [&pool, work = std::move(work), wait, cost, client] {
        return pool.Run(work, wait, cost, client);
    });
}

constexpr double kCostly = RenderPool::kCostlyPixels;

void WaitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000 && !condition(); ++i) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(condition());
}

TEST(RenderPool, DrawsOnItsOwnFewThreadsWhoeverAsks) {
    RenderPool pool(2, 64);
    std::mutex mutex;
    std::set<std::thread::id> drawers;
    std::vector<std::future<bool>> runs;
    for (int i = 0; i < 32; ++i) {
        runs.push_back(RunAsync(pool, [&] {
            const std::lock_guard<std::mutex> lock(mutex);
            drawers.insert(std::this_thread::get_id());
        }));
    }
    for (auto& run : runs) {
        EXPECT_TRUE(run.get());
    }
    EXPECT_LE(drawers.size(), 2u);
    EXPECT_EQ(drawers.count(std::this_thread::get_id()), 0u);
}

TEST(RenderPool, TurnsAwayWorkBeyondItsThreadsAndQueue) {
    RenderPool pool(1, 1);
    Latch latch;
    auto drawing = RunAsync(pool, [&] { latch.released.wait(); });
    WaitUntil([&] { return pool.Drawing() == 1; });
    std::atomic<int> ran{0};
    auto queued = RunAsync(pool, [&] { ++ran; });
    WaitUntil([&] { return pool.Waiting() == 1; });

    EXPECT_FALSE(pool.Run([&] { ++ran; }, 10s)); // the queue is full: at once, not run
    latch.Release();
    EXPECT_TRUE(drawing.get());
    EXPECT_TRUE(queued.get());
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(pool.Waiting(), 0);
}

TEST(RenderPool, WorkNotTakenInTimeIsNeverRun) {
    RenderPool pool(1, 8);
    Latch latch;
    auto drawing = RunAsync(pool, [&] { latch.released.wait(); });
    WaitUntil([&] { return pool.Drawing() == 1; });
    std::atomic<bool> ran{false};
    EXPECT_FALSE(pool.Run([&] { ran = true; }, 20ms));
    EXPECT_EQ(pool.Waiting(), 0);
    latch.Release();
    EXPECT_TRUE(drawing.get());
    EXPECT_TRUE(pool.Run([] {}, 10s)); // the pool goes on
    EXPECT_FALSE(ran.load());
}

TEST(RenderPool, ServesWaitingWorkInTheOrderItCame) {
    RenderPool pool(1, 16);
    Latch latch;
    auto drawing = RunAsync(pool, [&] { latch.released.wait(); });
    WaitUntil([&] { return pool.Drawing() == 1; });
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::future<bool>> runs;
    for (int i = 0; i < 5; ++i) {
        runs.push_back(RunAsync(pool, [&, i] {
            const std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
        }));
        WaitUntil([&] { return pool.Waiting() == i + 1; });
    }
    latch.Release();
    for (auto& run : runs) {
        EXPECT_TRUE(run.get());
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    drawing.get();
}

// One client asking for many images at once does not keep another's waiting behind all of
// them: the threads take turns between clients, each client's work in the order it came. A
// client arriving later starts level with the others, not ahead of them all.
TEST(RenderPool, ClientsTakeTurns) {
    RenderPool pool(1, 16);
    Latch latch;
    auto drawing = RunAsync(
        pool, [&] { latch.released.wait(); }, 10s, 0, "gate");
    WaitUntil([&] { return pool.Drawing() == 1; });
    std::mutex mutex;
    std::vector<std::string> order;
    std::vector<std::future<bool>> runs;
    const auto ask = [&](const std::string& client, int n) {
        runs.push_back(RunAsync(
            pool,
            [&, client, n] {
                const std::lock_guard<std::mutex> lock(mutex);
                order.push_back(client + std::to_string(n));
            },
            10s, 1000, client));
        WaitUntil([&, size = runs.size()] { return pool.Waiting() == static_cast<int>(size); });
    };
    for (int n = 1; n <= 4; ++n) {
        ask("a", n);
    }
    ask("b", 1);
    ask("b", 2);
    latch.Release();
    drawing.get();
    for (auto& run : runs) {
        EXPECT_TRUE(run.get());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "b1", "a2", "b2", "a3", "a4"}));
}

// Costly work never takes the last thread: a cheap image is drawn at once beside it, and
// waiting cheap work goes before waiting costly work, each in the order it came.
TEST(RenderPool, CheapWorkIsDrawnBesideCostlyWork) {
    RenderPool pool(2, 16);
    Latch latch;
    std::vector<std::future<bool>> costly;
    std::mutex mutex;
    std::vector<std::string> order;
    const auto note = [&](std::string what) {
        const std::lock_guard<std::mutex> lock(mutex);
        order.push_back(std::move(what));
    };
    costly.push_back(RunAsync(
        pool, [&] { latch.released.wait(); }, 10s, kCostly));
    WaitUntil([&] { return pool.Drawing() == 1; });
    for (int i = 0; i < 2; ++i) {
        costly.push_back(RunAsync(
            pool, [&, i] { note("costly " + std::to_string(i)); }, 10s, kCostly));
        WaitUntil([&] { return pool.Waiting() == i + 1; });
    }
    EXPECT_EQ(pool.Drawing(), 1) << "the second thread is kept for cheap work";
    // A cheap image, asked last, is drawn while the costly one still holds its thread.
    EXPECT_TRUE(pool.Run([&] { note("cheap"); }, 1s, kCostly / 2));
    EXPECT_EQ(pool.Waiting(), 2);
    latch.Release();
    for (auto& run : costly) {
        EXPECT_TRUE(run.get());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"cheap", "costly 0", "costly 1"}));
}

// Cheap work is admitted by the wait it can expect, not by the count of work waiting: beyond
// the count, what would be drawn in time waits; work of unknown or large cost is turned away.
TEST(RenderPool, CheapWorkWaitsWhileItWouldBeDrawnInTime) {
    RenderPool pool(1, 1);
    Latch latch;
    auto drawing = RunAsync(pool, [&] { latch.released.wait(); });
    WaitUntil([&] { return pool.Drawing() == 1; });
    std::atomic<int> ran{0};
    std::vector<std::future<bool>> cheap;
    for (int i = 0; i < 20; ++i) {
        cheap.push_back(RunAsync(
            pool, [&] { ++ran; }, 10s, 1000));
        WaitUntil([&] { return pool.Waiting() == i + 1; });
    }
    EXPECT_FALSE(pool.Run([&] { ++ran; }, 10s)) << "a cost not known counts";
    EXPECT_FALSE(pool.Run([&] { ++ran; }, 10s, kCostly)) << "costly work counts";
    EXPECT_FALSE(pool.Run([&] { ++ran; }, 10ms, kCostly / 2))
        << "cheap by kind, but not drawn within its short wait";
    latch.Release();
    for (auto& run : cheap) {
        EXPECT_TRUE(run.get());
    }
    EXPECT_EQ(ran.load(), 20);
    EXPECT_TRUE(drawing.get());
}

// Costly work is refused at once when the costly work ahead would keep it waiting longer than
// it may, and told how long that is: the pool has learnt what costly work takes.
TEST(RenderPool, CostlyWorkThatCouldOnlyTimeOutIsRefusedAtOnce) {
    RenderPool pool(2, 64);
    const double firstGuess = pool.ExpectedSeconds(kCostly);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(pool.Run([] { std::this_thread::sleep_for(300ms); }, 10s, kCostly));
    }
    EXPECT_GT(pool.ExpectedSeconds(kCostly), firstGuess * 1.5) << "learnt from what work took";
    Latch latch;
    std::vector<std::future<bool>> ahead;
    ahead.push_back(RunAsync(
        pool, [&] { latch.released.wait(); }, 10s, kCostly));
    WaitUntil([&] { return pool.Drawing() == 1; });
    for (int i = 0; i < 40; ++i) {
        ahead.push_back(RunAsync(
            pool, [] {}, 60s, kCostly));
        WaitUntil([&] { return pool.Waiting() == i + 1; });
    }
    // Forty pieces of some 0.2 s each wait for the one thread costly work may hold: the same
    // client's next would wait behind them all.
    double retryAfter = 0;
    bool ran = false;
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(pool.Run([&] { ran = true; }, 1500ms, kCostly, "", &retryAfter));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms) << "refused without waiting";
    EXPECT_FALSE(ran);
    EXPECT_GT(retryAfter, 1.5);
    // Another client's first piece takes its turn after one of theirs: it is not refused.
    bool lateRan = false;
    std::future<bool> late = RunAsync(
        pool, [&] { lateRan = true; }, 1500ms, kCostly, "late");
    WaitUntil([&] { return pool.Waiting() == 41; });
    // Cheap work is still drawn beside it at once.
    EXPECT_TRUE(pool.Run([&] { ran = true; }, 1s, kCostly / 100));
    EXPECT_TRUE(ran);
    latch.Release();
    EXPECT_TRUE(late.get());
    EXPECT_TRUE(lateRan);
    for (auto& run : ahead) {
        EXPECT_TRUE(run.get());
    }
}

// With one thread there is none to keep: costly work is drawn too.
TEST(RenderPool, OneThreadDrawsCostlyWorkToo) {
    RenderPool pool(1, 4);
    bool ran = false;
    EXPECT_TRUE(pool.Run([&] { ran = true; }, 1s, 100 * kCostly));
    EXPECT_TRUE(ran);
}

TEST(RenderPool, AFailureReachesTheCallerAndTheThreadLives) {
    RenderPool pool(1, 4);
    EXPECT_THROW(pool.Run([] { throw std::runtime_error("broken"); }, 10s), std::runtime_error);
    bool ran = false;
    EXPECT_TRUE(pool.Run([&] { ran = true; }, 10s));
    EXPECT_TRUE(ran);
}

} // namespace

// Threads start as work comes and end once idle, and what they kept per thread (a face's
// glyphs, here a counter) goes with them; work coming later starts a thread again.
TEST(RenderPool, IdleThreadsEndAndWorkStartsThemAgain) {
    RenderPool pool(3, 16, kCostly, 500ms);
    EXPECT_EQ(pool.Running(), 0) << "none before there is work";
    thread_local int drawnHere = 0;
    int before = -1;
    EXPECT_TRUE(pool.Run([&] { before = drawnHere++; }, 10s, 1));
    EXPECT_EQ(before, 0);
    EXPECT_TRUE(pool.Run([&] { before = drawnHere++; }, 10s, 1));
    EXPECT_EQ(before, 1) << "the same thread, still there";
    EXPECT_GE(pool.Running(), 1);
    WaitUntil([&] { return pool.Running() == 0; });
    EXPECT_TRUE(pool.Run([&] { before = drawnHere++; }, 10s, 1));
    EXPECT_EQ(before, 0) << "a new thread, with nothing kept";
    // As many at once as there is work, up to the pool's threads.
    Latch latch;
    std::vector<std::future<bool>> runs;
    for (int i = 0; i < 5; ++i) {
        runs.push_back(RunAsync(
            pool, [&] { latch.released.wait(); }, 10s, 1));
    }
    // (The runs are handed in from threads of their own: on a loaded machine the last may
    // come in well after the first are drawing.)
    WaitUntil([&] { return pool.Drawing() == 3 && pool.Waiting() == 2; });
    EXPECT_EQ(pool.Drawing(), 3);
    EXPECT_EQ(pool.Waiting(), 2);
    EXPECT_EQ(pool.Running(), 3);
    latch.Release();
    for (auto& run : runs) {
        EXPECT_TRUE(run.get());
    }
}
