#pragma once
// Shared helpers of the outlier analysis tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sequence_bouncer/sequence_bouncer.hpp"

namespace seqloom::testing {

// Keeps the run's log lines in memory instead of printing them.
class RecordingHandler : public LogHandler {
public:
    explicit RecordingHandler(std::shared_ptr<std::vector<std::string>> lines) : lines_(std::move(lines)) {}
    void emit(LogLevel, std::string_view message) override { lines_->emplace_back(message); }

private:
    std::shared_ptr<std::vector<std::string>> lines_;
};

class RecordingBouncer : public SequenceBouncer {
public:
    using SequenceBouncer::SequenceBouncer;
    const std::vector<std::string>& lines() const { return *lines_; }

protected:
    void add_log_handlers(BouncerLog& log, const std::filesystem::path&, bool) const override {
        log.add_handler(std::make_unique<RecordingHandler>(lines_));
    }

private:
    std::shared_ptr<std::vector<std::string>> lines_ = std::make_shared<std::vector<std::string>>();
};

inline InputSequence records(const std::string& name, const std::vector<std::string>& seqs,
                             std::vector<std::string> names = {}) {
    std::vector<SequenceRecord> recs;
    for (std::size_t i = 0; i < seqs.size(); ++i)
        recs.push_back({i < names.size() ? names[i] : "s" + std::to_string(i + 1), seqs[i]});
    return InputSequence::from_records(name, std::move(recs));
}

// Parameters of a run that writes nothing.
inline SequenceBouncerParams silent(InputSequence input) {
    SequenceBouncerParams p;
    p.input = std::move(input);
    p.write_none = true;
    p.random_seed = 7;
    return p;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "seqloom_sb_test_XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace seqloom::testing
