// A preloaded allocator that runs out of memory on demand, for the program under test.
//
// Loaded with LD_PRELOAD, it stands in front of the C library's malloc, calloc, realloc,
// posix_memalign, aligned_alloc, memalign, valloc and pvalloc, and of every form of operator new,
// and of pthread_create. While it is armed, the requests it is told to fail get what a system out
// of memory gives: a null pointer and ENOMEM, std::bad_alloc from operator new, EAGAIN from
// pthread_create. Everything else is passed to the C library as it stands.
//
// Only this shim reads these variables:
//   FAILING_ALLOCATOR_ABOVE    fail every request of more than this many bytes
//   FAILING_ALLOCATOR_NTH      fail the Nth request the main thread makes after arming (1 is
//                              the first), that one alone
//   FAILING_ALLOCATOR_THREADS  1: fail every new thread
//   FAILING_ALLOCATOR_THREADS_FROM
//                              let the first threads the process makes start, and fail the one of
//                              this number (1 is the first) and every one after it, armed or not
//   FAILING_ALLOCATOR_ARMED    1: armed from the start; otherwise SIGUSR1 arms it (counting
//                              afresh) and SIGUSR2 disarms it
//   FAILING_ALLOCATOR_LOG      a file the shim appends one line to for each request it failed:
//                              "malloc 1234", "thread 3" (the third thread asked for)
//
// A test program it is preloaded into can also set it from inside, through the functions at the
// end of this file (looked up with dlsym): fail every request above a size from now on, fail the
// Nth request from now on, stop failing, and count the requests failed so far.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

// A size no request reaches: nothing fails by size.
constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

std::atomic<bool> armed{false};
std::atomic<unsigned long> counted{0};
std::atomic<unsigned long> failures{0};
std::atomic<std::size_t> above{kNoLimit};
std::atomic<unsigned long> nth{0};
bool failThreads = false;
unsigned long failThreadsFrom = 0;
std::atomic<unsigned long> threadsAsked{0};
int logFile = -1;

using ThreadStart = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
ThreadStart realThreadStart = nullptr;

// The variables are read before main, with nothing allocated: getenv and strtoul take no memory.
unsigned long NumberOf(const char* name, unsigned long otherwise) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return otherwise;
    }
    return std::strtoul(text, nullptr, 10);
}

// One line in the log, written with one write and no allocation.
void Note(const char* what, std::size_t size) {
    if (logFile < 0) {
        return;
    }
    char line[64];
    std::size_t length = 0;
    for (const char* c = what; *c != '\0' && length < 32; ++c) {
        line[length++] = *c;
    }
    line[length++] = ' ';
    char digits[24];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + size % 10);
        size /= 10;
    } while (size != 0);
    while (count > 0) {
        line[length++] = digits[--count];
    }
    line[length++] = '\n';
    [[maybe_unused]] const ssize_t written = ::write(logFile, line, length);
}

void Arm(int) {
    counted.store(0);
    armed.store(true);
}

void Disarm(int) {
    armed.store(false);
}

