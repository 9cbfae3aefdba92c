#pragma once

namespace platform {

// Raw values of the package updates.
class UpdatesSource {
public:
    virtual ~UpdatesSource() = default;
};

}  // namespace platform
