/*
 * Checks how typed text becomes a filter frequency, how a frequency becomes text, and how a typed
 * value reaches the processor's high-pass and low-pass parameters. The first tests call the bare
 * functions without a processor. The commit fixture owns a processor, sets both corners in plain
 * hertz and reads them back, while a HostRecorder notes what a host would see. The label fixture
 * extends it with two real labels, whose edits go through commitFilterFrequency and then refresh
 * the readouts from the parameters.
 */
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "editor/FilterFrequency.h"
#include "support/HostRecorder.h"
#include "support/PlainValues.h"

#include <gtest/gtest.h>

#include <limits>
#include <locale>
#include <optional>
#include <ostream>
#include <string>

namespace parameterId = warbler::parameterId;

namespace
{
struct ParseCase
{
    const char* text;
    // No value means the text must be rejected. A readable number outside 20 to 20000 Hz is
    // clamped instead: "5" expects 20.
    std::optional<double> hertz;
};

// A row's position is part of its test name, so a row put in the middle renames those after it.
// The limits apply after the unit: 50k is 50000 Hz and ends at 20000. 1e999 does not fit a double
// and is rejected, not clamped.
const ParseCase parseCases[] = {
    { "1.5 kHz", 1500.0 },
    { "1.5khz", 1500.0 },
    { "1.5k", 1500.0 },
    { "1.5 K", 1500.0 },
    { "1500", 1500.0 },
    { " 1500 Hz ", 1500.0 },
    { "\t1500 hz\r\n", 1500.0 },
    { "1500HZ", 1500.0 },
    { "632.456", 632.456 },
    { "1e3", 1000.0 },
    { "2E1 kHz", 20000.0 },
    { "5", 20.0 },
    { "50k", 20000.0 },
    { "-100", 20.0 },
    { "0", 20.0 },
    { "1,5k", std::nullopt },
    { "1,500", std::nullopt },
    { "1.5 kHz Hz", std::nullopt },
    { "1.5 hzk", std::nullopt },
    { "abc", std::nullopt },
    { "khz", std::nullopt },
    { "k", std::nullopt },
    { "", std::nullopt },
    { "   ", std::nullopt },
    { "1500 Hz x", std::nullopt },
    { "15 00", std::nullopt },
    { "inf", std::nullopt },
    { "nan", std::nullopt },
    { "1e999", std::nullopt },
    { "1.5 k\xc3\xa9", std::nullopt },
};

// Failure messages show the text as typed, with its invisible characters spelled out.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << '"';
    for (const char* p = c.text; *p != 0; ++p)
    {
        // Plain char may be signed: 0xc3 would then be negative, pass for a control character and
        // print as ffffffc3 instead of c3.
        const auto byte = (unsigned char)*p;
        if (byte == '\t')
            *out << "\\t";
        else if (byte == '\r')
            *out << "\\r";
        else if (byte == '\n')
            *out << "\\n";
        else if (byte < 0x20 || byte >= 0x7f)
            *out << "\\x" << std::hex << (int)byte << std::dec;
        else
            *out << *p;
    }
    *out << '"';
}

// "Case00_1_5_kHz": the row's place in the table and its ASCII letters and digits, with one
// underscore for each run of anything else; the same in every build.
std::string parseCaseName(const ::testing::TestParamInfo<ParseCase>& row)
{
    // The final underscore also absorbs a separator at the start of the text: row 5, " 1500 Hz ",
    // skips its leading space and gives Case05_1500_Hz.
    std::string name = "Case" + std::string(row.index < 10 ? "0" : "") + std::to_string(row.index) + "_";
    for (const char* p = row.param.text; *p != 0; ++p)
    {
        if ((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))
            name += *p;
        else if (name.back() != '_')
            name += '_';
    }
    // Drops a separator left by the text's end. A text of spaces alone loses the prefix's
    // underscore too and is just Case23; the row number keeps names unique, as Google Test
    // requires.
    if (name.back() == '_')
        name.pop_back();
    return name;
}

