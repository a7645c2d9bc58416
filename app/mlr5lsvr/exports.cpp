// The three entry points of the in-process project server. No C++ exception may cross
// this boundary: every failure becomes an answer. Memory blocks are a 32-bit little-endian
// length followed by that many bytes, allocated with malloc and freed by the caller.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#define MLR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

unsigned char* MakeBlock(const char* text)
{
    const uint32_t n = static_cast<uint32_t>(std::strlen(text));
    auto* block = static_cast<unsigned char*>(std::malloc(4 + n));
    if (!block)
        return nullptr;
    block[0] = static_cast<unsigned char>(n & 0xFF);
    block[1] = static_cast<unsigned char>((n >> 8) & 0xFF);
    block[2] = static_cast<unsigned char>((n >> 16) & 0xFF);
    block[3] = static_cast<unsigned char>((n >> 24) & 0xFF);
    std::memcpy(block + 4, text, n);
    return block;
}

} // namespace

// Answers one request message; the answer is a new memory block.
MLR_EXPORT unsigned char* DLLProcessMessage(const unsigned char* /*request*/)
{
    try {
        return MakeBlock("The project server does not answer requests yet");
    } catch (...) {
        return nullptr;
    }
}

// Registers the client's event handler for the data-update events.
MLR_EXPORT int DLLRegisterEventHandler(void* /*handler*/)
{
    return 0;
}

MLR_EXPORT int DLLUnRegisterEventHandler(void* /*handler*/)
{
    return 0;
}
