#include "desktop/shell/context.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

#include "desktop/shell/framework_ops.hpp"
#include "kestova/version.hpp"

namespace kestova::desktop::shell {
namespace {

// None when the bytes are no PNG image. The PNG loader is asked for by name: finding it by the
// content would load the system's MIME database first.
std::optional<IconImage> decode_png(std::span<const unsigned char> png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) return std::nullopt;
    const bool read =
        gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* decoded = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (decoded != nullptr) g_object_ref(decoded);
    g_object_unref(loader);
    if (decoded == nullptr) return std::nullopt;
    GdkPixbuf* rgba = gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);
    g_object_unref(decoded);
    if (rgba == nullptr) return std::nullopt;
    IconImage image;
    image.width = gdk_pixbuf_get_width(rgba);
    image.height = gdk_pixbuf_get_height(rgba);
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    image.rgba.resize(row * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(image.rgba.data() + row * static_cast<std::size_t>(y),
                    pixels + static_cast<std::ptrdiff_t>(stride) * y, row);
    }
    g_object_unref(rgba);
    return image;
}

}  // namespace

AppContext build_context(AssetTable assets, AssetTable icons) {
    AppContext context{
        .identity = Identity{.version = kestova::version},
        .main_window = WindowSettings{},
        .assets = assets,
        .icons = {},
        .allowed_operations = allowed_operations,
    };
    // An icon that does not decode is left out; the start-up goes on without it.
    for (const auto& file : icons.entries()) {
        if (auto image = decode_png(file.bytes)) context.icons.push_back(std::move(*image));
    }
    return context;
}

}  // namespace kestova::desktop::shell