class ParseFilterFrequency : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseFilterFrequency, ReadsHertzKilohertzAndRejectsEverythingElse)
{
    const auto& c = GetParam();
    const auto result = warbler::parseFilterFrequency(c.text);

    // Stops here on a mismatch, since the comparison below dereferences both optionals.
    ASSERT_EQ(result.has_value(), c.hertz.has_value()) << '"' << c.text << '"';

    if (c.hertz.has_value())
    {
        EXPECT_NEAR(*result, *c.hertz, 1e-9) << '"' << c.text << '"';
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ParseFilterFrequency, ::testing::ValuesIn(parseCases), parseCaseName);

// A user's locale with a decimal comma and "." as digit grouping, made global the way a host
// application might.
struct CommaDecimals : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // "\3" is one character with the value 3, so digits group in threes; the character '3' would
    // mean groups of 51.
    std::string do_grouping() const override { return "\3"; }
};

TEST(ParseFilterFrequencyLocale, UsesThePointWhateverTheUsersLocale)
{
    // The new locale owns the facet and deletes it with its last copy. The old one is kept because
    // the global locale is shared by the whole process, and later tests would inherit the comma.
    const auto previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));

    // Results are collected first and checked once the old locale is back: a failing ASSERT
    // returns from the test at once and would otherwise leave the comma in force.
    const auto point = warbler::parseFilterFrequency("1.5k");
    const auto comma = warbler::parseFilterFrequency("1,5k");
    const auto grouped = warbler::parseFilterFrequency("1.500");
    const auto readout = warbler::filterFrequencyReadout(62.5);
    std::locale::global(previous);

    ASSERT_TRUE(point.has_value());
    EXPECT_DOUBLE_EQ(*point, 1500.0);
    EXPECT_FALSE(comma.has_value());
    ASSERT_TRUE(grouped.has_value());
    EXPECT_DOUBLE_EQ(*grouped, 20.0); // 1.5 Hz, clamped: never read as fifteen hundred
    EXPECT_EQ(readout, "62.5 Hz");
}

TEST(FilterFrequencyText, ReadoutDropsTrailingZerosAndEditorTextKeepsTwoDecimals)
{
    EXPECT_EQ(warbler::filterFrequencyReadout(20.0), "20 Hz");
    EXPECT_EQ(warbler::filterFrequencyReadout(632.456), "632.46 Hz");
    EXPECT_EQ(warbler::filterFrequencyReadout(62.5), "62.5 Hz");
    EXPECT_EQ(warbler::filterFrequencyReadout(20000.0), "20000 Hz");
    // Only zeros behind the point may go, so 100.00 becomes 100 and not 1. At two decimals 99.999
    // rounds up to 100.00 and must lose its zeros as well.
    EXPECT_EQ(warbler::filterFrequencyReadout(100.0), "100 Hz");
    EXPECT_EQ(warbler::filterFrequencyReadout(99.999), "100 Hz");

    EXPECT_EQ(warbler::filterFrequencyEditorText(1500.0), "1500.00");
    EXPECT_EQ(warbler::filterFrequencyEditorText(632.456), "632.46");
    EXPECT_EQ(warbler::filterFrequencyEditorText(20.0), "20.00");
}

TEST(FilterCornerRule, SanitisesAndMeetsCrossedCornersAtTheGeometricMean)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        double hp, lp, shownHp, shownLp;
    };

    // Crossed corners meet at the root of their product: 4000 and 1000 give 2000. Finite values
    // are limited first, so 30000 over 5 becomes 20000 over 20 and meets at 632.46. Infinite or
    // NaN corners fall back to the open ends; clamping inf and -inf would cross the pair instead.
    for (const auto& c :
         { Case { 20.0, 20000.0, 20.0, 20000.0 }, Case { 4000.0, 1000.0, 2000.0, 2000.0 },
           Case { nan, nan, 20.0, 20000.0 }, Case { inf, -inf, 20.0, 20000.0 }, Case { 5.0, 30000.0, 20.0, 20000.0 },
           Case { 30000.0, 5.0, 632.455532, 632.455532 }, Case { -inf, inf, 20.0, 20000.0 } })
    {
        const auto corners = warbler::sanitiseFilterCorners(c.hp, c.lp);
        EXPECT_NEAR(corners.highPass, c.shownHp, 1e-5) << c.hp << " / " << c.lp;
        EXPECT_NEAR(corners.lowPass, c.shownLp, 1e-5) << c.hp << " / " << c.lp;
    }
}

