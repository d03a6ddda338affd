// Makes the thirteen background pictures (1.JPG .. 13.JPG) from procedural
// textures (gradient noise, turbulence, cells, gradients), and the small JPEG
// fixtures of the decoder's tests. Everything is computed from fixed seeds,
// so the same build makes the same files.
//
//   make_pictures pictures OUTDIR   the thirteen pictures
//   make_pictures fixtures OUTDIR   the decoder's test fixtures
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// Cells sizes its grid from Width and Height, not from the size passed to render.
constexpr int Width = 800; // larger than the main window (667 x 449)
constexpr int Height = 600;
constexpr double Pi = 3.14159265358979323846;

// Channels are doubles on the 0..255 scale and stay unclamped until render rounds them.
struct Color {
    double r, g, b;
};

// Linear blend from a at t=0 to b at t=1, t clamped first so 1.4 gives b;
// mix({0,0,0},{200,100,50},0.25) gives {50,25,12.5}.
Color mix(Color a, Color b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
// Multiplies every channel; factors above 1 brighten and may pass 255, which render clamps.
Color scale(Color c, double f) {
    return {c.r * f, c.g * f, c.b * f};
}
// The quintic fade 6t^5 - 15t^4 + 10t^3: 0 at 0, 0.5 at 0.5 and 1 at 1, with flat first and second
// derivatives at both ends, so adjoining lattice cells join without creases.
double smooth(double t) {
    return t * t * t * (t * (t * 6 - 15) + 10);
}

// Gradient noise on a lattice, in about [-1, 1].
class Noise {
  public:
    // Seeded mt19937, so a seed always gives the same permutation and gradients: 0..255 shuffled,
    // and 256 unit gradients at uniform angles.
    explicit Noise(unsigned seed) {
        std::mt19937 rng(seed);
        for (int i = 0; i < 256; ++i)
            perm_[i] = i;
        std::shuffle(perm_.begin(), perm_.begin() + 256, rng);
        for (int i = 0; i < 256; ++i)
            perm_[256 + i] = perm_[i];
        std::uniform_real_distribution<double> angle(0, 2 * Pi);
        for (auto& g : grad_) {
            const double a = angle(rng);
            g = {std::cos(a), std::sin(a)};
        }
    }
    // Splits the point into lattice cell (xi, yi) and offset (fx, fy), hashes each of the four
    // corners through the permutation to a gradient, dots it with the offset from that corner and
    // blends the four with the fade curve; the & 255 makes the pattern repeat every 256 units, and
    // std::floor keeps negative coordinates in the right cell.
    double operator()(double x, double y) const {
        const int xi = int(std::floor(x)), yi = int(std::floor(y));
        const double fx = x - xi, fy = y - yi;
        auto dot = [&](int dx, int dy) {
            const auto& g = grad_[perm_[(perm_[(xi + dx) & 255] + yi + dy) & 255]];
            return g[0] * (fx - dx) + g[1] * (fy - dy);
        };
        const double u = smooth(fx), v = smooth(fy);
        const double a = dot(0, 0) + u * (dot(1, 0) - dot(0, 0));
        const double b = dot(0, 1) + u * (dot(1, 1) - dot(0, 1));
        // The blended value stays within about half the square root of two; multiplying by 1.41
        // stretches it toward -1..1.
        return (a + v * (b - a)) * 1.41;
    }
    // Fractal sum of octaves, about [-1, 1].
    double fbm(double x, double y, int octaves) const {
        double sum = 0, amp = 1, norm = 0;
        for (int i = 0; i < octaves; ++i) {
            sum += amp * (*this)(x, y);
            norm += amp;
            amp *= 0.5;
            x = x * 2 + 17.3;
            y = y * 2 + 5.1;
        }
        return sum / norm;
    }
    // Sum of absolute octaves, [0, about 1].
    double turbulence(double x, double y, int octaves) const {
        double sum = 0, amp = 1, norm = 0;
        for (int i = 0; i < octaves; ++i) {
            sum += amp * std::fabs((*this)(x, y));
            norm += amp;
            amp *= 0.5;
            x = x * 2 + 3.7;
            y = y * 2 + 11.9;
        }
        return sum / norm;
    }

  private:
    std::array<int, 512> perm_{};
    std::array<std::array<double, 2>, 256> grad_{};
};

// Distances to the nearest and second-nearest of random points, one per cell
// of a grid of the given size (in pixels).
class Cells {
  public:
    // One random point per grid cell at a uniform offset inside it, cell given in pixels; with
    // cell 46, 800/46 truncates to 17 and 600/46 to 13, so the grid is 20 x 16 points.
    Cells(unsigned seed, double cell) : cell_(cell) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0, 1);
        cols_ = int(Width / cell) + 3;
        rows_ = int(Height / cell) + 3;
        points_.resize(std::size_t(cols_ * rows_));
        for (auto& p : points_)
            p = {u(rng), u(rng)};
    }
    // Searches the 5 x 5 block of cells around the one holding (x, y) and returns f1 <= f2, the
    // two smallest distances in cell units, and id, the index of the nearest point's cell. Cells
    // outside the grid are skipped; if all are, f1 and f2 stay 1e9 and id 0. f2 - f1 is near 0 on
    // the border between two points, which the textures darken into seams.
    void nearest(double x, double y, double& f1, double& f2, int& id) const {
        const double gx = x / cell_, gy = y / cell_;
        const int cx = int(gx), cy = int(gy);
        f1 = f2 = 1e9;
        id = 0;
        for (int j = cy - 2; j <= cy + 2; ++j)
            for (int i = cx - 2; i <= cx + 2; ++i) {
                if (i < 0 || j < 0 || i >= cols_ || j >= rows_)
                    continue;
                const auto& p = points_[std::size_t(j * cols_ + i)];
                const double d = std::hypot(gx - (i + p[0]), gy - (j + p[1]));
                // A new nearest point pushes the old one to runner-up, so f2 stays the second
                // smallest.
                if (d < f1) {
                    f2 = f1;
                    f1 = d;
                    id = j * cols_ + i;
                } else if (d < f2) {
                    f2 = d;
                }
            }
    }

  private:
    double cell_;
    int cols_ = 0, rows_ = 0;
    std::vector<std::array<double, 2>> points_;
};

