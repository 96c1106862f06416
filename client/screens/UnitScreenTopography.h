#pragma once
// Moved to the test-support library (tests/support/ExampleTopographies.h).
#include "ExampleTopographies.h"
