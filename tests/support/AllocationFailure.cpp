#include "AllocationFailure.h"

#include <cstdlib>
#include <new>

namespace {

// Every plain and nothrow operator new and delete is replaced, so that each pair matches; the
// aligned ones stay the library's.

// -1: no failure asked for; otherwise the allocations still to let through before failing.
thread_local long countdown = -1;
thread_local bool failed = false;

void* Allocate(std::size_t size) {
    if (countdown == 0) {
        countdown = -1;
        failed = true;
        throw std::bad_alloc();
    }
    if (countdown > 0) {
        --countdown;
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

} // namespace

namespace test_support {

void FailAllocationAfter(long skip) {
    countdown = skip;
    failed = false;
}

void StopFailingAllocations() {
    countdown = -1;
}

bool AllocationFailed() {
    return failed;
}

} // namespace test_support

void* operator new(std::size_t size) {
    return Allocate(size);
}

void* operator new[](std::size_t size) {
    return Allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

void operator delete[](void* memory) noexcept {
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
