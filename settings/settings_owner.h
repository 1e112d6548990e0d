// The hook through which settings objects reach the object that owns them
// (the project's download engine), without depending on the engine class.
#pragma once

namespace tessarine {

// Implemented by the owner of a project's settings; called on the thread
// that changes the setting (the main thread). The owner outlives the
// settings objects that refer to it.
class ISettingsOwner {
public:
    // A Build flag of TSystem was set through its property or Assign; the
    // owner raises its OnBuildAllTree / OnBuildIgnored / OnBuildEmails event.
    virtual void NotifyBuildAllTree(bool value) = 0;
    virtual void NotifyBuildIgnored(bool value) = 0;
    virtual void NotifyBuildEmails(bool value) = 0;

protected:
    ~ISettingsOwner() = default;
};

}  // namespace tessarine
