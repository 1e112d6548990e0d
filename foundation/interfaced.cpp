/*
 * Renders an interface identity as text and supplies the base classes' fallbacks: a query that
 * knows only IInterface, and an assignment that always throws.
 */
#include "foundation/interfaced.h"

#include <stdexcept>

namespace tessarine {

std::string TGUID::ToString() const {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "{";
    for (size_t i = 0; i < Bytes.size(); ++i) {
        // Dashes after 4, 6, 8 and 10 bytes give digit groups of 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[Bytes[i] >> 4];
        out += kHex[Bytes[i] & 15];
    }
    out += '}';
    return out;
}

void* TObjectInterfaced::QueryInterface(const TGUID& iid) {
    if (iid == IInterface::IID) return static_cast<IInterface*>(this);
    return nullptr;
}

void TPersitentInterfaced::Assign(const TPersitentInterfaced&) {
    throw std::invalid_argument("Cannot assign objects of unrelated classes");
}

}  // namespace tessarine
