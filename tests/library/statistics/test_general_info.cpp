#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "core/gene_stream.hpp"
#include "library/statistics/statistics_operators.hpp"

using namespace seqloom;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

GenePtr gene(const std::string& name, const Pairs& pairs) {
    return make_gene(SequenceColumn::from_pairs(name, pairs));
}

double number(const ReportValue& v) {
    if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    return std::get<double>(v);
}

ReportValue named(const NamedReportValues& values, const std::string& name) {
    for (const auto& [k, v] : values)
        if (k == name) return v;
    ADD_FAILURE() << name;
    return {};
}

}  // namespace

TEST(OpGeneralInfo, MeasuresAndAddsUp) {
    OpGeneralInfo op;
    auto g = gene("m", {{"A", "ACGTNN--"}, {"B", "NN-?"}, {"C", ""}});
    EXPECT_EQ(op.call(g), g);
    ASSERT_EQ(op.table().row_count(), 1u);  // only-missing and empty entries leave no row
    ASSERT_TRUE(op.table().find("m", "A"));
    EXPECT_EQ(*op.table().find("m", "A"), (InfoCounts{1, 4, 4, 4, 4, 2}));

    // The same sample measured again (a second input) sums, keeping extremes.
    op.call(gene("m", {{"A", "AC"}}));
    ASSERT_TRUE(op.table().find("m", "A"));
    EXPECT_EQ(*op.table().find("m", "A"), (InfoCounts{2, 6, 4, 2, 4, 3}));

    // Multi-level keys merge with "_", absent parts empty.
    auto multi = make_gene(SequenceColumn("x", KeyLevels{"seqid", "voucher"},
                                          {SampleKey{"A", "v1"}, SampleKey{"B", std::nullopt}}, {Cell("AC"), Cell("GG")}));
    op.call(multi);
    EXPECT_TRUE(op.table().find("x", "A_v1"));
    EXPECT_TRUE(op.table().find("x", "B_"));
    EXPECT_FALSE(op.table().find("x", "A"));

    // A sample named twice fails and leaves the table as it was.
    try {
        op.call(gene("d", {{"B", "AC"}, {"A", "G"}, {"B", "GG"}}));
        ADD_FAILURE() << "a repeated sample was measured";
    } catch (const KeyError& e) {
        EXPECT_STREQ(e.what(), "Duplicate sample B in gene d");
    }
    EXPECT_FALSE(op.table().find("d", "A"));
    EXPECT_EQ(op.table().row_count(), 3u);
}

TEST(OpGeneralInfo, CountsLongMixedCaseSequencesAndWideMissingSets) {
    // Longer than the counting blocks, both cases of G and C.
    std::string long_sequence;
    for (int i = 0; i < 300; ++i) long_sequence += "gCaT";
    long_sequence += std::string(700, 'N') + std::string(300, '-');
    OpGeneralInfo op;
    op.call(gene("m", {{"A", long_sequence}}));
    EXPECT_EQ(*op.table().find("m", "A"), (InfoCounts{1, 1200, 1000, 1200, 1200, 600}));

    // More distinct missing characters than the vector path holds.
    auto wide = gene("w", {{"A", "ACGTbdefhijklGc"}});
    wide->missing = "bdefhijkl";
    OpGeneralInfo wide_op;
    wide_op.call(wide);
    EXPECT_EQ(*wide_op.table().find("w", "A"), (InfoCounts{1, 6, 9, 6, 6, 4}));
}

