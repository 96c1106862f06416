#pragma once
// Moved to the test-support library (tests/support: TestFolders.h, LoopbackHttp.h); the system headers that this
// header used to bring stay for the tests that still include it.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "../support/LoopbackHttp.h"
#include "../support/TestFolders.h"
