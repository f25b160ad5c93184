/*
 * Finds outlier sequences in an alignment by their median mismatch within a sample, and returns a
 * retention flag for each name. SequenceBouncer checks its parameters, then operator() drives one
 * BouncerRun through fixed stages: read and encode, measure the columns, drop gapped ones, compare
 * samples, decide and write. The stages share state through the run's members and the result, so
 * their order matters: the kept columns need the gap fractions, the matrix needs the kept columns,
 * and the retention rule needs the trial counts. SampleScores holds the pairwise counts and
 * medians of one sample.
 */
#include "sequence_bouncer/sequence_bouncer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <unordered_map>
#include <variant>

#include "core/cancel.hpp"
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
    // The initialisers follow the member order of OutputNames. The members all have one type, so a
    // swapped pair would still compile and send one output to the other's file. A prefix of
    // out/run gives out/run_output_clean.fasta.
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
    // set_up_run() calls this before any record is read, so a wrong alternative ends here with a
    // clear message and the std::get in for_each_record() finds the type it expects.
    const auto* records = std::get_if<InputSequence>(&input);
    if (!records)
        throw InvalidInput("Input must be an InputSequence (a file is read into one by read_outlier_input)");
    return records->name;
}

void for_each_record(BouncerInput& input, const std::function<void(SequenceRecord&&)>& take) {
    InputSequence& records = std::get<InputSequence>(input);
    while (auto record = records.next()) take(std::move(*record));
}

