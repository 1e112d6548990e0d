// Site logins: TAuthorization is one login (server address, user, password,
// enabled); TAuthorizations an ordered list of them that owns its entries.
// No lock: the owner serialises access (the login lookup holds its own).
// Passwords are held in the clear in memory; they are stored only through
// EncodeSecret (foundation/stored_secret.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/interfaced.h"

namespace tessarine {

class TAuthorization : public TObjectInterfaced {
public:
    static constexpr TGUID IID = TGUID::Parse("{EEC51492-B044-5940-BA97-36E383AF9A44}");

    void* QueryInterface(const TGUID& iid) override;

    // Copies the four fields; nullptr clears them (Enabled false).
    void Assign(const TAuthorization* source);

    const std::string& Address() const { return Address_; }
    void SetAddress(std::string value) { Address_ = std::move(value); }
    const std::string& User() const { return User_; }
    void SetUser(std::string value) { User_ = std::move(value); }
    const std::string& Password() const { return Password_; }
    void SetPassword(std::string value) { Password_ = std::move(value); }
    bool Enabled() const { return Enabled_; }
    void SetEnabled(bool value) { Enabled_ = value; }

private:
    std::string Address_;
    std::string User_;
    std::string Password_;
    bool Enabled_ = false;
};

class TAuthorizations : public TObjectInterfaced {
public:
    static constexpr TGUID IID = TGUID::Parse("{38C61914-CBA9-5680-AB9F-14F644A676AC}");

    TAuthorizations() = default;
    TAuthorizations(const TAuthorizations&) = delete;
    TAuthorizations& operator=(const TAuthorizations&) = delete;

    void* QueryInterface(const TGUID& iid) override;

    // A new empty login at the end.
    TAuthorization& Add();
    // Throw std::out_of_range for an index outside 0 .. Count()-1.
    TAuthorization& Get(int index);
    const TAuthorization& Get(int index) const;
    int Count() const { return static_cast<int>(Items_.size()); }
    void Delete(int index);
    void Clear() { Items_.clear(); }

    // Clears the list and appends a copy of every login of `source`.
    void Assign(const TAuthorizations& source);

    // The first login whose server (ServerOf with the scheme and the "www."
    // completion) equals that of `address`, skipping disabled logins when
    // `enabledOnly`; -1 when none matches.
    int IndexOfAddress(std::string_view address, bool enabledOnly) const;

private:
    std::vector<std::unique_ptr<TAuthorization>> Items_;
};

}  // namespace tessarine
