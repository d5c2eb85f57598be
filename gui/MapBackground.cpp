/*
 * Uploads a widget's own rendering to the X server as its window background, and later swaps it
 * for a plain colour. Both entry points first resolve the widget to its X window through the same
 * check of depth and pixel layout, and change nothing when it fails. That check is what lets
 * QImage rows go to the server byte for byte. No state is kept between the calls: the native
 * window must exist beforehand, and the caller remembers whether a picture was set.
 */
#include "MapBackground.h"

#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include "XcbConnection.h"

namespace mendwell::gui {
namespace {

// xcb allocates replies with malloc, so they are released with free; a failed request gives a null
// reply, which is left alone.
template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

struct NativeWindow {
  xcb_connection_t* connection;
  xcb_window_t id;
  uint8_t depth;
};

// True colour with 8 bits a channel in 32-bit little-endian pixels: the layout of a
// QImage::Format_RGB32 or ARGB32 row.
bool PixelsLikeQImage(xcb_connection_t* connection, xcb_visualid_t visual, uint8_t depth) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  bool thirtyTwoBits = false;
  for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem;
       xcb_format_next(&format)) {
    // Depth is not storage size: depth 24 may be kept in 32-bit or in packed 24-bit pixels. With
    // 32-bit pixels and padding a row takes exactly width * 4 bytes, as in the QImage.
    if (format.data->depth == depth)
      thirtyTwoBits = format.data->bits_per_pixel == 32 && format.data->scanline_pad == 32;
  }
  if (!thirtyTwoBits) return false;
  for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen)) {
    for (auto depths = xcb_screen_allowed_depths_iterator(screen.data); depths.rem;
         xcb_depth_next(&depths)) {
      for (auto type = xcb_depth_visuals_iterator(depths.data); type.rem;
           xcb_visualtype_next(&type)) {
        if (type.data->visual_id != visual) continue;
        return type.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
               type.data->red_mask == 0xff0000 && type.data->green_mask == 0xff00 &&
               type.data->blue_mask == 0xff;
      }
    }
  }
  return false;
}

// The window's X window when it is a 24 or 32 bit true colour window laid out like a QImage.
std::optional<NativeWindow> TrueColourWindow(QWidget* window) {
  xcb_connection_t* connection = XcbConnection();
  // Unlike winId(), internalWinId() does not create the native window; it gives 0 until there is
  // one.
  if (!connection || !window->internalWinId()) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window->internalWinId());
  const Owned<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
  const Owned<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id),
                                      nullptr),
      &std::free);
  if (!geometry || !attributes || (geometry->depth != 24 && geometry->depth != 32)) {
    return std::nullopt;
  }
  if (!PixelsLikeQImage(connection, attributes->visual, geometry->depth)) return std::nullopt;
  return NativeWindow{connection, id, geometry->depth};
}

uint32_t WindowColourPixel(QWidget* window, uint8_t depth) {
  // At depth 32 the top byte is alpha and is set to opaque, or a compositor could show the
  // background as transparent: 0xf0f0f0 becomes 0xfff0f0f0.
  const uint32_t rgb = window->palette().color(QPalette::Window).rgb() & 0xffffffu;
  return depth == 32 ? rgb | 0xff000000u : rgb;
}

}  // namespace

bool SetMapBackground(QWidget* window) {
  const std::optional<NativeWindow> native = TrueColourWindow(window);
  if (!native) return false;
  // The window as it will paint itself, in device pixels.
  const QImage picture = window->grab().toImage().convertToFormat(
      native->depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  if (picture.isNull()) return false;

  xcb_connection_t* connection = native->connection;
  const xcb_pixmap_t pixmap = xcb_generate_id(connection);
  // The pixmap takes the window's depth because the server rejects a background pixmap of another
  // depth.
  xcb_create_pixmap(connection, native->depth, pixmap, native->id,
                    static_cast<uint16_t>(picture.width()),
                    static_cast<uint16_t>(picture.height()));
  const xcb_gcontext_t context = xcb_generate_id(connection);
  xcb_create_gc(connection, context, pixmap, 0, nullptr);
  // In bands of rows that each fit one request.
  const uint64_t requestBytes = uint64_t{xcb_get_maximum_request_length(connection)} * 4;
  const auto rowBytes = static_cast<uint64_t>(picture.bytesPerLine());
  // The 64 bytes leave room for the request's header. With a limit of 262140 bytes and 800 pixels
  // a row (3200 bytes), 262076 / 3200 gives 81 rows, so 600 rows go in eight bands, the last of
  // 33. At least one row keeps the loop advancing.
  const int bandRows = static_cast<int>(std::max<uint64_t>(1, (requestBytes - 64) / rowBytes));
  for (int top = 0; top < picture.height(); top += bandRows) {
    const int rows = std::min(bandRows, picture.height() - top);
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, context,
                  static_cast<uint16_t>(picture.width()), static_cast<uint16_t>(rows), 0,
                  static_cast<int16_t>(top), 0, native->depth,
                  static_cast<uint32_t>(rows * rowBytes), picture.constScanLine(top));
  }
  xcb_free_gc(connection, context);
  const uint32_t background = pixmap;
  xcb_change_window_attributes(connection, native->id, XCB_CW_BACK_PIXMAP, &background);
  xcb_free_pixmap(connection, pixmap);  // the window keeps it while it is its background
  // xcb only queues requests; this sends them before the caller goes on to show the window.
  xcb_flush(connection);
  return true;
}

void ClearMapBackground(QWidget* window) {
  const std::optional<NativeWindow> native = TrueColourWindow(window);
  if (!native) return;
  const uint32_t pixel = WindowColourPixel(window, native->depth);
  // A background pixel replaces the background pixmap, which drops the window's hold on the
  // picture. What is already drawn stays as it is.
  xcb_change_window_attributes(native->connection, native->id, XCB_CW_BACK_PIXEL, &pixel);
  xcb_flush(native->connection);
}

}  // namespace mendwell::gui
