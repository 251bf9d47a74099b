#pragma once
// The fault-injecting file system lives in tests/support; this name stays for
// the tests that include it from here.
#include "tests/support/FaultInjectingFileSystem.h"
