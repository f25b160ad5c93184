#pragma once
// Where library code sends the progress and log text it produces. The caller
// decides where it goes: the command line binds it to its standard output, the
// wizard to a page's log, tests to a string. Each call carries the text as it
// would have been printed, line ends included. An empty sink takes nothing.

#include <functional>
#include <string_view>

namespace seqloom {

using TextSink = std::function<void(std::string_view text)>;

// Passes `text` on when there is a sink.
inline void send_text(const TextSink& sink, std::string_view text) {
    if (sink) sink(text);
}

}  // namespace seqloom
