// The line coverage, step by step, from a line added to its pixels painted:
//
//   1. Add: with no worker threads (a single core) a line goes straight to the one set of masks
//      (step 3). Otherwise it joins the current batch; a full batch is queued, and a worker woken
//      unless one serving this coverage is still marking or awaiting the next batch.
//   2. Batch: a worker, or the calling thread when the queue is long and at the paint, takes a
//      queued batch and an idle set of masks (CoverageMasks) and adds the batch's lines to it.
//      Each thread that marks has a set of its own, so no two threads ever write one word.
//   3. Vouch: once a set knows full tiles, its lines are sifted 64 at a time; a line whose five
//      looks lie deep enough in full tiles is passed over (FullTiles::Vouched).
//   4. Mark: the rest are clipped to their visible steps; a long line the set has marked before
//      since it was last emptied is passed over (CoverageMasks::MarkedBefore); the others are
//      narrowed to the stretches of steps that are not in full tiles (FullTiles::Uncovered) and
//      marked as runs of bits in the one of the four masks where they have the fewest runs
//      (CoverageMasks::MarkSteps, BitRuns.h), or a bit a step when they are only a few steps.
//   5. Fold: the columns mask and the two diagonal masks are moved into the rows mask, 64 x 64
//      bits at a time, by transposes (CoverageMasks::FoldIntoRows, Transpose64).
//   6. Full tiles: every few surfaces' worth of marks (fewer looks while they find no more), a
//      set folds and finds the tiles its rows mask covers in full (FullTiles::Find) ...
//   7. Distances: ... and each tile's distance to the nearest tile that is not full
//      (FullTiles::FindDistances), which steps 3 and 4 read.
//   8. Paint: the calling thread waits until every batch is marked, folds every set, and writes
//      the pixel wherever a bit is set in any set's rows mask, clearing the bits as it goes.
//
// The invariant that ties the masks to the pixels, in every set and at every step: a bit is set
// only for a pixel of the surface that an added line paints (bit x of lane y in the rows mask,
// bit y of lane x in the columns mask, bit y of lane x - y + height - 1 in the falling diagonals'
// and of lane x + y in the rising diagonals'), and every pixel an added line paints has its bit
// set in some mask of some set, or belongs to a line still waiting in a batch, or lies in a tile
// that a set knows to be full, whose every pixel has its bit set in that set's rows mask. After
// step 8's wait nothing is waiting, so the pixels painted are exactly the lines' pixels.
//
// One colour's pixels are a union, so which set a line goes to, and in which order the lines
// are marked, changes nothing painted.
#include "Coverage.h"

#include "CoverageMasks.h"
#include "WorkerPool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace core {

using detail::CoverageMasks;

class LineCoverage::Impl {
public:
    explicit Impl(detail::WorkerPool& pool) : pool_(pool) {}
    ~Impl() { Stop(); }

    void Reset(int width, int height);
    bool Fits(int width, int height) const { return width == width_ && height == height_; }
    bool Empty() const { return !added_; }
    void Add(Point from, Point to);
    void PaintOnto(const PixelBuffer& buffer, std::uint32_t pixel);
    void Discard();

private:
    // Lines handed to a worker at a time: enough that waking one is a small part of the work
    // (512 random lines over the surface are about 50 µs of marking), few enough that the last
    // batch a paint waits for is short.
    static constexpr int kBatchLines = 512;
    // How long a worker that has marked every queued batch awaits the next before its task ends.
    // Lines of a few pixels fill a batch faster than that (about 10 µs for the spiral), so it
    // takes them as they come; waking a worker again costs the calling thread a system call and
    // the worker the time to be scheduled, for each batch.
    static constexpr std::chrono::microseconds kLinger{200};
    // For this first part of it the worker only looks; after that it yields its core between
    // looks.
    static constexpr std::chrono::microseconds kEagerLinger{50};
    struct Batch {
        std::array<std::pair<Point, Point>, kBatchLines> lines;
        int count = 0;
    };

