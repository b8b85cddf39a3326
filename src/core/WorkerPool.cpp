/*
 * Runs small tasks on a few threads that the first Post starts. Post queues a task under the mutex
 * and wakes one thread; each thread stays in Serve, taking tasks from the front of the queue.
 * Destruction raises the stop flag, wakes them all and joins them once the queue is drained.
 */
#include "WorkerPool.h"

#include <algorithm>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#endif

namespace core::detail {

int AvailableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

WorkerPool& WorkerPool::Shared() {
    // More threads than this would only share out work too small to be worth it.
    constexpr int MostWorkers = 63;
    // 8 cores give 7 workers, a single core gives 0 and 100 cores give 63.
    static WorkerPool pool(std::min(AvailableCores() - 1, MostWorkers));
    return pool;
}

WorkerPool::WorkerPool(int workers) : workers_(std::max(workers, 0)) {}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void WorkerPool::Post(void (*run)(void*), void* argument) {
    {
        const std::lock_guard lock(mutex_);
        if (threads_.empty()) {
            for (int i = 0; i < workers_; ++i) {
                try {
                    threads_.emplace_back([this] { Serve(); });
                } catch (const std::system_error&) {
                    break; // as many as the system gives
                }
            }
        }
        if (!threads_.empty()) {
            tasks_.push_back(Task{run, argument});
            run = nullptr;
        }
    }
    if (run != nullptr) { // not a thread to be had: the task runs here
        run(argument);
        return;
    }
    wake_.notify_one();
}

void WorkerPool::Serve() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        // Awake with nothing queued means stopping, so tasks still waiting at shutdown are run
        // first.
        if (tasks_.empty()) {
            return;
        }
        const Task task = tasks_.front();
        tasks_.pop_front();
        // Unlocked while the task runs, so that other threads can take tasks and the task itself
        // may call Post.
        lock.unlock();
        task.run(task.argument);
        lock.lock();
    }
}

} // namespace core::detail
