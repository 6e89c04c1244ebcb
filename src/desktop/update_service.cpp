#include "desktop/update_service.hpp"

namespace kestova::desktop {
namespace {

class UnavailableUpdateService final : public UpdateService {
public:
    std::expected<core::Json, std::string> check() override { return unavailable(); }
    std::expected<core::Json, std::string> download(std::int64_t) override { return unavailable(); }
    std::expected<core::Json, std::string> install(std::int64_t) override { return unavailable(); }
    std::expected<core::Json, std::string> close(std::int64_t) override { return core::Json(nullptr); }

private:
    static std::unexpected<std::string> unavailable() { return std::unexpected(std::string(updates_unavailable_text)); }
};

}  // namespace

std::shared_ptr<UpdateService> unavailable_update_service() { return std::make_shared<UnavailableUpdateService>(); }

}  // namespace kestova::desktop