    // Marks one queued batch with an idle set of masks, if there are both. Any thread.
    bool MarkOneBatch();
    // A worker's task: marks queued batches while there are any and a set is idle, and awaits
    // the next one for a while before it ends.
    static void ServeTask(void* self);
    // Without the lock: true once a batch is queued after the `seen`-th, false once the coverage
    // settles or kLinger has passed without one.
    bool AwaitBatch(unsigned seen) const;
    // Under mutex_: takes a queued batch and an idle set, if there are both; gives them back.
    bool TakeBatch(Batch*& batch, CoverageMasks*& masks);
    void Marked(Batch* batch, CoverageMasks* masks);
    // Without the lock: the batch's lines added to the set, which the calling thread holds.
    static void MarkBatch(const Batch& batch, CoverageMasks& masks);
    // Until done() holds, the calling thread marks queued batches while a set is idle, and
    // otherwise waits for the workers. `lock` holds mutex_.
    template <class Done> void MarkUntil(std::unique_lock<std::mutex>& lock, Done done) {
        while (!done()) {
            if (!queued_.empty() && !idle_.empty()) {
                lock.unlock();
                MarkOneBatch();
                lock.lock();
            } else {
                changed_.wait(lock);
            }
        }
    }
    // Queues the current batch and takes a spare one for the lines after it.
    void Submit();
    // Waits until no batch is queued or being marked; with `mark`, the calling thread marks the
    // queued ones itself, otherwise they are dropped.
    void Settle(bool mark);
    // Waits until no task of this coverage is left in the pool.
    void Stop();

    detail::WorkerPool& pool_;
    int width_ = -1;
    int height_ = -1;
    bool added_ = false;
    // The sets of masks: one per thread that may mark at once. Without workers, only the first.
    std::vector<std::unique_ptr<CoverageMasks>> masks_;
    std::vector<std::unique_ptr<Batch>> batches_;
    Batch* filling_ = nullptr;

    // Shared with the workers, under mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch*> queued_;
    std::vector<Batch*> spare_;
    std::vector<CoverageMasks*> idle_;
    int marking_ = 0;       // batches being marked
    int posted_ = 0;        // tasks posted to the pool that have not yet finished
    bool awaiting_ = false; // a worker awaits the next batch
    // Batches queued so far, and whether the calling thread has begun to settle since the last;
    // written under mutex_ (and settling_ at the start of Settle), read by an awaiting worker
    // without it.
    std::atomic<unsigned> submitted_{0};
    std::atomic<bool> settling_{false};
};

void LineCoverage::Impl::Reset(int width, int height) {
    Settle(false);
    // No worker holds a set or a batch now, and none takes one while the lists are empty.
    const std::lock_guard lock(mutex_);
    width_ = -1;
    height_ = -1;
    added_ = false;
    filling_ = nullptr;
    idle_.clear();
    spare_.clear();
    masks_.clear();
    batches_.clear();
    width = std::max(width, 0);
    height = std::max(height, 0);
    // One set for each thread that may mark at once, each batch a set could be marking plus as
    // many queued, and the one filling.
    const int threads = pool_.Workers() + 1;
    try {
        for (int i = 0; i < threads; ++i) {
            masks_.push_back(std::make_unique<CoverageMasks>());
            masks_.back()->Reset(width, height);
            idle_.push_back(masks_.back().get());
        }
        if (threads > 1) {
            for (int i = 0; i < 2 * threads + 1; ++i) {
                batches_.push_back(std::make_unique<Batch>());
                spare_.push_back(batches_.back().get());
            }
            filling_ = spare_.back();
            spare_.pop_back();
        }
    } catch (...) {
        idle_.clear();
        spare_.clear();
        masks_.clear();
        batches_.clear();
        filling_ = nullptr;
        throw;
    }
    width_ = width;
    height_ = height;
}

void LineCoverage::Impl::Add(Point from, Point to) {
    if (width_ <= 0 || height_ <= 0) {
        return;
    }
    added_ = true;
    if (filling_ == nullptr) {
        masks_.front()->Add(from, to);
        return;
    }
    filling_->lines[static_cast<std::size_t>(filling_->count++)] = {from, to};
    if (filling_->count == kBatchLines) {
        Submit();
    }
}

