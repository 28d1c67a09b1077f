/*
 * Exercises the MSP TI-TXT loader, which parses "@address" lines and lines of hex bytes into a
 * fixed image of MSP_IMAGE_SIZE bytes filled first with a pad byte, and returns a result rounded
 * to 16 bytes. The tests read back through msp_data_get_buf, msp_data_highest and msp_data_end,
 * which describe the latest load, so each check follows its own load. Valid samples, refused
 * texts, the bounds of image access, images written by srec_cat, files on the simulated unit and
 * randomly damaged text are checked in turn; a failed load must leave nothing to upload.
 */
#include "brenmar/update/msp_txt_loader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fixture_tools.h"
#include "sim_fixture.h"

namespace
{

struct load_result {
    int rc;
    std::string out; // what the loader printed
};

// Loads from a heap copy of exactly the text's size, so that a read past
// the end shows under the address sanitizer.
load_result load(const std::string &text, int pad = 0xFF)
{
    std::vector<uint8_t> copy(text.begin(), text.end());
    // Stdout is captured because the loader reports its address range and its errors by printing,
    // and the tests match that text.
    testing::internal::CaptureStdout();
    // An empty text goes in as a null pointer with length 0 rather than a pointer to zero bytes.
    int rc = msp_load_txt_from_buf(copy.empty() ? nullptr : copy.data(), static_cast<int>(copy.size()), pad);
    return {rc, testing::internal::GetCapturedStdout()};
}

std::string image(int from, int to)
{
    // msp_data_get_buf gives null for a range outside the image, which becomes an empty string so
    // the comparison fails instead of reading bad memory.
    const unsigned char *p = msp_data_get_buf(from, to - from);
    return p ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(to - from)) : "";
}

TEST(msp_txt_loader_test, PlacesBytesAndGivesTheRoundedEnd)
{
    struct sample {
        const char *what;
        std::string text;
        int result;  // the rounded highest address
        int highest; // the true one
        int end;     // the exclusive upload end
        int at;      // where `bytes` must be
        std::string bytes;
    };
    // The result is the highest address rounded up to a multiple of 16, the end is the end of the
    // 16-byte line holding it: highest 0x4403 gives 0x4410 for both, while highest 0xFFF0 gives
    // result 0xFFF0 but end 0x10000. With no data, highest is -1 and both are 0. Q or q ends the
    // text; a Ctrl-Z is accepted only with nothing but a newline after it.
    const sample samples[] = {
        {"four bytes at 0x4400", "@4400\n31 40 00 24\nq\n", 0x4410, 0x4403, 0x4410, 0x4400, "\x31\x40\x00\x24"},
        {"two bytes at 0xFFFE", "@FFFE\nAA 55\nq\n", 0x10000, 0xFFFF, 0x10000, 0xFFFE, "\xAA\x55"},
        {"a last byte at 0xFFF0 keeps its line", "@FFF0\n7e\nq\n", 0xFFF0, 0xFFF0, 0x10000, 0xFFF0, "\x7e"},
        {"CR LF line ends", "@4400\r\n31 40\r\nq\r\n", 0x4410, 0x4401, 0x4410, 0x4400, "\x31\x40"},
        {"lower case, blanks after @ and tabs", "@ 4a00\n\tab\tcd \nq", 0x4a10, 0x4a01, 0x4a10, 0x4a00, "\xab\xcd"},
        {"single-digit values", "@4400\n1 f\nq\n", 0x4410, 0x4401, 0x4410, 0x4400, "\x01\x0f"},
        {"text after q is ignored", "@4400\n31\nq\n@5000\n99 zz\n", 0x4400, 0x4400, 0x4410, 0x4400, "\x31"},
        {"no q: read to the end", "@4400\n31 40", 0x4410, 0x4401, 0x4410, 0x4400, "\x31\x40"},
        {"the last byte of the image", "@1FFFF\n5a\n", 0x20000, 0x1FFFF, 0x20000, 0x1FFFF, "\x5a"},
        {"no data at all", "@4400\nq\n", 0, -1, 0, 0x4400, "\xff"},
        {"an upper-case end marker", "@4400\n31\nQ\n@5000\n99 zz\n", 0x4400, 0x4400, 0x4410, 0x4400, "\x31"},
        {"a Ctrl-Z closing the file", "@4400\r\n31 40\r\n\x1a", 0x4410, 0x4401, 0x4410, 0x4400, "\x31\x40"},
        {"a Ctrl-Z right after the last byte", "@4400\n31 40\x1a\x1a\n", 0x4410, 0x4401, 0x4410, 0x4400, "\x31\x40"},
    };
    for (auto &s : samples) {
        SCOPED_TRACE(s.what);
        load_result r = load(s.text);
        EXPECT_EQ(r.rc, s.result);
        EXPECT_EQ(msp_data_highest(), s.highest);
        EXPECT_EQ(msp_data_end(), s.end);
        // Compares only the sample's own bytes; in the no-data row this checks that 0x4400 still
        // holds the 0xFF pad.
        EXPECT_EQ(image(s.at, s.at + static_cast<int>(s.bytes.size())), s.bytes);
    }
    // Everything else holds the pad byte, refilled by each load.
    load("@4400\n31 40 00 24\nq\n", 0x00);
    // A load with pad 0x00 and then one with 0xA5: finding 0xA5 everywhere shows the second load
    // refilled the whole image instead of keeping the zeros.
    load("@4400\n31 40 00 24\nq\n", 0xA5);
    EXPECT_EQ(image(0, 0x4400), std::string(0x4400, '\xa5'));
    EXPECT_EQ(image(0x4404, MSP_IMAGE_SIZE), std::string(MSP_IMAGE_SIZE - 0x4404, '\xa5'));
    load_result r = load("@4400\n31 40 00 24\nq\n");
    // The printed range runs from the start address to 0x4410, which here is both the result and
    // the end.
    EXPECT_EQ(r.out, "txt data in address range 0x4400 to 0x4410\n");
}

