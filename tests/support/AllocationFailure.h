// Running out of memory on demand: the program's allocations go through a replacement of the
// global operator new that can be told to fail once, on the thread that asked.
#pragma once

namespace test_support {

// The allocation after the next `skip` ones on this thread throws std::bad_alloc, once.
void FailAllocationAfter(long skip);
// Takes back a failure that has not happened yet.
void StopFailingAllocations();
// Whether the failure asked for last has happened.
bool AllocationFailed();

// Fails one allocation while it lives, as FailAllocationAfter does.
class AllocationFailure {
public:
    explicit AllocationFailure(long skip) { FailAllocationAfter(skip); }
    ~AllocationFailure() { StopFailingAllocations(); }
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
};

} // namespace test_support
