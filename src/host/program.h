#pragma once
// The program `kestrova`: the desktop window, or `--serve [PORT]`.

#include <functional>
#include <memory>

#include "commands.h"
#include "platform.h"

namespace kestrova::host {

// What a test build adds; the product passes none.
struct ProgramHooks {
  // Replaces the shell's dialogs and browser for the commands.
  std::function<std::unique_ptr<Platform>(Shell&)> platform;
  // Adds commands of its own.
  std::function<void(Commands&, Shell&)> commands;
};

int run_program(int argc, char** argv, const ProgramHooks& hooks = {});

} // namespace kestrova::host
