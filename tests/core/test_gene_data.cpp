/*
 * Checks how genes are joined into a table and how they travel through streams. A gene wraps a
 * column of keyed sequences with a name and metadata; GeneDataFrame merges such columns row by row
 * and can turn back into a GeneStream, which hands out genes one by one until a null ends it. The
 * stream tests follow genes through pipes, chains and threads that read ahead, looking at the
 * order, the provenance and the place where an error comes out. Reading uses a stream up, so the
 * order of calls on it matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "core/cancel.hpp"
#include "core/gene_data_frame.hpp"
#include "core/gene_stream.hpp"

using namespace seqloom;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

GenePtr gene(const std::string& name, const Pairs& pairs) {
    return make_gene(SequenceColumn::from_pairs(name, pairs));
}

std::vector<std::string> row_names(const SequenceTable& t) {
    std::vector<std::string> out;
    for (const auto& k : t.row_keys()->keys) out.push_back(join_key(k));
    return out;
}

std::vector<std::string> cells(const SequenceColumn& c) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < c.size(); ++i) out.emplace_back(c.sequence(i));
    return out;
}

std::vector<std::string> names(GeneStream& s) {
    std::vector<std::string> out;
    for (const auto& g : s) out.push_back(g->name());
    return out;
}

// Passes genes through with a suffix on their name, counting calls.
class Rename : public Operator {
public:
    int calls = 0;
    // Returning null takes the gene out of the piped stream instead of ending it, as the step from
    // "drop" to "B!" shows. The rename is done on a copy, so the gene passed in keeps its name.
    // Dropped genes count as calls too.
    GenePtr call(const GenePtr& g) override {
        ++calls;
        if (g->name() == "drop") return nullptr;
        auto copy = g->copy();
        copy->set_name(g->name() + "!");
        return copy;
    }
};

}  // namespace

TEST(GeneSeries, CopySharesSequencesNotNames) {
    auto g = gene("COI", {{"a", "ACGT"}});
    // A tag set before the copy shows that the copy gets tags of its own: changing it there must
    // leave this one true.
    g->tags.set("PaddedLength", true);
    auto c = g->copy();
    c->set_name("cytb");
    c->tags.set("PaddedLength", false);
    EXPECT_EQ(g->name(), "COI");
    EXPECT_EQ(g->tags.at("PaddedLength"), Value(true));
    EXPECT_TRUE(c->series->cell(0).shares(g->series->cell(0)));
    EXPECT_THROW(GeneSeries().name(), PreconditionError);
}

TEST(GeneDataFrame, JoinRowOrders) {
    struct Case {
        std::vector<Pairs> genes;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        // Same samples in the same order keep that order.
        {{{{"b", "A"}, {"a", "C"}}, {{"b", "G"}, {"a", "T"}}}, {"b", "a"}},
        // One extra sample sorts every row.
        {{{{"b", "A"}, {"a", "C"}}, {{"b", "G"}, {"a", "T"}, {"c", "T"}}}, {"a", "b", "c"}},
        // A subset is not the same order either.
        {{{{"b", "A"}, {"a", "C"}}, {{"b", "G"}}}, {"a", "b"}},
        // Either side without rows takes the other's order.
        {{{}, {{"z", "A"}, {"y", "C"}}}, {"z", "y"}},
        {{{{"z", "A"}, {"y", "C"}}, {}}, {"z", "y"}},
        // Once sorted, new samples merge in.
        {{{{"b", "A"}}, {{"d", "A"}}, {{"c", "A"}, {"a", "A"}}}, {"a", "b", "c", "d"}},
    };
    for (const auto& c : cases) {
        GeneDataFrame frame;
        int n = 0;
        for (const auto& pairs : c.genes) {
            std::string name = "m";
            name += std::to_string(n++);
            // Genes join one at a time, so the order depends on the table so far: the last case
            // goes from b to b, d and then to a, b, c, d.
            frame.add_gene(*gene(name, pairs));
        }
        EXPECT_EQ(row_names(frame.dataframe()), c.rows);
    }
}

TEST(GeneDataFrame, MissingCellsAndFiller) {
    auto build = [](std::string_view filler) {
        return GeneDataFrame::from_stream(
            GeneStream::from_genes({gene("A", {{"s1", "ACGT"}, {"s2", "AC"}, {"s3", "A"}}), gene("B", {{"s2", "GG"}})}),
            filler);
    };
    GeneDataFrame empty_filler = build("");
    EXPECT_EQ(cells(*empty_filler["B"]->series), (std::vector<std::string>{"", "GG", ""}));
    EXPECT_EQ(cells(*empty_filler["A"]->series), (std::vector<std::string>{"ACGT", "AC", "A"}));

    GeneDataFrame dashed = build("-");
    // Filling goes up to the longest cell of each column, not of the table: B's gaps become two
    // dashes, while A's short cells grow to four.
    EXPECT_EQ(cells(*dashed["B"]->series), (std::vector<std::string>{"--", "GG", "--"}));
    EXPECT_EQ(cells(*dashed["A"]->series), (std::vector<std::string>{"ACGT", "AC--", "A---"}));
    EXPECT_EQ(dashed.genes(), (std::vector<std::string>{"A", "B"}));
    EXPECT_THROW(build("--"), PreconditionError);
}

TEST(GeneDataFrame, MergingDuplicates) {
    GeneDataFrame frame;
    frame.add_gene(*gene("A", {{"s1", "AA"}}));
    frame.add_gene(*gene("B", {{"s1", "CC"}}));
    // The second A brings a new row, so its cell joins those of the first. The merged column then
    // stands last, giving B, A in the table, while genes() reports A, B; the two orders are not
    // interchangeable.
    frame.add_gene(*gene("A", {{"s2", "TT"}}));
    EXPECT_EQ(frame.dataframe().column_names(), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(frame.genes(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(cells(*frame["A"]->series), (std::vector<std::string>{"AA", "TT"}));
    EXPECT_EQ(cells(*frame["B"]->series), (std::vector<std::string>{"CC", ""}));

    // The row s3 is new, so the differing gap alone can cause this refusal.
    auto other_gap = gene("A", {{"s3", "GG"}});
    other_gap->gap = "*";
    try {
        frame.add_gene(*other_gap);
        FAIL();
    } catch (const BadGeneJoin& e) {
        EXPECT_STREQ(e.what(), "Incompatible metadata for duplicate gene 'A'");
        EXPECT_EQ(e.adding->gap, "*");
        EXPECT_EQ(e.existing->name(), "A");
    }
    try {
        // Here the metadata agrees, but A already has a cell for s1, and a second one is refused
        // rather than overwriting the first.
        frame.add_gene(*gene("A", {{"s1", "GG"}}));
        FAIL();
    } catch (const BadGeneJoin& e) {
        EXPECT_STREQ(e.what(), "Duplicate index for duplicate gene 'A'");
    }
    // Failures left the table as it was.
    EXPECT_EQ(cells(*frame["A"]->series), (std::vector<std::string>{"AA", "TT"}));
    EXPECT_EQ(frame.dataframe().column_names(), (std::vector<std::string>{"B", "A"}));
    // The lambda returns the message as a string of its own, because the exception is gone once
    // its handler ends. That temporary lives until the whole comparison is done, so c_str() stays
    // valid.
    EXPECT_STREQ(([&] {
                     try {
                         frame["C"];
                     } catch (const KeyError& e) {
                         return std::string(e.what());
                     }
                     return std::string();
                 }())
                     .c_str(),
                 "Gene 'C' not found");
}

TEST(GeneDataFrame, ColumnsWithOtherKeyLevelsMatchOnSeqid) {
    // A table keyed by seqid and voucher receives a FASTA-like column.
    std::vector<SampleKey> keys = {{"s1", "v1"}, {"s2", "v2"}};
    GeneDataFrame frame;
    frame.add_gene(GeneSeries(SequenceColumn("A", KeyLevels{"seqid", "voucher"}, keys, {Cell("AA"), Cell("CC")})));
    // This column is keyed by seqid alone. Its s2 lands on the row (s2, v2), while s9 matches
    // nothing and gets a new row with an absent voucher.
    frame.add_gene(*gene("B", {{"s2", "GG"}, {"s9", "TT"}}));
    EXPECT_EQ(frame.dataframe().levels(), (KeyLevels{"seqid", "voucher"}));
    const auto rows = frame.dataframe().row_keys()->keys;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2], (SampleKey{"s9", std::nullopt}));
    EXPECT_EQ(cells(*frame["B"]->series), (std::vector<std::string>{"", "GG", "TT"}));
    EXPECT_EQ(cells(*frame["A"]->series), (std::vector<std::string>{"AA", "CC", ""}));
}

TEST(GeneDataFrame, ToStreamYieldsColumnsInTableOrder) {
    GeneDataFrame frame;
    auto a = gene("A", {{"s1", "AA"}});
    a->reading_frame = ReadingFrame::P2;
    frame.add_gene(*a);
    frame.add_gene(*gene("B", {{"s1", "CC"}}));
    auto s = frame.to_stream();
    auto first = s.next();
    EXPECT_EQ(first->name(), "A");
    EXPECT_EQ(first->reading_frame, ReadingFrame::P2);
    EXPECT_EQ(s.next()->name(), "B");
    EXPECT_EQ(s.next(), nullptr);
    EXPECT_FALSE(s.source().has_value());
}

TEST(GeneStream, LenAndFindDoNotConsume) {
    auto s = GeneStream::from_genes({gene("A", {}), gene("B", {}), gene("A", {})});
    EXPECT_EQ(s.len(), 3u);
    EXPECT_EQ(s.find("B")->name(), "B");
    EXPECT_EQ(s.find("Z"), nullptr);
    try {
        // A name that occurs twice is an error and not a first match, so find has to look past the
        // first hit. The throw must still leave the genes in place for the full read below.
        s.find("A");
        FAIL();
    } catch (const KeyError& e) {
        EXPECT_STREQ(e.what(), "Duplicate gene: A");
    }
    EXPECT_EQ(names(s), (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_EQ(s.next(), nullptr);
}

TEST(GeneStream, PipeIsLazyAndKeepsProvenance) {
    const Source src{FileType::File, FileFormat::Fasta, "in.fas"};
    auto s = GeneStream::from_genes({gene("A", {}), gene("drop", {}), gene("B", {})}, src);
    auto op = std::make_shared<Rename>();
    auto piped = s.pipe(op);
    // pipe() merely wraps the stream; the operator runs when a gene is asked for, once for the
    // first one.
    EXPECT_EQ(op->calls, 0);
    EXPECT_EQ(piped.id(), s.id());
    EXPECT_EQ(piped.source(), src);
    auto first = piped.next();
    EXPECT_EQ(op->calls, 1);
    EXPECT_EQ(first->name(), "A!");
    EXPECT_EQ(first->stream->id, s.id());
    EXPECT_EQ(first->stream->source, src);
    EXPECT_EQ(names(piped), (std::vector<std::string>{"B!"}));

    auto fresh = GeneStream::from_genes({});
    auto next = GeneStream::from_genes({});
    // Ids are handed out in sequence, so this holds as long as no other stream is created between
    // the two. An id given by the caller, like 99, is used as it stands.
    EXPECT_EQ(next.id(), fresh.id() + 1);
    EXPECT_EQ(GeneStream::from_genes({}, std::nullopt, 99).id(), 99u);
}

TEST(GeneStream, ChainRetagsGenes) {
    // One input has a source and the other has none. The chain takes a new id and reports no
    // source, and its genes carry the chain's tag in place of the one from their own stream.
    auto a = GeneStream::from_genes({gene("A", {})}, Source{FileType::File, FileFormat::Fasta, "a.fas"});
    auto b = GeneStream::from_genes({gene("B", {})});
    auto chained = GeneStream::chain({a, b});
    EXPECT_NE(chained.id(), a.id());
    auto g = chained.next();
    EXPECT_EQ(g->stream->id, chained.id());
    EXPECT_FALSE(g->stream->source.has_value());
    EXPECT_EQ(chained.next()->name(), "B");
    EXPECT_EQ(chained.next(), nullptr);
}

TEST(GeneStream, PrefetchedKeepsOrderProvenanceAndErrors) {
    const Source src{FileType::File, FileFormat::Fasta, "in.fas"};
    auto produced = std::make_shared<std::atomic<int>>(0);
    // Five genes, then a failure.
    GeneStream failing(
        [produced]() -> GenePtr {
            const int n = (*produced)++;
            // n is the value before the increment: calls with 0 to 4 give g0 to g4, and the sixth
            // call throws.
            if (n == 5) throw ValueError("broken input");
            return gene("g" + std::to_string(n), {});
        },
        src, 41);
    GeneStream ahead = prefetched(failing, 2);
    EXPECT_EQ(ahead.id(), 41u);
    EXPECT_EQ(ahead.source(), src);
    EXPECT_EQ(*produced, 0);  // nothing read before it is asked for
    std::vector<std::string> seen;
    try {
        // The error must wait its turn: the reading thread may meet it while genes are still
        // queued, yet the five made before it come out first.
        while (GenePtr g = ahead.next()) {
            EXPECT_EQ(g->stream->id, 41u);
            seen.push_back(g->name());
        }
        FAIL() << "the failure was lost";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "broken input");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"g0", "g1", "g2", "g3", "g4"}));

    // An endless stream left early: the reading thread stops with the stream.
    {
        auto count = std::make_shared<std::atomic<int>>(0);
        GeneStream endless([count] { return gene("e" + std::to_string((*count)++), {}); });
        // The source has no end of its own, so destroying the stream has to stop the thread;
        // otherwise it would go on making genes after this block.
        GeneStream early = prefetched(std::move(endless), 3);
        EXPECT_EQ(early.next()->name(), "e0");
        EXPECT_EQ(early.next()->name(), "e1");
    }
    GeneStream two = prefetched(GeneStream::from_genes({gene("A", {}), gene("B", {})}));
    EXPECT_EQ(names(two), (std::vector<std::string>{"A", "B"}));
}

// The threads that read ahead answer to the cancellation check of the thread
// that reads the stream: a cancel inside them reaches the reader as raised.
TEST(GeneStream, ReadingThreadsTakeOverTheReadersCancelCheck) {
    struct Case {
        const char* name;
        std::function<GeneStream(std::function<GenePtr(std::size_t)>)> make;
    };
    const std::vector<Case> cases{
        {"ordered_parallel", [](auto make) { return ordered_parallel(100, make, 3, 4); }},
        {"prefetched", [](auto make) {
             auto next = std::make_shared<std::size_t>(0);
             return prefetched(GeneStream([make, next] { return *next < 100 ? make((*next)++) : nullptr; }), 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Several threads may run the check at once. The atomic increment lets exactly one of them
        // see 10, so the exception is thrown once.
        std::atomic<int> checks = 0;
        const std::thread::id reader = std::this_thread::get_id();
        std::atomic<bool> elsewhere = false;
        // Declared before the stream and so destroyed after it: the check and the variables it
        // captures outlive the stream that calls it.
        const CancelScope scope([&] {
            if (std::this_thread::get_id() != reader) elsewhere = true;
            if (++checks == 10) throw ValueError("stopped");
        });
        GeneStream stream = c.make([](std::size_t i) {
            // Runs on whichever thread makes the gene, which is how the check comes to be called
            // away from the reader.
            cancel_point();
            return gene("g" + std::to_string(i), {});
        });
        try {
            while (stream.next()) {
            }
            ADD_FAILURE() << "the cancel was lost";
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), "stopped");
        }
        // Without this, a check that ran on the reader's own thread alone would also pass.
        EXPECT_TRUE(elsewhere);
    }
    // Scopes nest, and no check is left behind.
    int outer = 0, inner = 0;
    {
        const CancelScope a([&] { ++outer; });
        {
            // The inner scope replaces the outer check instead of adding to it: the first
            // cancel_point counts for inner alone, the second for outer again, and the one after
            // both scopes for neither.
            const CancelScope b([&] { ++inner; });
            cancel_point();
        }
        cancel_point();
    }
    cancel_point();
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(current_cancel_check(), nullptr);
}

TEST(GeneStream, OrderedParallelKeepsOrderBoundsWorkAndPlacesErrors) {
    // Later indices finish first; index 3 fails; the rest follows in order.
    auto made = std::make_shared<std::atomic<int>>(0);
    auto make = [made](std::size_t i) -> GenePtr {
        ++*made;
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 2 == 0 ? 3 : 0));
        if (i == 3) throw ValueError("entry 3 is broken");
        return gene("g" + std::to_string(i), {});
    };
    // A worker count of zero must give the same order and errors; the bound on work done ahead is
    // checked just where there are workers.
    for (const std::size_t workers : {0u, 1u, 3u}) {
        *made = 0;
        GeneStream stream = ordered_parallel(8, make, workers, 4, Source{FileType::Directory, FileFormat::Fasta, "d"});
        EXPECT_EQ(*made, 0) << workers;  // nothing made before it is asked for
        std::vector<std::string> seen;
        for (int k = 0; k < 3; ++k) seen.push_back(stream.next()->name());
        if (workers > 0) {
            // Never more than `ahead` beyond the caller (at index 3 now).
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            // Three genes read plus 4 ahead make 7, so the last of the 8 entries must not have
            // been started. The pause before gives the workers time to overstep.
            EXPECT_LE(*made, 3 + 4) << workers;
        }
        // Index 3 fails in its own place, and the stream goes on with g4 afterwards instead of
        // ending.
        EXPECT_THROW(stream.next(), ValueError);
        while (GenePtr g = stream.next()) seen.push_back(g->name());
        EXPECT_EQ(seen, (std::vector<std::string>{"g0", "g1", "g2", "g4", "g5", "g6", "g7"})) << workers;
        EXPECT_EQ(stream.source()->path, "d");
    }

    // A null gene ends the stream; a stream left early stops its workers.
    GeneStream short_one = ordered_parallel(
        5, [](std::size_t i) { return i == 2 ? GenePtr() : gene("s" + std::to_string(i), {}); }, 2, 2);
    // Indices 3 and 4 would yield genes, but the null at 2 cuts them off, even if a worker has
    // already made them.
    EXPECT_EQ(names(short_one), (std::vector<std::string>{"s0", "s1"}));
    {
        GeneStream early = ordered_parallel(1000, [](std::size_t i) { return gene("e" + std::to_string(i), {}); }, 2, 4);
        EXPECT_EQ(early.next()->name(), "e0");
    }
}

TEST(SequenceColumn, OperationsShareUnchangedCells) {
    auto col = SequenceColumn::from_pairs("m", {{"a", "ACGT"}, {"b", "acgt"}, {"c", ""}});
    auto up = col.upper();
    // Upper-casing builds a new cell just where a byte changes: ACGT is kept as it is, while acgt
    // gets new storage and leaves the original column untouched.
    EXPECT_TRUE(up.cell(0).shares(col.cell(0)));
    EXPECT_FALSE(up.cell(1).shares(col.cell(1)));
    EXPECT_EQ(up.sequence(1), "ACGT");
    EXPECT_EQ(col.sequence(1), "acgt");
    EXPECT_EQ(col.translate(ByteMap()).shared_cells(), col.shared_cells());
    EXPECT_EQ(cells(col.rjust(5, '-')), (std::vector<std::string>{"-ACGT", "-acgt", "-----"}));
    EXPECT_EQ(col.count_matches(ByteSet("Aa")), (std::vector<std::size_t>{1, 1, 0}));
    EXPECT_EQ(col.min_length(), 0u);
    EXPECT_EQ(col.max_length(), 4u);
    // The lengths are 4, 4 and 0. A column without cells does not count as uniform either, so a
    // false result is no proof of ragged data.
    EXPECT_FALSE(has_uniform_length(col));
    EXPECT_FALSE(has_uniform_length(SequenceColumn()));
    EXPECT_TRUE(has_uniform_length(fill_empty(col, '?')));
    EXPECT_EQ(fill_empty(col, '?').sequence(2), "????");
    {
        // Short cells are padded, full ones kept, and the missing share one run.
        const auto ragged = SequenceColumn::from_pairs("r", {{"a", "AC"}, {"b", ""}, {"c", "ACGTA"}, {"d", ""}});
        const auto filled = fill_empty(ragged, '-');
        EXPECT_EQ(cells(filled), (std::vector<std::string>{"AC---", "-----", "ACGTA", "-----"}));
        EXPECT_TRUE(filled.cell(1).shares(filled.cell(3)));
        EXPECT_TRUE(filled.cell(2).shares(ragged.cell(2)));
        EXPECT_EQ(fill_empty(filled, '-').shared_cells(), filled.shared_cells());
    }
    EXPECT_FALSE(col.has_duplicate_keys());
    EXPECT_TRUE(SequenceColumn::stack(col, col).has_duplicate_keys());
}
