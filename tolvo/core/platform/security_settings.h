#pragma once

// The system's own page for the exclusions of its security tool, which a user who is not
// managed by an administrator can open to allow tolvo-cli (Windows Security on Windows).
// Linux has no such page; its form says so, and the screens offer nothing to open.

namespace tolvo {

class SecuritySettingsLauncher {
public:
    virtual ~SecuritySettingsLauncher() = default;
    virtual bool available() const = 0;
    // True when the page opened.
    virtual bool open() = 0;
};

class NoSecuritySettingsLauncher : public SecuritySettingsLauncher {
public:
    bool available() const override { return false; }
    bool open() override { return false; }
};

}  // namespace tolvo
