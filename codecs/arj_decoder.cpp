// SPDX-License-Identifier: GPL-3.0-or-later
// ARJ's methods 1 to 4. Both write LZ77 matches into a 26 KiB window, their bits most significant
// first, and end when the member's size is made; neither marks its end.
//
// Methods 1 to 3 code blocks with static Huffman codes. A block begins with its count of
// symbols (16 bits; 0 means 65,536) and three code-length tables: the code of the literal table's
// lengths, the literal/length code (510 symbols: bytes 0 to 255, then match lengths 3 to 256)
// and the distance code (17 symbols: the bit length of distance - 1, extra bits below the top
// one following). A table of no symbols gives instead the one symbol every code stands for.
//
// Method 4 codes each item with counted runs of 1 bits: a length's run of up to 7 (0: a literal
// of 8 bits follows), then that many bits; a distance's run of up to 4, then 9 bits more.
#include "codecs/arj_decoder.h"

#include <array>

#include "codecs/huffman_code.h"
#include "codecs/window_decoder.h"

namespace skiffrail {

namespace {

// The window ARJ's matches reach into is 26,624 bytes, but the distance code can say up to
// 65,536: the window is made that large so that any distance the bits can say is in bounds.
constexpr size_t kWindow = 1 << 16;
constexpr unsigned kMinMatch = 3;

// Methods 1 to 3.
class ArjHuffman : public WindowDecoder {
public:
    explicit ArjHuffman(uint64_t size) : WindowDecoder(kWindow, size) {}

protected:
    bool Finished() const override { return Made() == Size(); }

    bool Step(std::string& why) override {
        if (block_left_ == 0 && !ReadBlockHeader(why)) return false;
        --block_left_;
        uint16_t c;
        if (!Symbol(literals_, kLiterals, c, why)) return false;
        if (c < 256) return Literal(static_cast<uint8_t>(c), why);
        uint16_t bits;
        if (!Symbol(distances_, kDistances, bits, why)) return false;
        const uint32_t distance = bits == 0 ? 0 : (uint32_t{1} << (bits - 1)) + BitsMsb(bits - 1);
        return Match(distance + 1, c - 256 + kMinMatch, why);
    }

private:
    static constexpr size_t kLiterals = 256 + 256 - kMinMatch + 1;  // 510
    static constexpr size_t kDistances = 17;
    static constexpr size_t kLengthCodes = 19;  // codes of the literal table's lengths

    bool Symbol(const HuffmanCode& code, size_t symbols, uint16_t& symbol, std::string& why) {
        unsigned length = 0;
        symbol = code.Decode(PeekMsb(), length);
        Skip(length);
        if (symbol < symbols) return true;
        why = "damaged ARJ data (a code that stands for no symbol)";
        return false;
    }

    static bool Damaged(std::string& why, const char* what) {
        why = std::string("damaged ARJ data (") + what + ")";
        return false;
    }

    bool ReadBlockHeader(std::string& why) {
        const uint32_t count = BitsMsb(16);
        block_left_ = count == 0 ? 65536 : count;
        return ReadShortTable(length_codes_, kLengthCodes, 5, 3, why) && ReadLiteralTable(why) &&
               ReadShortTable(distances_, kDistances, 5, -1, why);
    }