// Names are looked up through the few that follow the sample before;
// whatever the order markers list them in (ascending subsets, shuffled,
// descending), every name keeps the number it got when first met.
TEST(TaxonIndex, NumbersEveryNameOnceWhateverTheOrder) {
    std::vector<std::string> pool;
    for (int i = 0; i < 60; ++i) {
        std::string name = "s";
        name += std::to_string(1000 + i * 7 % 60);
        pool.push_back(name);
    }
    std::mt19937 rng(7);
    TaxonIndex index;
    std::map<std::string, std::uint32_t> expected;
    for (int marker = 0; marker < 300; ++marker) {
        std::vector<std::string> names;
        for (const auto& n : pool)
            if (rng() % 100 < 70) names.push_back(n);
        std::sort(names.begin(), names.end());
        if (marker % 5 == 3) std::shuffle(names.begin(), names.end(), rng);
        if (marker % 7 == 4) std::reverse(names.begin(), names.end());
        std::uint32_t previous = TaxonIndex::kNone;
        for (const auto& n : names) {
            const auto [it, added] = expected.try_emplace(n, static_cast<std::uint32_t>(expected.size()));
            previous = index.id(n, previous);
            ASSERT_EQ(previous, it->second) << n << " in marker " << marker;
        }
    }
    ASSERT_EQ(index.size(), expected.size());
    TaxonIndex copy = index;
    for (const auto& [n, id] : expected) {
        EXPECT_EQ(index.name(id), n);
        EXPECT_EQ(copy.find(n), id);
    }
    EXPECT_EQ(copy.id("new"), expected.size());
    EXPECT_FALSE(index.find("new"));
    // A move keeps the numbers; the index moved from starts anew.
    TaxonIndex moved = std::move(index);
    EXPECT_EQ(moved.find("s1001"), expected.at("s1001"));
    EXPECT_EQ(index.size(), 0u);
    EXPECT_EQ(index.id("s1001", TaxonIndex::kNone), 0u);
    EXPECT_EQ(index.id("s1002", 0), 1u);
}

// Numbers order as their names whether both names were ranked, one was or
// neither: the names come in batches between rankings, and a ranking that
// finds too few new names leaves them unranked.
TEST(TaxonIndex, OrdersNumbersAsTheirNamesAcrossRankings) {
    std::mt19937 rng(11);
    TaxonIndex index;
    std::vector<std::string> entered;
    for (const int batch : {1, 3, 2, 9, 4, 1, 30, 5}) {
        for (int k = 0; k < batch; ++k) {
            std::string name = "t";
            name += std::to_string(rng() % 100000);
            if (index.find(name)) continue;
            ASSERT_EQ(index.id(name), entered.size());
            entered.push_back(name);
        }
        for (int pass = 0; pass < 2; ++pass) {
            for (std::uint32_t a = 0; a < entered.size(); ++a)
                for (std::uint32_t b = 0; b < entered.size(); ++b)
                    ASSERT_EQ(index.less(a, b), entered[a] < entered[b]) << entered[a] << " " << entered[b];
            index.rank();
        }
    }
    // A copy and a move keep the order.
    const TaxonIndex copy = index;
    const TaxonIndex moved = std::move(index);
    for (std::uint32_t a = 0; a + 1 < entered.size(); ++a) {
        EXPECT_EQ(copy.less(a, a + 1), entered[a] < entered[a + 1]);
        EXPECT_EQ(moved.less(a + 1, a), entered[a + 1] < entered[a]);
    }
}

TEST(GeneralInfo, AdditionMergesRowsInOrder) {
    const InfoCounts one = GeneralInfo::measure(4, 1, 2), other = GeneralInfo::measure(6, 0, 3);
    GeneralInfo a, b;
    a.add_sorted("m", {{"A", one}, {"C", one}});
    b.add_sorted("m", {{"B", other}, {"C", other}, {"D", other}});
    b.add("k", "A", other);
    a += b;
    EXPECT_EQ(a.row_count(), 5u);
    std::vector<std::string> order;
    for (const auto& [gene, rows] : a.genes())
        for (const auto& row : rows) order.push_back(gene + "/" + std::string(a.taxon_name(row.taxon)));
    EXPECT_EQ(order, (std::vector<std::string>{"k/A", "m/A", "m/B", "m/C", "m/D"}));
    EXPECT_EQ(*a.find("m", "C"), (InfoCounts{2, 10, 1, 4, 6, 5}));
    EXPECT_EQ(*a.find("m", "B"), other);
    // Adding a single pair goes through the same merge.
    a.add("m", "AA", one);
    EXPECT_EQ(a.taxon_name(a.genes().at("m")[1].taxon), "AA");
}

