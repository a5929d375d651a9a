// The vault watcher (placeholder until the watcher lands).
#pragma once

namespace oq {

class VaultWatch {
public:
    virtual ~VaultWatch() = default;
};

}  // namespace oq
