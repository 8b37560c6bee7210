/*
 * Builds a striped RGB PNG in memory, byte by byte, without an image or compression library.
 * productPng derives size, colour and pattern from its arguments, fills the raw rows, wraps them
 * in a zlib stream and frames the result as chunks. Nothing else feeds in, so the same three
 * values give the same picture.
 */
#include "pngimage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace demosite {

namespace {

uint32_t crc32(const std::string &data, size_t from)
{
    static uint32_t table[256];
    // The initialiser of a static local runs once even when threads race here, so the table is
    // full before the loop below reads it.
    static const bool ready = [] {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320U ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return true;
    }();
    (void)ready;
    uint32_t c = 0xffffffffU;
    for (size_t i = from; i < data.size(); ++i)
        c = table[(c ^ static_cast<uint8_t>(data[i])) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffU;
}

void putU32(std::string &out, uint32_t v)
{
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

// The length counts the body alone, but the checksum covers type and body, which is why typeAt is
// taken after the length is written.
void putChunk(std::string &out, const char *type, const std::string &body)
{
    putU32(out, static_cast<uint32_t>(body.size()));
    const size_t typeAt = out.size();
    out.append(type, 4);
    out += body;
    putU32(out, crc32(out, typeAt));
}

// zlib stream of stored deflate blocks: no compressor needed, size is predictable.
std::string storedZlib(const std::string &raw)
{
    std::string out("\x78\x01", 2);
    size_t pos = 0;
    // The body runs at least once, so empty input still yields the final block a deflate stream
    // needs. The length field has 16 bits: 70000 bytes become blocks of 65535 and 4465.
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<char>(n & 0xff));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(~n & 0xff));
        out.push_back(static_cast<char>((~n >> 8) & 0xff));
        out.append(raw, pos, n);
        pos += n;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putU32(out, (b << 16) | a);
    return out;
}

} // namespace

std::string productPng(int productId, int variant, int targetBytes)
{
    // 4:3 RGB picture whose raw size is close to the target.
    const double pixels = std::max(48.0, targetBytes / 3.0);
    // For targetBytes 30000, 10000 pixels give height 86 and width 116, and 86 rows of 349 bytes
    // make 30014. Tiny or negative targets end at 8 by 6.
    const int height = std::max(6, static_cast<int>(std::sqrt(pixels * 3.0 / 4.0)));
    const int width = std::max(8, static_cast<int>(pixels / height));

    uint32_t seed = static_cast<uint32_t>(productId) * 2654435761U + static_cast<uint32_t>(variant) * 40503U;
    seed ^= seed >> 13;
    const uint8_t base[3]
        = {static_cast<uint8_t>(seed), static_cast<uint8_t>(seed >> 8), static_cast<uint8_t>(seed >> 16)};
    const int stripes = 2 + static_cast<int>((seed >> 24) % 6);
    const bool vertical = (seed >> 29) & 1;

    std::string raw;
    raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0'); // filter: none
        for (int x = 0; x < width; ++x) {
            const int along = vertical ? x * stripes / width : y * stripes / height;
            const bool light = along % 2 == 0;
            for (int c = 0; c < 3; ++c) {
                // Light values are 128 to 255 and dark ones 0 to 85, so the stripes differ
                // whatever the colour.
                const int v = light ? base[c] / 2 + 128 : base[c] / 3;
                raw.push_back(static_cast<char>(v));
            }
        }
    }

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putU32(header, static_cast<uint32_t>(width));
    putU32(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", storedZlib(raw));
    putChunk(png, "IEND", std::string());
    return png;
}

} // namespace demosite