__attribute__((constructor)) void ReadSettings() {
    above = NumberOf("FAILING_ALLOCATOR_ABOVE", kNoLimit);
    nth = NumberOf("FAILING_ALLOCATOR_NTH", 0);
    failThreads = NumberOf("FAILING_ALLOCATOR_THREADS", 0) != 0;
    failThreadsFrom = NumberOf("FAILING_ALLOCATOR_THREADS_FROM", 0);
    if (const char* path = std::getenv("FAILING_ALLOCATOR_LOG"); path != nullptr && *path != '\0') {
        logFile = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = &Arm;
    ::sigaction(SIGUSR1, &action, nullptr);
    action.sa_handler = &Disarm;
    ::sigaction(SIGUSR2, &action, nullptr);
    armed.store(NumberOf("FAILING_ALLOCATOR_ARMED", 0) != 0);
}

// Whether this request fails, noting it when it does.
bool Fails(const char* what, std::size_t size) {
    if (!armed.load(std::memory_order_relaxed)) {
        return false;
    }
    bool counts = false;
    const unsigned long which = nth.load(std::memory_order_relaxed);
    if (which != 0 && ::gettid() == ::getpid()) {
        counts = counted.fetch_add(1, std::memory_order_relaxed) + 1 == which;
    }
    if (size > above.load(std::memory_order_relaxed) || counts) {
        failures.fetch_add(1, std::memory_order_relaxed);
        Note(what, size);
        return true;
    }
    return false;
}

bool Multiplies(std::size_t count, std::size_t size, std::size_t& total) {
    return !__builtin_mul_overflow(count, size, &total);
}

void* NewOf(std::size_t size) {
    if (Fails("new", size)) {
        throw std::bad_alloc();
    }
    if (void* memory = __libc_malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void* AlignedNewOf(std::size_t size, std::align_val_t alignment) {
    if (Fails("new", size)) {
        throw std::bad_alloc();
    }
    if (void* memory = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

} // namespace

extern "C" {

void* malloc(std::size_t size) {
    if (Fails("malloc", size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    std::size_t total = 0;
    if (Multiplies(count, size, total) && Fails("calloc", total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}

void* realloc(void* memory, std::size_t size) {
    // A realloc to 0 frees; there is nothing to fail.
    if (size != 0 && Fails("realloc", size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(memory, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment % sizeof(void*) != 0) {
        return EINVAL;
    }
    if (Fails("posix_memalign", size)) {
        return ENOMEM;
    }
    void* memory = __libc_memalign(alignment, size);
    if (memory == nullptr) {
        return ENOMEM;
    }
    *result = memory;
    return 0;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    if (Fails("aligned_alloc", size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
    if (Fails("memalign", size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_memalign(alignment, size);
}

void* valloc(std::size_t size) {
    if (Fails("valloc", size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_memalign(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), size);
}

void* pvalloc(std::size_t size) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t rounded = (size + page - 1) / page * page;
    if (Fails("pvalloc", rounded)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_memalign(page, rounded);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) {
    const unsigned long asked = threadsAsked.fetch_add(1) + 1;
    if ((failThreads && armed.load()) || (failThreadsFrom != 0 && asked >= failThreadsFrom)) {
        failures.fetch_add(1, std::memory_order_relaxed);
        Note("thread", asked);
        return EAGAIN;
    }
    if (realThreadStart == nullptr) {
        // dlsym may allocate; by the time a thread starts, the allocator is ready for it.
        realThreadStart = reinterpret_cast<ThreadStart>(dlsym(RTLD_NEXT, "pthread_create"));
    }
    return realThreadStart(thread, attributes, start, argument);
}

// From inside the program: every request of more than `bytes` fails from now on, and no Nth one.
void failing_allocator_fail_above(std::size_t bytes) {
    nth.store(0);
    above.store(bytes);
    armed.store(true);
}

// From inside the program: the `which`th request the main thread makes from now on fails, that
// one alone (1 is the next one), and none by size.
void failing_allocator_fail_nth(unsigned long which) {
    above.store(kNoLimit);
    counted.store(0);
    nth.store(which);
    armed.store(true);
}

// From inside the program: nothing fails from now on.
void failing_allocator_stop() {
    armed.store(false);
}

// How many requests have failed since the program started.
unsigned long failing_allocator_failures() {
    return failures.load();
}

} // extern "C"

// Every form of operator new, so that a failure reaches code that allocates with new in the same
// way whichever library's new it calls. The memory is the C library's: its free and the standard
// library's delete release it.
void* operator new(std::size_t size) {
    return NewOf(size);
}

void* operator new[](std::size_t size) {
    return NewOf(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return NewOf(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return NewOf(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new(std::size_t size, std::align_val_t alignment) {
    return AlignedNewOf(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AlignedNewOf(size, alignment);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return AlignedNewOf(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return AlignedNewOf(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
