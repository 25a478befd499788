// corvane-strong's worker records and the pool of helper threads.
#include "strong/thread.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <system_error>

namespace strong {

namespace {

// How long a helper stays awake after a search before it parks.
constexpr std::chrono::milliseconds HELPER_AWAKE{25};

// A breath in a wait loop: lets the core's other hardware thread run.
inline void relax() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

std::unique_ptr<Worker> new_worker(Engine& engine, int index) {
    auto w = std::make_unique<Worker>();
    w->engine = &engine;
    w->run = nullptr;
    w->index = index;
    init_position(w->position);
    init_storage(w->storage);
    w->heuristics = Heuristics{};
    w->continuation.reset(new ContinuationRow[CONTINUATION_ROWS]());
    w->nodes = 0;
    w->shared_nodes.store(0, std::memory_order_relaxed);
    w->tb_hits.store(0, std::memory_order_relaxed);
    w->seldepth = 0;
    w->root_ply = 0;
    w->iteration_depth = 0;
    for (std::vector<MoveEntry>& list : w->held) list.reserve(LIST_RESERVE);
    w->held_count = 0;
    forget_moves(*w);
    return w;
}

// A helper's life: parked until a round wakes it, then the round's job when
// it is among the round's searching workers and the round is still open. It
// starts between searches, with the rounds before it already seen: none of
// them is its to run. On a loaded machine a woken thread may wait
// milliseconds for a core; by then the main thread may have answered, and a
// helper that began the search only to see its stop would make the answer
// wait for it (helpers woke 1.3 ms late on average beside the data
// generator's games, at 3 ms a move).
//
// Before it parks, a helper waits awake for a short while: at a fast clock
// the next search comes within milliseconds, and on a loaded machine waking
// a parked thread then costs more than the thread brings (the woken thread,
// put where the main thread ran, took its core for milliseconds in about one
// search of twelve; at 0.5 s a game two threads scored 47.5 % against one
// parked, 64 % awake).
void helper_loop(Pool* pool, Worker* w, uint64_t seen) {
    std::unique_lock<std::mutex> lock(pool->mutex);
    for (;;) {
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + HELPER_AWAKE;
        while (!pool->closing.load(std::memory_order_acquire) && pool->round.load(std::memory_order_acquire) == seen &&
               std::chrono::steady_clock::now() < until)
            relax();
        lock.lock();
        pool->wake.wait(lock, [&] { return pool->closing || pool->round != seen; });
        if (pool->closing) return;
        seen = pool->round;
        if (w->index >= pool->searching || !pool->open) continue;
        ++pool->running;
        void (*job)(Worker&) = pool->job;
        lock.unlock();
        job(*w);
        lock.lock();
        if (--pool->running == 0) pool->done.notify_all();
    }
}

void stop_helpers(Pool& pool) {
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.closing = true;
    }
    pool.wake.notify_all();
    for (std::thread& t : pool.helpers) t.join();
    pool.helpers.clear();
    pool.closing = false;
}

}  // namespace

void forget_moves(Worker& w) {
    std::fill(std::begin(w.stack), std::end(w.stack), StackEntry{});
    std::fill(&w.pv[0][0], &w.pv[0][0] + sizeof(w.pv) / sizeof(w.pv[0][0]), nullptr);
    std::fill(std::begin(w.pv_length), std::end(w.pv_length), 0);
    w.root_excluded.clear();
    w.root_nodes.clear();
    for (RootLine& line : w.lines) line.moves.clear();
    for (RootLine& line : w.found) line.moves.clear();
}

void clear_heuristics(Worker& w) {
    w.heuristics = Heuristics{};
    std::fill_n(&w.continuation[0][0], size_t(CONTINUATION_ROWS) * CONTINUATION_ROWS, int16_t(0));
}

void pool_resize(Pool& pool, Engine& engine, int threads, std::ostream& out) {
    threads = std::max(threads, 1);
    stop_helpers(pool);
    while (int(pool.workers.size()) > threads) pool.workers.pop_back();
    while (int(pool.workers.size()) < threads) pool.workers.push_back(new_worker(engine, int(pool.workers.size())));
    for (size_t i = 1; i < pool.workers.size(); ++i) {
        try {
            pool.helpers.emplace_back(helper_loop, &pool, pool.workers[i].get(), pool.round.load());
        } catch (const std::system_error&) {
            out << "info string could not start search thread " << i + 1 << "; searching on " << i << std::endl;
            pool.workers.resize(i);
            break;
        }
    }
}

void pool_close(Pool& pool) {
    stop_helpers(pool);
    pool.workers.clear();
}

void pool_start(Pool& pool, int searching, void (*job)(Worker& w)) {
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.searching = std::min(searching, int(pool.workers.size()));
        pool.open = true;
        pool.job = job;
        ++pool.round;
    }
    if (pool.searching > 1) pool.wake.notify_all();
}

void pool_wait(Pool& pool) {
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.open = false;
    pool.done.wait(lock, [&] { return pool.running == 0; });
}

}  // namespace strong
