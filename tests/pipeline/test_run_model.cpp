// The run model driven as the wizard's pages drive it: loading, decisions,
// alignment marks and the export, on the README's example data.

#include <gtest/gtest.h>

#include <regex>

#include "core/error.hpp"
#include "decision_cases.hpp"
#include "pipeline_fixtures.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(SEQLOOM_TEST_DATA) / "pipeline";

std::vector<std::string> charset_names(const std::string& nexus) {
    std::vector<std::string> names;
    static const std::regex line(R"(charset (\S+) = )");
    for (auto it = std::sregex_iterator(nexus.begin(), nexus.end(), line); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

}  // namespace

TEST(RunModel, DecisionsMadeAsThePagesMakeThem) {
    for (const auto& c : test::decision_cases()) {
        SCOPED_TRACE(c.what);
        test::PrivateTemp temp;
        const std::vector<fs::path> inputs = test::case_inputs(c, temp.work());
        RunModel model;
        const std::optional<std::string> refused = test::decide_in_model(c, inputs, model);
        if (!c.refusal.empty()) {
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->substr(0, c.refusal.size()), c.refusal);
            if (c.duplicate_input) {
                // The earlier of the two inputs is named, and nothing is loaded.
                EXPECT_EQ(*refused, "Duplicate charsets from \"" + inputs[0].string() + "\"");
                EXPECT_TRUE(model.files.data.files.empty());
            }
            continue;
        }
        ASSERT_FALSE(refused) << *refused;
        const fs::path target = temp.work() / "all.nex";
        ExportRun run;
        model.export_to(target, run);
        EXPECT_EQ(charset_names(test::read_file(target)), c.charsets);
        EXPECT_EQ(temp.leftovers(), std::vector<std::string>{});
    }
}

// Coding markers in each of the six frames are found in their frames; a marker
// that may be read both ways and one with stops in every frame get the
// detection's own messages; a marker that is not loaded is left out.
TEST(RunModel, DetectsReadingFramesFromTheMarkersSequences) {
    test::PrivateTemp temp;
    RunModel model;
    std::vector<std::pair<std::string, GeneticCode>> asked;
    std::vector<fs::path> inputs;
    const int frames[] = {1, 2, 3, -1, -2, -3};
    for (int frame : frames) {
        const std::string name = "cds" + std::string(frame > 0 ? "p" : "n") + std::to_string(std::abs(frame));
        inputs.push_back(temp.work() / (name + ".fas"));
        test::write_file(inputs.back(), test::fasta_text(test::coding_sequences(4, 120, frame, 11 + frame)));
        asked.emplace_back(name, GeneticCode::from_id(1));
    }
    // Ends with a stop codon read forward in +1 and backward in -1.
    inputs.push_back(temp.work() / "short.fas");
    test::write_file(inputs.back(), ">a\nTTAGCCGCCTAA\n>b\nTTAGCAGCCTAA\n");
    // Two stops in each frame, forward and reverse.
    inputs.push_back(temp.work() / "stops.fas");
    test::write_file(inputs.back(), ">a\nTAATAAATAATAAAATAATAATTATTAATTATTAAATTATTA\n");
    asked.emplace_back("short", GeneticCode::from_id(1));
    asked.emplace_back("stops", GeneticCode::from_id(1));
    asked.emplace_back("absent", GeneticCode::from_id(1));
    model.files.queue(inputs);
    model.load();

    const auto found = model.detect_frames(asked);
    ASSERT_EQ(found.size(), 8u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(found[i].marker, asked[i].first);
        ASSERT_TRUE(found[i].frame) << found[i].marker << ": " << found[i].problem;
        EXPECT_EQ(to_int(*found[i].frame), frames[i]) << found[i].marker;
    }
    EXPECT_FALSE(found[6].frame);
    EXPECT_EQ(found[6].problem, "Ambiguous reading frame for gene 'short': possible values: "
                                "{ReadingFrame.P1 (+1), ReadingFrame.N1 (-1)}");
    EXPECT_FALSE(found[7].frame);
    EXPECT_EQ(found[7].problem, "No possible reading frames exist for gene 'stops'");
}

TEST(RunModel, AlignmentMarksFollowTheStepsRules) {
    RunModel model;
    model.files.queue({kData / "coi.fas", kData / "markers.tsv", kData / "genes.nex"});
    model.load();
    model.markers.enter(model.files);
    workflow::delete_marker(test::marker(model, "junk"));
    model.markers.leave();
    model.align.enter(model.markers);
    EXPECT_EQ(model.align.count(), 5u);  // kept markers only
    EXPECT_FALSE(model.phylo_available());
    EXPECT_EQ(model.phylo_blocking(), (std::vector<std::string>{"coi", "ITS"}));

    // Marks live on the markers: a rebuilt list keeps them.
    workflow::AlignChoices::mark(*model.align.find("coi"));
    workflow::AlignChoices::mark(*model.align.find("ITS"));
    EXPECT_TRUE(model.align.leave());
    EXPECT_FALSE(model.align.leave());  // the same set again is no change
    model.align.rebuild(model.markers.markers);
    EXPECT_EQ(model.align.selected(), 2u);
    EXPECT_TRUE(model.phylo_available());
    EXPECT_EQ(model.align.to_align({"coi"}), (std::set<std::string>{"ITS"}));

    // Skipping alignment: no mark counts, and trees are blocked again.
    model.align.choose(std::nullopt);
    EXPECT_TRUE(model.align.marked().empty());
    EXPECT_FALSE(model.phylo_available());
    EXPECT_EQ(model.align_marked(), 0u);
    EXPECT_THROW(model.align.choose(std::string("fast")), PreconditionError);
}

TEST(RunModel, EnteringTheMarkersPageKeepsTheCacheOnlyForTheSameInputsAndStrategy) {
    RunModel model;
    model.files.queue({kData / "coi.fas", kData / "markers.tsv"});
    model.load();
    model.markers.enter(model.files);
    model.markers.leave();
    EXPECT_FALSE(model.enter_align());  // nothing aligned: nothing to discard
    model.align.enter(model.markers);
    workflow::AlignChoices::mark(*model.align.find("coi"));
    ASSERT_EQ(model.align_marked(), 1u);
    const fs::path first = model.cache()->path();

    // Passing again with the same inputs and strategy keeps the aligned marker.
    EXPECT_FALSE(model.enter_align());
    EXPECT_EQ(model.cache()->cached(), std::set<std::string>{"coi"});
    EXPECT_EQ(model.align_marked(), 0u);

    // Skipping, passed over on the way: the marker goes, and coming back to the
    // same strategy aligns it again.
    model.align.choose(std::nullopt);
    EXPECT_TRUE(model.enter_align());
    EXPECT_TRUE(model.cache()->cached().empty());
    EXPECT_FALSE(fs::exists(first));
    model.align.choose(std::string("auto"));
    EXPECT_TRUE(model.enter_align());
    EXPECT_EQ(model.align_marked(), 1u);

    // Another strategy, or another file loaded, discards it too.
    model.align.choose(std::string("ginsi"));
    EXPECT_TRUE(model.enter_align());
    EXPECT_EQ(model.align_marked(), 1u);
    model.files.queue({kData / "genes.nex"});
    model.load();
    EXPECT_TRUE(model.enter_align());
    EXPECT_TRUE(model.cache()->cached().empty());
}

}  // namespace seqloom
