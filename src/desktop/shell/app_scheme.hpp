#pragma once
// The `app` URI scheme of the shared web context: app://localhost/<path> answers with the
// embedded asset of that path, and a path that is not in the table with index.html (noted in the
// log). It answers only the web view that `serves` accepts (window main's); every other view, and
// any host but localhost, is refused. The scheme is registered secure and CORS-enabled.

#include <functional>

#include <webkit2/webkit2.h>

#include "desktop/shell/asset_table.hpp"

namespace kestova::desktop::shell {

void register_app_scheme(WebKitWebContext* context, AssetTable assets, std::function<bool(WebKitWebView*)> serves);

}  // namespace kestova::desktop::shell
