// The Markers and Codons steps' decisions, and the maps they hand to the export.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/gene_stream.hpp"
#include "library/workflow/codon_choices.hpp"
#include "library/workflow/file_import.hpp"
#include "library/workflow/marker_decisions.hpp"

using namespace seqloom;
using namespace seqloom::workflow;
namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

fs::path data(const std::string& name) {
    return fs::path(SEQLOOM_TEST_DATA) / "workflow" / name;
}

// One TimestampCounter is handed to the import and to both decision steps, so their stamps come
// from the same source. Members are initialised in the order they are declared, so the counter has
// to stay above the three that take it.
class DecisionsTest : public ::testing::Test {
  protected:
    std::shared_ptr<TimestampCounter> counter = std::make_shared<TimestampCounter>();
    FileImport files{counter};
    MarkerDecisions markers{counter};
    CodonChoices codons{counter};

    // Runs one import batch from start to end. A second call adds its files to those already
    // loaded, which the rebuild test relies on.
    void load(const std::vector<fs::path>& paths) {
        files.queue(paths);
        files.scan_batch();
        files.take_in();
    }
    // The name must belong to a loaded marker, because the lookup result is dereferenced without a
    // check. The reference is to the import's own Charset, so an edit made through it is what the
    // Markers step sees.
    Charset& marker(const std::string& name) { return **files.data.charsets().find(name); }
    // Searches by the name as read, so a marker renamed from coi to cox1 is still found as "coi".
    // A deleted marker has no row and throws. The reference points into codons.rows, so fetch it
    // again after an enter() that rebuilds the rows.
    CodonRow& row(const std::string& name) {
        for (CodonRow& r : codons.rows)
            if (r.charset->name == name) return r;
        throw std::runtime_error("no row " + name);
    }
    Names row_names() const {
        Names out;
        for (const CodonRow& r : codons.rows) out.push_back(r.charset->name);
        return out;
    }
};

}  // namespace

TEST(MarkerRename, EditsFollowTheShownName) {
    // The translation alone encodes the decision: no value means deleted, the marker's own name
    // means no action, and another name means a rename.
    struct Case {
        std::optional<std::string> before;  // translation before the edit
        std::string text;
        bool changed;
        std::optional<std::string> after;
        PendingAction action;
    };
    // Empty text keeps the translation as it is: "cox1" with "" stays "cox1" and is still a
    // rename. For a deleted marker the typed text is compared with the shown name "coi", so typing
    // "coi" changes nothing while "cox1" brings the marker back under that name.
    const std::vector<Case> cases = {
        {"coi", "", false, "coi", PendingAction::None},
        {"cox1", "", false, "cox1", PendingAction::Rename},
        {"coi", "cox1", true, "cox1", PendingAction::Rename},
        {"cox1", "coi", true, "coi", PendingAction::None},  // back to its own name
        {"cox1", "cox1", false, "cox1", PendingAction::Rename},
        {std::nullopt, "coi", false, std::nullopt,
         PendingAction::Delete},  // the shown name: stays deleted
        {std::nullopt, "cox1", true, "cox1", PendingAction::Rename},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Charset charset("coi");
        charset.translation = c.before;
        EXPECT_EQ(rename_marker(charset, c.text), c.changed);
        EXPECT_EQ(charset.translation, c.after);
        EXPECT_EQ(pending_action(charset), c.action);
    }
    EXPECT_EQ(action_text(PendingAction::None), "-");
    EXPECT_EQ(action_text(PendingAction::Rename), "Rename");
    EXPECT_EQ(action_text(PendingAction::Delete), "Delete");
}

TEST_F(DecisionsTest, LeavingStoresTheTranslationOnlyWhenItChanged) {
    load({data("coi.fas"), data("markers.tsv")});
    ASSERT_TRUE(markers.enter(files));
    EXPECT_EQ(markers.count(), 3u);

    // A rename undone is no change.
    rename_marker(marker("coi"), "cox1");
    rename_marker(marker("coi"), "coi");
    // Taken after the edits and just before leave(), so the comparison below shows what leave()
    // itself does to the stamp.
    long stamp = markers.stamp().get();
    EXPECT_FALSE(markers.leave());
    EXPECT_TRUE(markers.translation.empty());
    EXPECT_EQ(markers.stamp().get(), stamp);

    rename_marker(marker("coi"), "cox1");
    delete_marker(marker("18S"));
    EXPECT_EQ(markers.count(PendingAction::Rename), 1u);
    EXPECT_EQ(markers.count(PendingAction::Delete), 1u);
    EXPECT_TRUE(markers.leave());
    // Only markers that differ from their own name get an entry, a deleted one with no value. 16S
    // was not touched, so it is absent.
    EXPECT_EQ(markers.translation, (Translation{{"18S", std::nullopt}, {"coi", "cox1"}}));
    EXPECT_GT(markers.stamp().get(), stamp);
    EXPECT_EQ(collect_translation(files.data.charsets()), markers.translation);

    stamp = markers.stamp().get();
    EXPECT_FALSE(markers.leave());
    EXPECT_EQ(markers.stamp().get(), stamp);

    // Undoing the delete drops 18S from the map but leaves coi in it. The map still differs from
    // the stored one, so leave() reports a change.
    clear_marker(marker("18S"));
    EXPECT_TRUE(markers.leave());
    EXPECT_EQ(markers.translation, (Translation{{"coi", "cox1"}}));
}