class FilterFrequencyCommit : public ::testing::Test
{
protected:
    // Writes each value as given, without the rule that keeps typed corners from crossing, so a
    // test can build a pair such as 4000 over 1000.
    void setCorners(float hp, float lp)
    {
        setPlainValue(processor.parameters, parameterId::filterHp, hp);
        setPlainValue(processor.parameters, parameterId::filterLp, lp);
    }

    float hp() const { return plainValue(processor.parameters, parameterId::filterHp); }
    float lp() const { return plainValue(processor.parameters, parameterId::filterLp); }

    WarblerProcessor processor;
};

TEST_F(FilterFrequencyCommit, TypedValueIsSetInOneCompleteGesture)
{
    HostRecorder recorder(processor);

    // The flag picks the corner: true commits to filterHp, false to filterLp.
    EXPECT_TRUE(warbler::commitFilterFrequency(processor.parameters, false, " 1.5 kHz "));

    EXPECT_NEAR(lp(), 1500.0f, 0.05f);
    EXPECT_EQ(hp(), 20.0f);
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "filterLp begin", "filterLp=1500", "filterLp end" }));
}

TEST_F(FilterFrequencyCommit, TypedValueNeverCrossesTheOtherCorner)
{
    setCorners(20.0f, 800.0f);
    // 2000 is above the low-pass at 800, so the high-pass stops at 800; the other corner is not
    // pushed along.
    EXPECT_TRUE(warbler::commitFilterFrequency(processor.parameters, true, "2000"));
    EXPECT_NEAR(hp(), 800.0f, 0.05f);
    EXPECT_NEAR(lp(), 800.0f, 0.05f);

    setCorners(3000.0f, 20000.0f);
    EXPECT_TRUE(warbler::commitFilterFrequency(processor.parameters, false, "100 Hz"));
    EXPECT_NEAR(lp(), 3000.0f, 0.1f);
    EXPECT_NEAR(hp(), 3000.0f, 0.1f);

    // A crossed pair is bounded by the other parameter's own value, not by the displayed mean.
    setCorners(4000.0f, 1000.0f);
    EXPECT_TRUE(warbler::commitFilterFrequency(processor.parameters, true, "3k"));
    EXPECT_NEAR(hp(), 1000.0f, 0.05f);
}

TEST_F(FilterFrequencyCommit, TextThatIsNotAFrequencyChangesNothing)
{
    setCorners(300.0f, 5000.0f);
    HostRecorder recorder(processor);

    for (const char* text : { "1,5k", "1.5 kHz Hz", "abc", "", "nan" })
    {
        EXPECT_FALSE(warbler::commitFilterFrequency(processor.parameters, true, text)) << text;
        EXPECT_FALSE(warbler::commitFilterFrequency(processor.parameters, false, text)) << text;
    }

    // Unchanged values are not enough: an empty begin and end pair would still reach the host as a
    // gesture.
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_NEAR(hp(), 300.0f, 0.05f);
    EXPECT_NEAR(lp(), 5000.0f, 0.1f);
}

// The editor's frequency labels wired the way the editor wires them, through the real
// juce::Label editing cycle.
class FilterFrequencyLabels : public FilterFrequencyCommit
{
protected:
    FilterFrequencyLabels()
    {
        for (auto* label : { &lowLabel, &highLabel })
        {
            const bool low = label == &lowLabel;
            label->setEditable(true, true, false);
            label->setSize(98, 17);
            label->onEditorShow = [this, label, low]
            { warbler::showFilterFrequencyForEditing(processor.parameters, *label, low); };
            label->onTextChange = [this, label, low]
            {
                warbler::commitFilterFrequency(processor.parameters, low, label->getText());
                // Refreshing whether or not the commit succeeded is what replaces a rejected text
                // with the current readout.
                refresh();
            };
        }

        refresh();
    }

