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
