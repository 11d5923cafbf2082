// Exceptions never travel through the stack library's frames: every callback runs its body
// through this guard, which ends an exception the way a runner step does, with a beep.
#pragma once

#include <type_traits>

#include "klxwin/KlxWinPlatform.h"

template <class Body>
auto CallGuarded(Body&& body) noexcept -> decltype(body()) {
    using TResult = decltype(body());
    try {
        return body();
    } catch (...) {
        PlatformBeep(1000, 100);
        if constexpr (!std::is_void_v<TResult>) return TResult{};
    }
}
