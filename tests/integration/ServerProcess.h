#pragma once
// Moved to the test-support library (tests/support); the system headers that this header used to bring stay for
// the tests that still include it.
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "../support/ServerProcess.h"
#include "UnitSettings.h"
