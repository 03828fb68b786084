// The App rules page: the width grammar both ways, the summary, Edit → Save
// keeping every kind of limit in several locales, and the page's widgets
// over a model of fakes.

#include "SettingsPageSupport.h"
#include "model/ModelTestSupport.h"

#include "settings/AppRulesController.h"
#include "settings/AppRulesSettingsView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace marvolan {
namespace {

using testing::ModelFixture;
using testing::settlePage;
using testing::showsText;

// An empty limit means that the text is refused, which is different from the limit "none".
struct Parsed {
    const char* text;
    std::optional<WindowLimit> limit;
};

// Blanks around the text and the case of "none" do not matter. A number needs digits on both sides
// of its point and takes no sign, exponent or group separator. Percentages are stored as
// fractions, so "12.5%" is 0.125. The upper ends count as valid: 1000000 and 100% are taken,
// 1000000.5 and 100.5% are not.
TEST(AppRuleWidthTest, TheGrammarTakesPlainDecimalsPercentagesAndRatiosOnly) {
    using L = WindowLimit;
    const Parsed cases[] = {
        {"none", L::none()},
        {"None", L::none()},
        {" NONE ", L::none()},
        {"1440", L::points(1440)},
        {"900.5", L::points(900.5)},
        {" 1000000\n", L::points(1'000'000)},
        {"50%", L::percentage(0.5)},
        {"12.5%", L::percentage(0.125)},
        {"100%", L::percentage(1)},
        {"16:9", L::aspectRatio(16, 9)},
        {"21.5:9", L::aspectRatio(21.5, 9)},
        // No limit: blank, not positive, not a plain decimal, or too large.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"abc", std::nullopt},
        {"1,440", std::nullopt},
        {"1 440", std::nullopt},
        {"inf", std::nullopt},
        {"infinity", std::nullopt},
        {"nan", std::nullopt},
        {"1e400", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {".5", std::nullopt},
        {"5.", std::nullopt},
        {"1000000.5", std::nullopt},
        {"0%", std::nullopt},
        {"100.5%", std::nullopt},
        {"%", std::nullopt},
        {"50 %", std::nullopt},
        {"16:0", std::nullopt},
        {":9", std::nullopt},
        {"16:9:1", std::nullopt},
        {"16:inf", std::nullopt},
    };
    for (const Parsed& row : cases) {
        // The quotes in the message make blank inputs visible when a row fails.
        EXPECT_EQ(AppRuleWidth::parse(row.text), row.limit) << '"' << row.text << '"';
    }
}

// Each row is checked in both directions, and the limit read back must be equal, not merely close.
// That is delicate for 0.07: times 100 it is 7.000000000000001 in doubles, yet the field must say
// "7%" and parse to 0.07 again.
TEST(AppRuleWidthTest, TheFormWritesWhatItReadsBack) {
    using L = WindowLimit;
    const std::pair<std::optional<WindowLimit>, const char*> cases[] = {
        {std::nullopt, ""},
        {L::none(), "none"},
        {L::points(1440), "1440"},
        {L::points(900.5), "900.5"},
        {L::points(0.25), "0.25"},
        {L::percentage(0.5), "50%"},
        {L::percentage(0.07), "7%"},
        {L::percentage(0.125), "12.5%"},
        {L::aspectRatio(16, 9), "16:9"},
        {L::aspectRatio(1.5, 1), "1.5:1"},
    };
    for (const auto& [limit, text] : cases) {
        EXPECT_EQ(AppRuleWidth::text(limit), text);
        EXPECT_EQ(AppRuleWidth::parse(text), limit) << text;
    }
    // Stored values beyond the grammar still show.
    EXPECT_EQ(AppRuleWidth::text(L::points(std::numeric_limits<double>::infinity())), "inf");
    // The grammar takes neither "inf" nor exponents, so these two are checked from limit to text
    // only.
    EXPECT_EQ(AppRuleWidth::text(L::points(1e300)), "1e+300");
}

struct Summarized {
    AppRule rule;
    const char* text;
};

// Builds a rule without going through the model or the form, so the summary can be tested with
// limits the width field would refuse.
AppRule rule(std::optional<WindowLimit> limit, bool exclude = false, bool ignore = false) {
    AppRule result;
    result.bundleID = "org.example.app";
    result.maxWidth = limit;
    result.excludeFromDeal = exclude;
    result.ignoreEntirely = ignore;
    return result;
}

// Numbers are cut off, not rounded: 900.5 shows as 900 and 0.999 as 99%. Values beyond a 64-bit
// integer stop at its ends, and a NaN shows as 0, because converting such doubles directly would
// be undefined in C++. Ratios are written with six decimals instead.
TEST(AppRuleSummaryTest, PartsInOrderWithTheLimitLastAndExtremesSaturated) {
    using L = WindowLimit;
    const double infinity = std::numeric_limits<double>::infinity();
    const Summarized cases[] = {
        {rule(std::nullopt), "uses class-aware defaults"},
        {rule(std::nullopt, true, true), "not included in Deal \u00b7 ignored entirely"},
        {rule(L::none()), "no width cap"},
        {rule(L::points(900.5), true), "not included in Deal \u00b7 maximum 900 pt"},
        {rule(L::percentage(0.999), false, true), "ignored entirely \u00b7 maximum 99%"},
        {rule(L::aspectRatio(16, 9)), "aspect 16.000000:9.000000"},
        {rule(L::points(1e300)), "maximum 9223372036854775807 pt"},
        {rule(L::points(infinity)), "maximum 9223372036854775807 pt"},
        {rule(L::percentage(-infinity)), "maximum -9223372036854775808%"},
        {rule(L::points(std::nan(""))), "maximum 0 pt"},
    };
    for (const Summarized& row : cases) {
        EXPECT_EQ(AppRulesController::summary(row.rule).toStdString(), row.text);
    }
}

// Edit, then Save with nothing changed, keeps every kind of limit whatever
// the locale's number style.
TEST(AppRulesControllerTest, EditThenSaveStoresTheRuleUnchangedInEveryLocale) {
    using L = WindowLimit;
    // A default-made QLocale copies the default in force. It is put back after the loops, since
    // the default holds for the whole process and would otherwise reach later tests.
    const QLocale original;
    // German and French write a decimal comma. A form that followed the locale would show 900.5 as
    // "900,5", which the grammar refuses, and the limit would be lost on saving.
    for (const char* locale : {"en_US", "de_DE", "fr_FR"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const auto& limit :
             {std::optional<WindowLimit>(), std::optional(L::none()),
              std::optional(L::points(1440)), std::optional(L::points(900.5)),
              std::optional(L::points(1'000'000)), std::optional(L::percentage(0.5)),
              std::optional(L::percentage(0.07)), std::optional(L::aspectRatio(16, 9)),
              std::optional(L::aspectRatio(21.5, 9))}) {
            // A fresh model for each limit, so that the count of one below holds on every pass.
            ModelFixture fixture;
            AppModel& model = fixture.make();
            model.saveAppRule("org.example.app", limit, true, false);
            // This is a copy, so saving through the form cannot change what the result is compared
            // with.
            const AppRule stored = model.appRules->front();
            AppRulesController form(model);
            form.load(stored);
            form.save();
            // Saving under an identifier that already has a rule replaces that rule and does not
            // add a second one.
            ASSERT_EQ(model.appRules->size(), 1u);
            EXPECT_EQ(model.appRules->front(), stored)
                << locale << " " << AppRuleWidth::text(limit);
        }
    }
    QLocale::setDefault(original);
}

// The members depend on each other in the order they are declared: the model comes from the
// fixture and the page refers to the model. They are destroyed in reverse, so the page goes first.
struct ShownRules {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    AppRulesSettingsView page{model};

    ShownRules() {
        page.resize(800, 900);
        page.show();
        settlePage();
    }
    // Selecting everything first makes the typed keys replace the old text. The keys go through
    // the field's own event handling, as a user's would.
    void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
};

TEST(AppRulesPageTest, SaveIsOfferedForAnIdentifierAndKeepsTheForm) {
    ShownRules shown;
    EXPECT_FALSE(shown.page.saveButton()->isEnabled());
    EXPECT_FALSE(shown.page.yourRulesHeader()->isVisibleTo(&shown.page));
    EXPECT_TRUE(showsText(shown.page, "com.install4j."));

    // An identifier of blanks counts as empty, so there is still nothing to save under.
    shown.type(shown.page.bundleIDField(), "   ");
    EXPECT_FALSE(shown.page.saveButton()->isEnabled());
    // The blanks around the identifier are there to be trimmed: the saved rule is expected without
    // them.
    shown.type(shown.page.bundleIDField(), "  org.mozilla.firefox ");
    shown.type(shown.page.widthField(), "50%");
    shown.page.excludeBox()->click();
    ASSERT_TRUE(shown.page.saveButton()->isEnabled());
    shown.page.saveButton()->click();
    settlePage();

    ASSERT_EQ(shown.model.appRules->size(), 1u);
    const AppRule& saved = shown.model.appRules->front();
    EXPECT_EQ(saved.bundleID, "org.mozilla.firefox");
    EXPECT_EQ(saved.maxWidth, WindowLimit::percentage(0.5));
    EXPECT_TRUE(saved.excludeFromDeal);
    EXPECT_FALSE(saved.ignoreEntirely);
    EXPECT_EQ(shown.page.widthField()->text(), "50%"); // the form keeps its contents
    EXPECT_TRUE(shown.page.yourRulesHeader()->isVisibleTo(&shown.page));
    ASSERT_NE(shown.page.summaryLabel("org.mozilla.firefox"), nullptr);
    EXPECT_EQ(shown.page.summaryLabel("org.mozilla.firefox")->text(),
              "not included in Deal \u00b7 maximum 50%");
}

TEST(AppRulesPageTest, EditFillsTheFormFromTheRuleAndDeleteLeavesTheFormAlone) {
    ShownRules shown;
    shown.model.saveAppRule("org.example.none", WindowLimit::none(), false, true);
    shown.model.saveAppRule("org.example.plain", std::nullopt, true, false);
    settlePage();
    // The pointer is kept to tell later whether the row is still the same widget.
    auto* row = shown.page.row("org.example.none");
    ASSERT_NE(row, nullptr);

    shown.page.editButton("org.example.none")->click();
    EXPECT_EQ(shown.page.bundleIDField()->text(), "org.example.none");
    EXPECT_EQ(shown.page.widthField()->text(), "none");
    EXPECT_TRUE(shown.page.ignoreBox()->isChecked());
    EXPECT_FALSE(shown.page.excludeBox()->isChecked());

    // The second Edit must also clear what the first one filled in: this rule has no limit, so the
    // "none" in the width field has to go.
    shown.page.editButton("org.example.plain")->click();
    EXPECT_EQ(shown.page.widthField()->text(), "");
    EXPECT_TRUE(shown.page.excludeBox()->isChecked());

    // Another save keeps the rows of the other rules as they are.
    shown.model.saveAppRule("org.example.third", std::nullopt, false, false);
    settlePage();
    // Equal pointers show that the row was kept and not rebuilt with the same contents.
    EXPECT_EQ(shown.page.row("org.example.none"), row);

    shown.page.deleteButton("org.example.none")->click();
    settlePage();
    ASSERT_EQ(shown.model.appRules->size(), 2u);
    EXPECT_EQ(shown.page.row("org.example.none"), nullptr);
    // The form was last filled from the other rule, and deleting this one must not touch it.
    EXPECT_EQ(shown.page.bundleIDField()->text(), "org.example.plain");
}

// Rows are made in portions, so that a long list does not hold up the window. The first rows must
// be there right after the refresh, the last ones only after further turns of the event loop.
TEST(AppRulesPageTest, ALongListIsMadeOverSeveralTurnsInTheModelsOrder) {
    ShownRules shown;
    std::vector<AppRule> rules;
    for (int i = 0; i < 75; ++i) {
        rules.push_back(rule(std::nullopt));
        // Counting from 100 gives each identifier three digits, so the order as text is the same
        // as the order by number.
        rules.back().bundleID = "org.example.app" + std::to_string(100 + i);
    }
    shown.model.appRules = rules;
    shown.page.refreshNow();
    EXPECT_NE(shown.page.row("org.example.app100"), nullptr);
    EXPECT_EQ(shown.page.row("org.example.app174"), nullptr); // not yet
    for (int turn = 0; turn < 10; ++turn) {
        settlePage();
    }
    for (const AppRule& each : rules) {
        ASSERT_NE(shown.page.row(each.bundleID), nullptr) << each.bundleID;
    }
    // A button's own position is relative to its parent, so it is mapped to the page before two
    // rows are compared.
    const auto top = [&](const char* id) {
        return shown.page.editButton(id)->mapTo(&shown.page, QPoint()).y();
    };
    EXPECT_LT(top("org.example.app150"), top("org.example.app151"));
}

// A QLabel guesses the format by default and would show this identifier as a bold x. Since text()
// returns the raw string in either case, only the format tells that the tags are shown as they
// are.
TEST(AppRulesPageTest, IdentifiersFromADocumentShowAsPlainText) {
    ShownRules shown;
    shown.model.saveAppRule("<b>x</b>", std::nullopt, false, false);
    settlePage();
    bool found = false;
    for (const QLabel* label : shown.page.findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        // Without this the loop could pass although the rule's label was never made.
        found = found || label->text() == "<b>x</b>";
    }
    EXPECT_TRUE(found);
}

} // namespace
} // namespace marvolan
