#pragma once
// A lazy, single-pass stream of genes with provenance. Copies of a GeneStream
// share one position, as references to one stream would.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/gene_series.hpp"
#include "core/operator.hpp"

namespace seqloom {

class GeneStream {
public:
    // Returns the next gene, or nullptr at the end.
    using Generator = std::function<GenePtr()>;

    // A zero id takes the next value of the process-wide counter (from 1).
    explicit GeneStream(Generator generator, std::optional<Source> source = std::nullopt,
                        std::uint64_t id = 0);
    static GeneStream from_genes(std::vector<GenePtr> genes, std::optional<Source> source = std::nullopt,
                                 std::uint64_t id = 0);
    // One stream over several, in order: a new id, no source; every gene is
    // re-tagged with the chained stream.
    static GeneStream chain(std::vector<GeneStream> streams);

    std::uint64_t id() const { return state_->origin->id; }
    const std::optional<Source>& source() const { return state_->origin->source; }

    // The next gene, tagged with this stream; nullptr at the end.
    GenePtr next();
    // The number of genes, without consuming them (everything is buffered).
    std::size_t len();
    // The one gene of that name, nullptr when none, KeyError "Duplicate gene:
    // {name}" when several; without consuming.
    GenePtr find(std::string_view name);

    // A stream with the same source and id whose genes are op's results; lazy.
    GeneStream pipe(std::shared_ptr<Operator> op) const;
    template <typename Op, typename... Args>
    GeneStream pipe_new(Args&&... args) const {
        return pipe(std::make_shared<Op>(std::forward<Args>(args)...));
    }

    // Input iteration: `for (const GenePtr& g : stream)`.
    class iterator {
    public:
        using value_type = GenePtr;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(GeneStream* s) : stream_(s) { ++*this; }
        const GenePtr& operator*() const { return current_; }
        iterator& operator++() {
            current_ = stream_->next();
            if (!current_) stream_ = nullptr;
            return *this;
        }
        void operator++(int) { ++*this; }
        friend bool operator==(const iterator& a, const iterator& b) { return a.stream_ == b.stream_; }

    private:
        GeneStream* stream_ = nullptr;
        GenePtr current_;
    };
    iterator begin() { return iterator(this); }
    iterator end() { return iterator(); }

    // Pulls every remaining gene.
    std::vector<GenePtr> collect();

private:
    struct State {
        Generator generator;
        std::deque<GenePtr> buffer;  // genes read ahead by len() and find()
        std::shared_ptr<const StreamOrigin> origin;
    };
    GeneStream() = default;
    GenePtr pull();  // the next raw gene, from the buffer first
    void buffer_all();

    std::shared_ptr<State> state_;
};

// The next value of the process-wide stream counter.
std::uint64_t next_stream_id();

// The same genes (same id and source), produced ahead on a thread of their
// own: from the first call for a gene on, the stream is read (and everything
// piped into it run) while the caller works on the genes it has, at most
// `depth` genes ahead. An exception of the stream reaches the caller at the
// point where it stopped the stream. The thread ends with the stream.
GeneStream prefetched(GeneStream stream, std::size_t depth = 2);

// The genes make(0), make(1), ..., make(count - 1), in that order, made ahead
// by up to `workers` threads of their own (from the first call for a gene on),
// at most `ahead` genes beyond the one the caller is at. `make` must be safe to
// call for different indices at once. An exception of make(i) reaches the
// caller when it asks for gene i; later genes follow as usual. A null gene ends
// the stream. Without workers the genes are made as they are asked for.
GeneStream ordered_parallel(std::size_t count, std::function<GenePtr(std::size_t)> make, std::size_t workers,
                            std::size_t ahead, std::optional<Source> source = std::nullopt);

}  // namespace seqloom
