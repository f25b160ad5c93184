#include "sequence_bouncer/sequence_bouncer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <unordered_map>
#include <variant>

#include "sequence_bouncer/bouncer_outputs.hpp"
#include "sequence_bouncer/bouncer_plots.hpp"
#include "sequence_bouncer/bouncer_stats.hpp"
#include "sequence_bouncer/mismatch_kernel.hpp"

namespace seqloom {

using bouncer::format_number;
using bouncer::whole_seconds;

namespace {

using Clock = std::chrono::steady_clock;

struct OutputNames {
    std::filesystem::path clean, rejected, analysis, full_table, log, gap_plot, median_plot, trials_plot;
};

OutputNames output_names(const std::string& prefix) {
    auto at = [&](const char* suffix) { return std::filesystem::path(prefix + suffix); };
    return {at("_output_clean.fasta"),        at("_output_rejected.fasta"), at("_output_analysis.csv"),
            at("_full_comparison_table.csv"), at("_output.log"),            at("_gap_plot.pdf"),
            at("_median_plot.pdf"),           at("_sampling_trials_plot.pdf")};
}

std::string fixed(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

std::string input_name(const BouncerInput& input) {
    struct Visitor {
        std::string operator()(const std::monostate&) const {
            throw InvalidInput(
                "Input must be a path given as text, a path, an open text file or an InputSequence");
        }
        std::string operator()(const InputSequence& s) const { return s.name; }
        std::string operator()(const std::string& path) const { return path; }
        std::string operator()(const std::filesystem::path& path) const { return path.string(); }
        std::string operator()(const OpenTextFile& file) const {
            if (!file.stream)
                throw InvalidInput(
                    "Input must be a path given as text, a path, an open text file or an InputSequence");
            return file.name;
        }
    };
    return std::visit(Visitor{}, input);
}

bool is_fasta_format(std::string format) {
    for (char& c : format) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return format == "fasta";
}

// Pulls every record of the input, whatever its kind.
void for_each_record(BouncerInput& input, const std::string& name, const std::string& format,
                     const std::function<void(SequenceRecord&&)>& take) {
    if (auto* seq = std::get_if<InputSequence>(&input)) {
        while (auto record = seq->next()) take(std::move(*record));
        return;
    }
    if (!is_fasta_format(format))
        throw ValueError("Unsupported input format '" + format + "': only 'fasta' can be read");
    std::vector<SequenceRecord> records;
    if (auto* file = std::get_if<OpenTextFile>(&input)) {
        records = read_fasta_records(*file->stream, name);
    } else {
        std::ifstream in(std::filesystem::path(name), std::ios::binary);
        if (!in) throw IOError("Cannot open '" + name + "': " + std::strerror(errno));
        records = read_fasta_records(in, name);
    }
    for (auto& r : records) take(std::move(r));
}

// Progress lines while a sample is scored: sparser for deeper alignments.
bool progress_due(std::size_t depth, std::size_t i) {
    if (depth < 1000) return i % 25 == 0;
    if (depth < 10000) return i % 250 == 0;
    if (depth < 100000) return i % 2500 == 0;
    return false;
}

// Scores of one sample: exact mismatch counts, and each sequence's median
// count over its row (its own 0 included). A score is Hmax times a count, so
// medians, quartiles and the cut-off are worked out in counts, where they are
// exact (whole and half numbers, quarters at most after interpolation), and a
// median that equals the cut-off is never pushed above it by rounding.
class SampleScores {
public:
    SampleScores(const bouncer::CodeMatrix& matrix, std::span<const std::size_t> rows,
                 const std::function<void(std::size_t)>& before_row)
        : m_(rows.size()), wide_(matrix.columns() >= 65536) {
        if (wide_) {
            wide_counts_.resize(m_ * m_);
            bouncer::mismatch_matrix(matrix, rows, wide_counts_.data(), before_row);
        } else {
            counts_.resize(m_ * m_);
            bouncer::mismatch_matrix(matrix, rows, counts_.data(), before_row);
        }
        medians_.resize(m_);
        if (wide_)
            compute_medians(wide_counts_, matrix.columns());
        else
            compute_medians(counts_, matrix.columns());
    }

    std::size_t size() const { return m_; }
    // In counts of differing columns.
    double median(std::size_t x) const { return medians_[x]; }
    std::uint32_t count(std::size_t x, std::size_t y) const {
        return wide_ ? wide_counts_[x * m_ + y] : counts_[x * m_ + y];
    }

private:
    template <typename Count>
    void compute_medians(const std::vector<Count>& counts, std::size_t most) {
        const std::size_t mid = m_ / 2;
        // The middle values of a row (the lower one too for even rows), in count units.
        std::size_t lower = 0, upper = 0;
        if (most + 1 <= 2 * m_) {
            // Counts are small integers: a histogram finds the middle in linear time.
            std::vector<std::uint32_t> histogram(most + 1, 0);
            for (std::size_t x = 0; x < m_; ++x) {
                const Count* row = counts.data() + x * m_;
                for (std::size_t y = 0; y < m_; ++y) ++histogram[row[y]];
                std::size_t seen = 0, value = 0;
                for (; seen + histogram[value] <= mid; ++value) seen += histogram[value];
                upper = value;  // the (mid+1)-th smallest
                if (m_ % 2 == 1) {
                    lower = upper;  // unused
                } else if (seen == mid) {  // the mid-th smallest lies below (mid >= 1 here)
                    std::size_t below = value;
                    while (histogram[--below] == 0) {
                    }
                    lower = below;
                } else {
                    lower = value;
                }
                for (std::size_t y = 0; y < m_; ++y) histogram[row[y]] = 0;
                set_median(x, lower, upper);
            }
            return;
        }
        std::vector<Count> row(m_);
        for (std::size_t x = 0; x < m_; ++x) {
            std::copy_n(counts.begin() + static_cast<std::ptrdiff_t>(x * m_), m_, row.begin());
            const auto middle = row.begin() + static_cast<std::ptrdiff_t>(mid);
            std::nth_element(row.begin(), middle, row.end());
            upper = *middle;
            lower = mid > 0 ? *std::max_element(row.begin(), middle) : upper;
            set_median(x, lower, upper);
        }
    }

    void set_median(std::size_t x, std::size_t lower, std::size_t upper) {
        medians_[x] = m_ % 2 == 1 ? static_cast<double>(upper)
                                  : (static_cast<double>(lower) + static_cast<double>(upper)) / 2.0;
    }

    std::size_t m_;
    bool wide_;
    std::vector<std::uint16_t> counts_;
    std::vector<std::uint32_t> wide_counts_;
    std::vector<double> medians_;
};

void log_banner(BouncerLog& log) {
    log.info("");
    log.info("SequenceBouncer: A method to remove outlier entries from a multiple sequence alignment");
    log.info("");
    log.info("Method by Cory D. Dunn");
    log.info("Institute of Biotechnology, University of Helsinki");
    log.info(std::string("Version: ") + SequenceBouncer::version);
    log.info("Please cite the SequenceBouncer publication (C. D. Dunn) when you use this method.");
    log.info("___");
    log.info("");
}

void write_fasta(const std::filesystem::path& path, const std::vector<std::string>& names,
                 const std::vector<std::string>& texts, const std::vector<BouncerRow>& rows, bool retained) {
    bouncer::OutputTextFile out(path);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].selected_for_retention == retained) out << '>' << names[i] << '\n' << texts[i] << '\n';
    out.commit();
}

}  // namespace