// Rows of one sequence are kept in four 32-bit numbers; rows of several
// sequences, counts past 32 bits and rows whose lengths differ from their
// nucleotides must come back exactly as added, in copies too.
TEST(GeneralInfo, RowsThatDoNotFitFourNumbersStayExact) {
    const std::int64_t huge = std::int64_t{5} << 30;
    const InfoCounts big = GeneralInfo::measure(huge, 7, 3), small = GeneralInfo::measure(4, 1, 2);
    const InfoCounts odd{1, 10, 0, 4, 6, 2};
    GeneralInfo t;
    t.add("m", "A", big);
    t.add("m", "A", small);
    t.add("m", "B", small);
    t.add("m", "B", small);
    t.add("k", "C", odd);
    EXPECT_EQ(t.find("m", "A"), (InfoCounts{2, huge + 4, 8, 4, huge, 5}));
    EXPECT_EQ(t.find("m", "B"), (InfoCounts{2, 8, 2, 4, 4, 4}));
    EXPECT_EQ(t.find("k", "C"), odd);
    const GeneralInfo copy = t;
    t.add("m", "A", small);
    EXPECT_EQ(t.find("m", "A")->seq_count, 3);
    EXPECT_EQ(copy.find("m", "A"), (InfoCounts{2, huge + 4, 8, 4, huge, 5}));
    EXPECT_EQ(number(named(copy.total_data(), "Total number of nucleotides")), static_cast<double>(huge + 4 + 8 + 10));
    GeneralInfo sum;
    sum += copy;
    sum += copy;
    EXPECT_EQ(sum.find("m", "B"), (InfoCounts{4, 16, 4, 4, 4, 8}));
}

// Tables keep their rows in memory of their own: copies, moves and additions
// must never leave rows in memory another table gives back.
TEST(GeneralInfo, CopiesAndMovesKeepRowsOfTheirOwn) {
    const InfoCounts one = GeneralInfo::measure(4, 1, 2);
    std::optional<GeneralInfo> original(std::in_place);
    // Enough rows for several chunks of the table's memory, and a long name.
    const std::string long_name(40, 'x');
    for (int g = 0; g < 40; ++g) {
        GeneralInfo::GeneRows rows;
        for (int t = 0; t < 2000; ++t) rows.emplace_back(long_name + std::to_string(100000 + t), one);
        std::string marker = "m";
        marker += std::to_string(100 + g);
        original->add_sorted(marker, std::move(rows));
    }
    GeneralInfo copy = *original;
    GeneralInfo assigned;
    assigned.add("z", "A", one);
    assigned = *original;
    GeneralInfo moved = GeneralInfo(*original);
    copy.add("m100", "A", one);
    EXPECT_EQ(original->row_count(), 80000u);
    EXPECT_EQ(copy.row_count(), 80001u);
    original.reset();  // its memory goes
    for (const GeneralInfo* t : {&copy, &assigned, &moved}) {
        EXPECT_EQ(*t->find("m139", long_name + "101999"), one);
        EXPECT_FALSE(t->find("z", "A"));
    }
    moved += moved;  // a table added to itself counts twice
    EXPECT_EQ(moved.find("m100", long_name + "100000")->seq_count, 2);
    GeneralInfo taken = std::move(moved);
    EXPECT_EQ(taken.row_count(), 80000u);
    moved.add("n", "A", one);  // a moved-from table can be used again
    EXPECT_EQ(moved.row_count(), 1u);
}

