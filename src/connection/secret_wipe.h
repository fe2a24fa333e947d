// Wiping what the user typed as a secret (passwords, answers, keys typed
// over SSH) from memory once it has been used. Knows nothing of where the
// secret came from or went.
#pragma once

#include <string>
#include <vector>

// Overwrites every byte with 0 (not optimised away), then empties the string.
void WipeSecret(std::string& secret);

// Each one wiped, then the list emptied.
void WipeSecrets(std::vector<std::string>& secrets);
