/*
 * Decides whether a question still needs asking, puts it to the user, and remembers the wish not
 * to see it again. The enum value of a kind indexes both the text table and the flag array, and
 * the table's key names the flag in the settings. Plug-ins reach the same flags through a small
 * inner adapter that the object owns.
 */
#include "options/confirmations.h"

#include <stdexcept>

#include "options/option_values.h"
#include "settings/settings_plugin_interfaces.h"

namespace tessarine {
namespace {

// Entries must stand in the order of TConfirmationKind, since both the lookup and the load and
// save loops go by position.
constexpr std::array<TConfirmationText, kConfirmationCount> kTexts{{
    {"FClosingDoc",
     "The project has changed since it was last saved. Do you want to close it without saving?\n"
     "Yes discards the changes, No saves them first.",
     "Discard changes"},
    {"FClosingApp", "Do you want to quit Tessarine ?", "Quit"},
    {"FQuittingWizard", "Do you want to close Wizard ?", "Close wizard"},
    {"FDeletingFiles", "Do you want to delete selected file(s) ?", "Delete file(s)"},
    {"FHaggingConnection", "Do you want to hang up current dialup connection ?", "Hang up"},
    {"FBaseUrlChanged", "You are about to change project base url. Do you want to continue ?",
     "Start address changed"},
}};

}  // namespace

const TConfirmationText& ConfirmationText(TConfirmationKind kind) { return kTexts.at(kind); }

// Holds no state of its own: calls go straight to the owner, which outlives it because it owns it.
class TOvelConfirmations::TPlugin final : public IOvelConfirmations {
public:
    explicit TPlugin(TOvelConfirmations& owner) : Owner_(owner) {}
    void* QueryInterface(const TGUID& iid) override { return Owner_.QueryInterface(iid); }
    TSettingsResult GetFlag(TConfirmationKind kind, bool& value) override {
        // An invalid kind makes the owner's at() throw; the guard turns that into a result code
        // instead of letting it cross into the plug-in.
        return GuardedSettingsCall([&] { value = Owner_.Flag(kind); });
    }
    TSettingsResult SetFlag(TConfirmationKind kind, bool value) override {
        return GuardedSettingsCall([&] { Owner_.SetFlag(kind, value); });
    }

private:
    TOvelConfirmations& Owner_;
};

TOvelConfirmations::TOvelConfirmations() : Plugin_(std::make_unique<TPlugin>(*this)) {}
// Defined here, where TPlugin is complete, as unique_ptr needs for deleting it.
TOvelConfirmations::~TOvelConfirmations() = default;

void* TOvelConfirmations::QueryInterface(const TGUID& iid) {
    // The cast comes before the conversion to void*, so the caller gets the address of the
    // interface part.
    if (iid == IOvelConfirmations::IID) return static_cast<IOvelConfirmations*>(Plugin_.get());
    return TPersitentInterfaced::QueryInterface(iid);
}

bool TOvelConfirmations::Ask(TConfirmationKind kind, const TOptionsQuestions& questions) {
    if (!Flag(kind)) return true;
    if (!questions.Confirm) return true;
    const TConfirmationText& text = ConfirmationText(kind);
    TConfirmQuestion question;
    question.Text = text.Text;
    question.Caption = text.Caption;
    const TConfirmAnswer answer = questions.Confirm(question);
    // The tick counts with either answer.
    if (answer.DontShowAgain) SetFlag(kind, false);
    return answer.Yes;
}

void TOvelConfirmations::Assign(const TPersitentInterfaced& source) {
    const auto* other = dynamic_cast<const TOvelConfirmations*>(&source);
    if (other == nullptr) return TPersitentInterfaced::Assign(source);
    // Plugin_ is left alone because it is tied to its own owner.
    Flags_ = other->Flags_;
}

void TOvelConfirmations::LoadSettings(IOvelCustomIniFile& store, std::string_view section) {
    for (int i = 0; i < kConfirmationCount; ++i) {
        Flags_[i] = ReadOptionFlag(store, section, kTexts[i].Key, true);
    }
}

void TOvelConfirmations::SaveSettings(IOvelCustomIniFile& store, std::string_view section) const {
    for (int i = 0; i < kConfirmationCount; ++i) WriteOptionFlag(store, section, kTexts[i].Key, Flags_[i]);
}

}  // namespace tessarine
