#pragma once
// The outlier analysis's input read from an aligned FASTA file, or from a
// stream such as standard input, by the formats layer: the analysis itself
// knows only records, and a file reads here as it does in every other step.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

#include "sequence_bouncer/input_sequence.hpp"

namespace seqloom {

// The samples of the FASTA file at `path` in file order, named as the
// sequence writers name them; the input is named by the path, after which the
// analysis names its output files. `format` is the format the user gave the
// file; only FASTA ("fasta", any case) is read, ValueError for another one.
// Errors name the file: IOError when it cannot be read, ParseError when it is
// no FASTA file a marker can come from (no line starts with ">", a sample
// named twice...).
InputSequence read_outlier_input(const std::filesystem::path& path, std::string_view format = "fasta");
// The same for the text of `in`, named `name` (such as "stdin") in messages
// and as the input.
InputSequence read_outlier_input(std::istream& in, const std::string& name, std::string_view format = "fasta");

}  // namespace seqloom
