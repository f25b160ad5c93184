/*
 * Makes reproducible sample sequences from a seed, turns them into FASTA, tab or NEXUS text, and
 * watches what a run does with them. The sequence builders return name-to-sequence maps that the
 * text writers take as they are, so one marker can be fed in through several formats. PrivateTemp
 * diverts TMPDIR before the code under test makes its folders. Recorder hands out hooks whose
 * callbacks, log and check share one cancel flag: a matching text sets it, and the next check
 * throws. The ZIP and folder readers then list what a run produced.
 */
#include "pipeline_fixtures.hpp"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>

#include "common/background_errors.hpp"
#include "library/formats/zip_path.hpp"
#include "library/formats/text_io.hpp"

namespace seqloom::test {

namespace fs = std::filesystem;

Sequences marker_sequences(int count, int length, unsigned seed, bool ragged) {
    // The engine's output is fixed by the standard and reduced with a plain modulo, so a seed
    // gives the same sequences everywhere. Adding or reordering a draw changes every later base.
    std::mt19937 random(seed);
    const char* bases = "ACGT";
    std::string ancestor;
    for (int i = 0; i < length; ++i) ancestor += bases[random() % 4];
    Sequences out;
    for (int i = 1; i <= count; ++i) {
        std::string s = ancestor;
        // These are draws, not guaranteed changes: a position can come up twice or receive the
        // base it already had. Length 60 gives 5 draws, so at most 5 differences from the
        // ancestor.
        for (int m = 0; m < length / 12; ++m) s[random() % s.size()] = bases[random() % 4];
        // Sample i gains a run of i copies of one base, so 6 samples of length 60 end up 61 to 66
        // long. The position is taken modulo the size less 10, so `length` must be above 10 here.
        if (ragged) {
            // Every sample a different length: never uniform.
            const std::size_t at = 5 + random() % (s.size() - 10);
            s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::size_t>(i), bases[random() % 4]);
        }
        out[std::string("s").append(std::to_string(i))] = s;
    }
    return out;
}

Sequences coding_sequences(int count, int codons, int frame, unsigned seed) {
    std::mt19937 random(seed);
    const char* bases = "ACGT";
    Sequences out;
    for (int i = 1; i <= count; ++i) {
        std::string s;
        while (s.size() < static_cast<std::size_t>(codons) * 3) {
            std::string codon;
            for (int k = 0; k < 3; ++k) codon += bases[random() % 4];
            if (codon != "TAA" && codon != "TAG" && codon != "TGA") s += codon;
        }
        s += "TAA";
        // Dropping 2 leading bases makes the first one left a 3rd codon position (frame 2);
        // dropping 1 makes it a 2nd (frame 3). With 10 codons and frame 3 the result is 30 + 3 - 1
        // = 32 bases long.
        const int shift = std::abs(frame) == 2 ? 2 : std::abs(frame) == 3 ? 1 : 0;
        s.erase(0, static_cast<std::size_t>(shift));
        // The cut comes before the turn, so in a negative frame the shortened codon lies at the
        // end of the sequence and the stop codon, as TTA, at its start.
        if (frame < 0) {
            std::string turned(s.rbegin(), s.rend());
            for (char& c : turned) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'C' ? 'G' : 'C';
            s = turned;
        }
        out[std::string("s").append(std::to_string(i))] = s;
    }
    return out;
}

std::string fasta_text(const Sequences& sequences) {
    std::string text;
    for (const auto& [name, s] : sequences) {
        text += '>';
        text.append(name).append("\n").append(s).append("\n");
    }
    return text;
}

std::string tab_text(const std::vector<std::pair<std::string, Sequences>>& markers) {
    std::vector<std::string> samples;
    // Rows follow the first appearance of a sample over all markers; a sample that a marker lacks
    // gets an empty cell there, which keeps the columns in step.
    for (const auto& [marker, sequences] : markers)
        for (const auto& [name, s] : sequences)
            if (std::find(samples.begin(), samples.end(), name) == samples.end()) samples.push_back(name);
    std::string text = "seqid";
    for (const auto& [marker, sequences] : markers) text += "\tsequence_" + marker;
    text += "\n";
    for (const auto& sample : samples) {
        text += sample;
        for (const auto& [marker, sequences] : markers) {
            auto it = sequences.find(sample);
            text += "\t" + (it == sequences.end() ? std::string() : it->second);
        }
        text += "\n";
    }
    return text;
}