    // A table of up to 19 lengths, each 3 bits, 7 going on as a run of 1 bits; after the
    // special-th length, 2 bits give a count of lengths of 0.
    bool ReadShortTable(HuffmanCode& code, size_t symbols, unsigned countBits, int special, std::string& why) {
        const uint32_t n = BitsMsb(countBits);
        if (n == 0) {
            const uint32_t only = BitsMsb(countBits);
            if (only >= symbols) return Damaged(why, "a table's one symbol is out of range");
            code.Single(static_cast<uint16_t>(only));
            return true;
        }
        if (n > symbols) return Damaged(why, "a table of too many lengths");
        std::array<uint8_t, kLengthCodes> lengths{};
        for (size_t i = 0; i < n;) {
            const uint32_t bits = PeekMsb();
            unsigned length = bits >> 13;
            if (length == 7)
                for (uint32_t mask = 1 << 12; (bits & mask) && length <= HuffmanCode::kMaxLength; mask >>= 1) ++length;
            if (length > HuffmanCode::kMaxLength) return Damaged(why, "a code longer than 16 bits");
            Skip(length < 7 ? 3 : length - 3);
            lengths[i++] = static_cast<uint8_t>(length);
            if (static_cast<int>(i) == special) {
                const uint32_t zeros = BitsMsb(2);
                if (i + zeros > symbols) return Damaged(why, "a table of too many lengths");
                i += zeros;
            }
        }
        if (code.Build(lengths.data(), symbols) != HuffmanCode::Shape::Complete)
            return Damaged(why, "a table that makes no prefix code");
        return true;
    }

    // The literal/length code's lengths, coded with the length codes: 0 one length of 0, 1 a
    // run of 3 to 18 (4 bits), 2 a run of 20 to 531 (9 bits), and n > 2 a length of n - 2.
    bool ReadLiteralTable(std::string& why) {
        const uint32_t n = BitsMsb(9);
        if (n == 0) {
            const uint32_t only = BitsMsb(9);
            if (only >= kLiterals) return Damaged(why, "a table's one symbol is out of range");
            literals_.Single(static_cast<uint16_t>(only));
            return true;
        }
        if (n > kLiterals) return Damaged(why, "a table of too many lengths");
        std::array<uint8_t, kLiterals> lengths{};
        for (size_t i = 0; i < n;) {
            uint16_t c;
            if (!Symbol(length_codes_, kLengthCodes, c, why)) return false;
            if (c > 2) {
                lengths[i++] = static_cast<uint8_t>(c - 2);
                continue;
            }
            const uint32_t zeros = c == 0 ? 1 : c == 1 ? BitsMsb(4) + 3 : BitsMsb(9) + 20;
            if (i + zeros > n) return Damaged(why, "a run of lengths past the table's end");
            i += zeros;
        }
        if (literals_.Build(lengths.data(), kLiterals) != HuffmanCode::Shape::Complete)
            return Damaged(why, "a table that makes no prefix code");
        return true;
    }

    uint32_t block_left_ = 0;
    HuffmanCode length_codes_{false}, literals_{false}, distances_{false};
};

// Method 4.
class ArjFast : public WindowDecoder {
public:
    explicit ArjFast(uint64_t size) : WindowDecoder(kWindow, size) {}

protected:
    bool Finished() const override { return Made() == Size(); }

    bool Step(std::string& why) override {
        const uint32_t length = Counted(0, 7);
        if (length == 0) return Literal(static_cast<uint8_t>(BitsMsb(8)), why);
        return Match(Counted(9, 13) + 1, length - 1 + kMinMatch, why);
    }

private:
    // A run of 1 bits (up to last - first, ended by a 0 bit when shorter) and then as many bits
    // as the run ends at: first + run bits, over the values the shorter runs give.
    uint32_t Counted(unsigned first, unsigned last) {
        uint32_t base = 0;
        unsigned width = first;
        for (; width < last && BitsMsb(1); ++width) base += uint32_t{1} << width;
        return base + BitsMsb(width);
    }
};

}  // namespace

std::unique_ptr<MemberDecoder> ArjMethodDecoder(uint8_t method, uint64_t size, std::string& why) {
    switch (method) {
        case 0: return StoredDecoder();
        case 1:
        case 2:
        case 3: return std::make_unique<ArjHuffman>(size);
        case 4: return std::make_unique<ArjFast>(size);
        default: break;
    }
    why = "the compression method " + std::to_string(method) + " is not supported";
    return nullptr;
}

}  // namespace skiffrail
