// CRC-16 of LHA members: the reflected polynomial 0x8005 (0xA001), initial
// value 0, no final XOR. Any thread may use any number of TCrc16 objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessarine {

class TCrc16 {
public:
    // Adds `size` bytes to the running checksum.
    void Update(const void* data, size_t size);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }

    uint16_t Value() const { return Value_; }

private:
    uint16_t Value_ = 0;
};

// The checksum of one buffer.
uint16_t Crc16Of(std::string_view bytes);

}  // namespace tessarine
