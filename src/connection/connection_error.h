// The error a connection raises for the error box; what() is the message.
#pragma once

#include <stdexcept>

class ConnectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
