#pragma once
// Moved to the test-support library (tests/support/FtpServer.h).
#include "../support/FtpServer.h"
#include "ClientCoreTestSupport.h"
