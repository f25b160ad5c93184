/*
 * Turns a gene into a changed gene, or hands back the same pointer when nothing would differ.
 * Byte-for-byte changes (symbols, letter case, free translation) go through a ByteMap and
 * ByteTranslation; the other rewriting operators derive a new column and put it in a copy of the
 * gene by with_column. A null result means that the gene is dropped. Text parameters are checked
 * both when an operator is constructed with one and when it runs, since a parameter can also be
 * set in between.
 */
#include "library/operators/sequence_operators.hpp"

#include <array>
#include <cstring>

#include "library/operators/byte_translation.hpp"
#include "library/operators/cell_block.hpp"
#include "library/operators/operator_support.hpp"

namespace seqloom {

using operator_support::column_of;
using operator_support::param;
using operator_support::require_at_most_one_char;
using operator_support::same_cells;
using operator_support::with_column;

namespace {

// Replaces every byte of the gene's symbol set `from` (its missing or gap
// characters) by `to`, and records `to` as the gene's new set through `field`.
GenePtr translate_symbols(const GenePtr& gene, std::string GeneSeries::*field, const std::string& to,
                          bool sole_reference) {
    const std::string& from = (*gene).*field;
    // An empty side leaves nothing to map or no byte to map to. Past this line to[0] exists, and
    // the callers have checked that it is the whole text.
    if (to.empty() || from.empty()) return gene;
    ByteMap map;
    for (unsigned char c : from) map.set(c, static_cast<unsigned char>(to[0]));
    const bool identity = map.is_identity();
    if (identity && from == to) return gene;
    GenePtr out = identity ? gene->copy()
                           : with_column(*gene, ByteTranslation(map).apply(column_of(*gene), sole_reference));
    (*out).*field = to;
    return out;
}

// A copy holding `column`, or the gene itself when the column kept every cell.
GenePtr unless_unchanged(const GenePtr& gene, SequenceColumn column) {
    // Compares which cells are held, not their bytes. The gene's series is dereferenced without a
    // check, so callers must have gone through column_of before.
    if (same_cells(column, *gene->series)) return gene;
    return with_column(*gene, std::move(column));
}

// Starts as the identity, so that N, gaps and other bytes outside the four pairs map to
// themselves.
constexpr std::array<char, 256> kComplement = [] {
    std::array<char, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<char>(i);
    const char pairs[][2] = {{'A', 'T'}, {'C', 'G'}, {'a', 't'}, {'c', 'g'}};
    for (const auto& p : pairs) {
        t[static_cast<unsigned char>(p[0])] = p[1];
        t[static_cast<unsigned char>(p[1])] = p[0];
    }
    return t;
}();

ByteSet symbols_of(const GeneSeries& gene) {
    ByteSet set;
    set.add(gene.missing);
    set.add(gene.gap);
    return set;
}

// Stops at the first sequence with a real character. A column without cells counts as all empty,
// which agrees with OpDropEmpty returning null for it.
bool all_empty(const GeneSeries& gene) {
    const SequenceColumn& column = column_of(gene);
    const ByteSet symbols = symbols_of(gene);
    for (const Cell& cell : column.cells())
        if (!is_empty_sequence(cell.view(), symbols)) return false;
    return true;
}

}  // namespace

bool is_empty_sequence(std::string_view sequence, const ByteSet& symbols) {
    for (unsigned char c : sequence)
        if (!symbols.contains(c)) return false;
    return true;
}

OpTranslateSequences::OpTranslateSequences(const std::map<char, char>& translation) {
    for (const auto& [from, to] : translation)
        translation_.set(static_cast<unsigned char>(from), static_cast<unsigned char>(to));
}

GenePtr OpTranslateSequences::translated(const GenePtr& gene, bool sole_reference) {
    return unless_unchanged(gene, ByteTranslation(translation_).apply(column_of(*gene), sole_reference));
}

const ParamSchema& OpTranslateMissing::class_schema() {
    static const ParamSchema s = Operator::class_schema().extend({param("missing", "?")});
    return s;
}

OpTranslateMissing::OpTranslateMissing() = default;

OpTranslateMissing::OpTranslateMissing(std::string missing) {
    require_at_most_one_char(missing, "OpTranslateMissing needs a missing character of at most one byte");
    set("missing", std::move(missing));
}

GenePtr OpTranslateMissing::translated(const GenePtr& gene, bool sole_reference) {
    const std::string& missing = text_param("missing");
    // The schema accepts any text, so a value given through set() after construction is first
    // caught here, before translate_symbols takes its first byte.
    require_at_most_one_char(missing, "OpTranslateMissing needs a missing character of at most one byte");
    return translate_symbols(gene, &GeneSeries::missing, missing, sole_reference);
}

const ParamSchema& OpTranslateGap::class_schema() {
    static const ParamSchema s = Operator::class_schema().extend({param("gap", "-")});
    return s;
}

OpTranslateGap::OpTranslateGap() = default;

OpTranslateGap::OpTranslateGap(std::string gap) {
    require_at_most_one_char(gap, "OpTranslateGap needs a gap character of at most one byte");
    set("gap", std::move(gap));
}

GenePtr OpTranslateGap::translated(const GenePtr& gene, bool sole_reference) {
    const std::string& gap = text_param("gap");
    require_at_most_one_char(gap, "OpTranslateGap needs a gap character of at most one byte");
    return translate_symbols(gene, &GeneSeries::gap, gap, sole_reference);
}

const ParamSchema& OpSequenceCase::class_schema() {
    static const ParamSchema s = Operator::class_schema().extend({param("case", TextCase::Unchanged)});
    return s;
}

OpSequenceCase::OpSequenceCase(TextCase text_case) { set("case", text_case); }

GenePtr OpSequenceCase::translated(const GenePtr& gene, bool sole_reference) {
    switch (get("case").as_text_case()) {
        case TextCase::Unchanged: return gene;
        case TextCase::Upper: {
            static const ByteTranslation upper(ByteMap::upper());
            return unless_unchanged(gene, upper.apply(column_of(*gene), sole_reference));
        }
        case TextCase::Lower: {
            static const ByteTranslation lower(ByteMap::lower());
            return unless_unchanged(gene, lower.apply(column_of(*gene), sole_reference));
        }
    }
    return gene;
}

GenePtr OpSpreadsheetCompatibility::call(const GenePtr& gene) {
    const SequenceColumn& column = column_of(*gene);
    std::vector<Cell> cells = column.cells();
    bool changed = false;
    for (Cell& cell : cells) {
        const std::string_view s = cell.view();
        if (s.empty() || s[0] != '-') continue;
        // The view s still points into the old cell while the new one is filled; the assignment
        // replaces it afterwards. For a lone "-" the copy is of zero bytes and the result is N.
        cell = Cell::build(s.size(), [&](char* out) {
            out[0] = 'N';
            std::memcpy(out + 1, s.data() + 1, s.size() - 1);
        });
        changed = true;
    }
    if (!changed) return gene;
    return with_column(*gene, column.with_cells(std::move(cells)));
}

// Works in two passes: the first marks the sequences to keep and adds up the bytes of the rest,
// the second writes those into one block of that size. Both passes must therefore agree on which
// sequences are rewritten.
GenePtr OpReverseComplement::call(const GenePtr& gene) {
    const SequenceColumn& column = column_of(*gene);
    const auto complement = [](char c) { return kComplement[static_cast<unsigned char>(c)]; };
    // Sequences that are their own reverse complement keep their cells.
    const auto own_reverse_complement = [&](std::string_view s) {
        // Going to (n + 1) / 2 includes the middle byte of an odd length, which must be its own
        // complement: ANT passes, while ACT fails on C against G.
        for (std::size_t i = 0, n = s.size(); i < (n + 1) / 2; ++i)
            if (s[i] != complement(s[n - 1 - i])) return false;
        return true;
    };
    std::vector<bool> keep(column.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < column.size(); ++i) {
        keep[i] = own_reverse_complement(column.sequence(i));
        if (!keep[i]) total += column.cell(i).size();
    }
    // Empty sequences pass the test above, so a total of zero means that no sequence changes.
    if (total == 0) return gene;
    CellBlock block(total);
    std::vector<Cell> cells;
    cells.reserve(column.size());
    for (std::size_t i = 0; i < column.size(); ++i) {
        if (keep[i]) {
            cells.push_back(column.cell(i));
            continue;
        }
        const std::string_view s = column.sequence(i);
        cells.push_back(block.add(s.size(), [&](char* out) {
            // AAC is written from the back as T, T, G and ends up as GTT.
            for (std::size_t k = 0, n = s.size(); k < n; ++k) out[n - 1 - k] = complement(s[k]);
        }));
    }
    return with_column(*gene, column.with_cells(std::move(cells)));
}

GenePtr OpDropEmpty::call(const GenePtr& gene) {
    const SequenceColumn& column = column_of(*gene);
    const ByteSet symbols = symbols_of(*gene);
    SequenceColumn kept = column.filter([&](std::size_t i) { return !is_empty_sequence(column.sequence(i), symbols); });
    // Tested before the comparison of cells, so a gene whose column had no entries to begin with
    // is dropped too and not returned as unchanged.
    if (kept.empty()) return nullptr;
    return unless_unchanged(gene, std::move(kept));
}

GenePtr OpDropIfAllEmpty::call(const GenePtr& gene) { return all_empty(*gene) ? nullptr : gene; }

const ParamSchema& OpMakeUniform::class_schema() {
    static const ParamSchema s = Operator::class_schema().extend({param("padding", "")});
    return s;
}

OpMakeUniform::OpMakeUniform() = default;

OpMakeUniform::OpMakeUniform(std::string padding) {
    require_at_most_one_char(padding, "OpMakeUniform needs a padding of at most one character");
    set("padding", std::move(padding));
}

GenePtr OpMakeUniform::call(const GenePtr& gene) {
    const std::string& padding = text_param("padding");
    require_at_most_one_char(padding, "OpMakeUniform needs a padding of at most one character");
    if (padding.empty()) return gene;
    const SequenceColumn& column = column_of(*gene);
    if (column.min_length() == column.max_length()) return gene;
    const std::size_t width = column.max_length();
    // Negative frames are read from the end of the sequence, so padding goes in front to keep the
    // ends aligned: with width 6 and "-", ACGT becomes --ACGT here and ACGT-- below.
    if (to_int(gene->reading_frame) < 0) return with_column(*gene, column.rjust(width, padding[0]));
    return with_column(*gene, column.ljust(width, padding[0]));
}

}  // namespace seqloom
