// The pool's threads: each waits for a job it has not run yet.
#include "tools/trainer/pool.h"

int default_threads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores ? int(cores) : 1;
}

namespace {

void worker(WorkerPool& pool, int index) {
    unsigned long seen = 0;
    for (;;) {
        const std::function<void(int)>* job;
        {
            std::unique_lock<std::mutex> lock(pool.mutex);
            pool.wake.wait(lock, [&] { return pool.quit || pool.generation != seen; });
            if (pool.quit) return;
            seen = pool.generation;
            job = pool.job;
        }
        (*job)(index);
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (--pool.busy == 0) pool.finished.notify_one();
    }
}

}  // namespace

void start_pool(WorkerPool& pool, int threads) {
    pool.size = threads > 0 ? threads : default_threads();
    for (int i = 1; i < pool.size; ++i) pool.threads.emplace_back(worker, std::ref(pool), i);
}

void run_pool(WorkerPool& pool, const std::function<void(int)>& job) {
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.job = &job;
        pool.busy = pool.size - 1;
        ++pool.generation;
    }
    pool.wake.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.finished.wait(lock, [&] { return pool.busy == 0; });
}

void stop_pool(WorkerPool& pool) {
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.quit = true;
    }
    pool.wake.notify_all();
    for (std::thread& t : pool.threads) t.join();
    pool.threads.clear();
    pool.size = 1;
    pool.quit = false;
}
