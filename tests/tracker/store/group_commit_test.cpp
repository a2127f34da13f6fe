/*
 * Checks that GroupCommitStore gathers requests from many threads into shared writes and hands
 * each caller its own outcome. GatedStore is the inner store and holds every write until open is
 * called. Both tests run in the same order: one thread records a request, waitForGroups confirms
 * that this write has reached the inner store, further threads then queue behind it, and the gate
 * opens. Joining the threads must come after open, since their calls return only once their write
 * is through.
 */
#include "tracker/store/group_commit.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tracker {
namespace {

// A store whose first write waits until released, so that the requests arriving meanwhile
// queue up behind it; it answers each request with its endpoint and records the groups.
class GatedStore final : public Store {
public:
    // The group's size is noted before the wait, so waitForGroups can return while the write is
    // still held. Waiting gives up the mutex, which lets open and groups take it meanwhile. The
    // gate never closes again, so groups arriving after open pass straight through.
    std::vector<StoreOutcome> recordAll(std::span<const AcceptedRequest* const> requests) override {
        std::unique_lock lock(_mutex);
        _groups.push_back(requests.size());
        _entered.notify_all();
        _release.wait(lock, [this] { return _open; });
        std::vector<StoreOutcome> outcomes;
        for (const AcceptedRequest* r : requests) {
            StoreOutcome o;
            o.result = r->endpoint == "/refused" ? StoreResult::UnknownPlayer : StoreResult::Stored;
            o.answer = r->endpoint;
            outcomes.push_back(o);
        }
        return outcomes;
    }
    void waitForGroups(std::size_t n) {
        std::unique_lock lock(_mutex);
        _entered.wait(lock, [&] { return _groups.size() >= n; });
    }
    void open() {
        std::lock_guard lock(_mutex);
        _open = true;
        _release.notify_all();
    }
    std::vector<std::size_t> groups() {
        std::lock_guard lock(_mutex);
        return _groups;
    }

    std::size_t writers() const override { return 1; }
    // Store demands the overrides below; they return empty or zero results because the tests write
    // through record and recordAll alone.
    StoreOutcome initialize(std::int32_t, const InitializeFields&, const std::string&,
                            std::int64_t) override {
        return {};
    }
    std::int64_t purgeKeysBefore(std::int64_t) override { return 0; }
    std::vector<PlayerRow> players() const override { return {}; }
    std::optional<PlayerRow> player(std::int64_t) const override { return std::nullopt; }
    std::vector<ProgressRow> progressSteps() const override { return {}; }
    std::vector<StepTotal> progressByStep() const override { return {}; }
    std::vector<SessionRow> sessions() const override { return {}; }
    std::vector<EndpointCount> requestCounts() const override { return {}; }
    std::vector<RequestRow> requests() const override { return {}; }
    std::int64_t requestCount(const std::string&) const override { return 0; }
    std::int64_t keyCount() const override { return 0; }

private:
    std::mutex _mutex;
    std::condition_variable _entered, _release;
    std::vector<std::size_t> _groups;
    bool _open = false;
};

TEST(GroupCommitStore, RequestsQueuedDuringACommitGoInOneGroupAndEachGetsItsOwnOutcome) {
    auto inner = std::make_unique<GatedStore>();
    // Taken before the move: the pointer is handed over, but the object stays where it is, so the
    // reference holds for as long as store lives.
    GatedStore& gate = *inner;
    GroupCommitStore store(std::move(inner));

    AcceptedRequest first;
    first.endpoint = "/first";
    StoreOutcome firstOutcome;
    std::thread head([&] { firstOutcome = store.record(first); });
    gate.waitForGroups(1);  // the committer is now busy with the first request alone

    constexpr int kWaiting = 12;
    std::vector<AcceptedRequest> requests(kWaiting);
    std::vector<StoreOutcome> outcomes(kWaiting);
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiting; ++i) {
        // Indices 0, 3, 6 and 9 are refused and the other eight stored, so an outcome handed to
        // the wrong caller would show.
        requests[i].endpoint = i % 3 == 0 ? "/refused" : "/r" + std::to_string(i);
        threads.emplace_back([&, i] {
            outcomes[i] = store.record(requests[i]);
            ++answered;
        });
    }
    // None is answered before its group committed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(answered.load(), 0);
    gate.open();
    head.join();
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(firstOutcome.answer, "/first");
    for (int i = 0; i < kWaiting; ++i) {
        EXPECT_EQ(outcomes[i].answer, requests[i].endpoint) << i;
        EXPECT_EQ(outcomes[i].result, i % 3 == 0 ? StoreResult::UnknownPlayer : StoreResult::Stored) << i;
    }
    const std::vector<std::size_t> groups = gate.groups();
    // How the twelve split depends on timing, so only bounds are checked: the first request alone,
    // 1 + 12 = 13 in all, and fewer than 13 groups, which means that at least one group held
    // several requests.
    ASSERT_GE(groups.size(), 2u);
    EXPECT_EQ(groups[0], 1u);
    std::size_t total = 0;
    for (std::size_t g : groups) {
        total += g;
    }
    EXPECT_EQ(total, kWaiting + 1u);
    EXPECT_LT(groups.size(), kWaiting + 1u);  // the waiting ones shared commits
    EXPECT_EQ(store.groupedRequests(), kWaiting + 1u);
    EXPECT_EQ(store.groups(), groups.size());
}

// Callers that queue several requests at once, more in all than one group holds: each
// request is still woken, with its own outcome, whichever caller's request wakes it.
TEST(GroupCommitStore, CallersQueuingSeveralRequestsAtOnceEachGetTheirOwnOutcomes) {
    auto inner = std::make_unique<GatedStore>();
    GatedStore& gate = *inner;
    GroupCommitStore store(std::move(inner));

    AcceptedRequest first;
    first.endpoint = "/first";
    std::thread head([&] { store.record(first); });
    gate.waitForGroups(1);

    constexpr std::size_t kCallers = 40;
    constexpr std::size_t kEach = 7;  // 280 in all: past one group of kMaxGroup
    static_assert(kCallers * kEach > GroupCommitStore::kMaxGroup);
    // Sized in full before a caller starts and never resized, so the pointers collected in mine
    // stay valid.
    std::vector<std::vector<AcceptedRequest>> requests(kCallers, std::vector<AcceptedRequest>(kEach));
    std::vector<std::vector<StoreOutcome>> outcomes(kCallers);
    std::vector<std::thread> callers;
    for (std::size_t c = 0; c < kCallers; ++c) {
        std::vector<const AcceptedRequest*> mine;
        for (std::size_t i = 0; i < kEach; ++i) {
            requests[c][i].endpoint = "/c" + std::to_string(c) + "r" + std::to_string(i);
            mine.push_back(&requests[c][i]);
        }
        // mine is copied into the thread because the loop's own vector ends with the iteration.
        // Each thread writes just its own slot of outcomes, which needs no lock.
        callers.emplace_back([&, c, mine] { outcomes[c] = store.recordAll(mine); });
    }
    // Most callers have queued by then, so that the next groups are full ones.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate.open();
    head.join();
    for (auto& t : callers) {
        t.join();
    }
    for (std::size_t c = 0; c < kCallers; ++c) {
        ASSERT_EQ(outcomes[c].size(), kEach) << c;
        for (std::size_t i = 0; i < kEach; ++i) {
            EXPECT_EQ(outcomes[c][i].answer, requests[c][i].endpoint) << c << " " << i;
        }
    }
    EXPECT_EQ(store.groupedRequests(), kCallers * kEach + 1);
}

}  // namespace
}  // namespace tracker
