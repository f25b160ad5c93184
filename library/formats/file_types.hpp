#pragma once
// Recognising what a path holds from its content, never from its name: the
// container kind (FileType) and the sequence format (FileFormat), through
// format tests registered per container kind and tried in registration order.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/file_kind.hpp"
#include "library/formats/format_errors.hpp"
#include "library/formats/path_like.hpp"

namespace seqloom {

// True when the path holds the format. Tests read only as far as they need.
using FormatTest = std::function<bool(const PathLike& path)>;

// (File, format) tests: Nexus, Fasta, Phylip, Tab, Ali in this order;
// (Directory, format) and (ZipArchive, format): Fasta, Phylip, Ali, each
// passing when every entry is a file that passes the File test of the format.
// Registering a pair again replaces its test in place. Registration happens
// before any thread starts.
void register_test(FileType type, FileFormat format, FormatTest test);
// The registered formats of a container kind, in order of trial.
std::vector<FileFormat> registered_tests(FileType type);

// Directory for a folder (or a folder level of an archive), ZipArchive for a
// regular file that ends with a ZIP directory record, File for any other
// regular file. FileNotFound when the path does not exist, UnknownFileType
// for anything else (devices, sockets...).
FileType autodetect_type(const PathLike& path);
// The first format whose test passes; UnknownFileFormat when none does.
FileFormat autodetect_format(const PathLike& path, FileType type);
// FileNotFound first, then both halves.
std::pair<FileType, FileFormat> autodetect(const PathLike& path);

// The type's extension when it has one ("" for Directory, ".zip" for
// ZipArchive), else the format's (".fas" for a single FASTA file).
std::string get_extension(FileType type, FileFormat format);

namespace formats {
// The File tests, on the bytes of one file.
bool is_nexus(ByteSource& source);
bool is_fasta(ByteSource& source);
bool is_phylip(ByteSource& source);
bool is_tab(ByteSource& source);
bool is_ali(ByteSource& source);
}  // namespace formats

}  // namespace seqloom