using Texture = std::function<Color(double x, double y)>;

// Samples are row-major, components bytes per pixel: 3 for RGB, 1 for grey.
struct Image {
    int width, height, components;
    std::vector<std::uint8_t> samples;
};

Image render(int w, int h, const Texture& texture) {
    Image img{w, h, 3, std::vector<std::uint8_t>(std::size_t(w) * h * 3)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Color c = texture(x, y);
            std::uint8_t* p = &img.samples[(std::size_t(y) * w + x) * 3];
            p[0] = std::uint8_t(std::clamp(c.r, 0.0, 255.0) + 0.5);
            p[1] = std::uint8_t(std::clamp(c.g, 0.0, 255.0) + 0.5);
            p[2] = std::uint8_t(std::clamp(c.b, 0.0, 255.0) + 0.5);
        }
    return img;
}

// The defaults are those of the thirteen pictures: quality 80, baseline Huffman coding, 4:2:0.
struct JpegSettings {
    int quality = 80;
    bool progressive = false;
    bool arithmetic = false;
    int sampling = 2; // horizontal and vertical luma sampling: 2 is 4:2:0, 1 is 4:4:4
    // restartRows is the number of MCU rows between restart markers; 0 writes none.
    int restartRows = 0;
    std::string comment;
};

// Returns false only when the file cannot be opened or closed; libjpeg's standard error handler
// ends the process on a fatal error, so the compress calls report nothing here.
bool writeJpeg(const std::string& path, const Image& img, const JpegSettings& s) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::perror(path.c_str());
        return false;
    }
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, out);
    c.image_width = JDIMENSION(img.width);
    c.image_height = JDIMENSION(img.height);
    c.input_components = img.components;
    // Only 1 and 3 components are used here; any other count would be described as RGB.
    c.in_color_space = img.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // jpeg_set_defaults needs the colour space set first and resets the settings below, so it must
    // sit between them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, s.quality, TRUE);
    // Optimised Huffman tables apply only to Huffman coding, so they are off when arithmetic
    // coding is chosen.
    c.optimize_coding = s.arithmetic ? FALSE : TRUE;
    c.dct_method = JDCT_ISLOW;
    // Only the luma factors change and chroma keeps factor 1 from the defaults, so sampling 2
    // halves chroma resolution both ways (4:2:0) and 1 keeps it whole (4:4:4).
    if (img.components == 3) {
        c.comp_info[0].h_samp_factor = s.sampling;
        c.comp_info[0].v_samp_factor = s.sampling;
    }
    c.restart_in_rows = s.restartRows;
    c.arith_code = s.arithmetic ? TRUE : FALSE;
    // jpeg_simple_progression builds its scan script from the components already set, so it
    // follows them.
    if (s.progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // libjpeg accepts extra markers only after jpeg_start_compress and before the first scanline.
    if (!s.comment.empty())
        jpeg_write_marker(&c, JPEG_COM, reinterpret_cast<const JOCTET*>(s.comment.data()),
                          unsigned(s.comment.size()));
    while (c.next_scanline < c.image_height) {
        // jpeg_write_scanlines takes a non-const row pointer; each row starts at next_scanline *
        // width * components bytes.
        JSAMPROW row = const_cast<JSAMPROW>(
            &img.samples[std::size_t(c.next_scanline) * img.width * img.components]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The fclose result also reports a write error still buffered in the stream.
    return std::fclose(out) == 0;
}

// ---- the thirteen pictures ---------------------------------------------------

Color blueMarble(double x, double y) {
    // Static, so each texture builds its noise once across all 480000 pixel calls (800 x 600);
    // later textures use the same pattern.
    static const Noise n(101);
    const double t = n.turbulence(x / 160, y / 160, 6);
    // The exponent 0.35 lifts |sin| toward 1 everywhere except near its zeros, leaving thin dark
    // lines that the turbulence bends into veins.
    const double veins = std::pow(std::fabs(std::sin((x * 0.6 + y * 0.8) / 70 + t * 7)), 0.35);
    const Color base = mix({150, 172, 212}, {196, 210, 236}, 0.5 + 0.5 * n.fbm(x / 90, y / 90, 4));
    // veins 0 gives 80% of the base colour, veins 1 the base itself.
    return mix(scale(base, 0.80), base, veins);
}

Color greenGarnet(double x, double y) {
    static const Noise n(202);
    static const Cells cells(203, 46);
    double f1, f2;
    int id;
    // The lookup point moves by noise of up to 8 pixels so crystal borders wobble; swapping x and
    // y in the second call gives an independent shift.
    cells.nearest(x + 8 * n(x / 40, y / 40), y + 8 * n(y / 40, x / 40), f1, f2, id);
    const double facet = 0.5 + 0.5 * std::sin(id * 12.9898); // each crystal its own shade
    // f2 - f1 is 0 on a border; times 7, pixels within 1/7 of a cell of it darken, down to 84%.
    const double edge = std::clamp((f2 - f1) * 7, 0.0, 1.0); // dark seams between crystals
    Color c = mix({138, 184, 142}, {184, 218, 176}, facet);
    c = mix(scale(c, 0.84), c, edge);
    // 1 - f1 is 1 at a crystal's point and its fourth power falls off quickly, so the glint stays
    // small.
    return mix(c, {205, 230, 200}, 0.25 * std::pow(1 - f1, 4)); // a glint in each centre
}

Color redRock(double x, double y) {
    static const Noise n(303);
    // 1 - |fbm| peaks where the noise crosses zero, giving ridges, stretched horizontally by
    // dividing x by 220 and y by 140.
    const double ridge = 1 - std::fabs(n.fbm(x / 220, y / 140, 5));
    const double grain = n.fbm(x / 6, y / 6, 2);
    // sin(y / 23) repeats about every 144 pixels, giving horizontal bands bent by slow noise.
    const double strata = 0.5 + 0.5 * std::sin(y / 23 + 3 * n.fbm(x / 300, y / 300, 3));
    Color c = mix({62, 20, 16}, {118, 44, 30}, ridge * 0.7 + strata * 0.3);
    // grain changes brightness by up to about 10% either way.
    return scale(c, 1 + 0.10 * grain);
}

Color blueStone(double x, double y) {
    static const Noise n(404);
    static const Noise speck(405);
    const double body = 0.5 + 0.5 * n.fbm(x / 120, y / 120, 5);
    // Noise at a 2.3-pixel scale; only its extremes, above 0.55 or below -0.6, become grains, so
    // most pixels keep the body colour.
    const double s = speck(x / 2.3, y / 2.3);
    Color c = mix({150, 164, 190}, {192, 202, 222}, body);
    if (s > 0.55)
        c = scale(c, 0.86); // dark grains
    else if (s < -0.6)
        c = mix(c, {235, 240, 248}, 0.5); // light grains
    return c;
}

Color yellowSatin(double x, double y) {
    static const Noise n(505);
    const double warp = n.fbm(x / 260, y / 260, 3);
    // The folds run diagonally; cubing narrows the bright part of each into a thin sheen.
    const double fold = 0.5 + 0.5 * std::sin((x * 0.45 + y) / 55 + warp * 4.5);
    const double sheen = std::pow(fold, 3);
    return mix({222, 204, 128}, {252, 244, 196}, 0.25 + 0.75 * sheen);
}

Color pinkMarble(double x, double y) {
    static const Noise n(606);
    const double t = n.turbulence(x / 180, y / 180, 6);
    // The exponent 0.25 lifts |sin| closer to 1 than blueMarble's, so the lines are thinner, and
    // they are light because mix starts from the light pink.
    const double veins = std::pow(std::fabs(std::sin((x * 0.9 - y * 0.45) / 60 + t * 8)), 0.25);
    const Color base = mix({92, 36, 58}, {124, 54, 82}, 0.5 + 0.5 * n.fbm(x / 110, y / 110, 4));
    return mix({168, 96, 124}, base, veins); // light pink veins on a dark rose body
}

Color woodPanelling(double x, double y) {
    static const Noise n(707);
    constexpr double Plank = 100;
    // plank runs 0..7 across the 800 pixels; px is the position within the plank.
    const int plank = int(x / Plank);
    const double px = std::fmod(x, Plank);
    // Rings around a centre far to the side of each plank, stretched along it.
    const double cx = -140.0 + 37 * plank, cy = 97.0 * plank;
    // Dividing the y offset by 9 stretches the rings along the plank; fbm wobbles them by up to
    // about 6 units.
    const double d = std::hypot(px - cx, (y - cy) / 9) + 6 * n.fbm(x / 40, y / 160, 4);
    // d / 3.2 gives rings about 20 units apart; squaring narrows the dark part of each.
    const double ring = std::pow(0.5 + 0.5 * std::sin(d / 3.2), 2);
    Color c = mix({214, 170, 118}, {184, 134, 86}, ring * 0.8);
    // Each plank gets its own brightness offset of up to 4%, and fine streaks add up to 5%.
    c = scale(c, 1 + 0.05 * n(x / 3, y / 40) + 0.04 * std::sin(plank * 2.7));
    // px < 2 or px > 99 darkens x = 99, 100 and 101 around each boundary to 62%, a three-pixel
    // groove.
    if (px < 2 || px > Plank - 1)
        c = scale(c, 0.62); // the groove between planks
    return c;
}

Color blueLeather(double x, double y) {
    static const Noise n(808);
    // Cells of 9 pixels give a fine pebbled grain, creased where f2 - f1 is under 1/3.2.
    static const Cells cells(809, 9);
    double f1, f2;
    int id;
    cells.nearest(x, y, f1, f2, id);
    const double crease = std::clamp((f2 - f1) * 3.2, 0.0, 1.0);
    Color c = mix({132, 152, 200}, {166, 184, 226}, 0.5 + 0.5 * n.fbm(x / 150, y / 150, 4));
    c = mix(scale(c, 0.88), c, crease);
    // A last 2.5% of pixel-scale noise roughens the surface.
    return scale(c, 1 + 0.025 * n(x / 1.7, y / 1.7));
}

Color yellowClay(double x, double y) {
    static const Noise n(909);
    static const Cells cells(910, 70);
    double f1, f2;
    int id;
    // The lookup is warped by up to 14 pixels so cracks are irregular; the 9 offsets the second
    // noise call from the first.
    const double wx = x + 14 * n(x / 60, y / 60), wy = y + 14 * n(y / 60 + 9, x / 60);
    cells.nearest(wx, wy, f1, f2, id);
    // Times 25, only pixels within 1/25 of a 70-pixel cell of a border, under 3 pixels, darken, to
    // 78%.
    const double crack = std::clamp((f2 - f1) * 25, 0.0, 1.0); // fine dry cracks
    Color c = mix({206, 176, 112}, {232, 208, 146}, 0.5 + 0.5 * n.fbm(x / 90, y / 90, 5));
    c = scale(c, 1 + 0.04 * n(x / 2.5, y / 2.5));
    return mix(scale(c, 0.78), c, crack);
}

Color lightLeather(double x, double y) {
    static const Noise n(1010);
    // As blueLeather, with 8-pixel cells, a slightly weaker crease and lighter colours.
    static const Cells cells(1011, 8);
    double f1, f2;
    int id;
    cells.nearest(x, y, f1, f2, id);
    const double crease = std::clamp((f2 - f1) * 3.0, 0.0, 1.0);
    Color c = mix({208, 184, 150}, {236, 220, 194}, 0.5 + 0.5 * n.fbm(x / 170, y / 170, 4));
    c = mix(scale(c, 0.90), c, crease);
    return scale(c, 1 + 0.02 * n(x / 1.6, y / 1.6));
}

Color blueDrops(double x, double y) {
    struct Drop {
        double x, y, r;
    };
    // Drawn once from seed 1111: 140 centres anywhere in the picture and radii from 5 to 27
    // pixels; raising the uniform value to the power 2.5 makes small drops common, the median
    // radius being about 5 + 22 * 0.177, or 8.9.
    static const std::vector<Drop> drops = [] {
        std::mt19937 rng(1111);
        std::uniform_real_distribution<double> ux(0, Width), uy(0, Height), ur(0, 1);
        std::vector<Drop> v;
        for (int i = 0; i < 140; ++i)
            v.push_back({ux(rng), uy(rng), 5 + 22 * std::pow(ur(rng), 2.5)});
        return v;
    }();
    static const Noise n(1112);
    Color c = mix({162, 192, 230}, {196, 218, 242}, 0.5 + 0.5 * n.fbm(x / 200, y / 200, 3));
    for (const Drop& d : drops) {
        // Offsets in units of the drop's radius, so r2 < 1 is inside the drop; every drop is
        // tested at every pixel, and later drops draw over earlier ones.
        const double dx = (x - d.x) / d.r, dy = (y - d.y) / d.r;
        const double r2 = dx * dx + dy * dy;
        if (r2 < 1) {
            // A lens: darker towards the bottom right, a highlight at the top left.
            const double shade = 0.5 + 0.35 * (dx + dy) / 1.414;
            c = mix(c, scale(c, 0.80), shade * 0.8);
            // The highlight is centred 0.4 radii up and left, 0.28 radii across, white at its
            // centre and fading to nothing at its edge.
            const double hl = std::hypot(dx + 0.4, dy + 0.4);
            if (hl < 0.28)
                c = mix(c, {245, 250, 255}, 1 - hl / 0.28);
            // r2 above 0.8 is the outer tenth or so of the radius, since the square root of 0.8 is
            // about 0.894.
            if (r2 > 0.8)
                c = scale(c, 0.90); // the rim
        } else if (r2 < 1.35 && dx + dy > 0) {
            c = scale(c, 0.95); // the drop's shadow
        }
    }
    return c;
}

Color purpleBlue(double x, double y) {
    static const Noise n(1212);
    // t runs from 0 at the top left to 1 at the bottom right, x weighing more than y, shifted by
    // noise of up to 0.15.
    const double t = (x / Width) * 0.6 + (y / Height) * 0.4 + 0.15 * n.fbm(x / 250, y / 250, 4);
    Color c = mix({176, 150, 212}, {142, 164, 226}, t);
    // The +40 moves this noise away from t's, so the clouds do not follow the gradient's wobble.
    const double cloud = 0.5 + 0.5 * n.fbm(x / 90 + 40, y / 90, 5);
    return mix(c, {206, 196, 236}, 0.35 * cloud);
}

Color sky(double x, double y) {
    static const Noise n(1313);
    // The sky lightens from the top of the picture to the bottom.
    Color c = mix({128, 172, 232}, {200, 222, 246}, y / Height);
    // cover drops by 0.25 from top to bottom and the 0.15 bias favours cloud; cloud is full
    // wherever cover reaches 1/2.2, about 0.45.
    const double cover = n.fbm(x / 230, y / 110, 6) + 0.15 - 0.25 * (y / Height);
    const double cloud = std::clamp(cover * 2.2, 0.0, 1.0);
    // Clouds are white where cover is high and greyer where it is low, with finer noise for
    // detail.
    const Color white = mix({250, 252, 255}, {206, 214, 228},
                            std::clamp(-cover * 0.5 + 0.5 * n.fbm(x / 60, y / 60, 3), 0.0, 1.0));
    return mix(c, white, cloud);
}

// The array order sets the file numbers, blueMarble 1.JPG to sky 13.JPG; the first failure returns
// 1 and leaves earlier files written.
int makePictures(const std::string& dir) {
    const std::array<Texture, 13> textures = {
        blueMarble,  greenGarnet, redRock,      blueStone, yellowSatin, pinkMarble, woodPanelling,
        blueLeather, yellowClay,  lightLeather, blueDrops, purpleBlue,  sky};
    for (std::size_t i = 0; i < textures.size(); ++i) {
        const std::string path = dir + "/" + std::to_string(i + 1) + ".JPG";
        if (!writeJpeg(path, render(Width, Height, textures[i]), JpegSettings{}))
            return 1;
    }
    return 0;
}

// ---- the decoder's fixtures --------------------------------------------------

Image fixtureImage(int w, int h, int components) {
    // A local noise with the same seed each call, so every fixture shows the same pattern at its
    // own size.
    const Noise n(4242);
    Image rgb = render(w, h, [&](double x, double y) {
        // Red on the left to blue on the right, mixed toward yellow by noise.
        const Color a = mix({230, 40, 30}, {20, 90, 220}, x / w);
        return mix(a, {250, 230, 40}, 0.5 + 0.5 * n.fbm(x / 20, y / 20, 4));
    });
    if (components == 3)
        return rgb;
    Image grey{w, h, 1, std::vector<std::uint8_t>(std::size_t(w) * h)};
    // Luma with integer weights 3:6:1 over 10; the largest result is 255 * 10 / 10 = 255, so it
    // fits a byte.
    for (std::size_t i = 0; i < grey.samples.size(); ++i)
        grey.samples[i] = std::uint8_t(
            (rgb.samples[i * 3] * 3 + rgb.samples[i * 3 + 1] * 6 + rgb.samples[i * 3 + 2]) / 10);
    return grey;
}

// The CRC-32 that PNG chunks use, bit by bit with the reflected polynomial; 0u - (crc & 1u) is all
// ones when the low bit is set and 0 otherwise, so the XOR needs no branch, and the ~ at both ends
// gives the usual inversion.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small real PNG (grey, stored without compression), for a file that is a
// PNG under a .JPG name.
bool writePng(const std::string& path, int w, int h) {
    // Each row is filter byte 0 then w grey samples ramping from 0 at x = 0 to 255 at x = w - 1;
    // max(1, w - 1) avoids dividing by zero when w is 1.
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0); // filter: none
        for (int x = 0; x < w; ++x)
            raw.push_back(std::uint8_t((x * 255) / std::max(1, w - 1)));
    }
    // zlib header bytes 0x78 0x01, then a deflate block header 0x01 that marks a final block of
    // type stored.
    std::vector<std::uint8_t> z = {0x78, 0x01, 0x01}; // one final stored block
    // LEN little-endian, then its complement NLEN; a stored block holds at most 65535 bytes, and
    // 16 x 8 gives 8 * (1 + 16) = 136.
    z.push_back(std::uint8_t(raw.size() & 255));
    z.push_back(std::uint8_t(raw.size() >> 8));
    z.push_back(std::uint8_t(~raw.size() & 255));
    z.push_back(std::uint8_t((~raw.size() >> 8) & 255));
    z.insert(z.end(), raw.begin(), raw.end());
    // Adler-32 of the uncompressed bytes, written big-endian, closes the zlib stream.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t adler = (b << 16) | a;
    for (int s = 24; s >= 0; s -= 8)
        z.push_back(std::uint8_t(adler >> s));

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // A PNG chunk: 4-byte big-endian data length, 4-byte type, data, then a CRC over type and data
    // but not length.
    auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        for (int s = 24; s >= 0; s -= 8)
            png.push_back(std::uint8_t(data.size() >> s));
        std::vector<std::uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        const std::uint32_t crc = crc32(body.data(), body.size());
        for (int s = 24; s >= 0; s -= 8)
            png.push_back(std::uint8_t(crc >> s));
    };
    // IHDR holds width and height big-endian, then bit depth 8, colour type 0 (grey) and 0 for
    // compression, filter and interlace.
    std::vector<std::uint8_t> ihdr;
    for (int v : {w, h})
        for (int s = 24; s >= 0; s -= 8)
            ihdr.push_back(std::uint8_t(v >> s));
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0}); // 8-bit grey
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    // ok is taken before fclose so the file is closed either way, and a short write or a failed
    // close both give false.
    const bool ok = std::fwrite(png.data(), 1, png.size(), out) == png.size();
    return std::fclose(out) == 0 && ok;
}

