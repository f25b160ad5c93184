/*
 * Hands out genes one at a time from a generator, tagging each with the stream that yields it.
 * State sits behind a shared pointer, so copies of a stream advance together, and genes buffered
 * by len or find come out before the generator is asked again. Streams are layered by wrapping one
 * in the generator of another, as chain and pipe do. Prefetcher and ParallelMaker put that work on
 * threads started by the first request; each guards its queue or slots with one mutex and joins
 * its threads on destruction.
 */
#include "core/gene_stream.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "core/cancel.hpp"
#include "core/error.hpp"

namespace seqloom {

std::uint64_t next_stream_id() {
    static std::atomic<std::uint64_t> counter{1};
    // Relaxed order is enough: ids need to be distinct, and no other data is published through the
    // counter.
    return counter.fetch_add(1, std::memory_order_relaxed);
}

GeneStream::GeneStream(Generator generator, std::optional<Source> source, std::uint64_t id)
    : state_(std::make_shared<State>()) {
    state_->generator = std::move(generator);
    auto origin = std::make_shared<StreamOrigin>();
    origin->id = id ? id : next_stream_id();
    origin->source = std::move(source);
    state_->origin = std::move(origin);
}

GeneStream GeneStream::from_genes(std::vector<GenePtr> genes, std::optional<Source> source, std::uint64_t id) {
    auto items = std::make_shared<std::vector<GenePtr>>(std::move(genes));
    auto index = std::make_shared<std::size_t>(0);
    return GeneStream(
        [items, index]() -> GenePtr {
            if (*index >= items->size()) return nullptr;
            // Moving the gene out drops the list's reference, so a consumed gene can be freed
            // while the stream is still in use.
            return std::move((*items)[(*index)++]);
        },
        std::move(source), id);
}

GeneStream GeneStream::chain(std::vector<GeneStream> streams) {
    auto parts = std::make_shared<std::vector<GeneStream>>(std::move(streams));
    auto index = std::make_shared<std::size_t>(0);
    return GeneStream([parts, index]() -> GenePtr {
        while (*index < parts->size()) {
            // An exhausted part moves index on for good, and the loop also steps over parts that
            // are empty from the start.
            if (GenePtr g = (*parts)[*index].next()) return g;
            ++*index;
        }
        return nullptr;
    });
}

GenePtr GeneStream::pull() {
    if (!state_->buffer.empty()) {
        GenePtr g = std::move(state_->buffer.front());
        state_->buffer.pop_front();
        return g;
    }
    // An empty generator marks the end, so further calls return null without running it again. If
    // the generator throws, it stays set and the next call runs it again.
    if (!state_->generator) return nullptr;
    GenePtr g = state_->generator();
    if (!g) state_->generator = nullptr;  // exhausted: release the source
    return g;
}

GenePtr GeneStream::next() {
    GenePtr g = pull();
    // The tag replaces that of any inner stream, so after chain or pipe a gene carries the origin
    // of the outermost stream.
    if (g) g->stream = state_->origin;
    return g;
}

void GeneStream::buffer_all() {
    // Genes are stored untagged; next sets the tag when it hands them out.
    while (state_->generator) {
        GenePtr g = state_->generator();
        if (!g) {
            state_->generator = nullptr;
            break;
        }
        state_->buffer.push_back(std::move(g));
    }
}

std::size_t GeneStream::len() {
    buffer_all();
    return state_->buffer.size();
}

GenePtr GeneStream::find(std::string_view name) {
    buffer_all();
    GenePtr found;
    // The scan goes on after a match to detect duplicates. The result is the same object that next
    // will later yield, so changes made to it are seen there too.
    for (const auto& g : state_->buffer) {
        if (g->name() != name) continue;
        if (found) throw KeyError("Duplicate gene: " + std::string(name));
        found = g;
    }
    return found;
}

GeneStream GeneStream::pipe(std::shared_ptr<Operator> op) const {
    require(op != nullptr, "pipe needs an operator");
    GeneStream out;
    out.state_ = std::make_shared<State>();
    out.state_->origin = state_->origin;
    // This copy shares its position with the original: a gene taken directly from the original
    // never reaches the operator.
    GeneStream upstream = *this;
    out.state_->generator = [upstream, op]() mutable -> GenePtr {
        while (GenePtr g = upstream.next()) {
            // A null result drops this gene and the loop asks for another, so an operator can
            // filter without ending the stream.
            if (GenePtr r = op->take(std::move(g))) return r;
        }
        return nullptr;
    };
    return out;
}

std::vector<GenePtr> GeneStream::collect() {
    std::vector<GenePtr> out;
    while (GenePtr g = next()) out.push_back(std::move(g));
    return out;
}

namespace {

// Reads a stream on a worker thread into a bounded queue.
class Prefetcher {
public:
    // A depth of 0 is raised to 1, since with no room in the queue the worker would wait forever.
    Prefetcher(GeneStream stream, std::size_t depth) : stream_(std::move(stream)), depth_(std::max<std::size_t>(1, depth)) {}
    ~Prefetcher() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        // A worker waiting for room wakes and leaves; one busy in stream_.next() finishes that
        // gene first, so the join can take that long.
        if (worker_.joinable()) worker_.join();
    }
    Prefetcher(const Prefetcher&) = delete;
    Prefetcher& operator=(const Prefetcher&) = delete;

