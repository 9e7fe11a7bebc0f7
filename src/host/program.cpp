/*
 * Runs the program from its arguments: it checks them, builds the app context, and then either
 * serves over HTTP until an error stops it or opens the window through the platform shell, turning
 * each outcome into an exit status.
 */
#include "program.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app_context.h"
#include "http_server.h"

#ifndef KESTROVA_SITE_URL
#error "KESTROVA_SITE_URL names the web site's base address (set by the build)"
#endif

namespace kestrova::host {
namespace {

// A printf format; its %u takes the default port.
constexpr const char* kUsage =
    "usage: kestrova               open the planner's window\n"
    "       kestrova --serve [PORT] serve the planner to a browser at http://127.0.0.1:PORT/\n"
    "                              (default port %u; 0 picks a free one)\n";

// Flushed at once, because stdout to a pipe is fully buffered and a reader waiting for this line
// would otherwise not get it yet.
void announce(std::uint16_t port) {
  std::printf("Kestrova is served at http://127.0.0.1:%u/app/ (Ctrl+C stops it)\n", port);
  std::fflush(stdout);
}

} // namespace

int run_program(int argc, char** argv, const ProgramHooks& hooks) {
  const bool serving = argc >= 2 && std::strcmp(argv[1], "--serve") == 0;
  std::uint16_t port = kDefaultServePort;
  // Accepted forms: no argument, "--serve" or "--serve PORT". "kestrova x" lands here and exits 2
  // with usage on stderr, and so does "--serve 99999", whose port fails to parse.
  if ((argc >= 2 && !serving) || argc > 3 || (argc == 3 && !parse_port(argv[2], port))) {
    const bool help =
        argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    std::fprintf(help ? stdout : stderr, kUsage, static_cast<unsigned>(kDefaultServePort));
    return help ? 0 : 2;
  }

  const AppContext context =
      build_app_context_on_large_stack(embedded_assets(), window_icons(), KESTROVA_SITE_URL);

  if (serving) {
    // serve returns only with an error, so going past it always means failure.
    const std::string error = serve(*context.assets, context.policy, port, announce);
    std::fprintf(stderr, "kestrova: %s\n", error.c_str());
    return 1;
  }

  std::string error;
  std::unique_ptr<Shell> shell = make_shell(error);
  if (shell) {
    // A hook's platform takes over the commands' dialogs and browser, but the real shell still
    // runs the window.
    std::unique_ptr<Platform> replaced = hooks.platform ? hooks.platform(*shell) : nullptr;
    Commands commands(replaced ? *replaced : *shell, context.site_base);
    if (hooks.commands) hooks.commands(commands, *shell);
    error = shell->run(context, commands);
    if (error.empty()) return 0;
  }
  std::fprintf(stderr, "The app couldn't start: %s\n", error.c_str());
  return 1;
}

} // namespace kestrova::host
