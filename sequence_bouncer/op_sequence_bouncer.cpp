/*
 * Runs the outlier analysis on each marker and keeps the result beside the stream, handing back
 * the same gene pointer whether it succeeded or failed. call() builds the parameters from the
 * marker's series and the iqr parameter, and store() files either the rejected samples or an error
 * text in outliers_, which find() searches by name.
 */
#include "sequence_bouncer/op_sequence_bouncer.hpp"

#include <exception>

#include "sequence_bouncer/sequence_bouncer.hpp"

namespace seqloom {

const ParamSchema& OpSequenceBouncer::class_schema() {
    // Declared with an initial value only, like every operator parameter: any
    // value is accepted here, and one that is not a number makes the analysis
    // of each marker fail with its message.
    static const ParamSchema s = [] {
        FieldOptions options;
        options.default_value = Value(1.0);
        return Operator::class_schema().extend({Field("iqr", std::move(options))});
    }();
    return s;
}

OpSequenceBouncer::OpSequenceBouncer(double iqr) { set("iqr", iqr); }

// The pointer reaches into outliers_, so a later call() can invalidate it by adding an entry, or
// change what it shows.
const OpSequenceBouncer::Outcome* OpSequenceBouncer::find(std::string_view gene) const {
    for (const auto& e : outliers_)
        if (e.gene == gene) return &e.outcome;
    return nullptr;
}

void OpSequenceBouncer::store(const std::string& gene, Outcome outcome) {
    for (auto& e : outliers_)
        if (e.gene == gene) {
            e.outcome = std::move(outcome);
            return;
        }
    outliers_.push_back({gene, std::move(outcome)});
}

GenePtr OpSequenceBouncer::call(const GenePtr& gene) {
    if (!gene) return gene;
    const std::string name = gene->series ? gene->series->name() : std::string();
    try {
        if (!gene->series) throw ValueError("Gene '" + name + "' has no sequences");
        SequenceBouncerParams params;
        params.input = InputSequence::from_column(name, *gene->series);
        params.IQR_coefficient = get("iqr").as_double();
        // A gap fraction cannot exceed 1.0, so a cut of 100 % keeps every column.
        params.gap_percent_cut = 100;
        params.write_none = true;
        SequenceBouncer analysis(std::move(params), log_);
        const RetentionFlags flags = analysis();
        std::vector<std::string> rejected;
        for (const auto& [sample, retained] : flags)
            if (!retained) rejected.push_back(sample);
        store(name, std::move(rejected));
    } catch (const std::exception& e) {
        // The explicit std::string selects the message alternative of Outcome; a vector, even an
        // empty one, means the analysis finished.
        store(name, std::string(e.what()));
    } catch (...) {
        store(name, std::string("Unknown error in the outlier analysis"));
    }
    return gene;
}

}  // namespace seqloom
