#pragma once
// The error kind of the NEXUS reader and writer.

#include "library/formats/format_errors.hpp"

namespace seqloom::formats::nexus {

// A NEXUS text that cannot be read or a stream that cannot be written:
// "Nexus: EOF inside a comment (coi.nex, line 12)".
class NexusError : public PositionedError {
public:
    using PositionedError::PositionedError;
    const char* type_name() const noexcept override { return "NexusError"; }
};

}  // namespace seqloom::formats::nexus
