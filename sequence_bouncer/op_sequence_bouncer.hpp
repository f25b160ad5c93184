#pragma once
// The outlier operator of an export: runs the outlier analysis on every marker
// that passes, with all its sequences at once and no files, and remembers the
// outlier samples of each marker (or why its analysis failed). Markers pass
// unchanged; a failed analysis never stops the stream.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/operator.hpp"
#include "core/text_sink.hpp"

namespace seqloom {

class OpSequenceBouncer : public Operator {
public:
    // The marker's outlier samples in the marker's order, or the message of the
    // error that stopped its analysis.
    using Outcome = std::variant<std::vector<std::string>, std::string>;
    struct Entry {
        std::string gene;
        Outcome outcome;
    };

    OpSequenceBouncer() = default;
    explicit OpSequenceBouncer(double iqr);
    static const ParamSchema& class_schema();

    // Where each marker's analysis log goes; none: the analyses run silently.
    // Called on the thread that runs the operator.
    void set_log(TextSink log) { log_ = std::move(log); }

    GenePtr call(const GenePtr& gene) override;

    // One entry per marker, in the order in which markers first passed; a marker
    // that passes again replaces its entry in place.
    const std::vector<Entry>& outliers() const { return outliers_; }
    // The entry of a marker, or nullptr.
    const Outcome* find(std::string_view gene) const;

protected:
    const ParamSchema& schema() const override { return class_schema(); }

private:
    void store(const std::string& gene, Outcome outcome);

    std::vector<Entry> outliers_;
    TextSink log_;
};

}  // namespace seqloom
