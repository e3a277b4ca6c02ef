#pragma once

#include <string>

namespace tovel_mira {

// The two values the calling program hands over, exactly as it wrote them:
// the command line's parse makes them, the service call hands them on.
struct LaunchOptions {
    std::string root;     // UTF-8; default "C:\"
    std::string version;  // UTF-8; default "Unknown"
};

}  // namespace tovel_mira