    GenePtr next() {
        std::unique_lock lock(mutex_);
        // The worker answers to the cancellation check of the thread that reads.
        if (!worker_.joinable() && !done_)
            worker_ = cancellable_thread([this] { run(); });
        changed_.wait(lock, [&] { return !queue_.empty() || done_; });
        if (!queue_.empty()) {
            GenePtr gene = std::move(queue_.front());
            queue_.pop_front();
            changed_.notify_all();
            return gene;
        }
        // Reached when the queue is empty, so genes read before the failure are delivered first.
        // The exchange clears the error: it is thrown once, and later calls return null.
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
        return nullptr;
    }

private:
    void run() {
        try {
            for (;;) {
                {
                    std::unique_lock lock(mutex_);
                    // Room is checked before reading. As this thread alone adds to the queue, it
                    // never holds more than depth_ genes.
                    changed_.wait(lock, [&] { return stop_ || queue_.size() < depth_; });
                    if (stop_) return;
                }
                GenePtr gene = stream_.next();  // the work, outside the lock
                const std::lock_guard lock(mutex_);
                if (!gene) {
                    done_ = true;
                    changed_.notify_all();
                    return;
                }
                queue_.push_back(std::move(gene));
                changed_.notify_all();
            }
        } catch (...) {
            const std::lock_guard lock(mutex_);
            error_ = std::current_exception();
            done_ = true;
            changed_.notify_all();
        }
    }

    GeneStream stream_;  // used by the worker only
    const std::size_t depth_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<GenePtr> queue_;
    std::exception_ptr error_;
    bool done_ = false;
    bool stop_ = false;
    std::thread worker_;
};

// Workers claim indices in order and leave each result in the slot of its
// index (modulo `ahead`); the caller takes them in order. A worker claims an
// index only when its slot is free, which bounds the work done ahead.
class ParallelMaker {
public:
    ParallelMaker(std::size_t count, std::function<GenePtr(std::size_t)> make, std::size_t workers, std::size_t ahead)
        : count_(count), make_(std::move(make)), workers_(workers), slots_(std::max(ahead, workers)) {}
    ~ParallelMaker() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (auto& t : threads_) t.join();
    }
    ParallelMaker(const ParallelMaker&) = delete;
    ParallelMaker& operator=(const ParallelMaker&) = delete;

    GenePtr next() {
        std::unique_lock lock(mutex_);
        // Also true after a null gene, which moves delivered_ to count_.
        if (delivered_ >= count_) return nullptr;
        if (threads_.empty())
            for (std::size_t w = 0; w < workers_; ++w)
                threads_.push_back(cancellable_thread([this] { run(); }));
        Slot& slot = slots_[delivered_ % slots_.size()];
        changed_.wait(lock, [&] { return slot.ready; });
        // Emptying the slot clears ready, so the index that uses this slot next is waited for
        // afresh.
        Slot taken = std::exchange(slot, Slot{});
        ++delivered_;
        // This also makes finished() true for the workers, so they claim nothing more. A slot with
        // an error is excluded, which lets the genes after a failed one follow.
        if (!taken.error && !taken.gene) delivered_ = count_;  // a null gene ends the stream
        changed_.notify_all();
        lock.unlock();
        if (taken.error) std::rethrow_exception(taken.error);
        return taken.gene;
    }

private:
    struct Slot {
        GenePtr gene;
        std::exception_ptr error;
        bool ready = false;
    };

    void run() {
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock lock(mutex_);
                const auto finished = [&] { return stop_ || claimed_ >= count_ || delivered_ >= count_; };
                // The limit keeps two pending indices out of one slot. With 4 slots and delivered_
                // at 3, indices 3 to 6 may be claimed; 7 would share slot 3 with index 3 and waits
                // until that is taken.
                changed_.wait(lock, [&] { return finished() || claimed_ < delivered_ + slots_.size(); });
                if (finished()) return;
                index = claimed_++;
            }
            Slot result;
            try {
                result.gene = make_(index);  // the work, outside the lock
            } catch (...) {
                result.error = std::current_exception();
            }
            result.ready = true;
            {
                const std::lock_guard lock(mutex_);
                slots_[index % slots_.size()] = std::move(result);
            }
            // Caller and workers wait on the same condition variable, so all are woken; waking one
            // could pick a worker and leave the caller asleep.
            changed_.notify_all();
        }
    }

    const std::size_t count_;
    const std::function<GenePtr(std::size_t)> make_;
    const std::size_t workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::size_t claimed_ = 0;    // indices handed to workers
    std::size_t delivered_ = 0;  // indices handed to the caller
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

GeneStream ordered_parallel(std::size_t count, std::function<GenePtr(std::size_t)> make, std::size_t workers,
                            std::size_t ahead, std::optional<Source> source) {
    if (workers == 0) {
        auto next = std::make_shared<std::size_t>(0);
        return GeneStream(
            [count, make = std::move(make), next]() -> GenePtr {
                if (*next >= count) return nullptr;
                // The counter moves on before make runs, so after an exception the next request
                // goes to the following index, as it does with workers.
                return make((*next)++);
            },
            std::move(source));
    }
    auto maker = std::make_shared<ParallelMaker>(count, std::move(make), workers, ahead);
    return GeneStream([maker] { return maker->next(); }, std::move(source));
}

GeneStream prefetched(GeneStream stream, std::size_t depth) {
    // Source and id are read first, because the move below leaves stream without its state.
    const std::optional<Source> source = stream.source();
    const std::uint64_t id = stream.id();
    auto prefetcher = std::make_shared<Prefetcher>(std::move(stream), depth);
    return GeneStream([prefetcher] { return prefetcher->next(); }, source, id);
}

}  // namespace seqloom