void LineCoverage::Impl::Submit() {
    // A worker is woken only when no worker already serving this coverage can take the batch:
    // each one marks batches until the queue is empty, so a steady stream of batches keeps a few
    // workers busy instead of waking one for every batch.
    bool post = false;
    {
        const std::lock_guard lock(mutex_);
        queued_.push_back(filling_);
        filling_ = nullptr;
        settling_.store(false, std::memory_order_relaxed);
        submitted_.fetch_add(1, std::memory_order_release);
        post = posted_ < pool_.Workers() && static_cast<std::size_t>(posted_) < queued_.size();
        posted_ += post ? 1 : 0;
    }
    if (post) {
        pool_.Post(&Impl::ServeTask, this);
    }
    // Every set busy and as many batches queued: the calling thread marks too, which also keeps
    // the queue from growing without bound.
    std::unique_lock lock(mutex_);
    MarkUntil(lock, [this] { return !spare_.empty(); });
    filling_ = spare_.back();
    spare_.pop_back();
    filling_->count = 0;
}

bool LineCoverage::Impl::TakeBatch(Batch*& batch, CoverageMasks*& masks) {
    if (queued_.empty() || idle_.empty()) {
        return false;
    }
    batch = queued_.front();
    queued_.pop_front();
    masks = idle_.back();
    idle_.pop_back();
    ++marking_;
    return true;
}

void LineCoverage::Impl::Marked(Batch* batch, CoverageMasks* masks) {
    idle_.push_back(masks);
    spare_.push_back(batch);
    --marking_;
    changed_.notify_all();
}

void LineCoverage::Impl::MarkBatch(const Batch& batch, CoverageMasks& masks) {
    for (int i = 0; i < batch.count; ++i) {
        const auto& [from, to] = batch.lines[static_cast<std::size_t>(i)];
        masks.Add(from, to);
    }
}

bool LineCoverage::Impl::MarkOneBatch() {
    Batch* batch = nullptr;
    CoverageMasks* masks = nullptr;
    {
        const std::lock_guard lock(mutex_);
        if (!TakeBatch(batch, masks)) {
            return false;
        }
    }
    MarkBatch(*batch, *masks);
    const std::lock_guard lock(mutex_);
    Marked(batch, masks);
    return true;
}

void LineCoverage::Impl::ServeTask(void* self) {
    auto* impl = static_cast<Impl*>(self);
    std::unique_lock lock(impl->mutex_);
    Batch* batch = nullptr;
    CoverageMasks* masks = nullptr;
    while (true) {
        while (impl->TakeBatch(batch, masks)) {
            lock.unlock();
            impl->MarkBatch(*batch, *masks);
            lock.lock();
            impl->Marked(batch, masks);
        }
        // One worker awaits the next batch, and the others end: the one is ready for it, and
        // more would only take turns at the cores. The task counts as posted while it awaits,
        // so no other is posted for the batch it takes.
        if (impl->awaiting_) {
            break;
        }
        impl->awaiting_ = true;
        const unsigned seen = impl->submitted_.load(std::memory_order_relaxed);
        lock.unlock();
        const bool more = impl->AwaitBatch(seen);
        lock.lock();
        impl->awaiting_ = false;
        if (!more) {
            break;
        }
    }
    // Told under the lock: once it is released, the coverage may be gone.
    --impl->posted_;
    impl->changed_.notify_all();
}

bool LineCoverage::Impl::AwaitBatch(unsigned seen) const {
    const auto start = std::chrono::steady_clock::now();
    bool eager = true;
    for (unsigned i = 1;; ++i) {
        if (submitted_.load(std::memory_order_acquire) != seen) {
            return true;
        }
        if (settling_.load(std::memory_order_relaxed)) {
            return false;
        }
        // The clock is read every few dozen looks: a look is a few nanoseconds, a read more.
        if (i % 64 == 0) {
            const auto waited = std::chrono::steady_clock::now() - start;
            if (waited > kLinger) {
                return false;
            }
            eager = waited < kEagerLinger;
        }
        // At first each look follows the last at once; after that the core is offered to any
        // thread waiting for it, in case the calling thread shares it.
        if (eager) {
            detail::SpinPause();
        } else {
            std::this_thread::yield();
        }
    }
}