TEST(GeneralInfo, GroupsAndPairs) {
    OpGeneralInfo op;
    op.call(gene("m1", {{"B", "AC"}, {"A", "AC"}}));
    op.call(gene("m2", {{"C", "AC"}}));
    op.call(gene("m0", {{"D", "NN"}}));  // no data: no sample D anywhere
    const auto groups = op.table().disjoint_taxon_groups();
    EXPECT_EQ(groups, (std::vector<std::vector<std::string>>{{"A", "B"}, {"C"}}));
    EXPECT_EQ(number(named(op.table().total_data(), "Number of samples")), 3);
    EXPECT_EQ(op.table().by_taxon().rows.size(), 3u);
    EXPECT_DOUBLE_EQ(number(op.table().by_gene({}).at("m2", "Missing samples (%)")), (1 - 1.0 / 3) * 100);
    EXPECT_EQ(op.table().unconnected_taxons(),
              (std::vector<std::pair<std::string, std::string>>{{"A", "C"}, {"B", "C"}}));

    // A chain of overlaps makes one group; group order follows markers ascending.
    OpGeneralInfo chain;
    chain.call(gene("b", {{"X", "A"}, {"Y", "A"}}));
    chain.call(gene("a", {{"Z", "A"}, {"W", "A"}}));
    chain.call(gene("c", {{"Y", "A"}, {"Z", "A"}}));
    EXPECT_EQ(chain.table().disjoint_taxon_groups(), (std::vector<std::vector<std::string>>{{"W", "X", "Y", "Z"}}));
    OpGeneralInfo apart;
    apart.call(gene("b", {{"A", "A"}}));
    apart.call(gene("a", {{"Z", "A"}}));
    EXPECT_EQ(apart.table().disjoint_taxon_groups(), (std::vector<std::vector<std::string>>{{"Z"}, {"A"}}));
}

TEST(GeneralInfo, GroupsPairsAndSampleSumsMatchAPlainCount) {
    // Markers that share most samples and miss some (the reports walk each
    // marker's samples beside the marker before), names that prefix each
    // other, and sparse tables that fall apart into several groups.
    const std::vector<std::string> names = {"A", "AB", "A_1", "B", "b", "C10", "C2", "D", "DD", "E",
                                            "F", "G", "H", "I", "J", "K", "L", "M", "N", "O"};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        const unsigned keep_percent = seed % 3 == 0 ? 8 : 75;
        OpGeneralInfo op;
        std::map<std::string, std::set<std::string>> samples_of;  // marker -> samples with data
        std::set<std::string> markers;
        for (int m = 0; m < 25; ++m) {
            Pairs pairs;
            // Some samples have no data: named in a marker, yet no sample of it.
            for (const auto& n : names)
                if (rng() % 100 < keep_percent) pairs.emplace_back(n, rng() % 8 == 0 ? "N-N" : "ACG");
            std::string marker = "m";
            marker += std::to_string(rng() % 1000);
            if (!markers.insert(marker).second) continue;
            for (const auto& [n, seq] : pairs)
                if (seq == "ACG") samples_of[marker].insert(n);
            op.call(gene(marker, pairs));
        }
        const GeneralInfo& t = op.table();

        // Groups: components of "shares a marker", ordered by the first sample met
        // walking markers and their samples ascending.
        std::vector<std::string> met;
        for (const auto& [marker, samples] : samples_of)
            for (const auto& n : samples)
                if (std::find(met.begin(), met.end(), n) == met.end()) met.push_back(n);
        std::map<std::string, std::string> group_of;
        std::vector<std::vector<std::string>> expected_groups;
        for (const auto& start : met) {
            if (group_of.count(start)) continue;
            std::vector<std::string> group{start}, todo{start};
            group_of[start] = start;
            while (!todo.empty()) {
                const std::string n = todo.back();
                todo.pop_back();
                for (const auto& [marker, samples] : samples_of) {
                    if (!samples.count(n)) continue;
                    for (const auto& other : samples)
                        if (!group_of.count(other)) {
                            group_of[other] = start;
                            group.push_back(other);
                            todo.push_back(other);
                        }
                }
            }
            std::sort(group.begin(), group.end());
            expected_groups.push_back(group);
        }
        EXPECT_EQ(t.disjoint_taxon_groups(), expected_groups) << "seed " << seed;

        std::vector<std::string> sorted = met;
        std::sort(sorted.begin(), sorted.end());
        Pairs expected_pairs;
        for (std::size_t i = 0; i < sorted.size(); ++i)
            for (std::size_t j = i + 1; j < sorted.size(); ++j) {
                bool shared = false;
                for (const auto& [marker, samples] : samples_of)
                    shared = shared || (samples.count(sorted[i]) && samples.count(sorted[j]));
                if (!shared) expected_pairs.emplace_back(sorted[i], sorted[j]);
            }
        EXPECT_EQ(t.unconnected_taxons(), expected_pairs) << "seed " << seed;

        const auto taxa = t.by_taxon();
        ASSERT_EQ(taxa.rows.size(), sorted.size());
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            EXPECT_EQ(taxa.rows[i].key, sorted[i]);
            std::int64_t markers = 0;
            for (const auto& [marker, samples] : samples_of) markers += samples.count(sorted[i]) ? 1 : 0;
            EXPECT_EQ(number(taxa.at(sorted[i], "Markers with data")), static_cast<double>(markers));
            EXPECT_EQ(number(taxa.at(sorted[i], "Total number of nucleotides")), static_cast<double>(3 * markers));
        }
        EXPECT_EQ(number(named(t.total_data(), "Number of samples")), static_cast<double>(sorted.size()));
    }
}

