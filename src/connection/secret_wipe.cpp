// The wipe itself: explicit_bzero, which the compiler may not drop although
// the bytes are never read again; and the queue that wipes as it moves.
#include "connection/secret_wipe.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <utility>

void WipeMemory(void* memory, std::size_t size) {
    if (memory != nullptr && size > 0) explicit_bzero(memory, size);
}

void WipeSecret(std::string& secret) {
    WipeMemory(secret.data(), secret.size());
    secret.clear();
}

void WipeSecrets(std::vector<std::string>& secrets) {
    for (std::string& secret : secrets) {
        WipeSecret(secret);
    }
    secrets.clear();
}

void SecretQueue::Append(std::string_view bytes) {
    if (bytes.empty()) return;
    const std::size_t needed = size + bytes.size();
    if (needed <= capacity && start + needed > capacity) {
        // Room enough once the waiting bytes move to the front; where they lay is wiped.
        std::memmove(storage.get(), Data(), size);
        WipeMemory(storage.get() + size, start);
        start = 0;
    } else if (needed > capacity) {
        // Into fresh storage with room to spare; the old one is zeros before it goes.
        const std::size_t grown = std::max(needed + needed / 2, std::size_t{256});
        std::unique_ptr<char[]> fresh(new char[grown]);
        std::copy_n(Data(), size, fresh.get());
        WipeMemory(storage.get(), capacity);
        storage = std::move(fresh);
        capacity = grown;
        start = 0;
    }
    std::copy_n(bytes.data(), bytes.size(), storage.get() + start + size);
    size = needed;
}

void SecretQueue::Consume(std::size_t count) {
    count = std::min(count, size);
    WipeMemory(storage.get() + start, count);
    start += count;
    size -= count;
    if (size == 0) start = 0;
}

void SecretQueue::Wipe() {
    WipeMemory(storage.get(), capacity);
    storage.reset();
    capacity = start = size = 0;
}

void SecretQueue::Swap(SecretQueue& other) noexcept {
    std::swap(storage, other.storage);
    std::swap(capacity, other.capacity);
    std::swap(start, other.start);
    std::swap(size, other.size);
}
