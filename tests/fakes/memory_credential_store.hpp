#pragma once
// An in-memory CredentialStore for unit tests, with fault injection per operation and entry.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/credential_store.hpp"

namespace kestova::fakes {

class MemoryCredentialStore final : public platform::CredentialStore {
public:
    enum class Operation { Read, Write, Remove };

    core::Result<std::optional<std::string>> read(std::string_view service, std::string_view entry) override;
    core::Result<void> write(std::string_view service, std::string_view entry, std::string_view secret) override;
    core::Result<void> remove(std::string_view service, std::string_view entry) override;

    // Makes `operation` on `entry` fail with Keychain(`text`): the next `times` calls, or every
    // call when `times` is negative.
    void fail(Operation operation, std::string entry, std::string text, int times = -1);
    void stop_failing();

    // Direct access for tests, bypassing faults.
    std::optional<std::string> get(std::string_view service, std::string_view entry) const;
    void put(std::string service, std::string entry, std::string secret);
    void erase(std::string_view service, std::string_view entry);
    std::size_t size() const;
    // Every operation so far, as "read access", "write default", "remove access", ...
    std::vector<std::string> calls() const;

private:
    struct Fault {
        Operation operation;
        std::string entry;
        std::string text;
        int times;
    };
    std::optional<core::AppError> take_fault(Operation operation, std::string_view entry);

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> entries_;
    std::vector<Fault> faults_;
    std::vector<std::string> calls_;
};

}  // namespace kestova::fakes
