/*
 * Checks the conversion between int and decimal text, and the string list that holds such text.
 * Numbers go out through IntToStr and come back through StrToInt, which is given whole texts as
 * well as views into a longer buffer and reports bad input as EConvertError. The list tests build
 * their own TStrings, feed its views to the same conversion, and watch OnChange to see when the
 * list reports a change. The out-of-memory test also relies on a failure armed per thread through
 * AllocationFailure, which has to be disarmed before the test's own checks allocate.
 */
#include "AllocationFailure.h"
#include "Strings.h"
#include "Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <string>
#include <vector>

using namespace ui;

namespace {

TEST(IntToStr, WritesPlainDecimalText) {
    const std::pair<int, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {-7, "-7"},
        {403, "403"},
        {-12, "-12"},
        {1000000, "1000000"},
        {INT_MAX, "2147483647"},
        {INT_MIN, "-2147483648"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(IntToStr(value), text);
        // The same table is read backwards, so both limits must survive the round trip; INT_MIN is
        // the delicate one, as its digits without the sign do not fit in an int.
        EXPECT_EQ(StrToInt(text), value) << text;
    }
}

TEST(StrToInt, ReadsLeadingZerosAndNegativeZero) {
    EXPECT_EQ(StrToInt("007"), 7);
    EXPECT_EQ(StrToInt("-0"), 0);
    // Zeros in front do not switch the base: 00042 taken as octal would give 34, whereas "007"
    // reads as 7 either way.
    EXPECT_EQ(StrToInt("-00042"), -42);
}

TEST(StrToInt, RejectsAnythingElseNamingTheText) {
    // 2147483648 and -2147483649 lie one step outside the range of int, and the last entry shows
    // that digits beyond ASCII are refused too.
    const char* rejected[] = {"",    "-",    "+1",  " 1",         "1 ",          "1,000",
                              "1.0", "0x10", "$10", "2147483648", "-2147483649", "99999999999",
                              "12a", "--1",  "١٢"};
    for (const char* text : rejected) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), String("'") + text + "' is not a valid integer value");
        }
    }
}

// Views into one longer text, as the string list hands out its items: the conversion reads the
// view's own characters only, whatever lies beside them, and names only them when it fails.
TEST(StrToInt, ReadsAViewAndNothingBesideIt) {
    const std::string_view buffer = "-12345 7x-0 2147483647999";
    const struct {
        std::size_t offset;
        std::size_t length;
        int value;
    } accepted[] = {
        {0, 6, -12345}, {0, 3, -12}, {1, 1, 1},         {3, 3, 345},
        {7, 1, 7},      {9, 2, -0},  {12, 10, INT_MAX}, {12, 9, 214748364},
    };
    for (const auto& [offset, length, value] : accepted) {
        const std::string_view view = buffer.substr(offset, length);
        EXPECT_EQ(StrToInt(view), value) << "'" << view << "'";
    }
    // Offsets count from 0: {0, 7} is "-12345 " with its trailing space, {7, 2} is "7x", {9, 1} is
    // a lone minus, and {12, 11} is 21474836479, one digit more than the INT_MAX accepted above.
    const struct {
        std::size_t offset;
        std::size_t length;
    } rejected[] = {{0, 0}, {0, 1}, {0, 7}, {6, 2}, {7, 2}, {8, 1}, {9, 1}, {12, 11}, {5, 3}};
    for (const auto& [offset, length] : rejected) {
        const std::string_view view = buffer.substr(offset, length);
        try {
            StrToInt(view);
            ADD_FAILURE() << "accepted '" << view << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + String(view) + "' is not a valid integer value");
        }
    }
    // A view with no characters at all, not even a buffer behind it.
    EXPECT_THROW(StrToInt(std::string_view()), EConvertError);
}

// Every item of a list sits right after the one before it in a shared buffer; reading one as a
// view must stop at its own end.
TEST(TStrings, ViewsConvertItemByItem) {
    TStrings items;
    const char* texts[] = {"12", "34", "-5", "", "0", "2147483647", "-2147483648", "9"};
    for (const char* text : texts) {
        items.Add(text);
    }
    // The 0 at index 3 only keeps the two arrays in step; that item is the empty text, which the
    // loop expects to throw, so its value is not compared.
    const int values[] = {12, 34, -5, 0, 0, INT_MAX, INT_MIN, 9};
    for (int i = 0; i < items.Count(); ++i) {
        EXPECT_EQ(items.View(i), texts[i]);
        if (i == 3) {
            EXPECT_THROW(StrToInt(items.View(i)), EConvertError);
        } else {
            EXPECT_EQ(StrToInt(items.View(i)), values[i]) << i;
        }
    }
    EXPECT_THROW((void)items.View(static_cast<int>(std::size(texts))), EStringListError);
}

TEST(TStrings, KeepsItemsInOrder) {
    TStrings items;
    EXPECT_EQ(items.Count(), 0);
    items.Add("403");
    items.Add("");
    items.Add("-17");
    ASSERT_EQ(items.Count(), 3);
    EXPECT_EQ(items.Strings(0), "403");
    EXPECT_EQ(items[1], "");
    EXPECT_EQ(items.View(2), "-17");
    items.Clear();
    EXPECT_EQ(items.Count(), 0);
    items.Add("5");
    EXPECT_EQ(items[0], "5");
}

