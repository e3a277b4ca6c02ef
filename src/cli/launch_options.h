#pragma once

#include <string>

namespace tovel_mira::cli {

// The two values the calling program hands over, exactly as it wrote them.
struct LaunchOptions {
    std::string root;     // UTF-8; default "C:\"
    std::string version;  // UTF-8; default "Unknown"
};

}  // namespace tovel_mira::cli
