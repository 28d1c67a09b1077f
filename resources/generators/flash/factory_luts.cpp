// Writes the factory log-correction LUTs of the flash file system: for each
// camera log encoding, a 17-point 3D LUT that turns the log signal into a
// Rec.709 display picture, channel by channel (no gamut change).
//
// Signal scale: the LUT's 0..1 spans the 10-bit video codes 64..940 of the
// signal as it arrives (0 is black, 1 is nominal white), which is how the
// colour pipeline hands the picture to its LUTs. Each curve is the maker's
// published decoding from those codes to scene-linear reflectance (0.18 for
// a grey card), clipped to 0..1 and encoded with the ITU-R BT.709 OETF.
//
// Published curves:
//   S-Log1     Sony S-Log:  y = 0.432699 log10(t + 0.037584) + 0.616596 + 0.03,
//              y the signal in 0..1 of 64..940, reflectance 0.9 t
//   S-Log2     Sony S-Log2: as S-Log1 with t scaled by 155/219, and the
//              linear segment y = 3.53881278538813 t + 0.030001222851889303
//              below y = 0.030001222851889303
//   C-Log      Canon Log:   y = 0.529136 log10(10.1596 t + 1) + 0.0730597,
//              mirrored below y = 0.0730597, reflectance 0.9 t
//   LogC       ARRI Log C (v3) at EI 800, on the full code range (code / 1023):
//              c log10(a x + b) + d above the cut, e x + f below it
// No formula is published for these two; they use the closest documented
// log curve, the Cineon printing-density curve (black code 95, white code
// 685, 0.002 density per code, negative gamma 0.6), which is also the
// published definition of the maker's own log film curve:
//   Cinestyle, RedGamma3
//
// Files: "<dir>/looks/default/log_correction/<name>.lut", one line per
// entry, red, green and blue in 0..1 with six decimals, blue changing
// fastest, then green, then red.

#include "resgen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace
{

constexpr int kPoints = 17;

// The 10-bit code of a signal value in the LUT's scale.
double code_of(double v) { return 64.0 + 876.0 * v; }

double slog1_reflectance(double v) { return 0.9 * (std::pow(10.0, (v - 0.616596 - 0.03) / 0.432699) - 0.037584); }

double slog2_reflectance(double v)
{
    const double knee = 0.030001222851889303;
    double t = v >= knee ? 219.0 * (std::pow(10.0, (v - 0.616596 - 0.03) / 0.432699) - 0.037584) / 155.0
                         : (v - knee) / 3.53881278538813;
    return 0.9 * t;
}

double clog_reflectance(double v)
{
    const double base = 0.0730597;
    double t = v >= base ? (std::pow(10.0, (v - base) / 0.529136) - 1.0) / 10.1596
                         : -(std::pow(10.0, (base - v) / 0.529136) - 1.0) / 10.1596;
    return 0.9 * t;
}

double logc_reflectance(double v)
{
    const double cut = 0.010591, a = 5.555556, b = 0.052272, c = 0.247190, d = 0.385537, e = 5.367655, f = 0.092809;
    double l = code_of(v) / 1023.0;
    return l > e * cut + f ? (std::pow(10.0, (l - d) / c) - b) / a : (l - f) / e;
}

double cineon_reflectance(double v)
{
    const double black = std::pow(10.0, (95.0 - 685.0) * 0.002 / 0.6);
    return (std::pow(10.0, (code_of(v) - 685.0) * 0.002 / 0.6) - black) / (1.0 - black);
}

double bt709_oetf(double l)
{
    l = std::clamp(l, 0.0, 1.0);
    return l < 0.018 ? 4.5 * l : 1.099 * std::pow(l, 0.45) - 0.099;
}

struct curve {
    const char *file;
    const char *title;
    std::function<double(double)> reflectance;
};

bool write_lut(const std::string &dir, const curve &c)
{
    std::string text = std::string("# KT9 factory log correction: ") + c.title + " to Rec.709\n" +
                       "# blue changes fastest, then green, then red\n";
    double out[kPoints];
    for (int i = 0; i < kPoints; ++i)
        out[i] = bt709_oetf(c.reflectance(static_cast<double>(i) / (kPoints - 1)));
    char line[64];
    for (int r = 0; r < kPoints; ++r)
        for (int g = 0; g < kPoints; ++g)
            for (int b = 0; b < kPoints; ++b) {
                snprintf(line, sizeof(line), "%.6f %.6f %.6f\n", out[r], out[g], out[b]);
                text += line;
            }
    return resgen::write_file(dir + "/" + c.file, std::vector<uint8_t>(text.begin(), text.end()));
}

} // namespace

int main(int argc, char **argv)
{
    return resgen::run(argc, argv, [](const std::string &out) {
        const std::string dir = out + "/looks/default/log_correction";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec)
            return false;
        const curve curves[] = {
            {"Cinestyle.lut", "Cinestyle (Cineon curve)", cineon_reflectance},
            {"C-Log.lut", "Canon Log", clog_reflectance},
            {"LogC.lut", "ARRI Log C EI 800", logc_reflectance},
            {"RedGamma3.lut", "RedGamma3 (Cineon curve)", cineon_reflectance},
            {"S-Log1.lut", "Sony S-Log", slog1_reflectance},
            {"S-Log2.lut", "Sony S-Log2", slog2_reflectance},
        };
        for (const curve &c : curves)
            if (!write_lut(dir, c))
                return false;
        return true;
    });
}
