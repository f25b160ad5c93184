/*
 * Checks the genetic code tables, both those loaded from the data file and small JSON texts parsed
 * here, and the labels of reading frames. The parsing tests build a document around one table, so
 * that one wrong field can be tried at a time and its message compared word for word. Codes are
 * looked up by id, with 0 kept for the unknown one.
 */
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/genetic_code.hpp"
#include "core/reading_frame.hpp"

using namespace seqloom;

namespace {

const std::string k64(64, '-');
const std::string kStandard = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";

std::string table(const std::string& fields) { return R"({"Genetic_code_tables": [{)" + fields + "}]}"; }

// Gives back a marker text when parsing succeeds, so a case that should fail but does not shows up
// as a mismatch. Exceptions of other types pass through and fail the test.
std::string message_of(const std::string& json) {
    try {
        GeneticCodeTable::parse(json);
    } catch (const ValueError& e) {
        return e.what();
    }
    return "<no error>";
}

}  // namespace

TEST(GeneticCode, DataFileHasTheNcbiTables) {
    const auto& codes = genetic_codes();
    std::vector<int> ids;
    for (const auto& m : codes.members()) ids.push_back(m.id);
    // Ids 7, 8 and 17 to 20 have no table, so an id cannot serve as a position in members().
    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16,
                                       21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    EXPECT_EQ(ids, expected);

    const auto standard = GeneticCode::from_id(1);
    EXPECT_EQ(standard.name(), "SGC0");
    EXPECT_EQ(standard.text(), "Standard");
    EXPECT_EQ(standard.stops(), (std::vector<std::string>{"TAA", "TAG", "TGA"}));
    EXPECT_EQ(GeneticCode::from_id(11).name(), "SGC10");
    EXPECT_EQ(GeneticCode::from_id(2).stops(), (std::vector<std::string>{"TAA", "TAG", "AGA", "AGG"}));
    EXPECT_FALSE(GeneticCode());
    EXPECT_TRUE(GeneticCode::from_id(9));
    EXPECT_THROW(GeneticCode::from_id(7), ValueError);

    // TGA codes tryptophan in vertebrate mitochondria.
    const auto& tga = codes.stop_index().at("TGA");
    EXPECT_TRUE(tga.count(1));
    EXPECT_FALSE(tga.count(2));
    // AGA stops in code 2 but not in code 1, so this set gathers the stops of different tables.
    EXPECT_TRUE(codes.all_stops().count("AGA"));
    // The expected list above has 26 entries; leaving out the unknown code 0 gives 25.
    EXPECT_EQ(codes.all_ids().size(), 25u);
    EXPECT_FALSE(codes.all_ids().count(0));
}

TEST(GeneticCode, OneTableGivesUnknownAndItsMember) {
    const auto t = GeneticCodeTable::parse(
        table(R"("name": "Bacterial", "id": 11, "ncbieaa": ")" + kStandard + R"(", "sncbieaa": ")" + k64 + "\""));
    ASSERT_EQ(t.members().size(), 2u);
    EXPECT_EQ(t.members()[0].name, "Unknown");
    // The input has no abbr_name, and the member is not called "Bacterial" either: id 11 gives
    // SGC10, just as id 1 gives SGC0.
    EXPECT_EQ(t.members()[1].name, "SGC10");
    // kStandard contains asterisks, yet no stops are found: they are read from sncbieaa, which
    // holds nothing but dashes here.
    EXPECT_TRUE(t.members()[1].stops.empty());
}

TEST(GeneticCode, LoadingErrors) {
    const std::string good_seqs = R"("ncbieaa": ")" + kStandard + R"(", "sncbieaa": ")" + k64 + "\"";
    const std::string prefix = "In genetic_codes.json, in 'Genetic_code_tables' ";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{", "genetic_codes.json is not a valid JSON"},
        {"[]", "genetic_codes.json is not a dictionary"},
        {"{}", "genetic_codes.json is missing 'Genetic_code_tables' field"},
        {R"({"Genetic_code_tables": {}})", "In genetic_codes.json 'Genetic_code_tables' is not an array"},
        {R"({"Genetic_code_tables": [1]})", prefix + "one of the values is not a dictionary"},
        {table(R"("id": 1, )" + good_seqs), prefix + "the field 'name' of one of the values is missing"},
        {table(R"("name": 5, "id": 1, )" + good_seqs), prefix + "the field 'name' of one of the values is not an str"},
        {table(R"("name": "x", "id": "1", )" + good_seqs), prefix + "the field 'id' of one of the values is not an int"},
        {table(R"("name": "x", "id": 1, "ncbieaa": ")" + kStandard + "\""),
         prefix + "the field 'sncbieaa' of one of the values is missing"},
        {table(R"("name": "x", "id": 0, )" + good_seqs), "In genetic_codes.json, a table has an invalid 'id' 0"},
        {table(R"("name": "x", "id": 1, "ncbieaa": ")" + kStandard + R"(", "sncbieaa": ")" + std::string(63, '-') + "\""),
         prefix + "the field 'sncbieaa' of all of the values should be 64 bytes"},
        {table(R"("name": "x", "id": 1, "abbr_name": 3, )" + good_seqs),
         prefix + "the optional field 'abbr_name' of one of the values is not an str"},
    };
    for (const auto& [json, message] : cases) EXPECT_EQ(message_of(json), message) << json;
    // A field the loader does not know is refused as well; the wording of that message is left
    // open.
    EXPECT_NE(message_of(table(R"("name": "x", "id": 1, "extra": 1, )" + good_seqs)), "<no error>");
}

TEST(ReadingFrame, LabelsAndTexts) {
    EXPECT_EQ(label(ReadingFrame::N2), "-2");
    EXPECT_EQ(to_string(ReadingFrame::N2), "-2 (reverse complement of +2)");
    EXPECT_EQ(label(ReadingFrame::Unknown), "+0");
    // In frame +2 the first whole codon starts at the second base, so the base before it is the
    // third position of a codon cut off at the start.
    EXPECT_EQ(to_string(ReadingFrame::P2), "+2 (starts with 3rd codon position)");
    EXPECT_EQ(to_string(ReadingFrame::P3), "+3 (starts with 2nd codon position)");
    EXPECT_EQ(reading_frame_from_int(-3), ReadingFrame::N3);
    EXPECT_THROW(reading_frame_from_int(4), ValueError);
}
