#pragma once
// The window's update operations served by an Updater: its results as the page gets them, its
// errors as the texts the page is rejected with.

#include <memory>

#include "desktop/update/updater.hpp"
#include "desktop/update_service.hpp"

namespace kestova::desktop::update {

std::shared_ptr<UpdateService> updater_service(UpdaterConfig config);

}  // namespace kestova::desktop::update
