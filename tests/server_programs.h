// The server programs real-server tests run (telnetd, vttest) and what a test
// does when one is missing: it fails and names the Debian package, so that a
// broken install cannot pass unseen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

// `path`, or the program the environment variable names instead (a way to
// try the tests with a program missing without touching the system's).
inline std::string ServerProgram(const char* variable, const char* path) {
    const char* chosen = std::getenv(variable);
    return chosen && *chosen ? chosen : path;
}

// Ends the test with a failure that names the package when `program` cannot be run.
#define ZBBS_REQUIRE_SERVER(program, package)                                                                  \
    do {                                                                                                       \
        if (::access(std::string(program).c_str(), X_OK) != 0) {                                               \
            FAIL() << (program) << " is missing: install the Debian package " package                          \
                   << " (scripts/deps does)";                                                                  \
        }                                                                                                      \
    } while (false)
