#include "desktop/shell/context.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

#include "desktop/shell/framework_ops.hpp"
#include "kestova/version.hpp"

namespace kestova::desktop::shell {
namespace {

// None when the bytes are no image the loader reads.
std::optional<IconImage> decode_png(std::span<const unsigned char> png) {
    GInputStream* stream = g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr);
    GdkPixbuf* decoded = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
    g_object_unref(stream);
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