TEST_F(DecisionsTest, NextIsRefusedWhenEveryMarkerIsDeleted) {
    markers.enter(files);
    EXPECT_FALSE(markers.next_allowed());  // nothing loaded at all
    load({data("coi.fas"), data("cytb.phy")});
    markers.enter(files);
    EXPECT_TRUE(markers.next_allowed());
    delete_marker(marker("coi"));
    EXPECT_TRUE(markers.next_allowed());
    delete_marker(marker("cytb"));
    EXPECT_FALSE(markers.next_allowed());
    EXPECT_EQ(kAllMarkersDeleted, "Cannot continue because \nall markers are deleted.");
}

TEST_F(DecisionsTest, RebuildKeepsPendingActionsOfMarkersStillLoaded) {
    load({data("coi.fas"), data("markers.tsv")});
    markers.enter(files);
    rename_marker(marker("coi"), "cox1");
    delete_marker(marker("16S"));
    EXPECT_FALSE(markers.enter(files));  // nothing new

    load({data("cytb.phy")});
    // The newly loaded file makes enter() rebuild the list. The pending actions survive because
    // they are held in the Charset objects, not in the list.
    ASSERT_TRUE(markers.enter(files));
    Names shown;
    for (const CharsetPtr& c : markers.markers)
        shown.push_back(c->display_name() + ":" + std::string(action_text(pending_action(*c))));
    EXPECT_EQ(shown, (Names{"cox1:Rename", "16S:Delete", "18S:-", "cytb:-"}));
}

TEST(CodonRows, MarkUnmarkAndNaming) {
    CodonRow r(std::make_shared<Charset>("coi"));
    r.names = {"a", "b", "c"};  // names stay when a row is marked
    subset(r);
    EXPECT_TRUE(r.split());
    // The mark is stored on the shared Charset, not only in the row.
    EXPECT_TRUE(r.charset->split);
    EXPECT_EQ(r.naming, "Default");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.frame, ReadingFrame::P1);
    EXPECT_EQ(r.names, (CodonNames{"a", "b", "c"}));

    r.code = 5;
    subset(r);  // already marked: nothing changes
    EXPECT_EQ(r.code, 5);

    // Choosing Custom only changes the label and keeps the names, while choosing Default
    // overwrites them with the default names.
    set_naming(r, kNamingCustom);
    EXPECT_EQ(r.naming, "Custom");
    EXPECT_EQ(r.names, (CodonNames{"a", "b", "c"}));
    set_naming(r, kNamingDefault);
    EXPECT_EQ(r.names, gene_defaults().codon_names);

    r.frame = ReadingFrame::N2;
    clear(r);
    EXPECT_FALSE(r.charset->split);
    EXPECT_EQ(r.naming, "");
    EXPECT_EQ(r.frame, ReadingFrame::P1);
    EXPECT_EQ(r.code, 0);
}

TEST(CodonRows, DialogShowsSharedValuesAndAcceptSetsEveryRow) {
    CodonRow a(std::make_shared<Charset>("coi")), b(std::make_shared<Charset>("cytb"));
    a.charset->translation = "cox1";
    subset(a);
    subset(b);
    a.code = 2;
    b.code = 5;
    // The two rows now agree on the frame and on the last two names, and differ in the code and
    // the first name.
    a.frame = b.frame = ReadingFrame::P3;
    a.names = {"x", "2nd", "3rd"};
    b.names = {"y", "2nd", "3rd"};

    CodonOptions one = dialog_options({&a});
    EXPECT_EQ(one.marker, "coi");  // the name as read, not the new name
    EXPECT_TRUE(one.split);
    EXPECT_EQ(one.code, 2);

    CodonOptions both = dialog_options({&a, &b});
    EXPECT_EQ(both.marker, "2 items selected");
    EXPECT_TRUE(both.split);
    EXPECT_EQ(both.code, 0);  // they differ: the list's first entry
    EXPECT_EQ(both.frame, ReadingFrame::P3);
    // Names are compared position by position: "x" and "y" differ, so the first shows "**_1st",
    // while the shared "2nd" and "3rd" are kept.
    EXPECT_EQ(both.names, (CodonNames{"**_1st", "2nd", "3rd"}));
    clear(b);
    // One unmarked row among those selected is enough to show the option as off.
    EXPECT_FALSE(dialog_options({&a, &b}).split);

    // Accept: both marked with the values shown; empty fields take the defaults.
    both.names = {"", "**_2nd", ""};
    // Accepting overwrites every selected row, so a's code goes from 2 to the shown 0, and b,
    // cleared above, is marked again. The naming is derived from the resulting names: all equal to
    // the defaults gives "Default".
    accept_options({&a, &b}, both);
    for (const CodonRow* r : {&a, &b}) {
        EXPECT_TRUE(r->split());
        EXPECT_EQ(r->code, 0);
        EXPECT_EQ(r->frame, ReadingFrame::P3);
        EXPECT_EQ(r->names, gene_defaults().codon_names);
        EXPECT_EQ(r->naming, "Default");
    }
    // A single name that differs from the defaults is enough to make the naming "Custom".
    both.names[2] = "third";
    accept_options({&b}, both);
    EXPECT_EQ(b.naming, "Custom");

    both.split = false;
    // With the split off, the names in the options are ignored: b returns to the default names
    // although "third" is still set.
    accept_options({&a, &b}, both);
    EXPECT_FALSE(a.split());
    EXPECT_FALSE(b.split());
    EXPECT_EQ(b.names, gene_defaults().codon_names);
}

