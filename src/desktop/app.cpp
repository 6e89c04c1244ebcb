#include "desktop/app.hpp"

namespace kestova::desktop {

sync::SyncServices App::sync_services() const {
    return sync::SyncServices{
        .db = db,
        .token_store = token_store,
        .di_auth = di_auth,
        .api = api,
        .session = session,
        .events = host,
        .clock = clock,
    };
}

}  // namespace kestova::desktop
