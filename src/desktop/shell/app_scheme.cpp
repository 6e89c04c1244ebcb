#include "desktop/shell/app_scheme.hpp"

#include "core/logging.hpp"
#include "desktop/shell/url_rules.hpp"

namespace kestova::desktop::shell {
namespace {

struct Scheme {
    AssetTable assets;
    std::function<bool(WebKitWebView*)> serves;
};

void refuse(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text) {
    GError* error = g_error_new_literal(G_IO_ERROR, code, text);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void answer(WebKitURISchemeRequest* request, gpointer data) {
    const auto& scheme = *static_cast<const Scheme*>(data);
    const auto log = core::logger("kestova_lib::shell");
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (!scheme.serves(webkit_uri_scheme_request_get_web_view(request))) {
        log->warn("app scheme: a request from a view other than main refused");
        refuse(request, G_IO_ERROR_PERMISSION_DENIED, "the app scheme serves only window main");
        return;
    }
    if (uri == nullptr || !is_app_page(uri)) {
        log->warn("app scheme: a request outside {} refused", app_origin);
        refuse(request, G_IO_ERROR_NOT_FOUND, "not found");
        return;
    }
    const std::string path = app_page_path(uri);
    const Asset* asset = scheme.assets.find(path);
    if (asset == nullptr) {
        log->info("asset {} not found; answering with index.html", path);
        asset = scheme.assets.find("/index.html");
        if (asset == nullptr) {
            refuse(request, G_IO_ERROR_NOT_FOUND, "not found");
            return;
        }
    }
    // The bytes live as long as the process: no copy, nothing to free.
    const auto size = static_cast<gssize>(asset->bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_data(asset->bytes.data(), size, nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    const std::string mime(asset->mime_type);
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    // The page's own fetch() sees the type as a header too.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", mime.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void forget(gpointer data) { delete static_cast<Scheme*>(data); }

}  // namespace

void register_app_scheme(WebKitWebContext* context, AssetTable assets, std::function<bool(WebKitWebView*)> serves) {
    webkit_web_context_register_uri_scheme(context, "app", answer, new Scheme{assets, std::move(serves)}, forget);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

}  // namespace kestova::desktop::shell