TEST_F(DecisionsTest, MetasAreKeyedByTheNameAsReadAndReachTheRenamedMarker) {
    load({data("coi.fas"), data("cytb.phy"), data("markers.tsv")});
    markers.enter(files);
    rename_marker(marker("coi"), "cox1");
    delete_marker(marker("16S"));
    markers.leave();
    ASSERT_TRUE(codons.enter(markers));
    EXPECT_EQ(row_names(), (Names{"coi", "cytb", "18S"}));  // kept markers only

    subset(row("coi"));
    row("coi").code = 5;
    row("coi").frame = ReadingFrame::P2;
    subset(row("18S"));
    EXPECT_EQ(codons.selected(), 2u);
    // Only marked rows produce an entry, so cytb has a row but no metadata.
    const GeneMetas& metas = codons.next();
    ASSERT_EQ(metas.size(), 2u);
    EXPECT_EQ(metas.at("coi"), codon_settings(GeneticCode::from_id(5), ReadingFrame::P2,
                                              gene_defaults().codon_names));
    // 18S was marked and left as it was, so it carries the starting values: code 0, which becomes
    // a default GeneticCode, and frame P1.
    EXPECT_EQ(metas.at("18S"),
              codon_settings(GeneticCode(), ReadingFrame::P1, gene_defaults().codon_names));

    // In the export's order: metadata by the name as read, then the rename.
    auto gene = make_gene(SequenceColumn::from_pairs("coi", {{"a", "ACGTAC"}}));
    // The order matters: the metadata is keyed by "coi", so renaming first would leave a gene
    // called "cox1" that matches no key and would miss its code and frame.
    auto out = GeneStream::from_genes({gene})
                   .pipe_new<OpUpdateMetadata>(metas)
                   .pipe_new<OpTranslateGenes>(markers.translation)
                   .collect();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->name(), "cox1");
    EXPECT_EQ(out[0]->genetic_code.id(), 5);
    EXPECT_EQ(out[0]->reading_frame, ReadingFrame::P2);
}

TEST_F(DecisionsTest, ChangingTheMarkersResetsCodonChoices) {
    load({data("coi.fas"), data("cytb.phy")});
    markers.enter(files);
    markers.leave();
    codons.enter(markers);
    subset(row("coi"));
    row("coi").code = 2;

    // Leaving the Markers step without a change keeps the choices.
    markers.enter(files);
    markers.leave();
    // The stored translation did not change, so enter() keeps the rows and their choices.
    EXPECT_FALSE(codons.enter(markers));
    EXPECT_TRUE(row("coi").split());

    rename_marker(marker("cytb"), "cob");
    // The rename reaches the Codons step through leave(), which stores the new translation.
    markers.leave();
    ASSERT_TRUE(codons.enter(markers));
    // Renaming cytb resets the choices of coi as well: the reset covers all rows, not just the
    // marker that changed.
    EXPECT_FALSE(row("coi").split());
    // The mark on the shared Charset has to be cleared too, not only the row's values.
    EXPECT_FALSE(marker("coi").split);
    EXPECT_EQ(row("coi").code, 0);
    EXPECT_TRUE(codons.next().empty());
}

TEST(CodonLists, GeneticCodesAndReadingFrames) {
    const auto codes = genetic_code_entries();
    // Stops the test here if the list is too short for the indexing below.
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[0].id, 0);
    EXPECT_EQ(codes[0].text, "Unknown");
    EXPECT_EQ(codes[1].id, 1);
    // The SGC number in the text is one lower than the id: id 1 is shown as SGC0.
    EXPECT_EQ(codes[1].text, "SGC0: Standard");
    EXPECT_EQ(codes[2].text, "SGC1: Vertebrate Mitochondrial");

    const auto frames = reading_frame_entries();
    EXPECT_EQ(frames,
              (std::vector<ReadingFrame>{ReadingFrame::P1, ReadingFrame::P2, ReadingFrame::P3,
                                         ReadingFrame::N1, ReadingFrame::N2, ReadingFrame::N3}));
    // In frame +2 the first full codon begins at the second character. In ACGTAC that codon is
    // CGT, so the leading A is the 3rd position of a codon cut off at the start.
    EXPECT_EQ(to_string(frames[1]), "+2 (starts with 3rd codon position)");
}