    void refresh() { warbler::refreshFilterFrequencyLabels(processor.parameters, lowLabel, highLabel); }

    void type(juce::Label& label, const juce::String& text)
    {
        // Opening the editor runs onEditorShow, which fills in the two-decimal value, so the text
        // has to be set after it. hideEditor(false) keeps the typed text and leads to onTextChange
        // if it differs from the label's.
        label.showEditor();
        ASSERT_NE(label.getCurrentTextEditor(), nullptr);
        label.getCurrentTextEditor()->setText(text, false);
        label.hideEditor(false);
    }

    juce::Label lowLabel, highLabel;
};

TEST_F(FilterFrequencyLabels, ReadoutsFollowTheParametersWithCrossedCornersAtTheirMean)
{
    EXPECT_EQ(lowLabel.getText(), "20 Hz");
    EXPECT_EQ(highLabel.getText(), "20000 Hz");

    setCorners(4000.0f, 1000.0f);
    refresh();
    EXPECT_EQ(lowLabel.getText(), "2000 Hz");
    EXPECT_EQ(highLabel.getText(), "2000 Hz");
    EXPECT_NEAR(hp(), 4000.0f, 0.01f);
    EXPECT_NEAR(lp(), 1000.0f, 0.01f);
}

TEST_F(FilterFrequencyLabels, EditorOpensWithTheTwoDecimalValueAllSelected)
{
    setCorners(20.0f, 632.456f);
    refresh();
    ASSERT_EQ(highLabel.getText(), "632.46 Hz");

    highLabel.showEditor();
    auto* editor = highLabel.getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getText(), "632.46");
    EXPECT_EQ(editor->getHighlightedRegion(), juce::Range<int>(0, 6));

    // The timer must not overwrite what is being typed.
    editor->setText("15", false);
    setCorners(20.0f, 1500.0f);
    refresh();
    EXPECT_EQ(editor->getText(), "15");
    // Passing true discards the typed 15, so nothing is committed and the parameter's 1500 shows.
    highLabel.hideEditor(true);
    refresh();
    EXPECT_EQ(highLabel.getText(), "1500 Hz");

    lowLabel.showEditor();
    ASSERT_NE(lowLabel.getCurrentTextEditor(), nullptr);
    EXPECT_EQ(lowLabel.getCurrentTextEditor()->getText(), "20.00");
    lowLabel.hideEditor(true);

    // There is no refresh before the editor opens, so its 2000.00 must come from the parameters
    // and not from the label's old text.
    setCorners(4000.0f, 1000.0f);
    highLabel.showEditor();
    ASSERT_NE(highLabel.getCurrentTextEditor(), nullptr);
    EXPECT_EQ(highLabel.getCurrentTextEditor()->getText(), "2000.00");
    highLabel.hideEditor(true);
}

TEST_F(FilterFrequencyLabels, TypedEntryAppliesOrSnapsBack)
{
    type(highLabel, "1.5 kHz");
    EXPECT_NEAR(lp(), 1500.0f, 0.05f);
    EXPECT_EQ(highLabel.getText(), "1500 Hz");

    type(lowLabel, "2000");
    EXPECT_NEAR(hp(), 1500.0f, 0.05f);
    EXPECT_EQ(lowLabel.getText(), "1500 Hz");

    HostRecorder recorder(processor);
    type(lowLabel, "1,5k");
    EXPECT_EQ(lowLabel.getText(), "1500 Hz");
    type(highLabel, "");
    EXPECT_EQ(highLabel.getText(), "1500 Hz");
    EXPECT_TRUE(recorder.events.empty());

    type(lowLabel, "5");
    EXPECT_EQ(hp(), 20.0f);
    EXPECT_EQ(lowLabel.getText(), "20 Hz");
}
} // namespace
