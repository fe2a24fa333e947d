// A secret's bytes are zero where they lay once it is wiped: a short one
// kept inside the string and a long one on the heap alike.
#include "connection/secret_wipe.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct WipeCase {
    const char* name;
    std::string secret;
};
void PrintTo(const WipeCase& c, std::ostream* os) { *os << c.name; }

const std::vector<WipeCase> WipeCases = {
    {"ShortPassword", "s3cr3t"},
    {"LongPassword", std::string(200, 'p')},
    {"WithNulAndHighBytes", std::string("pa\0ss\xA4\xA4\xFF", 8)},
};

std::string Zeros(std::size_t count) { return std::string(count, '\0'); }

class WipeTest : public ::testing::TestWithParam<WipeCase> {};

// The string keeps its storage when it is emptied, so the bytes can be read
// where the secret lay.
TEST_P(WipeTest, LeavesZerosWhereTheSecretLay) {
    std::string secret = GetParam().secret;
    const char* storage = secret.data();
    const std::size_t length = secret.size();
    WipeSecret(secret);
    EXPECT_TRUE(secret.empty());
    ASSERT_EQ(secret.data(), storage) << "the storage moved; it can no longer be checked";
    EXPECT_EQ(std::string(storage, length), Zeros(length));
}

INSTANTIATE_TEST_SUITE_P(Table, WipeTest, ::testing::ValuesIn(WipeCases),
                         [](const ::testing::TestParamInfo<WipeCase>& info) { return std::string(info.param.name); });

}  // namespace