void LineCoverage::Impl::Settle(bool mark) {
    settling_.store(true, std::memory_order_relaxed);
    if (filling_ != nullptr && filling_->count > 0) {
        if (mark) {
            // The last lines are marked here and now, in the set that is free.
            const std::lock_guard lock(mutex_);
            queued_.push_back(filling_);
            filling_ = nullptr;
        } else {
            filling_->count = 0;
        }
    }
    std::unique_lock lock(mutex_);
    if (!mark) {
        spare_.insert(spare_.end(), queued_.begin(), queued_.end());
        queued_.clear();
    }
    MarkUntil(lock, [this] { return queued_.empty() && marking_ == 0; });
    if (filling_ == nullptr && !spare_.empty()) {
        filling_ = spare_.back();
        spare_.pop_back();
        filling_->count = 0;
    }
}

void LineCoverage::Impl::Stop() {
    Settle(false);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return posted_ == 0; });
}

void LineCoverage::Impl::PaintOnto(const PixelBuffer& buffer, std::uint32_t pixel) {
    Settle(true);
    added_ = false;
    // The sets that hold lines, each folded into its rows mask, and the box of them all.
    std::vector<CoverageMasks*> marked;
    for (const std::unique_ptr<CoverageMasks>& masks : masks_) {
        masks->Settle();
        if (!masks->Empty()) {
            masks->FoldAllIntoRows();
            marked.push_back(masks.get());
        }
    }
    if (marked.empty()) {
        return;
    }
    int xLo = marked.front()->XLo();
    int xHi = marked.front()->XHi();
    int yLo = marked.front()->YLo();
    int yHi = marked.front()->YHi();
    for (const CoverageMasks* masks : marked) {
        xLo = std::min(xLo, masks->XLo());
        xHi = std::max(xHi, masks->XHi());
        yLo = std::min(yLo, masks->YLo());
        yHi = std::max(yHi, masks->YHi());
    }
    // Outside its own box a set's rows mask is clear, so the words of the common box take in
    // every set bit; each is cleared as it is read.
    constexpr std::uint64_t AllOnes = ~std::uint64_t{0};
    for (int y = yLo; y <= yHi; ++y) {
        std::uint32_t* row = buffer.Row(y);
        for (int w = xLo >> 6; w <= xHi >> 6; ++w) {
            std::uint64_t m = 0;
            for (CoverageMasks* masks : marked) {
                std::uint64_t& word = masks->Row(y)[w];
                m |= word;
                word = 0;
            }
            if (m == 0) {
                continue;
            }
            std::uint32_t* at = row + w * 64;
            if (m == AllOnes) {
                std::fill_n(at, 64, pixel);
                continue;
            }
            for (; m != 0; m &= m - 1) {
                at[std::countr_zero(m)] = pixel;
            }
        }
    }
    for (CoverageMasks* masks : marked) {
        masks->RowsTaken();
    }
}

void LineCoverage::Impl::Discard() {
    Settle(false);
    added_ = false;
    for (const std::unique_ptr<CoverageMasks>& masks : masks_) {
        masks->Discard();
    }
}

LineCoverage::LineCoverage() : impl_(std::make_unique<Impl>(detail::WorkerPool::Shared())) {}

LineCoverage::~LineCoverage() = default;

void LineCoverage::Reset(int width, int height) {
    impl_->Reset(width, height);
}

bool LineCoverage::Fits(int width, int height) const {
    return impl_->Fits(width, height);
}

bool LineCoverage::Empty() const {
    return impl_->Empty();
}

void LineCoverage::Add(Point from, Point to) {
    impl_->Add(from, to);
}

void LineCoverage::PaintOnto(const PixelBuffer& buffer, std::uint32_t pixel) {
    impl_->PaintOnto(buffer, pixel);
}

void LineCoverage::Discard() {
    impl_->Discard();
}

} // namespace core
