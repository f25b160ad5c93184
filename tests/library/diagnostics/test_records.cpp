/*
 * Checks how diagnostic records are ordered and shown in a log, and how their data turns into file
 * names and file contents. The log test appends records of mixed kinds and compares the sorted
 * view with the append order. The data tests need no log: they build each kind of data directly
 * and compare the exported text byte for byte.
 */
#include <gtest/gtest.h>

#include "library/diagnostics/records.hpp"
#include "support/files.hpp"

using namespace seqloom;

namespace {

// Exports under the data's own name into a fresh folder and returns the file's content, so the
// name must be usable as a file name too.
std::string saved(const RecordData& data) {
    const test::TempFolder dir("seqloom_record_");
    data.export_to(dir / data.export_name());
    return test::read_file(dir / data.export_name());
}

Record record(RecordFlag flag, std::string title) { return Record{flag, std::move(title), "", nullptr}; }

}  // namespace

TEST(RecordLog, SortedKeepsAppendOrderWithinKinds) {
    RecordLog log;
    log.append(record(RecordFlag::Info, "i1"));
    log.append(record(RecordFlag::Warn, "w1"));
    // An empty optional adds nothing: six appends leave five records.
    log.append(std::nullopt);
    log.append(record(RecordFlag::Info, "i2"));
    log.append(record(RecordFlag::Warn, "w2"));
    log.append(record(RecordFlag::Fail, "f"));
    EXPECT_EQ(log.size(), 5u);
    std::vector<std::string> titles;
    for (const auto& r : log.sorted()) titles.push_back(r.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"f", "w1", "w2", "i1", "i2"}));
    // Sorting returns a separate view: records() still has w1 at index 1, where it was appended,
    // although the sorted list starts with f.
    EXPECT_EQ(log.records()[1].text(), "Record(Warn: 'w1')");
    RecordLog two;
    two.append(record(RecordFlag::Info, "a"));
    two.append(record(RecordFlag::Warn, "b"));
    EXPECT_EQ(two.text(), "RecordLog(Record(Info: 'a'), Record(Warn: 'b'))");
}

TEST(RecordData, ExportNamesFollowThePattern) {
    // The "{}" in the pattern is replaced by the data's own name; without a pattern that name
    // stands alone.
    EXPECT_EQ(RecordOutliers({}, std::string("sequences_{}")).export_name(), "sequences_outliers.txt");
    EXPECT_EQ(RecordOutliers({}).export_name(), "outliers.txt");
    EXPECT_EQ(RecordTotal({}, std::string("x_20211203T153012_{}")).export_name(),
              "x_20211203T153012_summary_total.tsv");
    EXPECT_EQ(RecordPadded(ReportTable{}).export_name(), "padded.tsv");
}

TEST(RecordData, TableFiles) {
    ReportTable t;
    t.key_name = "gene name";
    t.columns = {"Count", "Missing (%)", "Note"};
    // Numbers with a fraction get one decimal (41.66 becomes 41.7), an unset cell stays empty, and
    // text holding a tab or quotes is quoted with its inner quotes doubled.
    t.rows = {{"COI", {std::int64_t{12}, 100.0 / 3, std::string("a\tb")}},
              {"say \"hi\"", {std::monostate{}, 41.66, std::string("plain")}}};
    EXPECT_EQ(saved(RecordByGene(t)),
              "gene name\tCount\tMissing (%)\tNote\n"
              "COI\t12\t33.3\t\"a\tb\"\n"
              "\"say \"\"hi\"\"\"\t\t41.7\tplain\n");
    EXPECT_EQ(saved(RecordTotal({{"Output format", std::string("Fasta")}, {"Number of markers", std::int64_t{2}},
                                 {"GC content (%)", std::string("41.7")}})),
              "Output format\tFasta\nNumber of markers\t2\nGC content (%)\t41.7\n");
}

TEST(RecordData, TextFiles) {
    EXPECT_EQ(saved(RecordDisjoint(RecordDisjoint::Groups{{"A", "B"}, {"C"}})),
              "Group 1\n-------------\nA\nB\n\nGroup 2\n-------------\nC\n\n");
    EXPECT_EQ(saved(RecordForeign({{"A", "C"}, {"B", "C"}})), "A\tC\nB\tC\n");
    // 16S has an empty list and gets no block at all. A string in place of a list is the reason a
    // marker failed and is written where the samples would stand.
    OutlierMap outliers = {{"COI", std::vector<std::string>{"s1", "s2"}},
                           {"16S", std::vector<std::string>{}},
                           {"cytb", std::string("AllColumnsRemovedAsGaps")}};
    EXPECT_EQ(saved(RecordOutliers(outliers)),
              "COI\n-------------\ns1\ns2\n\ncytb\n-------------\nAllColumnsRemovedAsGaps\n\n");
}
