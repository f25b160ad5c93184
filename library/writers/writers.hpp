#pragma once
// The writer registry and the one-call conversion of the sequence core.

#include <filesystem>
#include <memory>
#include <string>

#include "core/text_sink.hpp"
#include "library/writers/file_writer.hpp"

namespace seqloom {

// A new writer for the pair with its initial values; WriterNotFound when
// there is none.
std::unique_ptr<FileWriter> get_writer(FileType type, FileFormat format);
// get_writer, then write the stream to the path.
void write_to_path(GeneStream stream, const PathLike& path, FileType type, FileFormat format);

// Detects `source`, reads it and writes it to dest/(name + extension),
// telling `out` an "Input: ..." and an "Output: ..." line.
void convert(const std::filesystem::path& source, const std::filesystem::path& dest, const std::string& name,
             FileType to_type, FileFormat to_format, const TextSink& out);
// The same through a writer at hand (its type and format name the output).
void convert(const std::filesystem::path& source, const std::filesystem::path& dest, const std::string& name,
             FileWriter& writer, const TextSink& out);

}  // namespace seqloom