std::string nexus_text(const std::vector<std::pair<std::string, Sequences>>& markers) {
    std::size_t nchar = 0;
    // The first sequence stands for the whole marker's length, so no marker may be empty, and the
    // list needs at least one.
    for (const auto& [marker, sequences] : markers) nchar += sequences.begin()->second.size();
    std::ostringstream text;
    text << "#NEXUS\nbegin data;\ndimensions ntax=" << markers.front().second.size() << " nchar=" << nchar
         << ";\nformat datatype=dna missing=? gap=- interleave;\nmatrix\n";
    for (std::size_t i = 0; i < markers.size(); ++i) {
        if (i) text << "\n";
        for (const auto& [name, s] : markers[i].second) text << name << "  " << s << "\n";
    }
    text << ";\nend;\nbegin sets;\n";
    // Positions count from 1 and both ends are included: markers of 60 and 50 bases give 1-60 and
    // 61-110.
    std::size_t start = 1;
    for (const auto& [marker, sequences] : markers) {
        const std::size_t length = sequences.begin()->second.size();
        text << "charset " << marker << " = " << start << "-" << start + length - 1 << ";\n";
        start += length;
    }
    text << "end;\n";
    return text.str();
}

// The root is made while TMPDIR still has its old value, so neither it nor the work folder shows
// among the leftovers.
PrivateTemp::PrivateTemp() : root_(std::make_unique<TempDir>("seqloom_pipeline_test_")) {
    work_ = root_->path() / "work";
    tmp_ = root_->path() / "tmp";
    fs::create_directory(work_);
    fs::create_directory(tmp_);
    env_ = std::make_unique<ScopedEnv>("TMPDIR", tmp_.string());
}

// Ends the TMPDIR override while the folder it points to still exists.
PrivateTemp::~PrivateTemp() { env_.reset(); }

std::vector<std::string> PrivateTemp::leftovers() const { return folder_names(tmp_); }

namespace {

// The recorder's log: keeps everything and watches for the cancel text.
class RecordingLog : public TextStream {
public:
    RecordingLog(std::shared_ptr<StringStream> all, std::string cancel_on, std::shared_ptr<std::atomic<bool>> flag)
        : all_(std::move(all)), cancel_on_(std::move(cancel_on)), flag_(std::move(flag)) {}
    void write(std::string_view text) override {
        all_->write(text);
        // An empty text would be found in everything, hence the test for it. A match must lie
        // within a single write; one split over two writes goes unnoticed.
        if (!cancel_on_.empty() && text.find(cancel_on_) != std::string_view::npos) *flag_ = true;
    }

private:
    std::shared_ptr<StringStream> all_;
    std::string cancel_on_;
    std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace

Recorder::Recorder(std::string cancel_text) : cancel_on(std::move(cancel_text)) {}

RunHooks Recorder::hooks() {
    RunHooks h;
    // Only sets the flag. The text is already recorded by then, and the run goes on until it next
    // calls the check.
    auto watch = [this](const std::string& text) {
        if (!cancel_on.empty() && text.find(cancel_on) != std::string::npos) *cancelled = true;
    };
    h.progress = [this, watch](int value, int maximum, const std::string& text) {
        progress.push_back(text);
        bars.emplace_back(value, maximum);
        watch(text);
    };
    h.stage = [this, watch](const std::string& text) {
        stages.push_back(text);
        watch(text);
    };
    // Holds the flag itself, not the recorder. The flag is never cleared, so after a match every
    // later check throws too. The progress, stage and reset hooks do point to the recorder, which
    // must outlive them.
    h.check = [flag = cancelled] {
        if (*flag) throw CancelledError(-1);
    };
    h.log = std::make_shared<RecordingLog>(log, cancel_on, cancelled);
    h.reset_log = [this] { ++log_resets; };
    return h;
}

std::vector<std::string> Recorder::log_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(log->text());
    // A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> zip_members(const fs::path& archive) {
    auto zip = ZipArchive::open(archive);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < zip->member_count(); ++i) names.push_back(zip->member_name(i));
    return names;
}

std::string zip_member_text(const fs::path& archive, const std::string& name) {
    auto zip = ZipArchive::open(archive);
    auto index = zip->locate(name);
    // A member that is not there reads like an empty one; zip_members tells them apart.
    if (!index) return {};
    auto source = zip->open_member(*index);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = source->read(buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    return text;
}

std::vector<std::string> folder_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // Directory iteration has no set order, so comparisons with a fixed list need the sort.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace seqloom::test