std::string default_output_prefix(const std::string& input_name) {
    const std::size_t slash = input_name.find_last_of('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = input_name.find('.', base);
    return dot == std::string::npos ? input_name : input_name.substr(0, dot);
}

SequenceBouncer::SequenceBouncer(SequenceBouncerParams params) : params_(std::move(params)) {
    if (params_.stringency < 1 || params_.stringency > 3)
        throw ValueError("stringency must be 1, 2 or 3, not " + std::to_string(params_.stringency));
    if (params_.trials < 1) throw ValueError("trials must be at least 1, not " + std::to_string(params_.trials));
    if (params_.subsample_size < 0)
        throw ValueError("subsample_size must be 0 (all sequences) or more, not " +
                         std::to_string(params_.subsample_size));
}

void SequenceBouncer::add_log_handlers(BouncerLog& log, const std::filesystem::path& log_file,
                                       bool write_log_file) const {
    log.add_handler(std::make_unique<StreamHandler>(std::cerr));
    if (write_log_file) log.add_handler(std::make_unique<FileHandler>(log_file));
}

void NoLogSequenceBouncer::add_log_handlers(BouncerLog& log, const std::filesystem::path&, bool) const {
    log.add_handler(std::make_unique<PrintHandler>());
}

RetentionFlags SequenceBouncer::operator()() {
    const auto start = Clock::now();
    auto elapsed = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    auto elapsed_text = [&] { return std::to_string(whole_seconds(elapsed())); };
    result_ = {};
    const SequenceBouncerParams& p = params_;

    // 1. Input name, seed, output names and options.
    const std::string name = input_name(p.input);
    std::uint64_t seed;
    if (p.random_seed) {
        seed = *p.random_seed;
    } else {
        std::random_device device;
        seed = device() % 1001;
    }
    result_.seed = seed;
    const OutputNames files = output_names(p.output_file ? *p.output_file : default_output_prefix(name));
    const bool write_log = p.write_log_file && !p.write_none;
    const bool write_sequences = p.write_sequence_files && !p.write_none;
    const bool write_tables = p.write_table_files && !p.write_none;
    const bool write_plots = p.write_plot_files && !p.write_none;

    // 2. The run's own log.
    BouncerLog log;
    add_log_handlers(log, files.log, write_log);
    if (write_log) result_.files_written.push_back(files.log);
    log_banner(log);

    // 3. Names and lower-cased character codes of every sequence.
    log.info("Generating sequence dataframe.");
    std::vector<std::string> names;
    std::vector<std::string> texts;
    std::vector<std::uint8_t> codes;
    std::size_t length = 0;
    for_each_record(params_.input, name, p.input_format, [&](SequenceRecord&& record) {
        const std::string& seq = record.sequence;
        if (names.empty()) {
            length = seq.size();
        } else if (seq.size() != length) {
            throw ValueError("Sequences of unequal length in '" + name + "': '" + record.name + "' has " +
                             std::to_string(seq.size()) + " characters, '" + names.front() + "' has " +
                             std::to_string(length));
        }
        const std::size_t at = codes.size();
        codes.resize(at + seq.size());
        for (std::size_t i = 0; i < seq.size(); ++i) {
            const auto c = static_cast<unsigned char>(seq[i]);
            if (c > 127)
                throw ValueError("Sequence '" + record.name + "' in '" + name +
                                 "' holds a character outside the 7-bit character set");
            codes[at + i] = static_cast<std::uint8_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        }
        names.push_back(std::move(record.name));
        if (write_sequences) texts.push_back(std::move(record.sequence));
    });
    const std::size_t depth = names.size();
    if (depth == 0) throw ValueError("No sequences to analyze in '" + name + "'");
    if (length == 0) throw ValueError("The sequences of '" + name + "' are empty");
    const auto subsample = static_cast<std::size_t>(p.subsample_size == 0 ? depth : p.subsample_size);
    const bool full_mode = subsample == depth;
    const std::int64_t trials = full_mode ? 1 : p.trials;

    // 4. The result table and the run's settings.
    auto& rows = result_.rows;
    rows.resize(depth);
    for (std::size_t i = 0; i < depth; ++i) rows[i].accession = names[i];
    log.info("Analyzing '" + name + "'.");
    log.info("Flags are --IQR_coefficient: " + format_number(p.IQR_coefficient) +
             ", -subsample_size: " + std::to_string(subsample) +
             ", --gap_percent_cut: " + format_number(p.gap_percent_cut));
    if (trials != 1)
        log.info("          --stringency: " + std::to_string(p.stringency) + ", --trials: " + std::to_string(trials) +
                 ", --random_seed: " + std::to_string(seed));
    log.info("Input alignment length is: " + std::to_string(length) + " characters.");
    log.info("Input alignment depth is: " + std::to_string(depth) + " sequences.");
    log.info("Calculating Shannon entropy values and gap metrics across all input sequences.");

    // 5. Entropy and gap fraction of every column.
    std::vector<double> entropy(length), gap_fraction(length);
    {
        std::vector<std::uint32_t> counts(length * 128, 0);
        for (std::size_t r = 0; r < depth; ++r) {
            const std::uint8_t* row = codes.data() + r * length;
            for (std::size_t c = 0; c < length; ++c) ++counts[c * 128 + row[c]];
        }
        const auto d = static_cast<double>(depth);
        for (std::size_t c = 0; c < length; ++c) {
            double h = 0;
            for (std::size_t code = 0; code < 128; ++code)
                if (const std::uint32_t n = counts[c * 128 + code]) {
                    const double f = n / d;
                    h -= f * std::log2(f);
                }
            entropy[c] = h;
            gap_fraction[c] = counts[c * 128 + '-'] / d;
        }
    }
    const double cut = p.gap_percent_cut / 100.0;
    if (write_plots) {
        bouncer::ScatterPlot plot;
        plot.values = gap_fraction;
        std::sort(plot.values.begin(), plot.values.end());
        plot.color = bouncer::kSlateGrey;
        plot.line = bouncer::ReferenceLine{cut, bouncer::kTeal,
                                           "Selected gap fraction cut-off: " + format_number(cut) + " (" +
                                               format_number(p.gap_percent_cut) + " %)"};
        plot.x_label = "Input alignment column (Ordered by gap fraction)";
        plot.y_label = "Gap fraction";
        plot.legend = true;
        bouncer::write_scatter_pdf(files.gap_plot, plot);
        result_.files_written.push_back(files.gap_plot);
        log.info("Printed gap distribution of input alignment to file: " + files.gap_plot.string());
    }

    // 6. The columns kept.
    std::vector<std::size_t> kept;
    for (std::size_t c = 0; c < length; ++c)
        if (!(gap_fraction[c] > cut)) kept.push_back(c);
    if (kept.empty()) {
        log.info("All columns were removed as gaps.");
        log.info("Choose a larger value for --gap_percent_cut to continue.");
        throw AllColumnsRemovedAsGaps(
            "All columns were removed as gaps. Choose a larger value for --gap_percent_cut to continue.");
    }

    // 7.
    double hmax = 0;
    for (std::size_t c : kept) hmax = std::max(hmax, entropy[c]);
    result_.hmax = hmax;
    result_.columns_kept = kept.size();
    log.info("Maximum Shannon entropy alignment score before gap % considered: " +
             fixed(*std::max_element(entropy.begin(), entropy.end()), 2));
    log.info("Maximum Shannon entropy alignment score after gap % considered: " + fixed(hmax, 2));
    log.info("Removing gapped positions from analysis set.");
    log.info("Elapsed time: ~ " + elapsed_text() + " seconds.");
    log.info("Alignment positions analyzed after " + format_number(p.gap_percent_cut) +
             "% gap cutoff: " + std::to_string(kept.size()));
    log.info("Preparing sequences for comparison.");

    // 8. Time warning, then only the kept columns from here on.
    const double estimate = static_cast<double>(depth) * static_cast<double>(depth) *
                            static_cast<double>(kept.size()) * 3.14e-08;
    if (full_mode && estimate > 1800) {
        log.warning("");
        log.warning("***WARNING: An input alignment of this size may take a considerable amount of time");
        log.warning("   if all pairwise sequence comparisons are performed.");
        log.warning("   A sampling-based approach may be considered.");
        log.warning("   For a sampling-based approach, take advantage of the -n, -t, and -s flags.");
        log.warning("");
    }
    bouncer::CodeMatrix matrix(depth, kept.size());
    for (std::size_t r = 0; r < depth; ++r) {
        const std::uint8_t* src = codes.data() + r * length;
        std::uint8_t* dst = matrix.row(r);
        for (std::size_t k = 0; k < kept.size(); ++k) dst[k] = src[kept[k]];
    }
    std::vector<std::uint8_t>().swap(codes);
    std::vector<double>().swap(entropy);

    // 9.
    const std::size_t samples = (depth + subsample - 1) / subsample;
    log.info("Beginning sequence trials.");

    // 10. Trials: each applies the seed's permutation to the previous order.
    const std::vector<std::size_t> permutation = bouncer::sampling_permutation(seed, depth);
    std::vector<std::size_t> order(depth), next(depth);
    for (std::size_t i = 0; i < depth; ++i) order[i] = i;
    std::optional<SampleScores> full_scores;
    std::vector<std::size_t> full_position;  // input index -> place in the full sample
    auto on_row = [&](std::size_t i) {
        if (progress_due(depth, i)) log.info("\rSequences analyzed: " + std::to_string(i));
    };
    for (std::int64_t t = 1; t <= trials; ++t) {
        if (trials > 1) log.info("Trial: " + std::to_string(t) + " of " + std::to_string(trials));
        for (std::size_t i = 0; i < depth; ++i) next[i] = order[permutation[i]];
        order.swap(next);
        for (std::size_t j = 1; j <= samples; ++j) {
            if (!full_mode && j % 50 == 0)
                log.info("\rSample: " + std::to_string(j) + " of " + std::to_string(samples) +
                         " | Trial: " + std::to_string(t));
            const std::size_t first = (j - 1) * subsample;
            const std::size_t count = std::min(subsample, depth - first);
            const std::span<const std::size_t> sample(order.data() + first, count);
            SampleScores scores(matrix, sample, on_row);
            for (std::size_t x : sample) ++rows[x].total_trials;
            std::vector<double> sorted(count);  // median counts
            for (std::size_t x = 0; x < count; ++x) sorted[x] = scores.median(x);
            std::sort(sorted.begin(), sorted.end());
            const double q1 = bouncer::percentile_sorted(sorted, 25);
            const double q3 = bouncer::percentile_sorted(sorted, 75);
            const double cutoff = q3 + (q3 - q1) * p.IQR_coefficient;  // in counts
            result_.upper_cutoff = hmax * cutoff;
            if (full_mode && write_plots) {
                bouncer::ScatterPlot plot;
                for (double m : sorted) plot.values.push_back(hmax * m);
                plot.color = bouncer::kDarkGreen;
                plot.line = bouncer::ReferenceLine{result_.upper_cutoff, bouncer::kRed,
                                                   "Selected IQR cut-off:  " + format_number(p.IQR_coefficient)};
                plot.x_label = "Sequence";
                plot.y_label = "Median across pairwise comparisons (Ordered by median value)";
                plot.legend = true;
                bouncer::write_scatter_pdf(files.median_plot, plot);
                result_.files_written.push_back(files.median_plot);
                log.info("Printed median values of sequence comparisons from full analysis to file " +
                         files.median_plot.string());
            }
            // With Hmax 0 every count is 0 too, so nothing is above the cut-off,
            // as with the scores themselves.
            for (std::size_t x = 0; x < count; ++x)
                if (scores.median(x) > cutoff) ++rows[sample[x]].outlier_instances;
            if (full_mode) {
                result_.median_scores.assign(depth, 0.0);
                full_position.assign(depth, 0);
                for (std::size_t x = 0; x < count; ++x) {
                    result_.median_scores[sample[x]] = hmax * scores.median(x);
                    full_position[sample[x]] = x;
                }
                if (write_tables) full_scores.emplace(std::move(scores));
            }
        }
        log.info("Elapsed time: ~ " + elapsed_text() + " seconds.");
        log.info("Estimated total time for analysis: ~ " +
                 std::to_string(whole_seconds(elapsed() / static_cast<double>(t) * static_cast<double>(trials))) +
                 " seconds.");
    }

    // 11. The full comparison table: rows and columns in input order.
    if (write_tables && full_mode) {
        log.info("Cut-off value for median taken across comparisons (full-alignment pairwise analysis): " +
                 fixed(result_.upper_cutoff, 1));
        // Scores are Hmax times a count of at most the kept columns: format each once.
        std::vector<std::string> score_text(kept.size() + 1);
        bouncer::OutputTextFile out(files.full_table);
        out << ",Median_across_pairwise_comparisons";
        for (const auto& n : names) out << ',' << bouncer::csv_field(n);
        out << '\n';
        for (std::size_t i = 0; i < depth; ++i) {
            out << bouncer::csv_field(names[i]) << ',' << format_number(result_.median_scores[i]);
            const std::size_t x = full_position[i];
            for (std::size_t j = 0; j < depth; ++j) {
                const std::uint32_t k = full_scores->count(x, full_position[j]);
                std::string& text = score_text[k];
                if (text.empty()) text = format_number(hmax * k);
                out << ',' << text;
            }
            out << '\n';
        }
        out.commit();
        result_.files_written.push_back(files.full_table);
    }
    full_scores.reset();

    // 12. Fractions and the retention rule, then the sequence files and the
    // sampling plot.
    for (auto& row : rows) {
        row.fraction_positive =
            static_cast<double>(row.outlier_instances) / static_cast<double>(row.total_trials);
        switch (p.stringency) {
            case 1: row.selected_for_retention = row.fraction_positive != 1.0; break;
            case 2: row.selected_for_retention = row.fraction_positive <= 0.5; break;
            default: row.selected_for_retention = row.fraction_positive == 0.0; break;
        }
    }
    if (write_sequences) {
        log.info("Writing cleaned alignment as FASTA.");
        for (const auto& row : rows)
            if (row.selected_for_retention) log.info(row.accession);
        write_fasta(files.clean, names, texts, rows, true);
        result_.files_written.push_back(files.clean);
        log.info("Writing rejected sequences to FASTA.");
        for (const auto& row : rows)
            if (!row.selected_for_retention) log.info(row.accession);
        write_fasta(files.rejected, names, texts, rows, false);
        result_.files_written.push_back(files.rejected);
    }
    if (write_plots && !full_mode) {
        bouncer::ScatterPlot plot;
        for (const auto& row : rows) plot.values.push_back(row.fraction_positive);
        std::sort(plot.values.begin(), plot.values.end());
        plot.color = bouncer::kDeepSkyBlue;
        plot.x_label = "Sequence";
        plot.y_label = "Fraction of times sequence called aberrant (In order of increasing positive calls)";
        bouncer::write_scatter_pdf(files.trials_plot, plot);
        result_.files_written.push_back(files.trials_plot);
        log.info("Printed plot of sampling trial results to file: " + files.trials_plot.string());
    }

    // 13. The analysis table and the flags.
    if (write_tables) {
        bouncer::OutputTextFile out(files.analysis);
        if (trials == 1) {
            out << "Accession,Selected_for_retention\n";
            for (const auto& row : rows)
                out << bouncer::csv_field(row.accession) << ',' << (row.selected_for_retention ? "True" : "False")
                    << '\n';
        } else {
            out << "Accession,Total_trials,Outlier_instances,Fraction_positive,Selected_for_retention\n";
            for (const auto& row : rows)
                out << bouncer::csv_field(row.accession) << ',' << row.total_trials << ',' << row.outlier_instances
                    << ',' << format_number(row.fraction_positive) << ','
                    << (row.selected_for_retention ? "True" : "False") << '\n';
        }
        out.commit();
        result_.files_written.push_back(files.analysis);
    }
    log.info("Analysis complete.");
    log.info("Total time for analysis: ~ " + elapsed_text() + " seconds.");

    RetentionFlags flags;
    std::unordered_map<std::string, std::size_t> place;
    for (const auto& row : rows) {
        auto [it, fresh] = place.try_emplace(row.accession, flags.size());
        if (fresh)
            flags.emplace_back(row.accession, row.selected_for_retention);
        else
            flags[it->second].second = row.selected_for_retention;
    }
    return flags;
}

}  // namespace seqloom
