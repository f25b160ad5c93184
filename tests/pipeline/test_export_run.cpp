/*
 * Runs whole exports in a private folder and checks what lands at the destination, what is
 * reported on the way and what is left behind after a failure. The fixture writes two input files
 * holding three markers, and its request method describes an export of them that tests then
 * adjust. A run gets that request, a writer from scheme_writer, and optionally a Diagnoser and the
 * hooks of a Recorder. The first tests look at the marker stream and at markers kept from a scan,
 * the later ones at progress, tree files, failures and staging folders.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "common/background_errors.hpp"
#include "core/temp_dir.hpp"
#include "library/diagnostics/diagnoser.hpp"
#include "library/formats/zip_path.hpp"
#include "library/formats/readers.hpp"
#include "library/writers/file_scheme.hpp"
#include "pipeline/export_run.hpp"
#include "pipeline/export_stream.hpp"
#include "library/workflow/file_import.hpp"
#include "pipeline_fixtures.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;
using test::Sequences;

// Indexes markers by the name they leave with. Markers sharing a name would collapse into one
// entry, so callers should check the size as well.
std::map<std::string, GenePtr> by_name(std::vector<GenePtr> genes) {
    std::map<std::string, GenePtr> out;
    // std::move is only a cast here; the pointer is emptied by the assignment, after its name has
    // served as the key.
    for (auto& g : genes) out[g->name()] = std::move(g);
    return out;
}

// Searches the rows for the sample, which is the first part of each key. A missing sample gives
// "(none)", so a comparison fails with readable text instead of stopping the test.
std::string sequence_of(const GeneSeries& gene, const std::string& sample) {
    const auto& column = *gene.series;
    for (std::size_t i = 0; i < column.size(); ++i)
        if (column.key(i)[0] == sample) return std::string(column.sequence(i));
    return "(none)";
}

// Gives every test fresh inputs and an empty out folder. Inputs stay outside that folder, so its
// listing shows only what an export, or the test itself, put there.
class ExportRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The markers differ in length (40, 30 and 50), so the content of one cannot pass for that
        // of another.
        a_ = test::marker_sequences(6, 40, 11, false);
        b_ = test::marker_sequences(6, 30, 12, false);
        c_ = test::marker_sequences(6, 50, 13, false);
        a_path_ = temp_.work() / "a.fas";
        tab_path_ = temp_.work() / "markers.tsv";
        test::write_file(a_path_, test::fasta_text(a_));
        // Two markers share this table, which makes inputs and markers differ in number: two
        // files, three markers.
        test::write_file(tab_path_, test::tab_text({{"b", b_}, {"c", c_}}));
        out_ = temp_.work() / "out";
        fs::create_directory(out_);
    }

    ExportRequest request(fs::path target) const {
        ExportRequest r;
        r.inputs = {a_path_, tab_path_};
        // One marker from a.fas plus "b" and "c" from the table. Tests that change the inputs have
        // to correct or reset this number.
        r.total = 3;
        r.target = std::move(target);
        return r;
    }

    // Nothing but what the test put there and the export's result.
    std::vector<std::string> out_names() const { return test::folder_names(out_); }

    test::PrivateTemp temp_;
    Sequences a_, b_, c_;
    fs::path a_path_, tab_path_, out_;
};

TEST_F(ExportRunTest, StreamTakesAlignedMarkersCodonSettingsAndRenamesByTheNamesAsRead) {
    // A cache as the alignment leaves it: "a" aligned and marked, "c" aligned but
    // no longer marked.
    const fs::path cache = temp_.work() / "cache";
    fs::create_directory(cache);
    Sequences aligned_a = a_, aligned_c = c_;
    // The gaps go in front for "a" and at the end for "c", so a sequence shows whether it came
    // from the cache or from the input.
    for (auto& [name, s] : aligned_a) s = "--" + s;
    for (auto& [name, s] : aligned_c) s += "--";
    test::write_file(cache / "a.fas", test::fasta_text(aligned_a));
    test::write_file(cache / "c.fas", test::fasta_text(aligned_c));

    ExportDecisions d;
    // Keys are the names as read. A value renames the marker, nullopt deletes it, and a marker
    // that is not listed, here "c", keeps its name.
    d.translation = {{"a", "COI"}, {"b", std::nullopt}};
    d.aligned_cache = cache;
    // Only names in this set are taken from the cache; the file c.fas lying there must be ignored.
    d.aligned = {"a"};
    // Keyed by "a" although the marker leaves as "COI": settings follow the name as read, not the
    // new one.
    d.metas["a"] = {GeneticCode::from_id(5), ReadingFrame::P2, CodonNames{"x_**", "y_**", "z_**"}};
    std::vector<std::string> seen;
    // The callback sees each marker as it passes, so "seen" records the order of the stream, which
    // the map built below would lose.
    auto genes = build_export_stream({a_path_, tab_path_}, d, nullptr,
                                     [&](const GeneSeries& g) { seen.push_back(g.name()); })
                     .collect();
    EXPECT_EQ(seen, (std::vector<std::string>{"COI", "c"}));  // aligned first, "b" deleted
    auto out = by_name(genes);
    ASSERT_EQ(out.size(), 2u);
    const GeneSeries& coi = *out.at("COI");
    EXPECT_EQ(sequence_of(coi, "s1"), "--" + a_.at("s1"));  // the aligned form, under its new name
    EXPECT_EQ(coi.genetic_code.id(), 5);
    EXPECT_EQ(coi.reading_frame, ReadingFrame::P2);
    EXPECT_EQ(coi.codon_names, (CodonNames{"x_**", "y_**", "z_**"}));
    EXPECT_EQ(sequence_of(*out.at("c"), "s1"), c_.at("s1"));  // unmarked: as read
    EXPECT_EQ(out.at("c")->reading_frame, ReadingFrame::Unknown);

    // Two markers leaving under one name would overwrite or clash in any writer.
    d.translation = {{"b", "c"}};
    try {
        build_export_stream({a_path_, tab_path_}, d, nullptr, {}).collect();
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Two markers would be exported as \"c\"");
    }
}

TEST_F(ExportRunTest, MarkersKeptByTheScanExportAsReadingTheInputsAgain) {
    // The Files step's scan, asked to keep what it reads.
    workflow::FileImport files(std::make_shared<workflow::TimestampCounter>());
    // Has to be set before scan_batch, since the scan is what reads the markers to be kept.
    files.keep_markers = true;
    files.queue({a_path_, tab_path_});
    files.scan_batch();
    files.take_in();
    ASSERT_EQ(files.data.charsets().size(), 3u);
    std::vector<ReadInput> kept;
    // Copies the kept lists, because the run below empties the ones it is given.
    for (const auto& [path, file] : files.data.files) kept.push_back(*file->read);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].genes.size(), 1u);
    EXPECT_EQ(kept[1].genes.size(), 2u);
    // The source ties the markers to their input file; the per-file report needs it when the file
    // is not read again.
    ASSERT_TRUE(kept[1].source);
    EXPECT_EQ(kept[1].source->path, tab_path_);

    // The same joined matrix and the same per-file report either way.
    auto writer = scheme_writer(FileScheme::InterNexus, FileCompression::Uncompressed);
    ASSERT_TRUE(writer->holds_all_markers());
    const fs::path reports = temp_.work() / "reports";
    fs::create_directory(reports);
    // The first pass reads the inputs again and the second uses the kept markers; the outputs of
    // both are compared after the loop.
    for (const bool from_scan : {false, true}) {
        const fs::path target = out_ / (from_scan ? "kept.nex" : "again.nex");
        Diagnoser diagnoser(DiagnoserParams{});
        // The report files take their prefix from this name: again.nex leads to
        // again_summary_per_input_file.tsv.
        diagnoser.filename = target;
        auto r = request(target);
        r.decisions.translation = {{"b", "B"}};
        // A fresh vector built from the copy, so that emptying it leaves "kept" as it was.
        if (from_scan) r.read = std::make_shared<std::vector<ReadInput>>(kept);
        ExportRun().run(r, *writer, &diagnoser, RunHooks());
        diagnoser.export_all(reports);
        // The run took the markers it exported.
        if (from_scan) {
            for (const ReadInput& input : *r.read) EXPECT_TRUE(input.genes.empty());
        }
    }
    const std::string again = test::read_file(out_ / "again.nex");
    // Shows that the rename reached the output; without this, two files that both missed it would
    // still be equal.
    EXPECT_NE(again.find("B"), std::string::npos);
    EXPECT_EQ(test::read_file(out_ / "kept.nex"), again);
    const std::string per_file = test::read_file(reports / "again_summary_per_input_file.tsv");
    EXPECT_NE(per_file.find("markers.tsv"), std::string::npos);
    EXPECT_EQ(test::read_file(reports / "kept_summary_per_input_file.tsv"), per_file);
    EXPECT_FALSE(scheme_writer(FileScheme::MultiFasta, FileCompression::Uncompressed)->holds_all_markers());

    // One list per input, or nothing at all.
    auto r = request(out_ / "wrong.nex");
    // One list against the request's two inputs, so the lists cannot be matched to the files.
    r.read = std::make_shared<std::vector<ReadInput>>(std::vector<ReadInput>(1));
    EXPECT_THROW(ExportRun().run(r, *writer, nullptr, RunHooks()), PreconditionError);
}

TEST_F(ExportRunTest, ProgressCountsFromZeroAndTheResultAppearsWhole) {
    auto writer = scheme_writer(FileScheme::MultiFasta, FileCompression::Uncompressed);
    test::Recorder recorder;
    ExportRun run;
    auto r = request(out_ / "result");
    r.decisions.translation = {{"b", "B"}};
    run.run(r, *writer, nullptr, recorder.hooks());
    EXPECT_EQ(run.seqs, 3u);
    EXPECT_EQ(run.trees, 0u);
    EXPECT_EQ(run.target, out_ / "result");
    EXPECT_EQ(recorder.stages, std::vector<std::string>{"Please wait..."});
    EXPECT_EQ(recorder.progress, (std::vector<std::string>{"Exporting sequences...", "Exporting sequence 0/3: a",
                                                           "Exporting sequence 1/3: B", "Exporting sequence 2/3: c"}));
    // The bar starts at {0, 0}, before any marker has passed. After that the first number counts
    // the markers already done, so the last step is {2, 3} and not {3, 3}.
    EXPECT_EQ(recorder.bars, (std::vector<std::pair<int, int>>{{0, 0}, {0, 3}, {1, 3}, {2, 3}}));
    const auto log = recorder.log_lines();
    EXPECT_EQ(log.front(), "Exporting files, please wait...");
    EXPECT_NE(std::find(log.begin(), log.end(), "Exporting sequence 2/3: c"), log.end());
    EXPECT_EQ(log.back(), "Done exporting, moving results to " + (out_ / "result").string());
    // The single entry also shows that no staging folder remains beside the result.
    EXPECT_EQ(out_names(), std::vector<std::string>{"result"});
    EXPECT_EQ(test::folder_names(out_ / "result"), (std::vector<std::string>{"B.fas", "a.fas", "c.fas"}));
    EXPECT_FALSE(run.phylo_prep());

    // Without a scan the total is not known: the markers are counted as they pass.
    test::Recorder unknown;
    // The same ExportRun is used again. Its count must start over: 3 markers, not 6.
    r = request(out_ / "counted");
    r.total.reset();
    run.run(r, *writer, nullptr, unknown.hooks());
    EXPECT_EQ(run.seqs, 3u);
    EXPECT_EQ(unknown.progress, (std::vector<std::string>{"Exporting sequences...", "Exporting sequence 0: a",
                                                          "Exporting sequence 1: b", "Exporting sequence 2: c"}));
}

// Each case asks for trees per marker, for the concatenated matrix, or for both, and lists the
// exact files expected. The targets have different names because all cases share one out folder.
TEST_F(ExportRunTest, TreeFilesLayoutForEachContainer) {
    struct Case {
        const char* what;
        FileScheme scheme;
        FileCompression compression;
        bool concat, all;
        bool single_input;  // only a.fas: the base name is "a"
        const char* target;
        std::vector<std::string> files;  // in the folder or archive
    };
    const std::vector<Case> cases = {
        {"file, both kinds", FileScheme::InterNexus, FileCompression::Uncompressed, true, true, false, "all.nex",
         {"a.tre", "b.tre", "c.tre", "sequences.nex", "sequences.tre"}},
        {"directory, per marker", FileScheme::MultiFasta, FileCompression::Uncompressed, false, true, false, "multi",
         {"a.fas", "a.tre", "b.fas", "b.tre", "c.fas", "c.tre"}},
        {"archive, concatenated", FileScheme::MultiPhylip, FileCompression::ZipArchive, true, false, false, "m.zip",
         {"a.phy", "b.phy", "c.phy", "sequences.tre"}},
        // The marker's tree takes "a.tre"; the concatenated one moves aside.
        {"one input, both kinds", FileScheme::ConcatFasta, FileCompression::Uncompressed, true, true, true, "one",
         {"a.fas", "a.tre", "a_concatenated.tre"}},
    };
    for (const auto& c : cases) {
        auto writer = scheme_writer(c.scheme, c.compression);
        test::Recorder recorder;
        ExportRun run;
        auto r = request(out_ / c.target);
        if (c.single_input) {
            r.inputs = {a_path_};
            r.total = 1;
        }
        // Names the files that cover all markers: "sequences" gives sequences.nex and
        // sequences.tre, while files per marker go by the marker's name.
        r.base_name = c.single_input ? "a" : "sequences";
        r.phylo_do_concat = c.concat;
        r.phylo_do_all = c.all;
        run.run(r, *writer, nullptr, recorder.hooks());
        const int kinds = (c.concat ? 1 : 0) + (c.all ? 1 : 0);
        // One tree for the concatenation plus one per marker: with both kinds and three markers
        // that is 4, with a single input 2.
        EXPECT_EQ(run.trees, (c.concat ? 1u : 0u) + (c.all ? *r.total : 0u)) << c.what;
        EXPECT_EQ(recorder.stages, (std::vector<std::string>{"Step 1/3: Exporting sequences",
                                                             "Step 2/3: Phylogeny preparation",
                                                             "Step 3/3: Phylogeny calculation"}))
            << c.what;
        // The second stage counts over both preparations together.
        const std::string last = "Exporting sequence " + std::to_string(kinds * *r.total - 1) + "/" +
                                 std::to_string(kinds * *r.total) + ": ";
        EXPECT_TRUE(std::any_of(recorder.progress.begin(), recorder.progress.end(),
                                [&](const std::string& p) { return p.rfind(last, 0) == 0; }))
            << c.what;

        // With trees, even a single-file scheme yields a folder, so "all.nex" is listed as a
        // directory here.
        const fs::path target = out_ / c.target;
        std::vector<std::string> files;
        if (c.compression == FileCompression::ZipArchive) {
            files = test::zip_members(target);
            // Members come in the order of the archive, while the expected lists are sorted.
            std::sort(files.begin(), files.end());
        } else {
            files = test::folder_names(target);
        }
        EXPECT_EQ(files, c.files) << c.what;
        for (const auto& name : files) {
            if (name.size() < 4 || name.substr(name.size() - 4) != ".tre") continue;
            const std::string tree = c.compression == FileCompression::ZipArchive
                                         ? test::zip_member_text(target, name)
                                         : test::read_file(target / name);
            // Each tree, whether for one marker or for all, must name the six samples once each;
            // the order depends on the tree and is sorted away.
            auto names = test::newick_names(tree);
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::string>{"s1", "s2", "s3", "s4", "s5", "s6"})) << c.what << name;
        }
    }
    EXPECT_EQ(out_names(), (std::vector<std::string>{"all.nex", "m.zip", "multi", "one"}));
}

// Each case breaks the run at another point, by a cancel, a changed input or a bad request.
// Afterwards the old archive must be unchanged, nothing may lie beside it, and no temporary folder
// may remain.
TEST_F(ExportRunTest, FailuresAndCancelsLeaveTheDestinationAsItWas) {
    const fs::path target = out_ / "keep.zip";
    test::write_file(target, "old");
    struct Case {
        const char* what;
        std::string cancel_on;       // cancel at the first progress text, stage or log line with it
        std::function<void()> meddle;  // done to the inputs when "Step 2/3" begins
        std::function<void(ExportRequest&)> change;
        std::string type;
    };
    const fs::path b_file = temp_.work() / "b.fas";
    const std::vector<Case> cases = {
        {"cancel while exporting", "Exporting sequence 1/", {}, {}, "CancelledError"},
        {"cancel while preparing trees", "Step 2/3", {}, {}, "CancelledError"},
        {"cancel during the concatenated tree", "Calculating concatenated phylogeny", {}, {}, "CancelledError"},
        {"cancel during a marker's tree", "Calculating phylogeny for b", {}, {}, "CancelledError"},
        {"cancel before moving", "Done exporting", {}, {}, "CancelledError"},
        {"input changed during the run", "", [&] { test::write_file(a_path_, test::fasta_text(b_)); }, {},
         "InputChanged"},
        {"input gone since the scan", "", {},
         [&](ExportRequest& r) {
             test::write_file(b_file, test::fasta_text(b_));
             r.inputs.push_back(b_file);
             // The snapshot is taken while b.fas still exists and the file is removed afterwards,
             // as when an input vanishes between scan and export.
             r.inputs_seen = InputSnapshot::take(r.inputs);
             fs::remove(b_file);
         },
         "InputChanged"},
        {"two markers under one name", "", {},
         [](ExportRequest& r) { r.decisions.translation = {{"b", "c"}}; }, "ValueError"},
    };
    const std::string a_text = test::read_file(a_path_);
    for (const auto& c : cases) {
        // The case that meddles leaves other sequences in a.fas, so each case starts by writing
        // the original text back.
        test::write_file(a_path_, a_text);
        auto writer = scheme_writer(FileScheme::MultiFasta, FileCompression::ZipArchive);
        test::Recorder recorder(c.cancel_on);
        RunHooks hooks = recorder.hooks();
        if (c.meddle) {
            // Wraps the recorder's hook instead of replacing it. The inner call comes first, so
            // the stage is recorded before the input is altered.
            hooks.stage = [&, inner = hooks.stage](const std::string& text) {
                inner(text);
                if (text.rfind("Step 2/3", 0) == 0) c.meddle();
            };
        }
        {
            // The block ends the life of the run before the leftovers are counted, so folders that
            // are removed only with the run object are gone by then.
            ExportRun run;
            auto r = request(target);
            r.phylo_do_concat = r.phylo_do_all = true;
            if (c.change) c.change(r);
            try {
                run.run(r, *writer, nullptr, hooks);
                ADD_FAILURE() << c.what;
            } catch (...) {
                EXPECT_EQ(exception_type_name(std::current_exception()), c.type)
                    << c.what << ": " << exception_message(std::current_exception());
            }
            EXPECT_EQ(test::read_file(target), "old") << c.what;
            // The staging folder sits in the destination's folder, so a forgotten one would show
            // up in this list.
            EXPECT_EQ(out_names(), std::vector<std::string>{"keep.zip"}) << c.what;
        }
        EXPECT_EQ(temp_.leftovers(), std::vector<std::string>{}) << c.what;
    }
}

// Reports, empty inputs and deletions of every marker fail before the
// destination changes; a report folder that cannot be made fails before any
// marker is read.
TEST_F(ExportRunTest, WhatCanFailFailsBeforeTheDestinationChanges) {
    const fs::path target = out_ / "keep.fas";
    // The old text is the marker for an untouched destination; it must survive every case in the
    // table.
    test::write_file(target, "old");
    test::write_file(temp_.work() / "afile", "x");
    const fs::path header_only = temp_.work() / "header.tsv";
    test::write_file(header_only, "a\tb\n");
    const fs::path no_samples = temp_.work() / "empty.phy";
    // A header that declares 0 samples and 4 characters: the marker exists, so it is read, but it
    // holds no sample.
    test::write_file(no_samples, " 0 4\n");
    const fs::path empty_zip = temp_.work() / "empty.zip";
    ZipArchive::open(empty_zip, ZipArchive::Mode::Create)->close();
    struct Case {
        const char* what;
        std::function<void(ExportRequest&)> change;
        std::string type, message;
        bool read;  // whether markers were read before the failure
    };
    const std::vector<Case> cases = {
        {"a report folder inside a file", [&](ExportRequest& r) { r.report_dir = temp_.work() / "afile" / "rep"; },
         "IOError",
         "Cannot make the folder \"" + (temp_.work() / "afile" / "rep").string() + "\": \"" +
             (temp_.work() / "afile").string() + "\" is a file, not a folder",
         false},
        {"a table with a header only", [&](ExportRequest& r) { r.inputs = {header_only}; r.total.reset(); },
         "EmptyExport",
         "Nothing to export: no marker is left (the inputs hold none, or all were deleted); nothing was written "
         "to \"" + target.string() + "\"",
         false},
        {"a marker without samples", [&](ExportRequest& r) { r.inputs = {no_samples}; r.total.reset(); },
         "EmptyExport",
         "Nothing to export: the markers hold no sample; nothing was written to \"" + target.string() + "\"", true},
        {"an archive without members", [&](ExportRequest& r) { r.inputs = {empty_zip}; r.total.reset(); },
         "EmptyExport",
         "Nothing to export: no marker is left (the inputs hold none, or all were deleted); nothing was written "
         "to \"" + target.string() + "\"",
         false},
        {"every marker deleted",
         [&](ExportRequest& r) {
             r.decisions.translation = {{"a", std::nullopt}, {"b", std::nullopt}, {"c", std::nullopt}};
             // The total counts the markers that are left, so deleting all three makes it 0.
             r.total = 0;
         },
         "EmptyExport",
         "Nothing to export: no marker is left (the inputs hold none, or all were deleted); nothing was written "
         "to \"" + target.string() + "\"",
         false},
    };
    for (const auto& c : cases) {
        auto writer = scheme_writer(FileScheme::ConcatFasta, FileCompression::Uncompressed);
        Diagnoser diagnoser(DiagnoserParams{});
        test::Recorder recorder;
        {
            ExportRun run;
            auto r = request(target);
            // Set before the case's change, so that the first case can put its impossible folder
            // in its place. In the other cases no "reports" folder may remain in out.
            r.report_dir = out_ / "reports";
            c.change(r);
            try {
                run.run(r, *writer, &diagnoser, recorder.hooks());
                ADD_FAILURE() << c.what;
            } catch (...) {
                EXPECT_EQ(exception_type_name(std::current_exception()), c.type) << c.what;
                EXPECT_EQ(exception_message(std::current_exception()), c.message) << c.what;
            }
            // The prefix stops before the total, so it fits both "0/3: a" and the form without a
            // total. The empty check must come first, as back() needs an element.
            EXPECT_EQ(!recorder.progress.empty() && recorder.progress.back().rfind("Exporting sequence 0", 0) == 0,
                      c.read)
                << c.what;
        }
        EXPECT_EQ(test::read_file(target), "old") << c.what;
        EXPECT_EQ(out_names(), std::vector<std::string>{"keep.fas"}) << c.what;
        EXPECT_EQ(test::read_file(temp_.work() / "afile"), "x") << c.what;
    }

    // Reports that can be saved are, in folders made for them, once the
    // destination is replaced.
    auto writer = scheme_writer(FileScheme::ConcatFasta, FileCompression::Uncompressed);
    Diagnoser diagnoser(DiagnoserParams{});
    ExportRun run;
    auto r = request(target);
    r.report_dir = out_ / "new" / "reports";
    run.run(r, *writer, &diagnoser);
    // Here the old text has to go: the same target that survived the failures is replaced by a run
    // that succeeds.
    EXPECT_NE(test::read_file(target), "old");
    ASSERT_TRUE(run.records);
    EXPECT_FALSE(run.records->empty());
    const std::vector<std::string> reports = test::folder_names(out_ / "new" / "reports");
    EXPECT_NE(std::find(reports.begin(), reports.end(), "summary_per_marker.tsv"), reports.end())
        << ::testing::PrintToString(reports);
    // Reports may pass through a run folder on their way, but none may remain among them.
    for (const auto& name : reports) EXPECT_FALSE(is_run_folder_name(name)) << name;
}

// The export's own staging folder, and those of other runs, are not read as
// inputs when the destination is inside an input folder; a folder left by a
// run that was killed is removed, and the log says so.
TEST_F(ExportRunTest, AnExportIntoItsOwnInputFolder) {
    const fs::path data = temp_.work() / "data";
    fs::create_directory(data);
    test::write_file(data / "a.fas", test::fasta_text(a_));
    // A child that ends at once and is waited for yields a pid that no longer belongs to a running
    // process, which marks a folder as abandoned.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // The host is taken from a name the program builds itself, so that the folder names below
    // carry it in the same form.
    const std::string host = run_folder_owner(run_folder_prefix("x") + "abcdef")->host;
    const fs::path dead = data / (".seqloom-staging-" + host + "-" + std::to_string(child) + "-Abc123");
    // The parent of the test is still running, so this folder stands for another run at work and
    // must be left alone.
    const fs::path alive = data / (".seqloom-staging-" + host + "-" + std::to_string(::getppid()) + "-Abc123");
    for (const fs::path& folder : {dead, alive}) {
        fs::create_directory(folder);
        // The text is 7 + 12 = 19 bytes long, the size named in the log line expected below.
        test::write_file(folder / "half.nex", "#NEXUS\nbegin data;\n");
    }
    auto writer = scheme_writer(FileScheme::ConcatFasta, FileCompression::Uncompressed);
    test::Recorder recorder;
    ExportRun run;
    ExportRequest r;
    r.inputs = {data};
    r.target = data / "all.fas";
    run.run(r, *writer, nullptr, recorder.hooks());
    // Only a.fas counts: half.nex lies in staging folders, and reading either would raise the
    // number or fail.
    EXPECT_EQ(run.seqs, 1u);
    EXPECT_EQ(test::read_file(data / "all.fas"), test::fasta_text(a_));
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive / "half.nex"));
    const auto lines = recorder.log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Removed the folder of an earlier run that did not finish: " + dead.string() + " (19 bytes)"),
              lines.end());
    // The folder of the other run stays, the dead one is gone, and this run's own staging folder
    // has been cleared away.
    EXPECT_EQ(test::folder_names(data), (std::vector<std::string>{alive.filename().string(), "a.fas", "all.fas"}));
}

TEST_F(ExportRunTest, AFullDiskFailsCleanly) {
    // 2 MB of sequences against a 256 kB limit on file sizes.
    test::write_file(a_path_, test::fasta_text(test::marker_sequences(50, 40000, 5, false)));
    auto writer = scheme_writer(FileScheme::ConcatFasta, FileCompression::Uncompressed);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 256 * 1024;
    // By default this signal ends the process. When it is ignored, the write fails with an error
    // instead, "File too large", which the run can report. It must be ignored before the limit
    // takes effect.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ExportRun run;
    auto r = request(out_ / "all.fas");
    r.inputs = {a_path_};
    r.total = 1;
    try {
        run.run(r, *writer);
        ADD_FAILURE();
    } catch (const IOError& e) {
        // The message names the destination, not the staging folder.
        EXPECT_EQ(std::string(e.what()), "Cannot write \"" + (out_ / "all.fas").string() + "\": File too large");
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Comes after the limit is back, so no write can meet the small limit with the default action
    // in force.
    std::signal(SIGXFSZ, old_handler);
    // Neither a partial all.fas nor a staging folder may remain.
    EXPECT_EQ(out_names(), std::vector<std::string>{});
}

TEST_F(ExportRunTest, AReadOnlyDestinationFailsBeforeAnyWork) {
    const fs::path locked = out_ / "locked";
    fs::create_directory(locked);
    // The folder can still be listed and entered, but nothing can be created in it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // A user such as root may write regardless of the permission bits; the failure cannot be
    // provoked then, and the test is skipped.
    if (::access(locked.c_str(), W_OK) == 0) {
        fs::permissions(locked, fs::perms::owner_all);
        GTEST_SKIP() << "permissions do not bind this user";
    }
    auto writer = scheme_writer(FileScheme::ConcatFasta, FileCompression::Uncompressed);
    test::Recorder recorder;
    ExportRun run;
    try {
        run.run(request(locked / "all.fas"), *writer, nullptr, recorder.hooks());
        FAIL();
    } catch (const IOError& e) {
        EXPECT_NE(std::string(e.what()).find(locked.string()), std::string::npos) << e.what();
    }
    // The text for the first marker never appeared, so the run gave up before exporting any.
    EXPECT_EQ(std::count(recorder.progress.begin(), recorder.progress.end(), "Exporting sequence 0/3: a"), 0);
    // Write permission is given back first, then the listing shows that the failed run left
    // nothing inside.
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(test::folder_names(locked), std::vector<std::string>{});
}

}  // namespace
}  // namespace seqloom
