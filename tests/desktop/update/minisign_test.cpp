#include "desktop/update/minisign.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "desktop/update/release_tools.hpp"
#include "support/temp_dir.hpp"

namespace kestova::desktop::update {
namespace {

using testing::MinisignKeys;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

// Changes one byte of a base64 line's decoded bytes at `index` (negative: from the end).
std::string flip_decoded(const std::string& line, int index) {
    auto bytes = testing::unbase64(line);
    bytes.at(index < 0 ? bytes.size() + index : static_cast<std::size_t>(index)) ^= 0x01;
    return testing::base64(bytes);
}

// One key pair and one other key pair for the whole suite: minisign takes a moment per key.
struct MinisignTest : ::testing::Test {
    static void SetUpTestSuite() {
        folder = new testing::TempDir();
        keys = new MinisignKeys(folder->path(), "ours");
        other = new MinisignKeys(folder->path(), "other");
    }
    static void TearDownTestSuite() {
        delete other;
        delete keys;
        delete folder;
    }
    static inline testing::TempDir* folder = nullptr;
    static inline MinisignKeys* keys = nullptr;
    static inline MinisignKeys* other = nullptr;

    const std::string file = std::string("release archive bytes \0\xff with a NUL", 33);
    MinisignKey key() const { return parse_public_key(keys->key_line()).value(); }
};

TEST_F(MinisignTest, SignaturesOfTheToolVerifyInBothFormats) {
    for (const bool legacy : {false, true}) {
        const std::string signature = keys->sign(folder->path(), file, legacy);
        // The second line names the algorithm: "ED" hashes the file first, legacy "Ed" does not.
        EXPECT_EQ(testing::unbase64(lines_of(signature).at(1)).at(1), legacy ? 'd' : 'D');
        const auto verified = verify_minisign(file, signature, key());
        EXPECT_TRUE(verified) << (legacy ? "legacy: " : "prehashed: ") << verified.error().text();
    }
}

TEST(MinisignKeyId, ReadsAsMinisignPrintsIt) {
    const std::pair<std::array<std::uint8_t, 8>, std::string> cases[] = {
        {{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0xF1}, "F123456789ABCDEF"},
        {{0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F}, "F00000000000010"},  // no leading zero
        {{0x2A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "2A"},
    };
    for (const auto& [id, text] : cases)
        EXPECT_EQ(key_id_text(id), text);
}

TEST_F(MinisignTest, TheKeyIsReadFromItsLineOrTheWholePublicKeyFile) {
    const auto from_line = parse_public_key(keys->key_line());
    const auto from_file = parse_public_key(keys->public_text());
    ASSERT_TRUE(from_line);
    ASSERT_TRUE(from_file);
    EXPECT_EQ(from_line->key_id, from_file->key_id);
    EXPECT_EQ(from_line->public_key, from_file->public_key);
    // minisign names the key id at the end of the public key file's comment.
    EXPECT_EQ(lines_of(keys->public_text()).at(0),
              "untrusted comment: minisign public key " + key_id_text(from_line->key_id));

    for (const std::string& bad : {std::string(), std::string("RWQ"), keys->key_line() + "AAAA",
                                   "untrusted comment: x\n" + keys->key_line() + "\n" + keys->key_line(),
                                   lines_of(keys->sign(folder->path(), file)).at(1)}) {
        const auto key = parse_public_key(bad);
        ASSERT_FALSE(key) << bad;
        EXPECT_EQ(key.error().text(), "the update key is not a minisign public key");
    }
}

struct Refusal {
    const char* name;
    std::function<std::string(const std::string& signature)> change;  // of a good "ED" signature
    const char* error;
};

TEST_F(MinisignTest, AnythingButTheSignedFileAndCommentUnderOurKeyIsRefused) {
    const std::string good = keys->sign(folder->path(), file);
    const std::string legacy = keys->sign(folder->path(), file, true);
    const std::string others = other->sign(folder->path(), file);
    const std::vector<Refusal> cases = {
        {"file signature byte flipped",
         [](const std::string& s) {
             auto lines = lines_of(s);
             lines[1] = flip_decoded(lines[1], -1);
             return join(lines);
         },
         "the update's signature does not match its contents"},
        {"algorithm changed to legacy",
         [](const std::string& s) {
             auto lines = lines_of(s);
             auto bytes = testing::unbase64(lines[1]);
             bytes[1] = 'd';
             lines[1] = testing::base64(bytes);
             return join(lines);
         },
         "the update's signature does not match its contents"},
        {"trusted comment changed",
         [](const std::string& s) {
             auto lines = lines_of(s);
             lines[2].back() ^= 0x01;
             return join(lines);
         },
         "the update signature's trusted comment does not verify"},
        {"global signature byte flipped",
         [](const std::string& s) {
             auto lines = lines_of(s);
             lines[3] = flip_decoded(lines[3], 0);
             return join(lines);
         },
         "the update signature's trusted comment does not verify"},
        {"another key's signature", [&](const std::string&) { return others; },
         "the update is signed with another key"},
        {"another key's signature under our key id",
         [&](const std::string& s) {
             auto lines = lines_of(others);
             auto bytes = testing::unbase64(lines[1]);
             const auto ours = testing::unbase64(lines_of(s)[1]);
             std::copy_n(ours.begin() + 2, 8, bytes.begin() + 2);
             lines[1] = testing::base64(bytes);
             return join(lines);
         },
         "the update's signature does not match its contents"},
        {"truncated", [](const std::string& s) { return s.substr(0, s.size() / 2); },
         "the update signature is not a minisign signature"},
        {"signature line cut short",
         [](const std::string& s) {
             auto lines = lines_of(s);
             lines[1].resize(lines[1].size() - 4);
             return join(lines);
         },
         "the update signature is not a minisign signature"},
        {"garbage",
         [](const std::string&) { return std::string("untrusted comment: x\n!!!\ntrusted comment: y\n###\n"); },
         "the update signature is not a minisign signature"},
        {"empty", [](const std::string&) { return std::string(); }, "the update signature is not a minisign signature"},
        {"a line more", [](const std::string& s) { return s + "extra\n"; },
         "the update signature is not a minisign signature"},
    };
    for (const auto& c : cases) {
        const auto verified = verify_minisign(file, c.change(good), key());
        ASSERT_FALSE(verified) << c.name;
        EXPECT_TRUE(verified.error().text().starts_with(c.error)) << c.name << ": " << verified.error().text();
    }
    // The same file with one byte changed, under either format.
    std::string changed = file;
    changed[3] ^= 0x20;
    for (const auto& signature : {good, legacy}) {
        const auto verified = verify_minisign(changed, signature, key());
        ASSERT_FALSE(verified);
        EXPECT_EQ(verified.error().text(), "the update's signature does not match its contents");
    }
}

}  // namespace
}  // namespace kestova::desktop::update
