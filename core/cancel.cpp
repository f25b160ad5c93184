/*
 * Keeps one innermost cancellation check per thread; a scope swaps its own in and restores the
 * previous one on destruction, so nested scopes must end in reverse order.
 */
#include "core/cancel.hpp"

#include <utility>

namespace seqloom {

namespace {

thread_local SharedCancelCheck innermost;

}  // namespace

CancelScope::CancelScope(CancelCheck check)
    : CancelScope(check ? std::make_shared<const CancelCheck>(std::move(check)) : SharedCancelCheck()) {}

CancelScope::CancelScope(SharedCancelCheck check) {
    // An empty check leaves the enclosing scope's in force.
    if (!check) return;
    previous_ = std::exchange(innermost, std::move(check));
    installed_ = true;
}

CancelScope::~CancelScope() {
    if (installed_) innermost = std::move(previous_);
}

void cancel_point() {
    if (const CancelCheck* check = innermost.get()) (*check)();
}

SharedCancelCheck current_cancel_check() { return innermost; }

}  // namespace seqloom
