// A few threads that run small tasks for the core, one fewer than the cores the process may run
// on: the thread that hands out the work is the remaining one, and it takes its share too. On a
// single core there are none, and nothing is ever handed out.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace core::detail {

class WorkerPool {
public:
    // The process's pool. Its threads start with the first task, not before.
    static WorkerPool& Shared();

    explicit WorkerPool(int workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // How many threads run the tasks, besides the one that posts them.
    int Workers() const { return workers_; }

    // Runs run(argument) on one of the threads, soon. Only with Workers() > 0.
    void Post(void (*run)(void*), void* argument);

private:
    struct Task {
        void (*run)(void*);
        void* argument;
    };
    void Serve();

    int workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

// Tells the processor that the calling thread is waiting in a loop, where it has a way to.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// The cores this process may run on: its affinity where the system tells it, otherwise the
// machine's count; at least 1.
int AvailableCores();

} // namespace core::detail
