// Writes the example's sample photos: three 1600x1200 landscape scenes drawn
// procedurally (sky, sun, layered hills, water), as baseline JPEGs.
//   make_sample_photos <output directory>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int width = 1600;
constexpr int height = 1200;

struct Colour {
    double r, g, b;
};

Colour mix(Colour a, Colour b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// sunX is a fraction of the width, sunY and sunRadius are fractions of the height, and seed shifts
// both the ridges and the grain.
struct Scene {
    const char* name;
    Colour skyTop, skyHorizon, sun, hillFar, hillNear, water;
    double sunX, sunY, sunRadius, seed;
};

// A smooth ridge line from a few sine waves; `seed` varies the shape.
double ridge(double x, double base, double amplitude, double seed)
{
    // The weights sum to 1.0, so the ridge stays within base plus or minus amplitude.
    return base + amplitude * (0.55 * std::sin(x * 2.1 + seed) + 0.3 * std::sin(x * 5.3 + seed * 1.7) +
                               0.15 * std::sin(x * 13.1 + seed * 2.3));
}

// Small deterministic grain so the pictures are not flat.
double grain(int x, int y, double seed)
{
    // The coordinates and seed are hashed so the grain repeats exactly between runs. The seed is
    // scaled by 1000 before truncation, so seeds 1, 2 and 3 stay distinct.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                      static_cast<std::uint32_t>(seed * 1000.0) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // The low 16 bits map to [-0.5, 0.5] and are scaled to ±0.015, and the result is added equally
    // to all channels.
    return (static_cast<double>(h & 0xffff) / 65535.0 - 0.5) * 0.03;
}

Colour pixel(const Scene& s, int px, int py)
{
    const double x = static_cast<double>(px) / width;
    const double y = static_cast<double>(py) / height;
    // The horizon lies 62% of the way down. Above it, y/horizon runs the sky gradient; below it,
    // the ratio exceeds 1, mix clamps it, and the water branch overwrites anyway.
    const double horizon = 0.62;
    Colour c = mix(s.skyTop, s.skyHorizon, y / horizon);

    // dx is scaled by the 4:3 aspect ratio so the sun is round, with distance measured in units of
    // the image height.
    const double dx = (x - s.sunX) * width / height;
    const double dy = y - s.sunY;
    const double distance = std::sqrt(dx * dx + dy * dy);
    // Gaussian glow: at three radii, exp(-1) × 0.45 gives roughly a 0.17 blend toward the sun
    // colour.
    c = mix(c, s.sun, std::exp(-std::pow(distance / (s.sunRadius * 3.0), 2.0)) * 0.45);
    if (distance < s.sunRadius) c = mix(c, s.sun, 0.9);

    // Later tests overwrite earlier ones, so the near hill is drawn in front of the far one. The
    // near ridge peaks at 0.60, below the 0.62 horizon, so the water covers both hills.
    if (y > ridge(x, 0.48, 0.05, s.seed)) c = mix(s.hillFar, s.skyHorizon, 0.25);
    if (y > ridge(x, 0.56, 0.04, s.seed + 3.0)) c = s.hillNear;
    if (y > horizon) {
        // depth runs from 0 at the horizon to 1 at the bottom edge.
        const double depth = (y - horizon) / (1.0 - horizon);
        Colour reflected = mix(s.skyHorizon, s.water, 0.5 + 0.5 * depth);
        const double ripple = 0.04 * std::sin(y * 420.0 + std::sin(x * 30.0) * 2.0);
        // The sun's reflected column narrows with depth, from 0.9 sun radii at the horizon to 0.45
        // at the bottom.
        if (std::abs(x - s.sunX) < s.sunRadius * 0.9 * (1.0 - depth * 0.5))
            reflected = mix(reflected, s.sun, 0.35 * (1.0 - depth));
        // ripple ranges over ±0.04, and mix clamps negative values to 0, so ripples only darken.
        c = mix(reflected, {0, 0, 0}, ripple);
    }
    const double g = grain(px, py, s.seed);
    // Channels may leave [0,1] here; writeJpeg clamps them.
    return {c.r + g, c.g + g, c.b + g};
}

bool writeJpeg(const Scene& scene, const std::filesystem::path& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // With the standard error manager, a libjpeg error prints a message and exits the process
    // rather than returning false.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Quality 88, with TRUE forcing baseline-compatible quantization tables.
    jpeg_set_quality(&info, 88, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    // One scanline is generated and written at a time, so only a single row buffer is needed.
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            const Colour c = pixel(scene, x, y);
            // Adding 0.5 rounds to nearest: a channel of 0.5 gives 128.
            row[x * 3 + 0] = static_cast<JSAMPLE>(std::clamp(c.r, 0.0, 1.0) * 255.0 + 0.5);
            row[x * 3 + 1] = static_cast<JSAMPLE>(std::clamp(c.g, 0.0, 1.0) * 255.0 + 0.5);
            row[x * 3 + 2] = static_cast<JSAMPLE>(std::clamp(c.b, 0.0, 1.0) * 255.0 + 0.5);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The fclose result is checked because buffered write errors may only surface on close.
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    std::error_code error;
    // A failure here is ignored and surfaces later as the fopen failure in writeJpeg.
    std::filesystem::create_directories(directory, error);
    const Scene scenes[] = {
        {"dawn",
         {0.16, 0.20, 0.42},
         {0.98, 0.66, 0.45},
         {1.0, 0.93, 0.75},
         {0.35, 0.27, 0.40},
         {0.14, 0.12, 0.20},
         {0.10, 0.16, 0.30},
         0.30,
         0.45,
         0.06,
         1.0},
        {"noon",
         {0.20, 0.45, 0.85},
         {0.72, 0.86, 0.97},
         {1.0, 1.0, 0.95},
         {0.32, 0.52, 0.38},
         {0.14, 0.34, 0.18},
         {0.08, 0.32, 0.48},
         0.70,
         0.16,
         0.05,
         2.0},
        {"dusk",
         {0.10, 0.05, 0.22},
         {0.92, 0.38, 0.30},
         {1.0, 0.55, 0.30},
         {0.30, 0.12, 0.22},
         {0.08, 0.04, 0.10},
         {0.18, 0.08, 0.18},
         0.55,
         0.52,
         0.08,
         3.0},
    };
    // Processing stops at the first scene that cannot be written.
    for (const auto& scene : scenes) {
        const auto path = directory / (std::string(scene.name) + ".jpg");
        if (!writeJpeg(scene, path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
