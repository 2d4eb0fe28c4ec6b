// A small pool of worker threads for work that splits into independent
// tasks (building the pieces of a puzzle, painting bands of a picture).
//
// ParallelFor runs task(0) .. task(count - 1) on the workers and on the
// calling thread, and returns when every task that started has finished. Any
// thread may call it, also several at once and from inside a task: the
// caller always works on its own tasks, so nothing waits for a free worker.
// Tasks must not share what they write; which thread runs a task, and in
// which order, is not fixed.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TWorkerPool {
public:
    // threads counts the caller too: threads - 1 workers (none for 1).
    explicit TWorkerPool(unsigned threads = DefaultThreads());
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    unsigned Threads() const { return unsigned(FWorkers.size()) + 1; }

    // progress(done) runs on the calling thread only: after each task the
    // caller ran itself and, while it waits for the workers' last tasks,
    // about every 10 ms, and once at the end. Returning false starts no
    // further task; the running ones finish and ParallelFor returns false
    // (also when false comes at the end). The first exception a task throws
    // stops the rest the same way and is rethrown here. True when every task
    // ran and progress never said false.
    bool ParallelFor(size_t count, const std::function<void(size_t)>& task,
                     const std::function<bool(size_t done)>& progress = {});

    // The hardware's threads, at least 1.
    static unsigned DefaultThreads();

private:
    struct TJob;
    void WorkerLoop();
    // Runs one task of job if any is left; false when none was.
    static bool RunOne(TJob& job);

    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<std::shared_ptr<TJob>> FJobs; // jobs with tasks left to start
    bool FStopping = false;
    std::vector<std::thread> FWorkers;
};

// The pool the program shares, sized by the hardware, made at first use.
TWorkerPool& SharedWorkerPool();