TEST(GeneralInfo, Reports) {
    OpGeneralInfo op;
    op.call(gene("m1", {{"A", "ACGT"}, {"B", "AC--"}}));
    op.call(gene("m2", {{"A", "GGN"}}));
    const GeneralInfo& t = op.table();

    const auto totals = t.total_data();
    ASSERT_EQ(totals.size(), 19u);  // fourteen, then the five of the sites
    EXPECT_EQ(totals.front().first, "Number of markers");
    EXPECT_EQ(number(named(totals, "Number of markers")), 2);
    EXPECT_EQ(number(named(totals, "Number of samples")), 2);
    EXPECT_EQ(number(named(totals, "Total number of nucleotides")), 8);
    EXPECT_DOUBLE_EQ(number(named(totals, "Missing nucleotides (%)")), 3.0 / 11 * 100);
    EXPECT_DOUBLE_EQ(number(named(totals, "GC content (%)")), 5.0 / 8 * 100);
    EXPECT_EQ(number(named(totals, "Minimum number of nucleotides per sample")), 2);
    EXPECT_EQ(number(named(totals, "Maximum number of nucleotides per sample")), 6);
    EXPECT_DOUBLE_EQ(number(named(totals, "Average number of markers per sample")), 1.5);
    EXPECT_DOUBLE_EQ(number(named(totals, "Average number of samples per marker")), 1.5);

    const auto taxa = t.by_taxon();
    EXPECT_EQ(taxa.key_name, "taxon name");
    ASSERT_EQ(taxa.rows.size(), 2u);
    EXPECT_EQ(taxa.rows[0].key, "A");
    EXPECT_EQ(number(taxa.at("A", "Missing markers (%)")), 0);
    EXPECT_DOUBLE_EQ(number(taxa.at("B", "Missing markers (%)")), 50);
    // Total length 4 + 3: A has 6 nucleotides, B 2.
    EXPECT_DOUBLE_EQ(number(taxa.at("A", "Missing nucleotides (%)")), (1 - 6.0 / 7) * 100);
    EXPECT_DOUBLE_EQ(number(taxa.at("B", "Missing nucleotides (%)")), (1 - 2.0 / 7) * 100);
    EXPECT_EQ(number(taxa.at("A", "Sequence length minimum")), 2);

    GeneInfo flags;
    flags.set("m1", {true, false, true});
    const auto genes = t.by_gene(flags);
    EXPECT_EQ(genes.key_name, "gene name");
    EXPECT_EQ(std::get<std::string>(genes.at("m1", "Re-aligned by MAFFT")), "yes");
    EXPECT_EQ(std::get<std::string>(genes.at("m1", "Padded to compensate for unequal sequence lengths")), "no");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(genes.at("m2", "Re-aligned by MAFFT")));
    EXPECT_DOUBLE_EQ(number(genes.at("m2", "Missing samples (%)")), 50);
}

