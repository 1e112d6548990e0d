// TCheckStrings: the ordered list of values with a check mark that rules and
// filters keep (keywords, extensions, servers). The list owns its entries.
// No lock: the owner serialises access.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/interfaced.h"

namespace tessarine {

class TCheckString : public TObjectInterfaced {
public:
    static constexpr TGUID IID = TGUID::Parse("{05E4B2DE-49E9-5876-96BE-67BA4E181A49}");

    void* QueryInterface(const TGUID& iid) override;

    const std::string& Value() const { return Value_; }
    void SetValue(std::string value) { Value_ = std::move(value); }
    bool Checked() const { return Checked_; }
    void SetChecked(bool checked) { Checked_ = checked; }

private:
    std::string Value_;
    bool Checked_ = true;
};

class TCheckStrings : public TPersitentInterfaced {
public:
    static constexpr TGUID IID = TGUID::Parse("{B548AEF8-99F5-56C5-B405-74806C7A9A7C}");

    TCheckStrings() = default;
    TCheckStrings(const TCheckStrings&) = delete;
    TCheckStrings& operator=(const TCheckStrings&) = delete;

    void* QueryInterface(const TGUID& iid) override;

    // A new checked entry at the end.
    TCheckString& Add(std::string value = {});
    // Throw std::out_of_range for an index outside 0 .. Count()-1.
    TCheckString& Get(int index);
    const TCheckString& Get(int index) const;
    int Count() const { return static_cast<int>(Items_.size()); }
    void Delete(int index);
    void Clear() { Items_.clear(); }

    // The first checked entry whose value equals `value` without regard to
    // case, or -1.
    int IndexOfChecked(std::string_view value) const;

    // Every value followed by ";".
    std::string Text() const;
    // Replaces the list by one checked entry per ";"-separated piece; a last
    // piece without ";" counts, an empty text gives an empty list.
    void SetText(std::string_view text);

    // Copies through Text: the same values, all checked. Other classes throw
    // std::invalid_argument.
    void Assign(const TPersitentInterfaced& source) override;

private:
    std::vector<std::unique_ptr<TCheckString>> Items_;
};

}  // namespace tessarine
