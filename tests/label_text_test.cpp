// The text rules of the label engine: fields of a list, the decimals cut of a
// "%f" text, the time-out count, and the Float label's text built from them.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "modules/labels/float_label.h"
#include "modules/labels/label_engine.h"
#include "tests/float_label_cases.h"

namespace {

using namespace tq::labels;

constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();

struct FieldCase {
    std::string list;
    int32_t position;
    std::string field;
};

// "1,2,3,...": field p is the number p.
std::string numberedList(int fields) {
    std::string list;
    for (int p = 1; p <= fields; ++p) {
        if (p > 1) list += ',';
        list += std::to_string(p);
    }
    return list;
}

TEST(ListField, PicksTheFieldOfAPosition) {
    const std::string field150 = std::string(100, 'k') + std::string(50, 'x');
    // Field 16 of a 2000-byte list, well past byte 1024.
    const std::string longList = std::string(1500, 'f') + ",,,,,,,,,,,,,,," + "sixteen" + std::string(478, 'g');
    const FieldCase cases[] = {
        {"a,b,c", 1, "a"},
        {"a,b,c", 2, "b"},
        {"a,b,c", 3, "c"},
        {"a,b,c", 4, ""},
        {"a,b,c", 16, ""},
        {",x", 1, ""},
        {",x", 2, "x"},
        {"a, b", 2, " b"},
        {" a ,b", 1, " a "},
        {"a,,c", 2, ""},
        {"x", 1, "x"},
        {"x", 2, ""},
        {"", 1, ""},
        {",,,,,,,,,,,,,,,,", 1, ""},
        {",,,,,,,,,,,,,,,,", 16, ""},
        {numberedList(16), 1, "1"},
        {numberedList(16), 16, "16"},
        {numberedList(20), 16, "16"},
        {numberedList(15) + ",", 16, ""},
        {"a;b\"c,d", 1, "a;b\"c"},  // no quoting, no other separator
        {field150 + ",y", 1, std::string(100, 'k')},
        {"y," + field150, 2, std::string(100, 'k')},
        {std::string(100, 'e') + ",z", 1, std::string(100, 'e')},
        {longList, 16, "sixteen" + std::string(93, 'g')},
        {longList, 1, std::string(100, 'f')},
    };
    for (const FieldCase& c : cases) {
        EXPECT_EQ(listField(c.list, c.position), c.field)
            << "field " << c.position << " of \"" << c.list.substr(0, 40) << (c.list.size() > 40 ? "...\"" : "\"");
    }
}

struct DecimalsCase {
    const char* full;
    int32_t decimals;
    const char* cut;
};

TEST(FormatDecimals, CutsAfterTheDecimalsWithoutRounding) {
    const DecimalsCase cases[] = {
        {"2.999000", 0, "2"},
        {"2.999000", 1, "2.9"},
        {"2.999000", 2, "2.99"},
        {"2.999000", 6, "2.999000"},
        {"2.999000", 7, "2.999000"},
        {"2.999000", kMaxInt, "2.999000"},
        {"2.999000", -1, ""},
        {"2.999000", std::numeric_limits<int32_t>::min(), ""},
        {"-0.400000", 0, "-0"},
        {"-0.400000", 3, "-0.400"},
        {"inf", 2, "inf"},
        {"-inf", 0, "-inf"},
        {"-nan", 6, "-nan"},
        {"nan", -1, ""},
        {"", 3, ""},
        {".5", 0, ""},
        {"12.", 3, "12."},
    };
    for (const DecimalsCase& c : cases)
        EXPECT_EQ(formatDecimals(c.full, c.decimals), c.cut) << "\"" << c.full << "\" with " << c.decimals;

    // Only the first 100 characters are looked at.
    const std::string longInteger = std::string(120, '9') + ".500000";
    EXPECT_EQ(formatDecimals(longInteger, 2), std::string(100, '9'));
    const std::string pointAt99 = std::string(99, '1') + ".250000";
    EXPECT_EQ(formatDecimals(pointAt99, 3), std::string(99, '1') + ".");
}

struct TickCase {
    int32_t count;
    int32_t timeOut;
    int32_t next;
};

// A time-out of t ticks: counts 1 .. t stay on show, the (t + 1)-th tick gives
// 0, for every t up to the largest.
TEST(NextTickCount, ReachesZeroAtTheTickAfterTimeOutTicks) {
    const TickCase cases[] = {
        {0, 1, 1},
        {1, 1, 0},
        {0, 3, 1},
        {2, 3, 3},
        {3, 3, 0},
        {5, 2, 0},  // a lowered Time-Out: (5 + 1) mod 3
        {6, 2, 1},
        {0, kMaxInt, 1},
        {kMaxInt - 1, kMaxInt, kMaxInt},
        {kMaxInt, kMaxInt, 0},
        {kMaxInt, kMaxInt - 1, 1},
        {kMaxInt, 0, 0},
    };
    for (const TickCase& c : cases)
        EXPECT_EQ(nextTickCount(c.count, c.timeOut), c.next) << "count " << c.count << ", Time-Out " << c.timeOut;
}

TEST(FloatLabelText, PrefixNumberCutToItsDecimalsSuffix) {
    for (const FloatLabelCase& c : kFloatLabelCases) {
        EXPECT_EQ(floatLabelText(c.pre, c.post, c.decimals, c.position, c.value), c.label)
            << "position " << c.position << ", value " << c.value << ", Decimals \"" << c.decimals << "\"";
    }
}

// Each of the three parts enters the label cut to 100 characters.
TEST(FloatLabelText, EveryFieldIsCutTo100Characters) {
    const std::string pre(150, 'p'), post(150, 's'), decimals = std::string(99, ' ') + "2";
    EXPECT_EQ(floatLabelText(pre, post, decimals, 1, 1.5f), std::string(100, 'p') + "1.50" + std::string(100, 's'))
        << "the digit at character 100 of a Decimals field is still read";
    const std::string pastTheCut = std::string(100, ' ') + "2";
    EXPECT_EQ(floatLabelText("", "", pastTheCut, 1, 1.5f), "1") << "the digit at character 101 is cut off";
}

}  // namespace
