/*
 * Tests the review options: clamp_review_pages turns typed text into a page count, and
 * read_review_options and write_review_options round-trip the options through the settings file.
 * The fixture points QUORVIX_CONFIG at a config.ini inside a temporary folder before each test and
 * clears it afterwards, so every test starts without a settings file.
 */
#include "reviews/review_options.h"

#include "common/gbk.h"
#include "common/settings.h"
#include "tests/support/temp_data_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

namespace {

using namespace qv::reviews;

struct PagesCase
{
    const char* name;
    const char* typed;
    int pages;
};

std::ostream& operator<<(std::ostream& os, const PagesCase& c)
{
    return os << c.name;
}

class PageCount : public testing::TestWithParam<PagesCase>
{
};

TEST_P(PageCount, StaysWithinOneToFifty)
{
    EXPECT_EQ(clamp_review_pages(GetParam().typed), GetParam().pages);
}

// Numbers out of range are clamped to 1 or kMaxReviewPages, but text that is not one whole number,
// including a number too large to parse, gives kDefaultReviewPages.
INSTANTIATE_TEST_SUITE_P(
    Typed, PageCount,
    testing::Values(PagesCase{"plain", "12", 12}, PagesCase{"spaces_around", " 7 ", 7},
                    PagesCase{"zero_is_one", "0", 1}, PagesCase{"negative_is_one", "-3", 1},
                    PagesCase{"above_the_most_is_the_most", "999", kMaxReviewPages},
                    PagesCase{"huge_is_the_most", "99999999999999999999", kDefaultReviewPages},
                    PagesCase{"words_give_the_default", "abc", kDefaultReviewPages},
                    PagesCase{"number_then_words_give_the_default", "3x", kDefaultReviewPages},
                    PagesCase{"empty_gives_the_default", "", kDefaultReviewPages}),
    [](const auto& info) { return std::string(info.param.name); });

class ReviewOptionsFile : public testing::Test
{
protected:
    void SetUp() override
    {
        config_ = data_.path() / "config.ini";
        ::setenv("QUORVIX_CONFIG", config_.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("QUORVIX_CONFIG"); }

    qv::test::TempDataDir data_;
    std::filesystem::path config_;
};

TEST_F(ReviewOptionsFile, EverythingOffWithoutASettingsFile)
{
    EXPECT_EQ(read_review_options(), ReviewOptions{});
    EXPECT_FALSE(read_review_options().filter.any());
}

TEST_F(ReviewOptionsFile, WrittenOptionsComeBackAndOtherSettingsStay)
{
    // A setting outside the review options is written first, to show that writing the options
    // leaves it in place.
    ASSERT_TRUE(qv::write_setting(qv::settings_key_save_folder(), "D:\\out"));
    ReviewOptions options;
    options.multi_page = true;
    options.max_pages = 12;
    options.filter.follow_ups = true;
    options.filter.no_repeats = true;
    ASSERT_TRUE(write_review_options(options));
    EXPECT_EQ(read_review_options(), options);
    EXPECT_EQ(qv::read_setting(qv::settings_key_save_folder()), "D:\\out");

    // The second write clears the flags set by the first, checking that false values are written
    // rather than left over.
    options = ReviewOptions{};
    options.filter.photos_only = true;
    ASSERT_TRUE(write_review_options(options));
    EXPECT_EQ(read_review_options(), options);
}

TEST_F(ReviewOptionsFile, AHandEditedPageCountIsKeptInRange)
{
    // The page count is stored under a GBK key; a hand-edited value above the limit reads back as
    // kMaxReviewPages.
    ASSERT_TRUE(qv::write_setting(qv::utf8_to_gbk("评论页数"), "500"));
    EXPECT_EQ(read_review_options().max_pages, kMaxReviewPages);
}

} // namespace
