#pragma once
// The failures of the outlier analysis that callers may want to tell apart.

#include "core/error.hpp"

namespace seqloom {

// The analysis was given something it cannot read sequences from.
SEQLOOM_ERROR_KIND(InvalidInput, Error);
// The gap cut-off left no column to compare.
SEQLOOM_ERROR_KIND(AllColumnsRemovedAsGaps, Error);

}  // namespace seqloom