// Progress lines while a sample is scored: sparser for deeper alignments.
bool progress_due(std::size_t depth, std::size_t i) {
    // With 500 sequences a line is due at i = 0, 25, 50 and so on; with 5000 at 0, 250, 500. From
    // 100000 sequences on, none is due.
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
        // The column count is the largest mismatch count possible: 65535 still fits uint16_t,
        // 65536 would wrap to 0. Only one of the two vectors is filled, with m_ * m_ counts, so a
        // sample of 10000 sequences takes 200 MB narrow or 400 MB wide.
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
    // x and y are places in the sample given to the constructor, not input indexes; in full mode
    // full_position_ translates from one to the other.
    std::uint32_t count(std::size_t x, std::size_t y) const {
        return wide_ ? wide_counts_[x * m_ + y] : counts_[x * m_ + y];
    }

private:
    template <typename Count>
    void compute_medians(const std::vector<Count>& counts, std::size_t most) {
        // Zero-based place of the median in a sorted row, or of the upper middle value when m_ is
        // even: 5 values give 2, and 4 values also give 2, with the lower middle at 1.
        const std::size_t mid = m_ / 2;
        // The middle values of a row (the lower one too for even rows), in count units.
        std::size_t lower = 0, upper = 0;
        // The histogram is used while its bins number at most twice the row length. With 60
        // sequences, 100 columns need 101 bins against a limit of 120 and take this path; 1000
        // columns go to the selection below.
        if (most + 1 <= 2 * m_) {
            // Counts are small integers: a histogram finds the middle in linear time.
            std::vector<std::uint32_t> histogram(most + 1, 0);
            for (std::size_t x = 0; x < m_; ++x) {
                const Count* row = counts.data() + x * m_;
                for (std::size_t y = 0; y < m_; ++y) ++histogram[row[y]];
                std::size_t seen = 0, value = 0;
                // Stops at the first value whose running total exceeds mid. The bins add up to m_,
                // which is more than mid, so the loop ends inside the histogram. For the row 0, 2,
                // 5, 7 mid is 2: the total reaches 2 at value 2, stays there through 3 and 4, and
                // value 5 would make it 3, so upper is 5 and seen is 2.
                for (; seen + histogram[value] <= mid; ++value) seen += histogram[value];
                upper = value;  // the (mid+1)-th smallest
                if (m_ % 2 == 1) {
                    lower = upper;  // unused
                } else if (seen == mid) {  // the mid-th smallest lies below (mid >= 1 here)
                    std::size_t below = value;
                    // Steps down over empty bins to the nearest filled one. seen equals mid, which
                    // is at least 1, so a filled bin exists and the index cannot run below 0. In
                    // the row 0, 2, 5, 7 it goes from 5 to 2, and the median becomes 3.5.
                    while (histogram[--below] == 0) {
                    }
                    lower = below;
                } else {
                    lower = value;
                }
                // The histogram must be all zero before the next row. Clearing just the bins this
                // row touched costs m_ steps, however many bins there are.
                for (std::size_t y = 0; y < m_; ++y) histogram[row[y]] = 0;
                set_median(x, lower, upper);
            }
            return;
        }
        std::vector<Count> row(m_);
        for (std::size_t x = 0; x < m_; ++x) {
            std::copy_n(counts.begin() + static_cast<std::ptrdiff_t>(x * m_), m_, row.begin());
            const auto middle = row.begin() + static_cast<std::ptrdiff_t>(mid);
            // Works on a copy because nth_element reorders its range, while the count table must
            // keep its column order for count(). Afterwards nothing before middle is larger than
            // *middle.
            std::nth_element(row.begin(), middle, row.end());
            upper = *middle;
            // The largest value of the front part is therefore the lower middle one. With a single
            // sequence mid is 0 and that part is empty, so max_element must not be dereferenced.
            lower = mid > 0 ? *std::max_element(row.begin(), middle) : upper;
            set_median(x, lower, upper);
        }
    }

    void set_median(std::size_t x, std::size_t lower, std::size_t upper) {
        // The mean of two whole counts is a whole or half number, which a double holds exactly;
        // the cut-off comparison relies on that.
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
    // names, texts and rows are parallel, indexed by input position. One pass picks either the
    // retained or the rejected entries, so each output keeps the input order.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].selected_for_retention == retained) out << '>' << names[i] << '\n' << texts[i] << '\n';
    out.commit();
}

// The working state of one run. Each member function is one stage of the
// analysis; SequenceBouncer::operator() calls them in order, and each stage
// leaves behind what the later ones read.
class BouncerRun {
public:
    // The same parameters are bound twice: through params_ the reading stage can consume the
    // input, and through p_ the other stages read the settings without being able to change them.
    BouncerRun(SequenceBouncerParams& params, BouncerResult& result)
        : start_(Clock::now()), params_(params), p_(params), result_(result) {}

    BouncerLog log;
    OutputNames files;
    bool write_log = false;

    // Input name, seed, output names and the writing options.
    void set_up_run() {
        name_ = input_name(p_.input);
        if (p_.random_seed) {
            seed_ = *p_.random_seed;
        } else {
            // Draws a seed from 0 to 1000. It is stored in the result, so passing that value as
            // random_seed repeats the same sampling order.
            std::random_device device;
            seed_ = device() % 1001;
        }
        result_.seed = seed_;
        // The names are settled even when nothing will be written. The write flags alone decide
        // which of them are used, and write_none overrides all four options.
        files = output_names(p_.output_file ? *p_.output_file : default_output_prefix(name_));
        write_log = p_.write_log_file && !p_.write_none;
        write_sequences_ = p_.write_sequence_files && !p_.write_none;
        write_tables_ = p_.write_table_files && !p_.write_none;
        write_plots_ = p_.write_plot_files && !p_.write_none;
    }

    // Called once the caller has given the log its handlers.
    void start_log() {
        // The log is listed as soon as logging starts; the other outputs are listed only after
        // they have been written, so a run that throws does not list an output it failed to
        // finish.
        if (write_log) result_.files_written.push_back(files.log);
        log_banner(log);
    }

    // Names and lower-cased character codes of every sequence.
    void generate_sequence_dataframe() {
        log.info("Generating sequence dataframe.");
        for_each_record(params_.input, [&](SequenceRecord&& record) {
            const std::string& seq = record.sequence;
            if (names_.empty()) {
                // The first record fixes the length that all others must match. An empty names_
                // marks the first record, which is why a name is added only after its sequence has
                // been checked and encoded.
                length_ = seq.size();
            } else if (seq.size() != length_) {
                throw ValueError("Sequences of unequal length in '" + name_ + "': '" + record.name + "' has " +
                                 std::to_string(seq.size()) + " characters, '" + names_.front() + "' has " +
                                 std::to_string(length_));
            }
            // Codes are appended without separators, so sequence r starts at r * length_. That
            // holds only because unequal lengths are refused above.
            const std::size_t at = codes_.size();
            codes_.resize(at + seq.size());
            for (std::size_t i = 0; i < seq.size(); ++i) {
                const auto c = static_cast<unsigned char>(seq[i]);
                // The cast to unsigned char matters where char is signed: a byte of 200 would
                // otherwise be negative and pass this test. Codes up to 127 also keep the 128
                // counters per column in calculate_entropy_and_gap_metrics() within bounds.
                if (c > 127)
                    throw ValueError("Sequence '" + record.name + "' in '" + name_ +
                                     "' holds a character outside the 7-bit character set");
                codes_[at + i] = static_cast<std::uint8_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            }
            names_.push_back(std::move(record.name));
            // The text is kept as read, with its letter case, because the codes are lower-cased.
            // It is moved out of the record, so seq must not be read after this line.
            if (write_sequences_) texts_.push_back(std::move(record.sequence));
        });
        depth_ = names_.size();
        if (depth_ == 0) throw ValueError("No sequences to analyze in '" + name_ + "'");
        if (length_ == 0) throw ValueError("The sequences of '" + name_ + "' are empty");
        // A size of 0 means all sequences, and giving the exact depth has the same effect. In full
        // mode another trial would compare the same set in another order, so one trial is enough
        // whatever the trials parameter says.
        subsample_ = static_cast<std::size_t>(p_.subsample_size == 0 ? depth_ : p_.subsample_size);
        full_mode_ = subsample_ == depth_;
        trials_ = full_mode_ ? 1 : p_.trials;
    }

    // The result table, and the run's settings in the log.
    void start_result_table() {
        auto& rows = result_.rows;
        // From here on row i belongs to input sequence i. Samples hold input indexes, so the
        // trials can add to these rows directly, in whatever order they visit them.
        rows.resize(depth_);
        for (std::size_t i = 0; i < depth_; ++i) rows[i].accession = names_[i];
        log.info("Analyzing '" + name_ + "'.");
        log.info("Flags are --IQR_coefficient: " + format_number(p_.IQR_coefficient) +
                 ", -subsample_size: " + std::to_string(subsample_) +
                 ", --gap_percent_cut: " + format_number(p_.gap_percent_cut));
        if (trials_ != 1)
            log.info("          --stringency: " + std::to_string(p_.stringency) +
                     ", --trials: " + std::to_string(trials_) + ", --random_seed: " + std::to_string(seed_));
        log.info("Input alignment length is: " + std::to_string(length_) + " characters.");
        log.info("Input alignment depth is: " + std::to_string(depth_) + " sequences.");
        log.info("Calculating Shannon entropy values and gap metrics across all input sequences.");
    }

    // Entropy and gap fraction of every column, and the gap plot.
    void calculate_entropy_and_gap_metrics() {
        entropy_.assign(length_, 0.0);
        gap_fraction_.assign(length_, 0.0);
        {
            // One block of 128 counters per column, indexed by character code: 1000 columns take
            // 128000 counters. The enclosing braces free them before the later, larger
            // allocations.
            std::vector<std::uint32_t> counts(length_ * 128, 0);
            for (std::size_t r = 0; r < depth_; ++r) {
                const std::uint8_t* row = codes_.data() + r * length_;
                for (std::size_t c = 0; c < length_; ++c) ++counts[c * 128 + row[c]];
            }
            const auto d = static_cast<double>(depth_);
            for (std::size_t c = 0; c < length_; ++c) {
                double h = 0;
                for (std::size_t code = 0; code < 128; ++code)
                    if (const std::uint32_t n = counts[c * 128 + code]) {
                        // f is never 0 here, since codes that do not occur are skipped, so log2
                        // stays finite. A column of half a and half g gives 0.5 + 0.5 = 1 bit, and
                        // a column with one code throughout gives 0. The gap character counts as a
                        // code like the others.
                        const double f = n / d;
                        h -= f * std::log2(f);
                    }
                entropy_[c] = h;
                gap_fraction_[c] = counts[c * 128 + '-'] / d;
            }
        }
        // Set outside the plotting branch because remove_gapped_columns() needs it in every run. A
        // setting of 40 gives 0.4.
        cut_ = p_.gap_percent_cut / 100.0;
        if (write_plots_) {
            bouncer::ScatterPlot plot;
            plot.values = gap_fraction_;
            std::sort(plot.values.begin(), plot.values.end());
            plot.color = bouncer::kSlateGrey;
            plot.line = bouncer::ReferenceLine{cut_, bouncer::kTeal,
                                               "Selected gap fraction cut-off: " + format_number(cut_) + " (" +
                                                   format_number(p_.gap_percent_cut) + " %)"};
            plot.x_label = "Input alignment column (Ordered by gap fraction)";
            plot.y_label = "Gap fraction";
            plot.legend = true;
            bouncer::write_scatter_pdf(files.gap_plot, plot);
            result_.files_written.push_back(files.gap_plot);
            log.info("Printed gap distribution of input alignment to file: " + files.gap_plot.string());
        }
    }

    // The columns kept under the gap cut-off and their highest entropy, Hmax.
    void remove_gapped_columns() {
        // A column exactly at the cut-off is kept: with a cut of 0.4, 4 gaps in 10 sequences stay
        // and 5 go. Indexes are collected in ascending order, which keeps the column order in the
        // matrix.
        for (std::size_t c = 0; c < length_; ++c)
            if (!(gap_fraction_[c] > cut_)) kept_.push_back(c);
        if (kept_.empty()) {
            log.info("All columns were removed as gaps.");
            log.info("Choose a larger value for --gap_percent_cut to continue.");
            throw AllColumnsRemovedAsGaps(
                "All columns were removed as gaps. Choose a larger value for --gap_percent_cut to continue.");
        }
        // Taken over the kept columns only, so a very variable column that was dropped as gapped
        // does not scale the scores. It stays 0 when each kept column holds a single code.
        for (std::size_t c : kept_) hmax_ = std::max(hmax_, entropy_[c]);
        result_.hmax = hmax_;
        result_.columns_kept = kept_.size();
        log.info("Maximum Shannon entropy alignment score before gap % considered: " +
                 fixed(*std::max_element(entropy_.begin(), entropy_.end()), 2));
        log.info("Maximum Shannon entropy alignment score after gap % considered: " + fixed(hmax_, 2));
        log.info("Removing gapped positions from analysis set.");
        log.info("Elapsed time: ~ " + elapsed_text() + " seconds.");
        log.info("Alignment positions analyzed after " + format_number(p_.gap_percent_cut) +
                 "% gap cutoff: " + std::to_string(kept_.size()));
        log.info("Preparing sequences for comparison.");
    }

    // The time warning, then the matrix of the kept columns; the matrix of all
    // columns goes.
    void prepare_sequences_for_comparison() {
        // Grows with the square of the depth: 10000 sequences and 1000 kept columns give 1e8 *
        // 1000 * 3.14e-08 = 3140, above the limit of 1800, while 5000 sequences give 785. The
        // doubles avoid integer overflow in the product. The warning does not stop the run.
        const double estimate = static_cast<double>(depth_) * static_cast<double>(depth_) *
                                static_cast<double>(kept_.size()) * 3.14e-08;
        if (full_mode_ && estimate > 1800) {
            log.warning("");
            log.warning("***WARNING: An input alignment of this size may take a considerable amount of time");
            log.warning("   if all pairwise sequence comparisons are performed.");
            log.warning("   A sampling-based approach may be considered.");
            log.warning("   For a sampling-based approach, take advantage of the -n, -t, and -s flags.");
            log.warning("");
        }
        matrix_ = bouncer::CodeMatrix(depth_, kept_.size());
        for (std::size_t r = 0; r < depth_; ++r) {
            const std::uint8_t* src = codes_.data() + r * length_;
            std::uint8_t* dst = matrix_.row(r);
            // Packs the kept columns side by side, so the mismatch count needs no column list:
            // column k of the matrix is input column kept_[k].
            for (std::size_t k = 0; k < kept_.size(); ++k) dst[k] = src[kept_[k]];
        }
        // Swapping with an empty temporary gives the memory back, which clear() would not do.
        // Nothing after this stage reads the codes or the entropies.
        std::vector<std::uint8_t>().swap(codes_);
        std::vector<double>().swap(entropy_);
    }

    // Every trial applies the seed's permutation to the previous order and
    // compares the samples of that order.
    void run_sequence_trials() {
        // Rounds up so that the last, shorter sample is included: 10 sequences in samples of 4
        // give 13 / 4 = 3 samples, of 4, 4 and 2.
        samples_ = (depth_ + subsample_ - 1) / subsample_;
        log.info("Beginning sequence trials.");
        const std::vector<std::size_t> permutation = bouncer::sampling_permutation(seed_, depth_);
        std::vector<std::size_t> order(depth_), next(depth_);
        for (std::size_t i = 0; i < depth_; ++i) order[i] = i;
        // i is a place in the current sample, so its numbers start again at 0 for each sample,
        // while the spacing of the progress lines depends on the full depth.
        const std::function<void(std::size_t)> on_row = [this](std::size_t i) {
            // A large analysis runs for minutes: a cancel stops it between rows.
            cancel_point();
            if (progress_due(depth_, i)) log.info("\rSequences analyzed: " + std::to_string(i));
        };
        for (std::int64_t t = 1; t <= trials_; ++t) {
            if (trials_ > 1) log.info("Trial: " + std::to_string(t) + " of " + std::to_string(trials_));
            // Composes the permutation with the previous order, so the samples can differ between
            // trials although one permutation serves them all. With the permutation 2, 0, 1 the
            // first trial uses the order 2, 0, 1 and the second 1, 2, 0. next must be a separate
            // buffer, as writing into order would overwrite entries still to be read.
            for (std::size_t i = 0; i < depth_; ++i) next[i] = order[permutation[i]];
            order.swap(next);
            for (std::size_t j = 1; j <= samples_; ++j) {
                if (!full_mode_ && j % 50 == 0)
                    log.info("\rSample: " + std::to_string(j) + " of " + std::to_string(samples_) +
                             " | Trial: " + std::to_string(t));
                const std::size_t first = (j - 1) * subsample_;
                // The samples of a trial cut the order into consecutive, non-overlapping pieces,
                // so each sequence is scored exactly once per trial.
                const std::size_t count = std::min(subsample_, depth_ - first);
                compare_sample(std::span<const std::size_t>(order.data() + first, count), on_row);
            }
            log.info("Elapsed time: ~ " + elapsed_text() + " seconds.");
            // Scales the mean time per finished trial to all trials: 30 seconds after trial 2 of
            // 10 gives 150. The clock started with the run, so reading and preparation are
            // included.
            log.info("Estimated total time for analysis: ~ " +
                     std::to_string(
                         whole_seconds(elapsed() / static_cast<double>(t) * static_cast<double>(trials_))) +
                     " seconds.");
        }
    }

    // Rows and columns in input order (full mode, with table files only).
    void write_full_comparison_table() {
        if (write_tables_ && full_mode_) {
            log.info("Cut-off value for median taken across comparisons (full-alignment pairwise analysis): " +
                     fixed(result_.upper_cutoff, 1));
            // Scores are Hmax times a count of at most the kept columns: format each once.
            std::vector<std::string> score_text(kept_.size() + 1);
            // score_text has one slot for each possible count, from 0 up to the number of kept
            // columns, hence its extra element.
            bouncer::OutputTextFile out(files.full_table);
            out << ",Median_across_pairwise_comparisons";
            for (const auto& n : names_) out << ',' << bouncer::csv_field(n);
            out << '\n';
            for (std::size_t i = 0; i < depth_; ++i) {
                out << bouncer::csv_field(names_[i]) << ',' << format_number(result_.median_scores[i]);
                // The score table is in the shuffled order of the single sample, while the file is
                // in input order, so both the row and the column index go through full_position_.
                const std::size_t x = full_position_[i];
                for (std::size_t j = 0; j < depth_; ++j) {
                    const std::uint32_t k = full_scores_->count(x, full_position_[j]);
                    std::string& text = score_text[k];
                    // An empty slot means that this count has not been formatted yet. The table
                    // has depth_ * depth_ cells but few distinct values, so most cells can reuse a
                    // text.
                    if (text.empty()) text = format_number(hmax_ * k);
                    out << ',' << text;
                }
                out << '\n';
            }
            out.commit();
            result_.files_written.push_back(files.full_table);
        }
        // Frees the pairwise table, the largest block still held in full mode, before the
        // remaining outputs. It does nothing when no table was kept.
        full_scores_.reset();
    }

    // Fraction_positive and Selected_for_retention of every sequence; the
    // sequence files and the analysis table are written from them.
    void apply_stringency_rule() {
        for (auto& row : result_.rows) {
            // total_trials is at least 1: the constructor refuses fewer trials, and each trial
            // scores every sequence once. The division therefore never meets 0.
            row.fraction_positive =
                static_cast<double>(row.outlier_instances) / static_cast<double>(row.total_trials);
            // 1 rejects a sequence called an outlier in every trial, 2 one called in more than
            // half, and 3, the only value left for default, one called at all. With 2 calls in 4
            // trials the fraction is 0.5: kept under 1 and 2, rejected under 3. With a single
            // trial the three rules agree. The exact comparisons work because n / n is 1.0 and 0 /
            // n is 0.0.
            switch (p_.stringency) {
                case 1: row.selected_for_retention = row.fraction_positive != 1.0; break;
                case 2: row.selected_for_retention = row.fraction_positive <= 0.5; break;
                default: row.selected_for_retention = row.fraction_positive == 0.0; break;
            }
        }
    }

    // The retained and the rejected sequences as FASTA.
    void write_sequence_files() {
        if (!write_sequences_) return;
        const auto& rows = result_.rows;
        log.info("Writing cleaned alignment as FASTA.");
        for (const auto& row : rows)
            if (row.selected_for_retention) log.info(row.accession);
        write_fasta(files.clean, names_, texts_, rows, true);
        result_.files_written.push_back(files.clean);
        log.info("Writing rejected sequences to FASTA.");
        for (const auto& row : rows)
            if (!row.selected_for_retention) log.info(row.accession);
        write_fasta(files.rejected, names_, texts_, rows, false);
        result_.files_written.push_back(files.rejected);
    }

    // Sampling mode only.
    void write_sampling_trials_plot() {
        if (!write_plots_ || full_mode_) return;
        bouncer::ScatterPlot plot;
        for (const auto& row : result_.rows) plot.values.push_back(row.fraction_positive);
        // Sorting turns the points into a rising curve, so a position on the x axis is a rank and
        // not an input index.
        std::sort(plot.values.begin(), plot.values.end());
        plot.color = bouncer::kDeepSkyBlue;
        plot.x_label = "Sequence";
        plot.y_label = "Fraction of times sequence called aberrant (In order of increasing positive calls)";
        bouncer::write_scatter_pdf(files.trials_plot, plot);
        result_.files_written.push_back(files.trials_plot);
        log.info("Printed plot of sampling trial results to file: " + files.trials_plot.string());
    }

    void write_analysis_table() {
        if (!write_tables_) return;
        const auto& rows = result_.rows;
        bouncer::OutputTextFile out(files.analysis);
        // With one trial the fraction is just 0 or 1 and repeats the flag, so the counting columns
        // are left out. This depends on the trial count, not on full mode, so a sampling run with
        // one trial gets the short table too.
        if (trials_ == 1) {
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

    // The closing lines and the flags by name.
    RetentionFlags complete_analysis() {
        log.info("Analysis complete.");
        log.info("Total time for analysis: ~ " + elapsed_text() + " seconds.");
        RetentionFlags flags;
        std::unordered_map<std::string, std::size_t> place;
        for (const auto& row : result_.rows) {
            // Flags are unique by name. A repeated accession keeps the place of its first row and
            // takes the flag of its last: A kept, B kept, A rejected gives A rejected, B kept.
            auto [it, fresh] = place.try_emplace(row.accession, flags.size());
            if (fresh)
                flags.emplace_back(row.accession, row.selected_for_retention);
            else
                flags[it->second].second = row.selected_for_retention;
        }
        return flags;
    }

private:
    double elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
    std::string elapsed_text() const { return std::to_string(whole_seconds(elapsed())); }

    // One sample of a trial: its scores, medians and cut-off, and its outliers.
    void compare_sample(std::span<const std::size_t> sample, const std::function<void(std::size_t)>& on_row) {
        auto& rows = result_.rows;
        const std::size_t count = sample.size();
        SampleScores scores(matrix_, sample, on_row);
        // x is an input index here, whereas in the loops below it is a place in the sample and
        // needs sample[x] to reach its row.
        for (std::size_t x : sample) ++rows[x].total_trials;
        std::vector<double> sorted(count);  // median counts
        for (std::size_t x = 0; x < count; ++x) sorted[x] = scores.median(x);
        std::sort(sorted.begin(), sorted.end());
        const double q1 = bouncer::percentile_sorted(sorted, 25);
        const double q3 = bouncer::percentile_sorted(sorted, 75);
        // With quartiles 10 and 14 and a coefficient of 1.5 the cut-off is 14 + 4 * 1.5 = 20. The
        // comparison below is strict, so a median of 20 is kept and 20.5 is counted as an outlier.
        const double cutoff = q3 + (q3 - q1) * p_.IQR_coefficient;  // in counts
        // Overwritten by each sample, so after a sampling run it holds the cut-off of the last
        // one. It must be set before write_median_plot(), which draws it as the reference line.
        result_.upper_cutoff = hmax_ * cutoff;
        if (full_mode_ && write_plots_) write_median_plot(sorted);
        // With Hmax 0 every count is 0 too, so nothing is above the cut-off,
        // as with the scores themselves.
        for (std::size_t x = 0; x < count; ++x)
            if (scores.median(x) > cutoff) ++rows[sample[x]].outlier_instances;
        if (full_mode_) {
            // Puts the medians back into input order and records where each sequence stood in the
            // sample; write_full_comparison_table() needs both.
            result_.median_scores.assign(depth_, 0.0);
            full_position_.assign(depth_, 0);
            for (std::size_t x = 0; x < count; ++x) {
                result_.median_scores[sample[x]] = hmax_ * scores.median(x);
                full_position_[sample[x]] = x;
            }
            // Must come last, because the move empties the scores that the loops above read.
            // Without table files the pairwise counts are freed when this method returns.
            if (write_tables_) full_scores_.emplace(std::move(scores));
        }
    }

    // Full mode: the sorted median counts of the one sample.
    void write_median_plot(const std::vector<double>& sorted) {
        bouncer::ScatterPlot plot;
        // The medians arrive as counts and are scaled here, so that the points share the unit of
        // the cut-off line.
        for (double m : sorted) plot.values.push_back(hmax_ * m);
        plot.color = bouncer::kDarkGreen;
        plot.line = bouncer::ReferenceLine{result_.upper_cutoff, bouncer::kRed,
                                           "Selected IQR cut-off:  " + format_number(p_.IQR_coefficient)};
        plot.x_label = "Sequence";
        plot.y_label = "Median across pairwise comparisons (Ordered by median value)";
        plot.legend = true;
        bouncer::write_scatter_pdf(files.median_plot, plot);
        result_.files_written.push_back(files.median_plot);
        log.info("Printed median values of sequence comparisons from full analysis to file " +
                 files.median_plot.string());
    }

    const Clock::time_point start_;
    // A reference, as is the result, so both must outlive the run; operator() passes its own
    // members.
    SequenceBouncerParams& params_;  // the input is consumed
    const SequenceBouncerParams& p_;
    BouncerResult& result_;

    std::string name_;
    std::uint64_t seed_ = 0;
    bool write_sequences_ = false, write_tables_ = false, write_plots_ = false;

    std::vector<std::string> names_;
    std::vector<std::string> texts_;  // as read; only when sequence files are written
    std::vector<std::uint8_t> codes_;  // depth x length, lower-cased; released before the trials
    std::size_t length_ = 0, depth_ = 0, subsample_ = 0, samples_ = 0;
    bool full_mode_ = false;
    std::int64_t trials_ = 1;

    std::vector<double> entropy_, gap_fraction_;
    double cut_ = 0;
    std::vector<std::size_t> kept_;
    double hmax_ = 0;
    bouncer::CodeMatrix matrix_;  // depth x kept columns

    std::optional<SampleScores> full_scores_;  // full mode with table files
    std::vector<std::size_t> full_position_;   // input index -> place in the full sample
};

}  // namespace

std::string default_output_prefix(const std::string& input_name) {
    // Searching for the dot only after the last slash keeps dots in directory names out of it. The
    // first dot counts, not the last: data.v1/set.a.fasta gives data.v1/set. A name without a dot
    // is returned whole.
    const std::size_t slash = input_name.find_last_of('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = input_name.find('.', base);
    return dot == std::string::npos ? input_name : input_name.substr(0, dot);
}

SequenceBouncer::SequenceBouncer(SequenceBouncerParams params, TextSink console)
    : params_(std::move(params)), console_(std::move(console)) {
    // The checks read params_, since the argument has already been moved from. They guarantee what
    // the run relies on: a known stringency, at least one trial, and a size that converts to
    // std::size_t without wrapping.
    if (params_.stringency < 1 || params_.stringency > 3)
        throw ValueError("stringency must be 1, 2 or 3, not " + std::to_string(params_.stringency));
    if (params_.trials < 1) throw ValueError("trials must be at least 1, not " + std::to_string(params_.trials));
    if (params_.subsample_size < 0)
        throw ValueError("subsample_size must be 0 (all sequences) or more, not " +
                         std::to_string(params_.subsample_size));
}

void SequenceBouncer::add_log_handlers(BouncerLog& log, const std::filesystem::path& log_file,
                                       bool write_log_file) const {
    // With neither a console sink nor a log file no handler is added here. A class that overrides
    // or extends the logging should keep the file handler tied to write_log_file, because
    // start_log() lists the log file by the same flag.
    if (console_) log.add_handler(std::make_unique<PrintHandler>(console_));
    if (write_log_file) log.add_handler(std::make_unique<FileHandler>(log_file));
}

RetentionFlags SequenceBouncer::operator()() {
    // Must be emptied before the run, whose stages append to the list of files and add to the
    // trial counters of the rows.
    result_ = {};
    BouncerRun run(params_, result_);
    run.set_up_run();
    // Sits between these two calls because set_up_run() decides the log path and the write flag,
    // and start_log() already sends the banner to the handlers.
    add_log_handlers(run.log, run.files.log, run.write_log);
    run.start_log();
    run.generate_sequence_dataframe();
    run.start_result_table();
    run.calculate_entropy_and_gap_metrics();
    run.remove_gapped_columns();
    run.prepare_sequences_for_comparison();
    run.run_sequence_trials();
    run.write_full_comparison_table();
    run.apply_stringency_rule();
    run.write_sequence_files();
    run.write_sampling_trials_plot();
    run.write_analysis_table();
    return run.complete_analysis();
}

}  // namespace seqloom
