#include "core/gene_stream.hpp"

#include "core/error.hpp"

namespace seqloom {

std::uint64_t next_stream_id() {
    static std::atomic<std::uint64_t> counter{1};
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
            return std::move((*items)[(*index)++]);
        },
        std::move(source), id);
}

GeneStream GeneStream::chain(std::vector<GeneStream> streams) {
    auto parts = std::make_shared<std::vector<GeneStream>>(std::move(streams));
    auto index = std::make_shared<std::size_t>(0);
    return GeneStream([parts, index]() -> GenePtr {
        while (*index < parts->size()) {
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
    if (!state_->generator) return nullptr;
    GenePtr g = state_->generator();
    if (!g) state_->generator = nullptr;  // exhausted: release the source
    return g;
}

GenePtr GeneStream::next() {
    GenePtr g = pull();
    if (g) g->stream = state_->origin;
    return g;
}

void GeneStream::buffer_all() {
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
    GeneStream upstream = *this;
    out.state_->generator = [upstream, op]() mutable -> GenePtr {
        while (GenePtr g = upstream.next()) {
            if (GenePtr r = op->call(g)) return r;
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

}  // namespace seqloom
