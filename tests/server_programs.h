// The server programs real-server tests run (telnetd, vttest) and what a test
// does when one is missing: it fails and names the Debian package, so that a
// broken install cannot pass unseen, unless ZBBS_ALLOW_MISSING_SERVERS=1.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

// `path`, or the program the environment variable names instead (a way to
// try the tests with a program missing without touching the system's).
inline std::string ServerProgram(const char* variable, const char* path) {
    const char* chosen = std::getenv(variable);
    return chosen && *chosen ? chosen : path;
}

inline bool MissingServersAllowed() {
    const char* allowed = std::getenv("ZBBS_ALLOW_MISSING_SERVERS");
    return allowed && std::strcmp(allowed, "1") == 0;
}

// Ends the test when `program` cannot be run: a failure, or a skip when allowed.
#define ZBBS_REQUIRE_SERVER(program, package)                                                                  \
    do {                                                                                                       \
        if (::access(std::string(program).c_str(), X_OK) != 0) {                                               \
            if (MissingServersAllowed()) GTEST_SKIP() << (program) << " is missing (Debian package " package ")"; \
            FAIL() << (program) << " is missing: install the Debian package " package                          \
                   << " (scripts/deps does), or set ZBBS_ALLOW_MISSING_SERVERS=1 to skip this test";           \
        }                                                                                                      \
    } while (false)
