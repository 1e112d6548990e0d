/*
 * Keeps an ordered list of site logins and finds one by server. TAuthorizations holds each login
 * in its own heap object, so a reference from Add or Get survives later additions and ends when
 * that login is deleted or the list is cleared or reassigned. Indexes are checked before each
 * access.
 */
#include "foundation/authorizations.h"

#include <stdexcept>

#include "foundation/ascii_text.h"
#include "foundation/url_functions.h"

namespace tessarine {
namespace {

void CheckIndex(int index, int count) {
    if (index < 0 || index >= count) {
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    }
}

}  // namespace

void* TAuthorization::QueryInterface(const TGUID& iid) {
    // The caller gets an untyped pointer and must cast it back to exactly TAuthorization.
    if (iid == IID) return this;
    return TObjectInterfaced::QueryInterface(iid);
}

void TAuthorization::Assign(const TAuthorization* source) {
    if (source == this) return;
    if (source == nullptr) {
        Address_.clear();
        User_.clear();
        Password_.clear();
        Enabled_ = false;
        return;
    }
    Address_ = source->Address_;
    User_ = source->User_;
    Password_ = source->Password_;
    Enabled_ = source->Enabled_;
}

void* TAuthorizations::QueryInterface(const TGUID& iid) {
    if (iid == IID) return this;
    return TObjectInterfaced::QueryInterface(iid);
}

TAuthorization& TAuthorizations::Add() {
    Items_.push_back(std::make_unique<TAuthorization>());
    return *Items_.back();
}

TAuthorization& TAuthorizations::Get(int index) {
    CheckIndex(index, Count());
    return *Items_[static_cast<size_t>(index)];
}

const TAuthorization& TAuthorizations::Get(int index) const {
    CheckIndex(index, Count());
    return *Items_[static_cast<size_t>(index)];
}

void TAuthorizations::Delete(int index) {
    CheckIndex(index, Count());
    Items_.erase(Items_.begin() + index);
}

void TAuthorizations::Assign(const TAuthorizations& source) {
    // Without this check, Clear would empty the source before it is copied.
    if (&source == this) return;
    Clear();
    for (const auto& login : source.Items_) Add().Assign(login.get());
}

int TAuthorizations::IndexOfAddress(std::string_view address, bool enabledOnly) const {
    // Both sides go through ServerOf with the same flags, so they compare in the same form. Among
    // several matches the lowest index wins, which makes the order of the list matter.
    const std::string wanted = ServerOf(address, false, true);
    for (size_t i = 0; i < Items_.size(); ++i) {
        const TAuthorization& login = *Items_[i];
        if (enabledOnly && !login.Enabled()) continue;
        if (SameTextNoCase(ServerOf(login.Address(), false, true), wanted)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace tessarine
