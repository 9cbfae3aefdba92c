#pragma once

namespace platform {

// Raw values of the screens of the desktop session.
class DesktopSource {
public:
    virtual ~DesktopSource() = default;
};

}  // namespace platform
