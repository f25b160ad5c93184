#include "library/formats/phylip.hpp"

#include <charconv>
#include <deque>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/justification.hpp"
#include "core/text_utils.hpp"
#include "library/formats/format_errors.hpp"
#include "library/formats/record_builder.hpp"
#include "library/formats/warning_log.hpp"

namespace seqloom::formats::phylip {

namespace {
constexpr std::size_t kNameWidth = 10;

// The counts of the first line: samples, then characters per sample.
struct Counts {
    std::size_t samples = 0;
    std::size_t characters = 0;
};

std::optional<std::size_t> parse_count(std::string_view& text) {
    text = lstrip(text);
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    std::size_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + digits, value);
    if (ec != std::errc()) return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

// Two whole numbers and nothing else, as detection demands of a PHYLIP file.
std::optional<Counts> parse_counts(std::string_view line) {
    const auto samples = parse_count(line);
    if (!samples || line.empty() || !is_ascii_space(static_cast<unsigned char>(line.front()))) return std::nullopt;
    const auto characters = parse_count(line);
    if (!characters || !strip(line).empty()) return std::nullopt;
    return Counts{*samples, *characters};
}

// A non-blank line after the counts, as a view that stays valid while the
// parse runs, with its number in the file.
struct Line {
    std::string_view text;
    std::size_t number;
    std::size_t space = std::string_view::npos;  // the last space, once looked for
};

// Where the one-line rule splits a line: at its last space; npos without one.
std::size_t last_space(std::string_view text) {
    const void* last = ::memrchr(text.data(), ' ', text.size());  // vectorised, unlike rfind
    return last ? static_cast<std::size_t>(static_cast<const char*>(last) - text.data()) : std::string_view::npos;
}

// The rest of the file's non-blank lines, right-stripped. Views into the
// reader's shared text where the lines lie in it; a line the reader had to
// assemble (the last one, without a line end; any line of a reader without a
// shared text) is kept in `own`.
std::vector<Line> collect_lines(LineReader& lines, std::deque<std::string>& own) {
    std::vector<Line> out;
    const SharedText* shared = lines.shared_text();
    const char* begin = shared ? shared->data.get() : nullptr;
    const char* end = shared ? begin + shared->size : nullptr;
    while (const auto line = lines.next()) {
        std::string_view text = rstrip(*line);
        if (text.empty()) continue;
        if (!shared || text.data() < begin || text.data() >= end) text = own.emplace_back(text);
        out.push_back({text, lines.line_number(), last_space(text)});
    }
    return out;
}


// One "name sequence" line per sample, the sequence after the last space.
GenePtr one_line_per_sample(const std::vector<Line>& rows, SequenceArena arena, const std::string& file,
                            std::string name) {
    EntryCollector entries;
    std::vector<std::size_t> lines;  // of each entry
    for (const Line& row : rows) {
        const std::size_t space = row.space;
        if (space == std::string_view::npos)
            throw ParseError("no space between sample name and sequence", file, row.number);
        // The name first: moving the sequence into place may overwrite it.
        SampleKey key = make_key(std::string(strip(row.text.substr(0, space))));
        arena.append(row.text.substr(space + 1));
        const auto [at, added] = entries.add_once(key, arena.take());
        if (!added) throw ParseError(named_twice(key, lines[at], row.number), file, row.number);
        lines.push_back(row.number);
    }
    return make_gene(std::move(entries).column(std::move(name), {std::string("seqid")}));
}

// True when the one-line rule gives exactly the samples and lengths the
// counts promise.
bool fits_one_line_per_sample(const std::vector<Line>& rows, const Counts& counts) {
    if (rows.size() != counts.samples) return false;
    for (const Line& row : rows)
        if (row.space == std::string_view::npos || row.text.size() - row.space - 1 != counts.characters) return false;
    return true;
}

// How the standard layouts are tried: names ended by a blank (relaxed) or
// held in the first ten characters (strict); each sample's sequence running
// on over the following lines (sequential) or spread over blocks of one line
// per sample (interleaved).
enum class Names { Relaxed, Strict };
enum class Layout { Sequential, Interleaved };

struct Sample {
    std::string name;
    std::string sequence;
};

// Why a layout did not fit, and how far it got.
struct Misfit {
    std::string reason;
    std::size_t line = 0;
};

void append_sequence(std::string& to, std::string_view part) {
    for (char c : part)
        if (!is_ascii_space(static_cast<unsigned char>(c))) to += c;
}

// The sample name at the start of a line and what follows it.
std::pair<std::string, std::string_view> split_name(std::string_view text, Names names) {
    std::size_t end = 0;
    if (names == Names::Relaxed) {
        text = lstrip(text);
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    } else {
        // Ten characters, not bytes: a name may hold multi-byte letters.
        for (std::size_t chars = 0; end < text.size() && chars < kNameWidth; ++chars) {
            ++end;
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        }
    }
    return {std::string(strip(text.substr(0, end))), text.substr(end)};
}

std::string plural(std::size_t n, const char* word) { return counted(n, word); }

std::string describe(const Counts& counts) {
    return "the first line promises " + plural(counts.samples, "sample") + " of " +
           plural(counts.characters, "character");
}

std::string in_quotes(const std::string& name) { return "'" + name + "'"; }

// Reads the samples in one layout; a Misfit when the lines do not add up to
// the counts. `used` is the number of lines read.
std::variant<std::vector<Sample>, Misfit> read_layout(const std::vector<Line>& rows, const Counts& counts,
                                                      Names names, Layout layout, std::size_t& used) {
    std::vector<Sample> samples;
    std::size_t i = 0;
    const auto too_long = [&](const Sample& s) {
        return Misfit{describe(counts) + ", but sample " + in_quotes(s.name) + " has " +
                          plural(s.sequence.size(), "character") + " by this line",
                      rows[i - 1].number};
    };
    const std::size_t last_line = rows.empty() ? 0 : rows.back().number;
    const auto ends_after_samples = [&] {
        return Misfit{describe(counts) + ", but the file ends after " + plural(samples.size(), "sample"), last_line};
    };
    const auto ends_within = [&](const Sample& s) {
        return Misfit{describe(counts) + ", but the file ends with " + plural(s.sequence.size(), "character") +
                          " of sample " + in_quotes(s.name),
                      last_line};
    };
    // The first line of a sample: its name and the start of its sequence.
    const auto start_sample = [&] {
        auto [name, rest] = split_name(rows[i++].text, names);
        samples.push_back({std::move(name), {}});
        append_sequence(samples.back().sequence, rest);
        return &samples.back();
    };
    while (samples.size() < counts.samples) {
        if (i >= rows.size()) return ends_after_samples();
        Sample* s = start_sample();
        if (layout == Layout::Sequential) {
            while (s->sequence.size() < counts.characters) {
                if (i >= rows.size()) return ends_within(*s);
                append_sequence(s->sequence, rows[i++].text);
            }
        }
        if (s->sequence.size() > counts.characters) return too_long(*s);
    }
    if (layout == Layout::Interleaved) {
        // Further blocks: one line per sample, in the first block's order.
        const auto complete = [&] {
            for (const Sample& s : samples)
                if (s.sequence.size() < counts.characters) return false;
            return true;
        };
        while (!complete()) {
            for (Sample& s : samples) {
                if (i >= rows.size()) return ends_within(s);
                append_sequence(s.sequence, rows[i++].text);
                if (s.sequence.size() > counts.characters) return too_long(s);
            }
        }
    }
    used = i;
    return samples;
}

bool is_count_line(std::string_view text) { return parse_counts(text).has_value(); }

GenePtr standard_layouts(const std::vector<Line>& rows, const Counts& counts, const std::string& file,
                         std::string name) {
    std::optional<Misfit> furthest;
    for (const Names names : {Names::Relaxed, Names::Strict}) {
        for (const Layout layout : {Layout::Sequential, Layout::Interleaved}) {
            std::size_t used = 0;
            auto result = read_layout(rows, counts, names, layout, used);
            // What went wrong is told as names ended by a blank see it: read with
            // ten-character names, a file of short names makes no sense.
            const auto note = [&](Misfit misfit) {
                if (names == Names::Relaxed && (!furthest || misfit.line > furthest->line))
                    furthest = std::move(misfit);
            };
            if (auto* misfit = std::get_if<Misfit>(&result)) {
                note(std::move(*misfit));
                continue;
            }
            if (used < rows.size()) {
                if (!is_count_line(rows[used].text)) {
                    note(Misfit{describe(counts) + ", but more lines follow its last sample", rows[used].number});
                    continue;
                }
                log_warning("Only the first data set of " + file + " is read; another one begins on line " +
                            std::to_string(rows[used].number) + ".");
            }
            EntryCollector entries;
            for (auto& sample : std::get<std::vector<Sample>>(result)) {
                SampleKey key = make_key(std::move(sample.name));
                if (!entries.add_once(key, Cell(sample.sequence)).second)
                    throw ParseError(named_twice(key, 0, 0), file);
            }
            return make_gene(std::move(entries).column(std::move(name), {std::string("seqid")}));
        }
    }
    throw ParseError(furthest->reason, file, furthest->line);
}

}  // namespace

GenePtr gene_from_lines(LineReader& lines, std::string name) {
    SequenceArena arena = SequenceArena::for_reader(lines);
    const auto first = lines.next();
    const std::optional<Counts> counts = first ? parse_counts(*first) : std::nullopt;
    std::deque<std::string> own;
    const std::vector<Line> rows = collect_lines(lines, own);
    // Without counts there is nothing to check the lines against: the one-line
    // rule alone (detection never lets such a file through as PHYLIP).
    if (!counts || fits_one_line_per_sample(rows, *counts))
        return one_line_per_sample(rows, std::move(arena), lines.name(), std::move(name));
    return standard_layouts(rows, *counts, lines.name(), std::move(name));
}

GenePtr gene_from_path(const PathLike& path) {
    const auto source = open_bytes(path);
    LineReader lines(read_all(*source), source->name());
    return gene_from_lines(lines, path_stem(path));
}

void gene_to_path(const GeneSeries& gene, const PathLike& path) {
    if (!gene.series || gene.series->empty()) throw WriteError("no sequences", path_string(path));
    rows_to_path(ColumnRows(*gene.series), path);
}

void rows_to_path(const SequenceRows& rows, const PathLike& path) {
    if (rows.empty()) throw WriteError("no sequences", path_string(path));
    if (!rows.uniform()) throw WriteError("sequences of different lengths", path_string(path));
    auto out = open_text_output(path);
    out->write(std::to_string(rows.size()) + " " + std::to_string(rows.length(0)) + "\n");
    const auto write = [&](std::string_view piece) { out->write_kept(piece); };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out->write(apply(Justification::Left, sample_name(rows.key(i)), kNameWidth));
        out->write(" ");
        rows.for_each_piece(i, write);
        out->write("\n");
    }
    out->close();
}

}  // namespace seqloom::formats::phylip
