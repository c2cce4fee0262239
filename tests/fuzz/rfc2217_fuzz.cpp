// Whatever a network serial server sends, the client reads it without
// crashing, without holding more than it must, and gives out no more data
// than came in. The first byte chooses how the input is cut into pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "comms/rfc2217.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = data[0] % 16 + 1;
    Rfc2217Codec codec;
    codec.Greeting();
    std::vector<std::uint8_t> serial;
    std::vector<std::uint8_t> answer;
    for (std::size_t at = 1; at < size; at += piece) {
        const std::size_t n = at + piece <= size ? piece : size - at;
        codec.Receive(data + at, n, serial, answer);
    }
    if (serial.size() > size)
        std::abort();
    // Each answer is one three-byte reply to a three-byte request.
    if (answer.size() % 3 != 0 || answer.size() > size)
        std::abort();
    // What we send back is only ever option negotiation.
    for (std::size_t i = 0; i < answer.size(); i += 3)
        if (answer[i] != telnet::kIac || answer[i + 1] < telnet::kWill)
            std::abort();
    return 0;
}
