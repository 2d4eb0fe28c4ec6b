#include "platform/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>

struct TWorkerPool::TJob {
    const std::function<void(size_t)>* Task = nullptr;
    size_t Count = 0;
    std::atomic<size_t> Next{0};     // the next task to start
    std::atomic<size_t> Finished{0}; // tasks that have ended
    std::atomic<bool> Stop{false};   // cancelled or failed: start nothing more
    std::mutex Mutex;                // guards Error and the wake-up of the caller
    std::condition_variable Done;
    std::exception_ptr Error;
};

TWorkerPool::TWorkerPool(unsigned threads) {
    for (unsigned i = 1; i < std::max(threads, 1u); ++i)
        FWorkers.emplace_back([this] { WorkerLoop(); });
}

TWorkerPool::~TWorkerPool() {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FStopping = true;
    }
    FWake.notify_all();
    for (std::thread& t : FWorkers)
        t.join();
}

unsigned TWorkerPool::DefaultThreads() {
    return std::max(1u, std::thread::hardware_concurrency());
}

bool TWorkerPool::RunOne(TJob& job) {
    if (job.Stop.load(std::memory_order_relaxed)) return false;
    const size_t i = job.Next.fetch_add(1);
    if (i >= job.Count) return false;
    try {
        (*job.Task)(i);
    } catch (...) {
        std::lock_guard<std::mutex> lock(job.Mutex);
        if (!job.Error) job.Error = std::current_exception();
        job.Stop = true;
    }
    if (job.Finished.fetch_add(1) + 1 >= job.Count || job.Stop) {
        std::lock_guard<std::mutex> lock(job.Mutex);
        job.Done.notify_all();
    }
    return true;
}

void TWorkerPool::WorkerLoop() {
    for (;;) {
        std::shared_ptr<TJob> job;
        {
            std::unique_lock<std::mutex> lock(FMutex);
            FWake.wait(lock, [&] { return FStopping || !FJobs.empty(); });
            if (FStopping) return;
            job = FJobs.front();
            // a job whose every task has started leaves the queue
            if (job->Stop || job->Next.load() >= job->Count) {
                FJobs.pop_front();
                continue;
            }
        }
        RunOne(*job);
    }
}

bool TWorkerPool::ParallelFor(size_t count, const std::function<void(size_t)>& task,
                              const std::function<bool(size_t done)>& progress) {
    if (count == 0) return true;
    auto job = std::make_shared<TJob>();
    job->Task = &task;
    job->Count = count;
    if (!FWorkers.empty() && count > 1) {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FJobs.push_back(job);
        }
        FWake.notify_all();
    }
    bool cancelled = false;
    const auto report = [&] {
        if (progress && !cancelled && !progress(job->Finished.load())) {
            cancelled = true;
            job->Stop = true;
        }
    };
    while (RunOne(*job))
        report();
    // No task starts from here on (a worker that read Stop too late gets an
    // index past the end); wait for those still running.
    const size_t claimed = std::min(job->Next.exchange(count), count);
    {
        std::unique_lock<std::mutex> lock(job->Mutex);
        for (;;) {
            if (job->Finished.load() >= claimed) break;
            lock.unlock();
            report();
            lock.lock();
            job->Done.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
    {
        std::lock_guard<std::mutex> lock(FMutex);
        const auto it = std::find(FJobs.begin(), FJobs.end(), job);
        if (it != FJobs.end()) FJobs.erase(it);
    }
    if (job->Error) std::rethrow_exception(job->Error);
    // the last word is the caller's, also when the workers did everything
    if (!cancelled) report();
    return !cancelled;
}

TWorkerPool& SharedWorkerPool() {
    static TWorkerPool pool;
    return pool;
}
