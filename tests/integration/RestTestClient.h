#pragma once
// Moved to the test-support library (tests/support).
#include "../support/RestTestClient.h"
