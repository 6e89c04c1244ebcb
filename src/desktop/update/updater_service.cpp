#include "desktop/update/updater_service.hpp"

#include <utility>

namespace kestova::desktop::update {
namespace {

using Answer = std::expected<core::Json, std::string>;

Answer answer(core::Result<core::Json> result) {
    if (!result) return std::unexpected(result.error().text());
    return std::move(*result);
}

Answer answer(core::Result<void> result) {
    if (!result) return std::unexpected(result.error().text());
    return core::Json(nullptr);
}

class UpdaterService final : public UpdateService {
public:
    explicit UpdaterService(UpdaterConfig config) : updater_(std::move(config)) {}

    Answer check() override { return answer(updater_.check()); }
    Answer download(std::int64_t rid) override { return answer(updater_.download(rid)); }
    Answer install(std::int64_t rid) override { return answer(updater_.install(rid)); }
    Answer close(std::int64_t rid) override {
        updater_.close(rid);
        return core::Json(nullptr);
    }

private:
    Updater updater_;
};

}  // namespace

std::shared_ptr<UpdateService> updater_service(UpdaterConfig config) {
    return std::make_shared<UpdaterService>(std::move(config));
}

}  // namespace kestova::desktop::update