int makeFixtures(const std::string& dir) {
    struct Fixture {
        const char* name;
        int w, h, components;
        JpegSettings settings;
    };
    JpegSettings s420;
    JpegSettings s444;
    s444.sampling = 1;
    JpegSettings progressive;
    progressive.progressive = true;
    JpegSettings restart;
    restart.restartRows = 1;
    JpegSettings comment;
    comment.comment = "A comment marker the decoder skips";
    JpegSettings arithmetic;
    arithmetic.arithmetic = true;
    // Most sizes are not multiples of the MCU, leaving partial blocks at the right and bottom: 123
    // x 77 at 4:2:0 needs 8 x 5 MCUs of 16 x 16, and grey 97 x 61 needs 13 x 8 blocks of 8 x 8.
    const Fixture fixtures[] = {
        {"sub420.jpg", 123, 77, 3, s420},
        {"sub444.jpg", 123, 77, 3, s444},
        {"progressive.jpg", 96, 64, 3, progressive},
        {"grey.jpg", 97, 61, 1, s420},
        {"restart.jpg", 80, 48, 3, restart},
        {"comment.jpg", 64, 40, 3, comment},
        {"arithmetic.jpg", 72, 40, 3, arithmetic},
    };
    for (const Fixture& f : fixtures)
        if (!writeJpeg(dir + "/" + f.name, fixtureImage(f.w, f.h, f.components), f.settings))
            return 1;
    // The PNG is written last, and 0 comes back only if every file was written.
    return writePng(dir + "/png_renamed.JPG", 16, 8) ? 0 : 1;
}

} // namespace

// Exit codes: 0 when all files are written, 1 when one fails, 2 for wrong arguments; OUTDIR must
// already exist, since nothing here creates it.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "pictures") == 0)
        return makePictures(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "fixtures") == 0)
        return makeFixtures(argv[2]);
    std::fprintf(stderr, "usage: %s pictures|fixtures OUTDIR\n", argv[0]);
    return 2;
}
