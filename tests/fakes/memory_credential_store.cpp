/*
 * Keeps secrets in a map keyed by service and entry, behind one mutex. The interface operations
 * read, write and remove first pass through take_fault, which logs the call and may hand back an
 * injected error; only then do they touch the map. The direct accessors for tests go straight to
 * the map, so they are neither logged nor made to fail.
 */
#include "fakes/memory_credential_store.hpp"

#include <fmt/format.h>

namespace kestova::fakes {
namespace {

std::string_view name_of(MemoryCredentialStore::Operation operation) {
    switch (operation) {
        case MemoryCredentialStore::Operation::Read:
            return "read";
        case MemoryCredentialStore::Operation::Write:
            return "write";
        case MemoryCredentialStore::Operation::Remove:
            return "remove";
    }
    return "";
}

}  // namespace

// The caller must hold mutex_. Faults match on operation and entry alone, so one set for "access"
// hits that entry under every service.
std::optional<core::AppError> MemoryCredentialStore::take_fault(Operation operation, std::string_view entry) {
    // Logged before the search, so calls that fail are in calls() as well.
    calls_.push_back(fmt::format("{} {}", name_of(operation), entry));
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->operation != operation || it->entry != entry) {
            continue;
        }
        // Built before the erase below, which destroys the text it is made from.
        core::AppError error = core::AppError::keychain(it->text);
        // Only a count above zero runs down; any other stays until stop_failing(). Faults for the
        // same call are used up in the order added: after fail(Read, "access", "a", 2) and
        // fail(Read, "access", "b", 1), reads give "a", "a", "b", then succeed.
        if (it->times > 0 && --it->times == 0) {
            faults_.erase(it);
        }
        return error;
    }
    return std::nullopt;
}

core::Result<std::optional<std::string>> MemoryCredentialStore::read(std::string_view service, std::string_view entry) {
    std::scoped_lock lock(mutex_);
    if (auto fault = take_fault(Operation::Read, entry)) {
        return core::fail(*fault);
    }
    const auto it = entries_.find({std::string(service), std::string(entry)});
    if (it == entries_.end()) {
        // A missing entry is a success holding no value, which callers can tell apart from a
        // failed read.
        return std::optional<std::string>{};
    }
    return std::optional<std::string>{it->second};
}

core::Result<void> MemoryCredentialStore::write(std::string_view service, std::string_view entry,
                                                std::string_view secret) {
    std::scoped_lock lock(mutex_);
    if (auto fault = take_fault(Operation::Write, entry)) {
        return core::fail(*fault);
    }
    // A secret of exactly the limit is accepted. A larger one leaves any earlier value in place;
    // put() has no such check.
    if (secret.size() > platform::max_credential_bytes) {
        return core::fail(core::AppError::keychain("the secret is too large"));
    }
    entries_[{std::string(service), std::string(entry)}] = std::string(secret);
    return {};
}

core::Result<void> MemoryCredentialStore::remove(std::string_view service, std::string_view entry) {
    std::scoped_lock lock(mutex_);
    if (auto fault = take_fault(Operation::Remove, entry)) {
        return core::fail(*fault);
    }
    // Removing an entry that does not exist succeeds too.
    entries_.erase({std::string(service), std::string(entry)});
    return {};
}

void MemoryCredentialStore::fail(Operation operation, std::string entry, std::string text, int times) {
    std::scoped_lock lock(mutex_);
    faults_.push_back({operation, std::move(entry), std::move(text), times});
}

void MemoryCredentialStore::stop_failing() {
    std::scoped_lock lock(mutex_);
    faults_.clear();
}

std::optional<std::string> MemoryCredentialStore::get(std::string_view service, std::string_view entry) const {
    std::scoped_lock lock(mutex_);
    const auto it = entries_.find({std::string(service), std::string(entry)});
    return it == entries_.end() ? std::nullopt : std::optional<std::string>{it->second};
}

void MemoryCredentialStore::put(std::string service, std::string entry, std::string secret) {
    std::scoped_lock lock(mutex_);
    entries_[{std::move(service), std::move(entry)}] = std::move(secret);
}

void MemoryCredentialStore::erase(std::string_view service, std::string_view entry) {
    std::scoped_lock lock(mutex_);
    entries_.erase({std::string(service), std::string(entry)});
}

std::size_t MemoryCredentialStore::size() const {
    std::scoped_lock lock(mutex_);
    return entries_.size();
}

std::vector<std::string> MemoryCredentialStore::calls() const {
    std::scoped_lock lock(mutex_);
    return calls_;
}

}  // namespace kestova::fakes
