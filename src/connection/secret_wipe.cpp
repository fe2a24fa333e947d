// The wipe itself: explicit_bzero, which the compiler may not drop although
// the bytes are never read again.
#include "connection/secret_wipe.h"

#include <string.h>

void WipeSecret(std::string& secret) {
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

void WipeSecrets(std::vector<std::string>& secrets) {
    for (std::string& secret : secrets) {
        WipeSecret(secret);
    }
    secrets.clear();
}
