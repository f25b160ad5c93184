#pragma once
// Decisions about markers, each made twice: through the run model as the
// wizard's pages make them, and as seqloom-cli export options. Both faces
// must give the same export, or refuse with the same message.
//
// The inputs are the README's example data (tests/data/pipeline): coi
// (unaligned), ITS (unaligned) and 18S in a table, cytb, 16S and junk in a
// NEXUS file; and a second coi for the case of a marker that two inputs bring.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "pipeline/run_model.hpp"

namespace seqloom::test {

struct DecisionCase {
    const char* what;
    // The options of seqloom-cli export (inputs and output aside).
    std::vector<std::string> options;
    // The same decisions through the model, after its inputs are loaded;
    // returns the message with which the pages would refuse to go on, if any.
    std::function<std::optional<std::string>(RunModel&)> steps;
    // Empty: the export runs; else the refusal, as both faces say it.
    std::string refusal;
    // Add the input that brings coi a second time.
    bool duplicate_input = false;
    // When the export runs: the names of its character sets, in file order.
    std::vector<std::string> charsets = {};
};

inline workflow::Charset& marker(RunModel& m, const std::string& name) {
    for (const auto& c : m.markers.markers)
        if (c->name == name) return *c;
    throw std::runtime_error("no marker " + name);
}

// Leaves the Markers page as the page does: refused when all are deleted.
inline std::optional<std::string> leave_markers(RunModel& m) {
    if (!m.markers.next_allowed()) {
        // The page breaks the line; the command line prints it on one.
        const std::string_view page(workflow::kAllMarkersDeleted);
        const std::size_t at = page.find(" \n");
        std::string message(page.substr(0, at));
        message += ' ';
        message += page.substr(at + 2);
        return message;
    }
    m.markers.leave();
    m.align.enter(m.markers);
    m.align.leave();
    m.codons.enter(m.markers);
    m.codons.next();
    return std::nullopt;
}

// Marks a marker (name as read) as coding on the Codons page, through its
// options dialog, after the Markers and Align pages were left.
inline void mark_coding(RunModel& m, const std::string& name, int code,
                        std::optional<ReadingFrame> frame = std::nullopt) {
    m.markers.leave();
    m.align.enter(m.markers);
    m.codons.enter(m.markers);
    for (auto& row : m.codons.rows) {
        if (row.charset->name != name) continue;
        workflow::CodonOptions options;
        options.split = true;
        options.code = code;
        if (frame) options.frame = *frame;
        workflow::accept_options({&row}, options);
    }
}

inline std::vector<DecisionCase> decision_cases() {
    using M = RunModel&;
    return {
        {"a rename",
         {"--rename", "cytb=CYTB"},
         [](M m) {
             m.markers.enter(m.files);
             workflow::rename_marker(marker(m, "cytb"), "CYTB");
             return leave_markers(m);
         },
         "",
         false,
         {"coi", "ITS", "18S", "CYTB", "16S", "junk"}},
        {"a rename back to the name as read changes nothing",
         {"--rename", "cytb=cytb", "--delete", "junk"},
         [](M m) {
             m.markers.enter(m.files);
             workflow::rename_marker(marker(m, "cytb"), "cytb");
             workflow::delete_marker(marker(m, "junk"));
             return leave_markers(m);
         },
         "",
         false,
         {"coi", "ITS", "18S", "cytb", "16S"}},
        {"deletions",
         {"--delete", "junk", "--delete", "18S"},
         [](M m) {
             m.markers.enter(m.files);
             workflow::delete_marker(marker(m, "junk"));
             workflow::delete_marker(marker(m, "18S"));
             return leave_markers(m);
         },
         "",
         false,
         {"coi", "ITS", "cytb", "16S"}},
        {"deleting everything",
         {"--delete", "coi", "--delete", "ITS", "--delete", "18S", "--delete", "cytb", "--delete", "16S", "--delete",
          "junk"},
         [](M m) {
             m.markers.enter(m.files);
             for (const auto& c : m.markers.markers) workflow::delete_marker(*c);
             return leave_markers(m);
         },
         "Cannot continue because all markers are deleted."},
        {"aligning a deleted marker",
         {"--delete", "coi", "--align", "coi"},
         [](M m) -> std::optional<std::string> {
             m.markers.enter(m.files);
             workflow::delete_marker(marker(m, "coi"));
             m.markers.leave();
             m.align.enter(m.markers);
             // The Align page lists kept markers only: there is no row to mark.
             if (!m.align.find("coi")) return std::string("--align: marker 'coi' is deleted");
             return std::nullopt;
         },
         "--align: marker 'coi' is deleted"},
        {"codon settings on a renamed marker",
         {"--rename", "cytb=CYTB", "--codons", "cytb:2:+3"},
         [](M m) {
             m.markers.enter(m.files);
             workflow::rename_marker(marker(m, "cytb"), "CYTB");
             mark_coding(m, "cytb", 2, ReadingFrame::P3);
             m.codons.next();
             return std::optional<std::string>();
         },
         "",
         false,
         {"coi", "ITS", "18S", "CYTB", "16S", "junk", "CYTB_1st", "CYTB_2nd", "CYTB_3rd"}},
        {"a reading frame detected from the marker's stop codons",
         {"--codons", "cytb:1:detect"},
         [](M m) -> std::optional<std::string> {
             m.markers.enter(m.files);
             mark_coding(m, "cytb", 1);
             // As the Codons page's "Detect frame" sets it.
             const auto unsettled = m.codons.apply_detected(m.detect_frames({{"cytb", GeneticCode::from_id(1)}}));
             if (!unsettled.empty()) return "--codons: the reading frame of these markers cannot be detected:\n  " +
                                            unsettled.front();
             m.codons.next();
             return std::nullopt;
         },
         "",
         false,
         {"coi", "ITS", "18S", "cytb", "16S", "junk", "cytb_1st", "cytb_2nd", "cytb_3rd"}},
        {"trees asked for with unaligned markers of several lengths",
         {"--tree-concat"},
         [](M m) -> std::optional<std::string> {
             m.markers.enter(m.files);
             if (auto refused = leave_markers(m)) return refused;
             std::string names;
             for (const auto& n : m.phylo_blocking()) names += (names.empty() ? "" : ", ") + n;
             if (!m.phylo_available())
                 return "trees need every kept marker aligned or of uniform length; not so: " + names +
                        " (align them with --align, or leave them out)";
             return std::nullopt;
         },
         "trees need every kept marker aligned or of uniform length; not so: coi, ITS (align them with --align, or "
         "leave them out)"},
        {"a marker that two inputs bring",
         {"--delete", "junk"},
         [](M m) -> std::optional<std::string> {
             // Never reached: the load already fails.
             return leave_markers(m);
         },
         "Duplicate charsets from ",
         true},
    };
}

// The case's inputs: the example data, and a copy of coi.fas in a folder of
// `scratch` for the case that needs a marker brought twice.
inline std::vector<std::filesystem::path> case_inputs(const DecisionCase& c, const std::filesystem::path& scratch) {
    const std::filesystem::path data = std::filesystem::path(SEQLOOM_TEST_DATA) / "pipeline";
    std::vector<std::filesystem::path> inputs = {data / "coi.fas", data / "markers.tsv", data / "genes.nex"};
    if (c.duplicate_input) {
        std::filesystem::create_directory(scratch / "again");
        std::filesystem::copy_file(data / "coi.fas", scratch / "again" / "coi.fas");
        inputs.push_back(scratch / "again" / "coi.fas");
    }
    return inputs;
}

// Loads the inputs into `model` (with an InterNexus writer) and makes the
// case's decisions; the refusal, if any, as the model gives it.
inline std::optional<std::string> decide_in_model(const DecisionCase& c,
                                                  const std::vector<std::filesystem::path>& inputs, RunModel& model) {
    model.exporter.choose(FileScheme::InterNexus, FileCompression::Uncompressed);
    model.files.queue(inputs);
    try {
        model.load();
        return c.steps(model);
    } catch (const Error& e) {
        return std::string(e.what());
    }
}

}  // namespace seqloom::test