TEST(OpGeneralInfoPerFile, OneRowPerStreamInFirstSeenOrder) {
    OpGeneralInfoPerFile op;
    // m4 has no nucleotides: it is no marker of the file.
    auto a = GeneStream::from_genes({gene("m1", {{"A", "ACGT"}}), gene("m2", {{"A", "AC-N"}}), gene("m4", {{"B", "NN"}})},
                                    Source{FileType::File, FileFormat::Nexus, "/data/in.nex"});
    auto b = GeneStream::from_genes({gene("m3", {{"B", "GG"}, {"C", "CC"}})},
                                    Source{FileType::Directory, FileFormat::Fasta, "/data/markers"});
    auto op_ptr = std::shared_ptr<Operator>(&op, [](Operator*) {});
    for (const auto& g : GeneStream::chain({b.pipe(op_ptr), a.pipe(op_ptr)})) (void)g;
    const auto report = op.get_info();
    EXPECT_EQ(report.key_name, "Input file name");
    ASSERT_EQ(report.rows.size(), 2u);
    EXPECT_EQ(report.rows[0].key, "markers");
    EXPECT_EQ(std::get<std::string>(report.at("markers", "Input file format")), "Fasta");
    EXPECT_EQ(number(report.at("markers", "Number of samples")), 2);
    EXPECT_EQ(std::get<std::string>(report.at("in.nex", "Input file format")), "Interleaved NEXUS");
    EXPECT_EQ(number(report.at("in.nex", "Number of markers")), 2);
    EXPECT_EQ(number(report.at("in.nex", "Number of samples")), 1);  // A, in two markers
    EXPECT_EQ(number(report.at("in.nex", "Sequence length minimum")), 2);
    EXPECT_EQ(number(report.at("in.nex", "Sequence length maximum")), 4);
    EXPECT_DOUBLE_EQ(number(report.at("in.nex", "Missing nucleotides (%)")), 2.0 / 8 * 100);
    EXPECT_DOUBLE_EQ(number(report.at("in.nex", "GC content (%)")), 3.0 / 6 * 100);
    EXPECT_THROW(op.call(gene("x", {})), PreconditionError);
}

// Plain sample names are summed straight from the cells; names of several
// key levels go through the rows. Both count alike, and a sample named twice
// fails either way.
TEST(OpGeneralInfoPerFile, SumsAlikeForEveryKindOfSampleName) {
    const std::vector<std::string> cells{"ACGTN", "NN--", "GGC", "A"};
    const Source source{FileType::File, FileFormat::Tab, "/data/t.tsv"};
    auto report_of = [&](GenePtr g) {
        OpGeneralInfoPerFile op;
        g->stream = std::make_shared<StreamOrigin>(StreamOrigin{1, source});
        op.call(g);
        return op.get_info();
    };
    std::vector<Cell> column_cells;
    for (const auto& c : cells) column_cells.emplace_back(c);
    const std::vector<SampleKey> two_level{{KeyValue("A"), KeyValue("1")}, {KeyValue("B"), std::nullopt},
                                           {KeyValue("C"), KeyValue("1")}, {KeyValue("A"), KeyValue("2")}};
    const auto by_levels = report_of(make_gene(SequenceColumn(
        "m", KeyLevels{std::string("species"), std::string("id")}, two_level, column_cells)));
    const auto by_name = report_of(gene("m", {{"A_1", cells[0]}, {"B_", cells[1]}, {"C_1", cells[2]}, {"A_2", cells[3]}}));
    ASSERT_EQ(by_name.rows.size(), 1u);
    ASSERT_EQ(by_levels.rows.size(), 1u);
    EXPECT_EQ(by_levels.rows[0].values, by_name.rows[0].values);
    EXPECT_EQ(number(by_name.at("t.tsv", "Number of samples")), 3);  // B has no nucleotides
    EXPECT_EQ(number(by_name.at("t.tsv", "Sequence length minimum")), 1);
    EXPECT_EQ(number(by_name.at("t.tsv", "Sequence length maximum")), 4);

    OpGeneralInfoPerFile op;
    auto twice = gene("m", {{"A", "AC"}, {"B", "G"}, {"A", "GG"}});
    twice->stream = std::make_shared<StreamOrigin>(StreamOrigin{1, source});
    try {
        op.call(twice);
        ADD_FAILURE() << "a repeated sample was summed";
    } catch (const KeyError& e) {
        EXPECT_STREQ(e.what(), "Duplicate sample A in gene m");
    }
}

