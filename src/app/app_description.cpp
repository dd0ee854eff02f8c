/*
 * Gathers the application's fixed facts in one place: build_app_description fills the identity and
 * window records from the header's constants and points them at an icon that window_icon draws in
 * code. version_text joins the same constants without needing the description, and
 * is_granted_shell_service looks a name up in the bridge contract's table.
 */
#include "app/app_description.h"

#include "app/bridge_contract.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vellix::app {

namespace {

// The window icon: a 32 x 32 RGBA image, an ember-coloured rounded square with a light "V".
const std::array<unsigned char, 32 * 32 * 4>& window_icon() {
  // The pixels are drawn on the first call and kept in a static, so the pointer handed out in the
  // description stays valid until the program exits.
  static const auto pixels = [] {
    std::array<unsigned char, 32 * 32 * 4> rgba{};
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        unsigned char* px = &rgba[(y * 32 + x) * 4];
        // dx and dy measure how far a pixel lies beyond an inner square reaching 10 from the
        // centre at 15.5. Pixel (0,15) has dx 5.5 and dy 0 and is inside; the corner (0,0) has 5.5
        // for both, a distance of about 7.8, and is cut off.
        const double dx = std::max(0.0, std::abs(x - 15.5) - 10.0);
        const double dy = std::max(0.0, std::abs(y - 15.5) - 10.0);
        const bool inside = std::hypot(dx, dy) <= 5.5;
        // Two strokes of the "V": from (9,8) and (23,8) down to (16,24).
        const double t = std::clamp((y - 8.0) / 16.0, 0.0, 1.0);
        // Halfway down, at y = 16, t is 0.5 and the strokes are centred on 12.5 and 19.5,
        // colouring x 11 to 13 and 18 to 20.
        const double left = 9.0 + 7.0 * t, right = 23.0 - 7.0 * t;
        const bool stroke = y >= 8 && y <= 24 && (std::abs(x + 0.5 - left) < 2.0 || std::abs(x + 0.5 - right) < 2.0);
        // Pixels outside keep the zeros of the initialised array and so stay fully transparent.
        if (!inside) continue;
        px[0] = stroke ? 0xFB : 0xE0;
        px[1] = stroke ? 0xF1 : 0x6C;
        px[2] = stroke ? 0xE6 : 0x2F;
        px[3] = 0xFF;
      }
    }
    return rgba;
  }();
  return pixels;
}

}  // namespace

AppDescription build_app_description() {
  AppDescription description{
      .identity =
          {
              .product_name = std::string(kProductName),
              .version = std::string(kVersion),
              .identifier = std::string(kApplicationId),
              .package_name = std::string(kPackageName),
              .package_description = "Vellix Editor",
              .website = std::string(kWebsite),
              .copyright = std::string(kCopyright),
          },
      .window =
          {
              .label = "main",
              .title = "Vellix Editor",
              .title_text_hidden = true,
              .url = "index.html",
              .width = 1480,
              .height = 920,
              // Small enough for half of a 1366 x 768 screen, tiled side by side, under a panel.
              .min_width = 640,
              .min_height = 480,
              .resizable = true,
              .maximizable = true,
              .minimizable = true,
              .closable = true,
              .zoom_hotkeys = false,
          },
      .icon_rgba = window_icon().data(),
      .icon_size = 32,
  };
  return description;
}

// The licence constant holds a line break of its own, so the text has four lines.
std::string version_text() {
  return std::string(kPackageName) + " (" + std::string(kProductName) + ") " + std::string(kVersion) + "\n" +
         std::string(kCopyright) + "\n" + std::string(kLicenseLine) + "\n";
}

// The whole name must match an entry exactly, including case; a prefix is not enough.
bool is_granted_shell_service(std::string_view name) {
  // The shell services of contract/bridge.json.
  return std::any_of(std::begin(contract::kShellServices), std::end(contract::kShellServices),
                     [&](const contract::ShellServiceEntry& service) { return service.name == name; });
}

}  // namespace vellix::app
