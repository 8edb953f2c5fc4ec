// Build tool: draws the application icon (three stacked crates on a teal tile) as one PNG per size.
//
//   tarvik-draw-icon OUT_DIR SIZE...   writes OUT_DIR/icon-SIZE.png
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The y axis points down, so the arcs run clockwise from the top right corner, and cairo joins
// each to the next with a straight edge. The new sub-path keeps a line from being drawn from an
// earlier point.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Drawn on a 256-unit canvas and scaled, so every size has the same shapes.
void draw(cairo_t* cr, int size) {
  // At size 64 the factor is 0.25, so the 240-unit tile becomes 60 pixels wide.
  cairo_scale(cr, size / 256.0, size / 256.0);
  cairo_pattern_t* tile = cairo_pattern_create_linear(0, 0, 0, 256);
  cairo_pattern_add_color_stop_rgb(tile, 0, 0.078, 0.569, 0.525);
  cairo_pattern_add_color_stop_rgb(tile, 1, 0.039, 0.400, 0.369);
  roundedRect(cr, 8, 8, 240, 240, 48);
  cairo_set_source(cr, tile);
  cairo_fill(cr);
  // The context holds its own reference to the pattern; this drops ours.
  cairo_pattern_destroy(tile);

  // Top left corners. The lower crates span 44 to 122 and 134 to 212, and the upper one is centred
  // over them at 128.
  const double crates[][2] = {{44, 132}, {134, 132}, {89, 48}};
  for (const auto& at : crates) {
    roundedRect(cr, at[0], at[1], 78, 78, 10);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    // 29 + 20 + 29 = 78, so the strip sits in the middle.
    cairo_rectangle(cr, at[0] + 29, at[1], 20, 28);
    cairo_set_source_rgb(cr, 0.961, 0.620, 0.043);
    cairo_fill(cr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT_DIR SIZE...\n", argv[0]);
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    draw(cr, size);
    cairo_destroy(cr);
    const std::string path = std::string(argv[1]) + "/icon-" + std::to_string(size) + ".png";
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    // Released before the check so that the failing path frees it too.
    cairo_surface_destroy(surface);
    if (!ok) {
      std::fprintf(stderr, "tarvik-draw-icon: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
