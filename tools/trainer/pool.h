// A fixed set of threads that run one job at a time, each with its thread's
// number; the caller's thread is number 0, so a pool of one runs the job in
// place. The trainer hands it two jobs a batch (the gradients, then the
// update), so a job's start and end are a mutex and two condition variables,
// a few microseconds against milliseconds of work.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct WorkerPool {
    int size = 1;                        // threads, the caller's included
    std::vector<std::thread> threads;    // size - 1 of them
    std::mutex mutex;
    std::condition_variable wake, finished;
    const std::function<void(int)>* job = nullptr;
    unsigned long generation = 0;        // counts jobs, so that a thread runs each once
    int busy = 0;                        // threads still in the present job
    bool quit = false;
};

// threads <= 0: one per core.
void start_pool(WorkerPool& pool, int threads);
// job(i) for every i in 0..size-1 at once; returns when all have returned.
void run_pool(WorkerPool& pool, const std::function<void(int)>& job);
void stop_pool(WorkerPool& pool);
int default_threads();
