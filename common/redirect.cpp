/*
 * Swaps a stream into an output slot and puts the old one back when the object dies. All the
 * replacing constructors go through replace, which sets the flag the destructor checks before it
 * restores anything.
 */
#include "common/redirect.hpp"

namespace seqloom {

redirect::redirect(OutputSlots& owner, std::string_view slot)
    : owner_(owner), slot_(slot), stream_(owner.get(slot)) {}

redirect::redirect(OutputSlots& owner, std::string_view slot, const std::filesystem::path& path,
                   std::string_view mode)
    : owner_(owner), slot_(slot) {
    owner_.get(slot_);  // an unknown slot fails before the file is touched
    replace(std::make_shared<FileStream>(path, mode));
    opened_ = true;
}

redirect::redirect(OutputSlots& owner, std::string_view slot, TextStreamPtr stream)
    : owner_(owner), slot_(slot) {
    replace(std::move(stream));
}

void redirect::replace(TextStreamPtr destination) {
    saved_ = owner_.get(slot_);
    // Text already written goes out before the new stream takes over.
    if (saved_) saved_->flush();
    stream_ = std::move(destination);
    owner_.set(slot_, stream_);
    replaced_ = true;
}

redirect::~redirect() {
    if (!replaced_) return;
    try {
        stream_->flush();
    } catch (...) {
        // Restoring the slot matters more than a last flush.
    }
    owner_.set(slot_, saved_);
    // Closed only once the slot no longer points to it.
    if (opened_) static_cast<FileStream&>(*stream_).close();
}

}  // namespace seqloom