// What cannot be read exactly is refused, with nothing left to upload.
TEST(msp_txt_loader_test, RefusesWhatItCannotReadExactly)
{
    struct bad {
        const char *what;
        std::string text;
        std::string message;
    };
    // Data must come as runs of one or two hex digits between blanks, and an address must be a hex
    // number alone after the '@'. The message quotes the line from the bad token onwards, and data
    // before any '@' reports the starting address -1.
    const bad cases[] = {
        {"data before any address", "31 40\n", "Address -1 (0xffffffff) not valid\n"},
        {"an address that is no number", "@4400\n31\n@xyz\n", "Bad hex value in buffer \"xyz\"\n"},
        {"an empty address", "@\n31\n", "Bad hex value in buffer \"\"\n"},
        {"an address that overflows", "@4400\n31\n@1000000004400\n32\n", "Bad hex value in buffer \"1000000004400\"\n"},
        {"text after the address", "@4400 start\n31\n", "Bad hex value in buffer \"start\"\n"},
        {"a run of four digits", "@4400\n31 4000 24\n", "Bad hex value in buffer \"4000 24\"\n"},
        {"a run of digits past any integer", "@4400\n31 4000000000000000000024 25\n",
         "Bad hex value in buffer \"4000000000000000000024 25\"\n"},
        {"a stray character", "@4400\n31 40;comment\n", "Bad hex value in buffer \"40;comment\"\n"},
        {"a word on a data line", "@4400\nhello\n", "Bad hex value in buffer \"hello\"\n"},
        {"past the image", "@20000\n31\n", "Outside legal image\n"},
        {"running off the image", "@1FFFF\n31 32\n", "Outside legal image\n"},
        {"running off the image before a Ctrl-Z", "@1FFFF\n31 32\x1a", "Outside legal image\n"},
        // Control characters and bytes outside ASCII are named by their
        // code: printed raw they vanish between the quotes.
        {"a Ctrl-Z with text after it", "@4400\n31\n\x1a\n32\n", "Bad hex value in buffer \"\\x1a\"\n"},
        {"a control character in a run", "@4400\n31 4\x01 24\n", "Bad hex value in buffer \"4\\x01 24\"\n"},
        {"a byte outside ASCII", "@4400\n31 \xc3\xa4\n", "Bad hex value in buffer \"\\xc3\\xa4\"\n"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        load_result r = load(c.text);
        // After any refusal the image reads as holding no data: end 0 and highest -1, as after a
        // load without bytes.
        EXPECT_EQ(r.rc, -1);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_EQ(msp_data_end(), 0);
        EXPECT_EQ(msp_data_highest(), -1);
    }
}

TEST(msp_txt_loader_test, ImageAccessStaysInside)
{
    load("@4400\n31\nq\n");
    // A range comes back only when its start lies inside the image and start plus length does not
    // pass MSP_IMAGE_SIZE; even a zero-length range at the very end is refused.
    EXPECT_NE(msp_data_get_buf(0, MSP_IMAGE_SIZE), nullptr);
    EXPECT_NE(msp_data_get_buf(MSP_IMAGE_SIZE - 1, 1), nullptr);
    EXPECT_EQ(msp_data_get_buf(MSP_IMAGE_SIZE, 0), nullptr);
    EXPECT_EQ(msp_data_get_buf(-1, 1), nullptr);
    // -0x4400 plus 0x4401 ends at 1, inside the image, yet the negative start alone makes the call
    // return null.
    EXPECT_EQ(msp_data_get_buf(-0x4400, 0x4401), nullptr);
    EXPECT_EQ(msp_data_get_buf(0x4400, -1), nullptr);
    EXPECT_EQ(msp_data_get_buf(MSP_IMAGE_SIZE - 16, 17), nullptr);
    EXPECT_EQ(msp_data_get_buf(MSP_IMAGE_SIZE + 1, 0), nullptr);
    // 1 plus 0x7fffffff passes the largest int; the call must still return null.
    EXPECT_EQ(msp_data_get_buf(1, 0x7fffffff), nullptr);
}

// Images written by srec_cat, an independent producer, read back byte for
// byte against the flat image srec_cat itself makes of them.
TEST(msp_txt_loader_test, ReproducesSrecCatImages)
{
    // Needs the srec_cat program from the srecord package on the host.
    KT9_REQUIRE_TOOL(kSrecCatPath, "srecord");
    temp_dir dir;
    // Three pieces of seeded bytes; the last, 0x20 bytes at 0xFFE0, ends exactly at 0x10000, so
    // every variant's result and end are 0x10000.
    const std::vector<ti_txt_piece> pieces = {
        {0x4400, seeded_bytes(0x2345, 1)},
        {0x9000, seeded_bytes(0x100, 2)},
        {0xFFE0, seeded_bytes(0x20, 3)},
    };
    struct variant {
        const char *what;
        std::vector<std::string> options;
        bool crlf;
    };
    // With -Output_Block_Size 200 a data line holds 200 bytes at three characters each, about 600
    // characters, which the check below requires to exceed 500.
    const variant variants[] = {
        {"16 bytes a line", {}, false},
        {"lines far over 199 characters", {"-Output_Block_Size", "200"}, false},
        {"CR LF line ends", {}, true},
    };
    for (auto &v : variants) {
        SCOPED_TRACE(v.what);
        std::string text = srec_ti_txt(dir.path(), pieces, v.options);
        ASSERT_FALSE(text.empty());
        // srec_cat's own flat image of the same text, from MSP_FLASH_START to 0x10000, is the
        // reference the load must match byte for byte.
        const std::string expect = srec_flat_image(dir.path(), text, MSP_FLASH_START, 0x10000);
        ASSERT_EQ(expect.size(), 0x10000u - MSP_FLASH_START);
        // The CR LF rewrite comes after the reference image is made, so this variant compares
        // against the same bytes as the LF text.
        if (v.crlf) {
            std::string crlf;
            for (char c : text)
                crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
            text = crlf;
        }
        size_t longest = 0;
        // Measures the longest line without its newline; the last line may lack one, so npos
        // counts as the end of the text.
        for (size_t at = 0, next; at < text.size(); at = next + 1) {
            next = text.find('\n', at);
            if (next == std::string::npos)
                next = text.size();
            longest = std::max(longest, next - at);
        }
        if (!v.options.empty()) {
            EXPECT_GT(longest, 500u);
        }
        load_result r = load(text);
        EXPECT_EQ(r.rc, 0x10000);
        EXPECT_EQ(msp_data_end(), 0x10000);
        EXPECT_TRUE(image(MSP_FLASH_START, 0x10000) == expect) << "the image differs from srec_cat's";
    }
}

class msp_txt_file_test : public sim_test
{
};

TEST_F(msp_txt_file_test, LoadsFilesOfTheUnit)
{
    write_unit_file("/tmp/fw.txt", "@4400\n31 40 00 24\nq\n");
    write_unit_file("/tmp/empty.txt", "");
    // One capture covers all three loads, so both failure messages are searched in the combined
    // output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(msp_load_txt_from_file("/tmp/fw.txt", 0xFF), 0x4410);
    EXPECT_EQ(msp_load_txt_from_file("/tmp/absent.txt", 0xFF), -1);
    // An empty file fails like a missing one, but with its own message.
    EXPECT_EQ(msp_load_txt_from_file("/tmp/empty.txt", 0xFF), -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Unable to open /tmp/absent.txt\n"), std::string::npos) << out;
    EXPECT_NE(out.find("txt file missing\n"), std::string::npos) << out;
}

// Random damage to a valid image: every result is an error or a consistent
// image, never a read outside the input or the image (the sanitizer build
// runs this too).
TEST(msp_txt_loader_test, SurvivesRandomDamage)
{
    // The valid text: 64 seeded bytes at 0x4400, sixteen per line, then two bytes at 0xFFFE whose
    // line ends at 0x10000, the result asserted below.
    std::string valid = "@4400\n";
    const std::string bytes = seeded_bytes(64, 9);
    for (size_t i = 0; i < bytes.size(); ++i) {
        static const char hex[] = "0123456789ABCDEF";
        valid += hex[(bytes[i] >> 4) & 15];
        valid += hex[bytes[i] & 15];
        valid += (i % 16 == 15) ? '\n' : ' ';
    }
    valid += "@FFFE\n00 44\nq\n";
    ASSERT_EQ(load(valid).rc, 0x10000);

    // A fixed seed makes the 3000 damaged texts the same on every run.
    std::mt19937 gen(24);
    // The alphabet holds an embedded NUL and 0xFF; subtracting 1 from sizeof drops only the
    // terminator, so the NUL can still be chosen.
    const char alphabet[] = "@q0123456789abcdefABCDEFxyz \t\r\n;\0\xff";
    for (int round = 0; round < 3000; ++round) {
        std::string text = valid;
        // One to six edits, each a replacement, an insertion, an erasure of up to 8 characters or
        // a truncation at a random position.
        const int edits = 1 + static_cast<int>(gen() % 6);
        // Stops once truncations empty the text, since gen() % text.size() would then divide by
        // zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = gen() % text.size();
            const char c = alphabet[gen() % (sizeof(alphabet) - 1)];
            switch (gen() % 4) {
            case 0: text[at] = c; break;
            case 1: text.insert(at, 1, c); break;
            case 2: text.erase(at, 1 + gen() % 8); break;
            default: text.resize(at); break;
            }
        }
        load_result r = load(text);
        // A refused text must leave no end to upload.
        if (r.rc < 0) {
            ASSERT_EQ(msp_data_end(), 0) << text;
            continue;
        }
        // An accepted text must keep what the valid samples show: a result aligned to 16 and
        // inside the image, an end inside it, and an end of zero exactly when no byte was loaded.
        ASSERT_EQ(r.rc % 16, 0) << text;
        ASSERT_LE(r.rc, MSP_IMAGE_SIZE) << text;
        ASSERT_LE(msp_data_end(), MSP_IMAGE_SIZE) << text;
        ASSERT_EQ(msp_data_end() == 0, msp_data_highest() < 0) << text;
    }
}

} // namespace
