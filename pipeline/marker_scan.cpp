/*
 * Reads the inputs one after another and describes each marker, on request keeping the markers too
 * so that an export need not read them again. `check` runs after each marker, and an exception
 * from it ends the scan without a list.
 */
#include "pipeline/marker_scan.hpp"

#include <map>

#include "library/writers/export.hpp"

namespace seqloom {

bool has_samples(const GeneSeries& gene) {
    if (!gene.series) return false;
    ByteSet empty(gene.missing);
    empty.add(gene.gap);
    for (const Cell& cell : gene.series->cells())
        for (unsigned char c : cell.view())
            if (!empty.contains(c)) return true;
    return false;
}

std::vector<ScannedMarker> scan_markers(const std::vector<std::filesystem::path>& inputs,
                                        const std::function<void()>& check, std::vector<ReadInput>* keep) {
    std::vector<ScannedMarker> markers;
    std::map<std::string, std::size_t> index;
    std::vector<GeneStream> streams = read_inputs(inputs);
    if (keep) keep->clear();
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (keep) keep->push_back({streams[i].id(), streams[i].source(), {}});
        while (GenePtr gene = streams[i].next()) {
            if (keep) keep->back().genes.push_back(gene);
            ScannedMarker m{gene->name(), i, gene->series->min_length() == gene->series->max_length(),
                            has_samples(*gene)};
            // `index` maps a name to its place in `markers`, so a repeated name overwrites the
            // earlier description in place: A, B, A gives two entries, A first, with the facts of
            // the second A.
            if (auto [it, fresh] = index.try_emplace(m.name, markers.size()); fresh)
                markers.push_back(std::move(m));
            else
                markers[it->second] = std::move(m);
            if (check) check();
        }
    }
    return markers;
}

}  // namespace seqloom
