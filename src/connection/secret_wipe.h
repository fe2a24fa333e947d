// Wiping what the user typed as a secret (passwords, answers, keys typed
// over SSH) from memory once it has been used, and a send queue that leaves
// no copy behind as it grows and drains. Knows nothing of where the secret
// came from or went. Plain C++: the keyring and the transports share it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Overwrites memory that held a secret, in a way the compiler keeps.
void WipeMemory(void* memory, std::size_t size);

// Overwrites every byte with 0 (not optimised away), then empties the string.
void WipeSecret(std::string& secret);

// Each one wiped, then the list emptied.
void WipeSecrets(std::vector<std::string>& secrets);

// Bytes waiting to be sent, any of which may be a password: storage it
// grows out of is wiped before it is freed, bytes taken from the front are
// wiped where they lay, and Wipe() clears all of its storage.
class SecretQueue {
public:
    SecretQueue() = default;
    ~SecretQueue() { Wipe(); }
    SecretQueue(const SecretQueue&) = delete;
    SecretQueue& operator=(const SecretQueue&) = delete;

    void Append(std::string_view bytes);
    // Drops the first `count` bytes (all of them when `count` is larger).
    void Consume(std::size_t count);
    // Empties the queue; the storage is zeros and goes.
    void Wipe();
    void Swap(SecretQueue& other) noexcept;

    const char* Data() const { return storage.get() + start; }
    std::size_t Size() const { return size; }
    bool Empty() const { return size == 0; }
    std::string_view View() const { return {Data(), size}; }

private:
    std::unique_ptr<char[]> storage;
    std::size_t capacity = 0;
    std::size_t start = 0;  // where the bytes still waiting begin
    std::size_t size = 0;
};
