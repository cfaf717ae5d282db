#pragma once
#include "app/CommandLine.h"

namespace fistwave {

/// Registers every component class, scene and loader of the game (idempotent).
void RegisterGame();

/// Runs the game with parsed options; returns the process exit code.
int RunApplication(const Options& options);

/// Parses argv, prints help or a one-line error (exit 2), else runs.
int Main(int argc, const char* const* argv);

}  // namespace fistwave
