// The one place that knows which transport serves which kind of address:
// the connection asks here and never names a transport itself.
#pragma once

#include <QString>
#include <memory>
#include <string>

#include "connection/address.h"
#include "connection/connect_prompts.h"
#include "connection/transport.h"

// What every transport is made with besides its address.
struct TransportSettings {
    std::string terminal;          // the terminal type announced to the host
    QString origin;                // WebSocket Origin header; empty: "https://" + host
    ConnectPrompts* prompts;       // questions for the user while connecting; may be null
    int cols = 0;                  // the screen's size told to the host; 0: none (a pty of 80 x 24)
    int rows = 0;
};

// Throws ConnectionError when the kind cannot be served.
std::unique_ptr<Transport> MakeTransport(const Address& address, const TransportSettings& settings);
