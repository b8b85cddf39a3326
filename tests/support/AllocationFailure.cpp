#include "AllocationFailure.h"

#include <cstdlib>
#include <new>

namespace {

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
