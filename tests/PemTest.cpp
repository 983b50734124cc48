#include "crypto/Pem.h"
#include "KeyTestUtil.h"
#include "TestHelpers.h"
#include "http/HttpEncode.h"

#include <random>
#include <tuple>
#include <vector>

namespace {

using namespace keytest;

// Parses and decodes `input`: "LABEL:decoded bytes" on success, else the failing step. The
// text lies in a heap block of its exact size, so that AddressSanitizer sees a read past it.
std::string Decode(const std::string& input) {
    const std::vector<char> text(input.begin(), input.end());
    PemBlock block;
    const PemStatus status = PemParse(text.data(), text.size(), &block);
    if (status != PEM_OK)
        return status == PEM_NO_BLOCK    ? "no block"
               : status == PEM_MALFORMED ? "malformed"
               : status == PEM_HEADERS   ? "headers"
                                         : "trailing";
    // The decoded size is exact: one byte less is refused, and nothing is written past it.
    std::vector<uint8_t> out(block.decoded_size + 4, 0xEE);
    if (block.decoded_size > 0) {
        EXPECT_EQ(0, PemDecode(&block, out.data(), block.decoded_size - 1));
    }
    const int decoded = PemDecode(&block, out.data(), block.decoded_size);
    EXPECT_EQ("eeeeeeee", Hex(out.data() + block.decoded_size, 4));
    if (!decoded) {
        // What was decoded before the bad character is not left behind.
        EXPECT_EQ(std::string(block.decoded_size, '\0'),
                  std::string(out.begin(), out.begin() + block.decoded_size));
        return "bad base64";
    }
    return std::string(block.label, block.label_size) + ":" +
           std::string(out.begin(), out.begin() + block.decoded_size);
}

std::string Block(const std::string& body, const std::string& eol = "\n") {
    return "-----BEGIN X-----" + eol + body + eol + "-----END X-----" + eol;
}

// The lines OpenSSL would write for `bytes` (Base64Encode of the HTTP subsystem breaks lines
// the same way), joined by `eol`.
std::string Lines(const std::string& bytes, const std::string& eol = "\n") {
    std::vector<char> text(bytes.size() * 2 + 8);
    Base64Encode(bytes.data(), bytes.size(), text.data(), text.size(), 1);
    std::string joined;
    for (const char* p = text.data(); *p != '\0'; ++p)
        joined += *p == '\n' ? eol : std::string(1, *p);
    return joined;
}

// RFC 4648's examples, line lengths at and around 64, line ends, the text around a block,
// and one of each thing the reader refuses.
TEST(Pem, ReadsOneStrictBlock) {
    const std::string b48(48, 'q');   // exactly one full line
    const std::string b100(100, 'z'); // lines of 64, 64 and 8
    const std::string line64 = Lines(b48);
    const std::tuple<const char*, std::string, std::string> cases[] = {
        {"one byte", Block("Zg=="), "X:f"},
        {"two bytes", Block("Zm8="), "X:fo"},
        {"three bytes", Block("Zm9v"), "X:foo"},
        {"six bytes", Block("Zm9vYmFy"), "X:foobar"},
        {"the whole alphabet",
         Block("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
         "X:" +
             Unhex("00108310518720928b30d38f41149351559761969b71d79f8218a39259a7a29aabb2dbafc31cb3"
                   "d35db7e39ebbf3dfbf")},
        {"one full line", Block(line64), "X:" + b48},
        {"full lines and a short one", Block(Lines(b100)), "X:" + b100},
        {"CR LF", Block(Lines(b100, "\r\n"), "\r\n"), "X:" + b100},
        {"mixed line ends", "-----BEGIN X-----\r\n" + Lines(b100) + "\r\n-----END X-----\n",
         "X:" + b100},
        {"no final line end", "-----BEGIN X-----\nZm9v\n-----END X-----", "X:foo"},
        {"text before", "Private-Key: (512 bit)\nmodulus: 00:ab\n\n" + Block("Zm9v"), "X:foo"},
        {"white space after", Block("Zm9v") + "\n \t\r\n\n", "X:foo"},
        {"label with blanks",
         "-----BEGIN RSA PRIVATE KEY-----\nZm9v\n-----END RSA PRIVATE KEY-----\n",
         "RSA PRIVATE KEY:foo"},
        {"label with a dash", "-----BEGIN X-Y-----\nZm9v\n-----END X-Y-----\n", "X-Y:foo"},
        {"longest label",
         "-----BEGIN " + std::string(64, 'L') + "-----\nZm9v\n-----END " + std::string(64, 'L') +
             "-----\n",
         std::string(64, 'L') + ":foo"},
        // The armour.
        {"nothing", "", "no block"},
        {"no armour", "Zm9v\n", "no block"},
        {"BEGIN not at a line start", "x-----BEGIN X-----\nZm9v\n-----END X-----\n", "no block"},
        {"indented BEGIN", " -----BEGIN X-----\nZm9v\n-----END X-----\n", "no block"},
        {"BEGIN alone", "-----BEGIN X-----", "malformed"},
        {"no END", "-----BEGIN X-----\nZm9v\n", "malformed"},
        {"no END line end", "-----BEGIN X-----\nZm9v", "malformed"},
        {"END label differs", "-----BEGIN X-----\nZm9v\n-----END Y-----\n", "malformed"},
        {"END label longer", "-----BEGIN X-----\nZm9v\n-----END XY-----\n", "malformed"},
        {"END cut", "-----BEGIN X-----\nZm9v\n-----END X---", "malformed"},
        {"blank after BEGIN", "-----BEGIN X----- \nZm9v\n-----END X-----\n", "malformed"},
        {"CR CR LF", "-----BEGIN X-----\r\r\nZm9v\n-----END X-----\n", "malformed"},
        {"empty label", "-----BEGIN -----\nZm9v\n-----END -----\n", "malformed"},
        {"label with trailing blank", "-----BEGIN X -----\nZm9v\n-----END X -----\n", "malformed"},
        {"label too long",
         "-----BEGIN " + std::string(65, 'L') + "-----\nZm9v\n-----END " + std::string(65, 'L') +
             "-----\n",
         "malformed"},
        {"control character in label", "-----BEGIN X\tY-----\nZm9v\n-----END X\tY-----\n",
         "malformed"},
        {"empty body", "-----BEGIN X-----\n-----END X-----\n", "malformed"},
        {"text after", Block("Zm9v") + "x", "trailing"},
        {"second block", Block("Zm9v") + Block("Zm9v"), "trailing"},
        {"encrypted legacy headers",
         Block("Proc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00\n\nZm9v"), "headers"},
        // Lines.
        {"blank line", Block("Zm9v\n\nZm9v"), "malformed"},
        {"short line inside", Block(line64.substr(0, 60) + "\n" + line64.substr(60)), "malformed"},
        {"line of 68", Block(line64 + "Zm9v"), "malformed"},
        {"character count not a multiple of 4", Block("Zm9vYm"), "malformed"},
        {"a lone CR ends no line", Block("Zm9v\rZm9v"), "malformed"},
        // The Base64 itself.
        {"blank inside", Block("Zm 9"), "bad base64"},
        {"tab inside", Block("Zm9\t"), "bad base64"},
        {"URL-safe alphabet", Block("Zm-_"), "bad base64"},
        {"NUL inside", Block(std::string("Zm9", 3) + std::string(1, '\0')), "bad base64"},
        {"fill in the middle", Block("Zg==Zm8="), "bad base64"},
        {"fill in the middle of a group", Block("Zm=v"), "bad base64"},
        {"three fill", Block("Z==="), "bad base64"},
        {"all fill", Block("===="), "bad base64"},
        {"stray bits after two fill", Block("Zh=="), "bad base64"},
        {"stray bits after one fill", Block("Zm9="), "bad base64"},
        {"high byte", Block("Zm9\xC3"), "bad base64"},
    };
    FOR_EACH_CASE(c, cases) {
        EXPECT_EQ(std::get<2>(c), Decode(std::get<1>(c))) << std::get<0>(c);
    }
}

// Written blocks of random bytes of every length up to a few lines against the HTTP
// subsystem's Base64 (an independent encoder): the exact text, the size asked first, a
// buffer one byte short; and each reads back to the same bytes.
TEST(Pem, WritesLinesOf64) {
    const char* const label = "RSA PRIVATE KEY";
    std::mt19937 random(7468);
    std::string expected;
    for (size_t size = 1; size <= 200; ++size) {
        std::string bytes(size, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        expected = "-----BEGIN RSA PRIVATE KEY-----\n" + Lines(bytes) +
                   "\n-----END RSA PRIVATE KEY-----\n";
        const size_t needed = PemWrite(label, U8(bytes), size, nullptr, 0);
        ASSERT_EQ(expected.size() + 1, needed);
        std::vector<char> out(needed + 4, '#');
        EXPECT_EQ(0u, PemWrite(label, U8(bytes), size, out.data(), needed - 1));
        EXPECT_EQ(std::string(needed + 4, '#'), std::string(out.begin(), out.end()));
        EXPECT_EQ(expected.size(), PemWrite(label, U8(bytes), size, out.data(), needed));
        ASSERT_EQ(expected + '\0' + "####", std::string(out.begin(), out.end())) << size;
        ASSERT_EQ(std::string(label) + ":" + bytes, Decode(expected)) << size;
    }
    PemBlock block;
    ASSERT_EQ(PEM_OK, PemParse(expected.data(), expected.size(), &block));
    EXPECT_TRUE(PemLabelIs(&block, label));
    EXPECT_FALSE(PemLabelIs(&block, "RSA PRIVATE KE"));
    EXPECT_FALSE(PemLabelIs(&block, "RSA PRIVATE KEYS"));
    char out[64];
    EXPECT_EQ(0u, PemWrite("X", U8("a"), 0, out, sizeof out));
    EXPECT_EQ(0u, PemWrite("", U8("a"), 1, out, sizeof out));
    EXPECT_EQ(0u, PemWrite(nullptr, U8("a"), 1, out, sizeof out));
    EXPECT_EQ(0u, PemWrite("X", nullptr, 1, out, sizeof out));
    EXPECT_EQ(0u, PemWrite(std::string(65, 'L').c_str(), U8("a"), 1, nullptr, 0));
    EXPECT_EQ(11u + 64 + 6 + 5 + 9 + 64 + 6 + 1, // the lines and the NUL
              PemWrite(std::string(64, 'L').c_str(), U8("a"), 1, nullptr, 0));
}

} // namespace
