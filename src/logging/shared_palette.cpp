#include "logging/shared_palette.h"

#include <mutex>

namespace tovel_mira::logging {

LevelStyle SharedPalette::style(Level level) const {
    std::shared_lock reading(lock_);
    return palette_.style(level);
}

void SharedPalette::replace(const Palette& palette) {
    std::unique_lock writing(lock_);
    palette_ = palette;
}

SharedPalette& process_palette() {
    // Never destroyed: a thread of the service library may log while the
    // process exits.
    static SharedPalette* const palette = new SharedPalette();
    return *palette;
}

}  // namespace tovel_mira::logging