// Counts made where a marker was parsed are summed instead of counting again
// (rewriting a counted row in place shows which ones were summed); counts
// made with other missing symbols are not.
TEST(OpGeneralInfoPerFile, TakesTheCountsMadeWhereTheGeneWasParsed) {
    const Source source{FileType::File, FileFormat::Fasta, "/data/f.fas"};
    const auto missing_percent = [&](OpGeneralInfoPerFile& op, const GenePtr& g) {
        g->stream = std::make_shared<StreamOrigin>(StreamOrigin{1, source});
        op.call(g);
        return number(op.get_info().at("f.fas", "Missing nucleotides (%)"));
    };
    const auto parsed = [] {
        auto g = gene("m", {{"A", "ACNN"}, {"B", "GG?-"}});
        g->missing = "N";
        g->gap = "-";
        return g;
    };

    OpGeneralInfoPerFile counted_first;
    const GenePtr g = parsed();
    counted_first.count_parsed(*g);
    g->series->cell(0).bytes_to_rewrite()[2] = 'G';  // ACNN -> ACGN
    EXPECT_DOUBLE_EQ(missing_percent(counted_first, g), 3.0 / 8 * 100);
    OpGeneralInfoPerFile counted_late;
    EXPECT_DOUBLE_EQ(missing_percent(counted_late, g), 2.0 / 8 * 100);

    OpGeneralInfoPerFile other_symbols;
    const GenePtr h = parsed();
    other_symbols.count_parsed(*h);
    const GenePtr with_question_mark = h->copy();
    with_question_mark->missing = "N?";
    EXPECT_DOUBLE_EQ(missing_percent(other_symbols, with_question_mark), 4.0 / 8 * 100);
}

TEST(GeneralInfoTags, TagsAndPerGeneFlags) {
    auto g = gene("m", {{"A", "ACG"}, {"B", "AC"}});
    g->reading_frame = ReadingFrame::N2;
    OpGeneralInfoPerGene per_gene;
    auto tagged = OpGeneralInfoTagPaddedCodonPosition().call(OpGeneralInfoTagPaddedLength().call(
        OpGeneralInfoTagMafftRealigned().call(g)));
    EXPECT_TRUE(g->tags.empty());
    per_gene.call(tagged);
    const auto& flags = per_gene.gene_info().rows().at("m");
    EXPECT_TRUE(flags.mafft_realigned);
    EXPECT_TRUE(flags.padded_length);
    EXPECT_TRUE(flags.padded_codon_position);

    auto plain = gene("n", {{"A", "AC"}});
    plain->reading_frame = ReadingFrame::N1;
    per_gene.call(OpGeneralInfoTagPaddedCodonPosition().call(OpGeneralInfoTagPaddedLength().call(plain)));
    const auto& n = per_gene.gene_info().rows().at("n");
    EXPECT_FALSE(n.mafft_realigned || n.padded_length || n.padded_codon_position);
}
