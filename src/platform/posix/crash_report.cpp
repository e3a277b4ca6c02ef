#include "platform/platform.h"

namespace tovel_mira::platform {

// Natively nothing is installed. The native build serves development and
// the tests, where a fault ends the process with its signal, which the shell
// or the test names; the sanitizer builds install handlers of their own for
// the same signals, with better reports than a signal handler of ours could
// write. CONTRIBUTING.md says so.
void install_crash_report(bool) {}

}  // namespace tovel_mira::platform
