// Writes the demo's clip intro.mp4: 24 frames round the hue wheel, 24 frames a second, 64 x 48.
//   g++ -std=c++20 -I../../.. make-intro.cpp -o make-intro \
//       $(pkg-config --cflags --libs libavformat libavcodec libswscale libavutil) && ./make-intro intro.mp4
#include <cmath>
#include <cstdio>
#include "tests/engine/video/VideoTestClips.h"
using namespace qelt::testing;
int main(int, char** argv) {
    std::vector<Rgb> frames;
    for (int i = 0; i < 24; ++i) {
        const double h = i / 24.0 * 6.0;
        const double x = 1.0 - std::fabs(std::fmod(h, 2.0) - 1.0);
        double r = 0, g = 0, b = 0;
        switch (int(h)) {
            case 0:
                r = 1;
                g = x;
                break;
            case 1:
                r = x;
                g = 1;
                break;
            case 2:
                g = 1;
                b = x;
                break;
            case 3:
                g = x;
                b = 1;
                break;
            case 4:
                r = x;
                b = 1;
                break;
            default:
                r = 1;
                b = x;
        }
        frames.push_back(Rgb{std::uint8_t(r * 255), std::uint8_t(g * 255), std::uint8_t(b * 255)});
    }
    return encodeClip(argv[1], frames, 24, 64, 48) ? 0 : 1;
}
