// The choice of deflate library for binary Guides: zlib and libdeflate at the same levels on the same texts,
// compressed size and time of packing and unpacking each. Built and run by bench/deflate_choice.sh.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    // Elapsed wall time in seconds, as a double, so runs well under a millisecond still show.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::vector<unsigned char> ZlibDeflate(const std::string& in, int level)
{
    z_stream z{};
    // Negative window bits give raw deflate with no zlib header or checksum, the format
    // libdeflate_deflate_compress writes, so the two sizes compare like for like.
    deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the most the output can need, so one deflate call with Z_FINISH finishes the
    // text; the vector is then cut to total_out.
    std::vector<unsigned char> out(deflateBound(&z, uLong(in.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

void ZlibInflate(const std::vector<unsigned char>& in, std::string& out)
{
    z_stream z{};
    // Raw deflate, matching ZlibDeflate; out must already hold the original length, since one
    // inflate call writes into it and nothing grows it.
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    inflate(&z, Z_FINISH);
    inflateEnd(&z);
}

std::vector<unsigned char> LibDeflate(const std::string& in, int level)
{
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    std::vector<unsigned char> out(libdeflate_deflate_compress_bound(c, in.size()));
    out.resize(libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

void LibInflate(const std::vector<unsigned char>& in, std::string& out)
{
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    // With a null actual-size pointer, libdeflate requires the data to unpack to exactly
    // out.size() bytes, so out must be sized to the original text.
    libdeflate_deflate_decompress(d, in.data(), in.size(), out.data(), out.size(), nullptr);
    libdeflate_free_decompressor(d);
}

} // namespace

int main(int argc, char* argv[])
{
    std::printf("%-28s %5s %12s %12s %9s %9s %9s %9s\n", "file", "level", "zlib bytes", "libdeflate", "zlib pk",
                "libd pk", "zlib un", "libd un");
    for (int a = 1; a < argc; ++a) {
        std::ifstream f(argv[a], std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(f), {}};
        std::string name = argv[a];
        // When the path has no slash, npos + 1 wraps to 0 and the name stays whole; "dir/a.txt"
        // becomes "a.txt".
        name = name.substr(name.find_last_of('/') + 1);
        // zlib stops at level 9, so the level 12 row compares zlib at 9 with libdeflate at 12.
        for (int level : {6, 7, 8, 9, 12}) {
            // Each time is the shortest of three runs: the machine is shared.
            std::vector<unsigned char> z, l;
            // Starting at 1e9 lets the first run's time become the minimum.
            double zp = 1e9, lp = 1e9;
            for (int run = 0; run < 3; ++run) {
                auto t = std::chrono::steady_clock::now();
                z = ZlibDeflate(text, level > 9 ? 9 : level);
                zp = std::min(zp, Seconds(t));
                t = std::chrono::steady_clock::now();
                l = LibDeflate(text, level);
                lp = std::min(lp, Seconds(t));
            }
            auto t = std::chrono::steady_clock::now();
            std::string back(text.size(), '\0');
            t = std::chrono::steady_clock::now();
            ZlibInflate(z, back);
            const double zu = Seconds(t);
            const bool zok = back == text;
            t = std::chrono::steady_clock::now();
            LibInflate(l, back);
            const double lu = Seconds(t);
            const bool lok = back == text;
            // A row is marked when either unpacked text differs from the input.
            std::printf("%-28s %5d %12zu %12zu %9.4f %9.4f %9.4f %9.4f%s\n", name.substr(0, 28).c_str(), level,
                        z.size(), l.size(), zp, lp, zu, lu, zok && lok ? "" : "  ROUND TRIP FAILED");
        }
    }
}
