/*
 * Text or a file goes through a tokenizer into one NexusReader, which gathers matrix blocks and
 * charsets before building the table.
 */
#include "library/formats/nexus.hpp"

#include "library/formats/nexus_reader.hpp"
#include "library/formats/text_io.hpp"

namespace seqloom::formats::nexus {

GeneDataFrame dataframe_from_text(std::string_view text, std::string_view name) {
    // Line numbers in messages count every kind of line end.
    const std::string normalized =
        text.find('\r') == std::string_view::npos ? std::string(text) : normalize_line_ends(text);
    Tokenizer tokens(normalized, std::string(name));
    NexusReader reader{std::string(name)};
    reader.read(tokens);
    // Needs the finished read: blocks become separate markers only when the charsets match them in
    // number, so 3 blocks with 2 charsets are joined into one marker.
    return reader.build();
}

GeneDataFrame dataframe_from_path(const std::filesystem::path& path) {
    const std::string text = read_text(path);
    Tokenizer tokens(text, path.string());
    NexusReader reader(path.string());
    reader.read(tokens);
    return reader.build();
}

// The whole file is parsed before the stream exists, so a NexusError surfaces in this call.
GeneStream stream_from_path(const std::filesystem::path& path) { return dataframe_from_path(path).to_stream(); }

}  // namespace seqloom::formats::nexus
