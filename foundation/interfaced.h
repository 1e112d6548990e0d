// Interface identities and the three base classes that let any object expose
// interfaces without reference counting. The owner of an object frees it; an
// interface pointer obtained from QueryInterface must not outlive the object.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tessarine {

// A 128-bit interface identity, written "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
struct TGUID {
    std::array<uint8_t, 16> Bytes{};

    friend constexpr bool operator==(const TGUID&, const TGUID&) = default;

    // Compile-time parse of the braced text form; a malformed literal fails to compile.
    static consteval TGUID Parse(const char (&text)[39]) {
        TGUID g;
        int byte = 0;
        int i = 1;
        if (text[0] != '{' || text[37] != '}') throw "malformed GUID";
        while (i < 37) {
            if (text[i] == '-') { ++i; continue; }
            g.Bytes[byte++] = static_cast<uint8_t>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1]));
            i += 2;
        }
        if (byte != 16) throw "malformed GUID";
        return g;
    }

    std::string ToString() const;

private:
    static consteval int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        throw "malformed GUID";
    }
};

// The basic interface: query, add reference, release. AddRef and Release do
// nothing; lifetime is never governed by interface references.
class IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{00000000-0000-0000-C000-000000000046}");

    // The address of the interface `iid` of this object (cast to that
    // interface's type), or nullptr when the object does not implement it.
    virtual void* QueryInterface(const TGUID& iid) = 0;
    int32_t AddRef() { return -1; }
    int32_t Release() { return -1; }

protected:
    ~IInterface() = default;
};

// Typed query: Query<IOvelLink>(object) gives the interface or nullptr.
template <class Interface, class Object>
Interface* Query(Object* object) {
    if (object == nullptr) return nullptr;
    return static_cast<Interface*>(object->QueryInterface(Interface::IID));
}

// Base of plain records (links, document jobs, templates).
class TObjectInterfaced : public IInterface {
public:
    TObjectInterfaced() = default;
    TObjectInterfaced(const TObjectInterfaced&) = default;
    TObjectInterfaced& operator=(const TObjectInterfaced&) = default;
    virtual ~TObjectInterfaced() = default;
    void* QueryInterface(const TGUID& iid) override;
};

// Base of settings objects: assignable from another object of the same family.
class TPersitentInterfaced : public TObjectInterfaced {
public:
    // Copies the state of `source`; the default accepts nothing and throws
    // std::invalid_argument, as assigning unrelated objects is a programming error.
    virtual void Assign(const TPersitentInterfaced& source);
};

// Base of the long-lived components (engine, document, options, document
// list): a name and an owner that outlives it.
class TComponentInterfaced : public TObjectInterfaced {
public:
    explicit TComponentInterfaced(TComponentInterfaced* owner = nullptr) : Owner_(owner) {}

    TComponentInterfaced* Owner() const { return Owner_; }
    const std::string& Name() const { return Name_; }
    void SetName(std::string name) { Name_ = std::move(name); }

private:
    TComponentInterfaced* Owner_;
    std::string Name_;
};

}  // namespace tessarine
