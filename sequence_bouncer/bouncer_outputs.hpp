#pragma once
// Output files of the outlier analysis. Each file is written under a temporary
// name beside its target and takes the target's name only once it is complete,
// so a failed run never leaves a half-written file behind.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace seqloom::bouncer {

class AtomicOutput {
public:
    explicit AtomicOutput(std::filesystem::path target);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    const std::filesystem::path& target() const { return target_; }
    // Where to write until commit().
    const std::filesystem::path& temporary() const { return temp_; }
    // Moves the temporary file onto the target; IOError naming the target.
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    bool committed_ = false;
};

// A text file written through AtomicOutput; IOError naming the target when it
// cannot be created or written.
class OutputTextFile {
public:
    explicit OutputTextFile(std::filesystem::path target);
    std::ofstream& stream() { return out_; }
    template <typename T>
    OutputTextFile& operator<<(const T& value) {
        out_ << value;
        return *this;
    }
    void commit();

private:
    AtomicOutput file_;
    std::ofstream out_;
};

// A field of a comma-separated line: quoted (quotes doubled) only when it holds
// a comma, a quote or a line break.
std::string csv_field(std::string_view text);

}  // namespace seqloom::bouncer
