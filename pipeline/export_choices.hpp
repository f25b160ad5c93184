#pragma once
// The Export step's choices without a page: the scheme and compression with
// the writer they choose (whose parameters the forms and `--set` edit), the
// time stamp box, validation, and the FastTree trees with their options and
// whether the markers allow them.

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/configurable.hpp"
#include "library/diagnostics/diagnoser.hpp"
#include "library/workflow/concatenation.hpp"
#include "library/writers/file_scheme.hpp"
#include "library/writers/writers.hpp"

namespace seqloom {

class ExportChoices {
public:
    ExportChoices();

    FileScheme scheme() const { return scheme_; }
    // The compression asked for; schemes that write a single file ignore it.
    FileCompression compression() const { return compression_; }
    // A new writer, with its initial parameter values, when the scheme or the
    // compression that applies to it changes.
    void choose(FileScheme scheme, FileCompression compression);
    FileWriter& writer() { return *writer_; }
    const FileWriter& writer() const { return *writer_; }

    // Append "_" and the time of the export to the destination's name.
    bool timestamp = false;
    // Validate the export with these options; absent: no validation.
    std::optional<DiagnoserParams> validation;
    // Where the validation's reports are saved (made if missing); absent: the
    // reports stay with the run.
    std::optional<std::filesystem::path> report_dir;
    // Trees of the concatenated alignment and of every marker.
    bool phylo_do_concat = false;
    bool phylo_do_all = false;
    std::shared_ptr<Group> phylo_params;
    bool trees() const { return phylo_do_concat || phylo_do_all; }

    // The kept markers (names as read) that are neither marked for alignment
    // (`aligned`) nor of one length, in order. Trees need there to be none.
    static std::vector<std::string> phylo_blocking(const std::vector<workflow::CharsetPtr>& markers,
                                                   const std::set<std::string>& aligned);
    static bool phylo_available(const std::vector<workflow::CharsetPtr>& markers,
                                const std::set<std::string>& aligned) {
        return phylo_blocking(markers, aligned).empty();
    }

private:
    FileScheme scheme_;
    FileCompression compression_ = FileCompression::Uncompressed;
    std::unique_ptr<FileWriter> writer_;
};

}  // namespace seqloom
