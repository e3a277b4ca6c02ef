#pragma once
// A palette that lines of any thread read while the logging start may
// replace it. Readers copy one style under the shared side of the lock and
// render outside it.

#include <shared_mutex>

#include "logging/palette.h"

namespace tovel_mira::logging {

class SharedPalette {
public:
    SharedPalette() = default;
    explicit SharedPalette(const Palette& palette) : palette_(palette) {}

    LevelStyle style(Level level) const;
    void replace(const Palette& palette);

private:
    mutable std::shared_mutex lock_;
    Palette palette_;
};

// The process's palette: the built-in one from its first use until the
// logging start replaces it.
SharedPalette& process_palette();

}  // namespace tovel_mira::logging
