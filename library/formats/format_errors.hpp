#pragma once
// The error kinds of detection, the reader and loader registries, ZIP archives
// and the FASTA, PHYLIP and ALI modules. Each message names the file (and the
// line where a parser knows it).

#include <cstddef>
#include <filesystem>
#include <string>

#include "core/error.hpp"
#include "core/file_kind.hpp"

namespace seqloom {

// The path given to detection or a reader does not exist.
class FileNotFound : public Error {
public:
    explicit FileNotFound(std::string path) : Error("File not found: " + path, path), path(std::move(path)) {}
    const char* type_name() const noexcept override { return "FileNotFound"; }
    std::string path;
};

// The path is neither a directory nor a regular file.
class UnknownFileType : public Error {
public:
    explicit UnknownFileType(std::string path)
        : Error("Unknown FileType for " + path, path), path(std::move(path)) {}
    const char* type_name() const noexcept override { return "UnknownFileType"; }
    std::string path;
};

// No format test recognises the path's content.
class UnknownFileFormat : public Error {
public:
    explicit UnknownFileFormat(std::string path)
        : Error("Unknown FileFormat for " + path, path), path(std::move(path)) {}
    // With the reason, as the user can act on it: "Unknown FileFormat for F: the file is empty".
    UnknownFileFormat(std::string path, const std::string& reason)
        : Error("Unknown FileFormat for " + path + ": " + reason, path), path(std::move(path)) {}
    const char* type_name() const noexcept override { return "UnknownFileFormat"; }
    std::string path;
};

class ReaderNotFound : public Error {
public:
    ReaderNotFound(FileType type, FileFormat format)
        : Error("No iterator for " + std::string(description(type)) + " and " +
                std::string(description(format))),
          type(type),
          format(format) {}
    const char* type_name() const noexcept override { return "ReaderNotFound"; }
    FileType type;
    FileFormat format;
};

class LoaderNotFound : public Error {
public:
    LoaderNotFound(FileType type, FileFormat format)
        : Error("No loader for " + std::string(description(type)) + " and " +
                std::string(description(format))),
          type(type),
          format(format) {}
    const char* type_name() const noexcept override { return "LoaderNotFound"; }
    FileType type;
    FileFormat format;
};

// A ZIP archive or one of its members that cannot be opened, read or written
// (corrupt, truncated, encrypted, unsafe member name...).
class BadZipFile : public IOError {
public:
    using IOError::IOError;
    const char* type_name() const noexcept override { return "BadZipFile"; }
};

// A file or member name from data that could place a file outside the folder
// or archive root the user chose.
class UnsafeName : public ValueError {
public:
    UnsafeName(const std::string& name, const std::string& container)
        : ValueError("Unsafe file name '" + name + "' in " + container, container), name(name) {}
    const char* type_name() const noexcept override { return "UnsafeName"; }
    std::string name;
};

// A text that cannot be read, at a place in a file: the base of the readers'
// error kinds, so that each message reads the same way. The message is the
// reason, then the file and, when known, the line: "no space between sample
// name and sequence (coi.phy, line 3)"; the reason alone when there is no
// file (text in memory without a name). The file is the error's source_path().
class PositionedError : public ValueError {
public:
    PositionedError(std::string reason, std::string file, std::size_t line = 0)
        : ValueError(compose(reason, file, line), file),
          reason_(std::move(reason)),
          file_(std::move(file)),
          line_(line) {}

    // The reason alone, without the place.
    const std::string& reason() const { return reason_; }
    const std::string& file() const { return file_; }
    // 1-based; 0 when the failure has no line of its own.
    std::size_t line() const { return line_; }

private:
    static std::string compose(const std::string& reason, const std::string& file, std::size_t line) {
        if (file.empty()) return reason;
        std::string out = reason + " (" + file;
        if (line > 0) out += ", line " + std::to_string(line);
        return out + ")";
    }

    std::string reason_;
    std::string file_;
    std::size_t line_;
};

// A FASTA, PHYLIP or ALI text that cannot be read.
class ParseError : public PositionedError {
public:
    using PositionedError::PositionedError;
    const char* type_name() const noexcept override { return "ParseError"; }
};

// A marker name that an earlier input already brought: the loaded files (and
// the inputs of one export) must not repeat a marker. Reported as a value
// error naming the earlier input.
class DuplicateCharsets : public ValueError {
public:
    explicit DuplicateCharsets(const std::string& earlier)
        : ValueError("Duplicate charsets from \"" + earlier + "\"", earlier) {}
};

// A marker that a format cannot hold (sequences of different lengths in a
// PHYLIP or ALI file...); raised before anything is written.
class WriteError : public ValueError {
public:
    WriteError(const std::string& reason, const std::string& file)
        : ValueError("Cannot write " + file + ": " + reason, file), file(file) {}
    const char* type_name() const noexcept override { return "WriteError"; }
    std::string file;
};

}  // namespace seqloom
