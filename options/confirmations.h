// The six confirmations of the application options: for each question a flag
// that is true while the question is to be asked, stored in "FConfirmation".
// The veto round of the plug-ins belongs to TOvelOptions (which owns the
// plug-in list); Ask here is the rest: the flag and the question itself.
//
// Owned by the options; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "foundation/ini_files.h"
#include "foundation/interfaced.h"
#include "options/options_questions.h"
#include "settings/settings_types.h"

namespace tessarine {

enum TConfirmationKind : uint8_t {
    eckClosingDoc,
    eckClosingApp,
    eckQuittingWizard,
    eckDeletingFiles,
    eckHaggingConnection,
    eckBaseUrlChanged,
};
inline constexpr int kConfirmationCount = eckBaseUrlChanged + 1;

struct TConfirmationText {
    const char* Key;
    const char* Text;
    const char* Caption;
};
// Key, question and caption of each kind.
const TConfirmationText& ConfirmationText(TConfirmationKind kind);

// Values for plug-ins; every operation answers srOk or srFailed.
class IOvelConfirmations : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{E11186E8-937E-5DBE-9289-5ECDFCF23239}");

    virtual TSettingsResult GetFlag(TConfirmationKind kind, bool& value) = 0;
    virtual TSettingsResult SetFlag(TConfirmationKind kind, bool value) = 0;

protected:
    ~IOvelConfirmations() = default;
};

class TOvelConfirmations final : public TPersitentInterfaced {
public:
    TOvelConfirmations();
    ~TOvelConfirmations() override;
    TOvelConfirmations(const TOvelConfirmations&) = delete;
    TOvelConfirmations& operator=(const TOvelConfirmations&) = delete;

    void* QueryInterface(const TGUID& iid) override;

    bool Flag(TConfirmationKind kind) const { return Flags_.at(kind); }
    void SetFlag(TConfirmationKind kind, bool value) { Flags_.at(kind) = value; }

    bool ClosingDoc() const { return Flag(eckClosingDoc); }
    void SetClosingDoc(bool value) { SetFlag(eckClosingDoc, value); }
    bool ClosingApp() const { return Flag(eckClosingApp); }
    void SetClosingApp(bool value) { SetFlag(eckClosingApp, value); }
    bool QuittingWizard() const { return Flag(eckQuittingWizard); }
    void SetQuittingWizard(bool value) { SetFlag(eckQuittingWizard, value); }
    bool DeletingFiles() const { return Flag(eckDeletingFiles); }
    void SetDeletingFiles(bool value) { SetFlag(eckDeletingFiles, value); }
    bool HaggingConnection() const { return Flag(eckHaggingConnection); }
    void SetHaggingConnection(bool value) { SetFlag(eckHaggingConnection, value); }
    bool BaseUrlChanged() const { return Flag(eckBaseUrlChanged); }
    void SetBaseUrlChanged(bool value) { SetFlag(eckBaseUrlChanged, value); }

    // With the flag off the answer is yes and nothing is shown. Otherwise the
    // question goes to `questions.Confirm` (none: yes); the answer is its Yes,
    // and a ticked "Don't show me this again" switches the flag off.
    bool Ask(TConfirmationKind kind, const TOptionsQuestions& questions);

    void Assign(const TPersitentInterfaced& source) override;

    // Every flag reads true unless its key holds a value other than 1.
    void LoadSettings(IOvelCustomIniFile& store, std::string_view section);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section) const;

private:
    class TPlugin;

    std::array<bool, kConfirmationCount> Flags_{};
    std::unique_ptr<TPlugin> Plugin_;
};

}  // namespace tessarine
