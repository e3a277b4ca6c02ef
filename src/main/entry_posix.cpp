// The process entry of the native build.

#include <csignal>
#include <vector>

#include "common/utf.h"
#include "main/launcher.h"

int main(int argc, char** argv) {
    // A reader that has gone away must turn writes into errors, not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<tovel_mira::utf::ForeignText> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) args.push_back(tovel_mira::utf::from_utf8_lossy(argv[i]));
    tovel_mira::run_launcher(args);
}
