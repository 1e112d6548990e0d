// libFuzzer target: archive bytes in memory -> list every member and expand
// it. Damage must surface as ELhaError, never as a crash, a hang or a leak.
#include "archive/lha_error.h"
#include "archive/lha_reader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessarine;
    TLhaLimits limits;
    limits.MaxMemberInMemory = 1 << 20;
    limits.MaxMembers = 10000;
    try {
        TLhaReader reader(std::make_unique<TLhaMemorySource>(
                              std::string_view(reinterpret_cast<const char*>(data), size)),
                          limits);
        for (const TLhaMember& member : reader.Members()) {
            if (reader.Find(member.Name) == nullptr) __builtin_trap();
            try {
                const std::string bytes = reader.ReadToMemory(member);
                if (bytes.size() != member.OriginalSize) __builtin_trap();
            } catch (const ELhaError&) {
            }
        }
    } catch (const ELhaError&) {
    }
    return 0;
}