TEST(TStrings, IndexOutsideTheListThrowsTheIndexError) {
    TStrings items;
    const int outside[] = {0, -1, 1, INT_MIN};
    for (const int index : outside) {
        try {
            (void)items.Strings(index);
            ADD_FAILURE() << "read item " << index << " of an empty list";
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message(), "List index out of bounds (" + IntToStr(index) + ")");
        }
    }
    items.Add("1");
    EXPECT_THROW((void)items[1], EStringListError);
    // Caught through the base class this time, to check that what() carries the same text. A read
    // that succeeds would pass unnoticed here, which is why the EXPECT_THROW above comes first.
    try {
        (void)items[1];
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (1)");
    }
}

TEST(TStrings, TellsOnChangeAfterEveryAddAndClear) {
    TStrings items;
    std::vector<int> countsSeen;
    // Recording the count inside the handler shows that the notice comes after the change: the
    // first Add must already be seen as 1, and Clear as 0.
    items.OnChange = [&] { countsSeen.push_back(items.Count()); };
    items.Add("1");
    items.Add("2");
    items.Clear();
    EXPECT_EQ(countsSeen, (std::vector<int>{1, 2, 0}));
}

std::vector<String> ItemsOf(const TStrings& items) {
    std::vector<String> texts;
    for (int i = 0; i < items.Count(); ++i) {
        texts.push_back(items[i]);
    }
    return texts;
}

TEST(TStrings, DeleteRemovesOneItemAndKeepsTheOthers) {
    const struct {
        int index;
        std::vector<String> left;
    } cases[] = {
        {0, {"", "-17", "9"}},
        {1, {"403", "-17", "9"}},
        {2, {"403", "", "9"}},
        {3, {"403", "", "-17"}},
    };
    for (const auto& c : cases) {
        TStrings items;
        for (const char* text : {"403", "", "-17", "9"}) {
            items.Add(text);
        }
        int changes = 0;
        // Attached after the list is filled, so that the four Adds are not counted and Delete
        // alone has to account for the single change.
        items.OnChange = [&] { ++changes; };
        items.Delete(c.index);
        EXPECT_EQ(ItemsOf(items), c.left) << c.index;
        EXPECT_EQ(changes, 1);
        items.Add("5");
        EXPECT_EQ(items[items.Count() - 1], "5");
        // The Add has brought the count back to 4, so this index is the first one past the end.
        EXPECT_THROW(items.Delete(items.Count()), EStringListError);
        EXPECT_THROW(items.Delete(-1), EStringListError);
    }
}

// Every allocation an Add makes fails in turn, over lists whose storage is full to various
// degrees. Each failed Add leaves the list as it was and tells nobody; the next item reads as
// itself, with nothing of the failed one before it.
TEST(TStrings, AddIsWholeOrNothingWhenMemoryRunsOut) {
    const String longText(40, '7');
    for (int filled = 0; filled < 20; ++filled) {
        for (const String& text : {String("262"), longText}) {
            // The loop has no bound of its own: it ends at the first skip that Add completes
            // without reaching. If an Add made two allocations, skips 0 and 1 would fail and skip
            // 2 would break out. A fresh list is built each time so that every round starts from
            // the same state.
            for (long skip = 0;; ++skip) {
                TStrings items;
                for (int i = 0; i < filled; ++i) {
                    items.Add(IntToStr(i * 1000));
                }
                const std::vector<String> before = ItemsOf(items);
                int changes = 0;
                items.OnChange = [&] { ++changes; };
                bool thrown = false;
                {
                    // The inner block limits the failure to Add. Were it still armed further down,
                    // an allocation made by ItemsOf or by the checks could throw instead.
                    const test_support::AllocationFailure failure(skip);
                    try {
                        items.Add(text);
                    } catch (const std::bad_alloc&) {
                        thrown = true;
                    }
                }
                const bool failed = test_support::AllocationFailed();
                // Disarming leaves the flag as it was, so it can still be read here. A bad_alloc
                // that Add swallowed would show up as a mismatch.
                EXPECT_EQ(thrown, failed);
                if (!failed) {
                    EXPECT_EQ(items.Count(), filled + 1);
                    break;
                }
                EXPECT_EQ(ItemsOf(items), before) << filled << " items, allocation " << skip;
                EXPECT_EQ(changes, 0);
                items.Add("17");
                // The failed Add must not have taken a place, so the new item lands at index
                // filled.
                EXPECT_EQ(items[filled], "17") << filled << " items, allocation " << skip;
            }
        }
    }
}

TEST(TStrings, HoldsAMillionItems) {
    TStrings items;
    for (int i = 0; i < 1000000; ++i) {
        items.Add(IntToStr(i - 500000));
    }
    ASSERT_EQ(items.Count(), 1000000);
    // Samples 101 items, from index 0 to 997300; the last item is therefore checked separately
    // below.
    for (int i = 0; i < 1000000; i += 9973) {
        ASSERT_EQ(StrToInt(items[i]), i - 500000);
    }
    EXPECT_EQ(items[999999], "499999");
}

} // namespace
