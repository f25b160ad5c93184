#pragma once
// Scanning one path into a File record of the run.

#include <filesystem>
#include <functional>
#include <memory>

#include "library/workflow/concatenation.hpp"

namespace seqloom::workflow {

// Called after each marker and after each file; aborts the scan by throwing
// (the background worker passes its cancellation check).
using Checker = std::function<void()>;

// Detects and reads the path, measures every marker into a Charset (sample
// groups defined on `samples`) and returns the new File. Detection, reading
// and checker errors reach the caller unchanged. A second marker of the same
// name in one file replaces the first; the file's totals, uniformity and
// samples are those of the markers it keeps.
// With `keep`, the markers read are also kept on the record (File::read).
// `before_reading`, when given, is called once the path is detected (which
// reads only the first bytes of its files) and before its files are read.
FilePtr file_info_from_path(const std::filesystem::path& path,
                            const std::shared_ptr<DataSet>& samples, const Checker& checker = {},
                            bool keep = false, const std::function<void()>& before_reading = {});

}  // namespace seqloom::workflow
