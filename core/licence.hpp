#pragma once
// The licence as the programs state it: after the version line of
// `--version` (in the form the manual pages take their COPYRIGHT section
// from) and on the About page.

namespace seqloom {

inline constexpr const char* kLicenceId = "GPL-3.0-or-later";

inline constexpr const char* kVersionNotice =
    "Copyright (C) 2026 The Seqloom developers\n"
    "License GPL-3.0-or-later: GNU GPL version 3 or later <https://www.gnu.org/licenses/gpl-3.0.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace seqloom
